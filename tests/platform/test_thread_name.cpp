#include "platform/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

std::string nameOf(const char *given) {
    std::string seen;
    std::thread([&] {
        platform::nameThisThread(given);
        char buf[64] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        seen = buf;
    }).join();
    return seen;
}

} // namespace

// The kernel refuses names over 15 characters outright; the thread would keep
// the program's name and look like every other unnamed one.
TEST(ThreadName, ShortNamesStayLongNamesAreCut) {
    EXPECT_EQ(nameOf("jog"), "jog");
    EXPECT_EQ(nameOf("fifteen-chars-x"), "fifteen-chars-x");
    EXPECT_EQ(nameOf("a-name-longer-than-fifteen"), "a-name-longer-t");
}
