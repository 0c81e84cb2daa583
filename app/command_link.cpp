/*
 * Keeps the shared client pointer behind a mutex; a reader's copy keeps a replaced or cleared
 * client alive until that reader drops it.
 */
#include "app/command_link.h"

#include <mutex>

namespace commandlink {

namespace {
std::mutex mutex;
std::shared_ptr<rblib3::Robot> shared;
} // namespace

std::atomic<bool> opened{false};

std::shared_ptr<rblib3::Robot> client() {
    std::lock_guard<std::mutex> lock(mutex);
    return shared;
}

void setClient(std::shared_ptr<rblib3::Robot> c) {
    std::lock_guard<std::mutex> lock(mutex);
    shared = std::move(c);
}

} // namespace commandlink
