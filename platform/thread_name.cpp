/*
 * Copies at most 15 characters into a zeroed buffer, so the name stays terminated.
 */
#include "thread_name.h"

#include <cstring>
#include <pthread.h>

namespace platform {

void nameThisThread(const char *name) {
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

} // namespace platform
