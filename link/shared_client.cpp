/*
 * Holds the command client behind one mutex, so a copy from rb() stays valid even after set_rb()
 * replaces or clears it.
 */
#include "link/shared_client.h"

#include <mutex>

namespace rblib3 {

namespace {
std::mutex mutex;
std::shared_ptr<Robot> client;
} // namespace

std::atomic<bool> rb_opened{false};

std::shared_ptr<Robot> rb() {
    std::lock_guard<std::mutex> lock(mutex);
    return client;
}

void set_rb(std::shared_ptr<Robot> c) {
    std::lock_guard<std::mutex> lock(mutex);
    client = std::move(c);
}

} // namespace rblib3
