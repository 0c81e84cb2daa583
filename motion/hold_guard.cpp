/*
 * Runs a watcher thread that calls the stop callback once a running hold has gone unconfirmed for
 * longer than the limit. Release, interruption and watcher compete through atomic changes of one
 * state, so one of them gets the stop. The mutex and condition variable serve to put the watcher
 * to sleep and wake it.
 */
#include "motion/hold_guard.h"

#include "platform/thread_name.h"

namespace motion {

HoldGuard::HoldGuard(std::function<void(Reason)> stop) : stop_(std::move(stop)) {
    // Set before the thread starts, because the watcher reads it.
    limit_ = std::chrono::duration_cast<Clock::duration>(kLimit).count();
    thread_ = std::thread([this] {
        platform::nameThisThread("hold-guard");
        watch();
    });
}

HoldGuard::~HoldGuard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HoldGuard::setLimit(std::chrono::milliseconds limit) {
    limit_ = std::chrono::duration_cast<Clock::duration>(limit).count();
    wake_.notify_all();
}

void HoldGuard::start() {
    {
        // Under the lock, so that the watcher cannot miss the change between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = Clock::now().time_since_epoch().count();
        state_ = State::Running;
    }
    wake_.notify_all();
}

void HoldGuard::confirm() { last_ = Clock::now().time_since_epoch().count(); }

// An Idle hold, such as a settled one, also gives true; just a hold already Stopped gives false.
bool HoldGuard::finish() { return state_.exchange(State::Idle) != State::Stopped; }

void HoldGuard::settle() {
    State running = State::Running;
    // A plain store could overwrite Stopped and make the later release stop a second time.
    state_.compare_exchange_strong(running, State::Idle);
}

bool HoldGuard::take() {
    State running = State::Running;
    return state_.compare_exchange_strong(running, State::Stopped);
}

bool HoldGuard::interrupt() {
    if (!take()) return false;
    stop_(Reason::Interrupted);
    return true;
}

void HoldGuard::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (state_ != State::Running) {
            wake_.wait(lock, [this] { return quit_ || state_ == State::Running; });
            continue;
        }
        // Worked out anew on each pass, so confirm() need not wake the watcher: it wakes at the
        // old due time, finds a later one and sleeps again.
        const Clock::time_point due{Clock::duration{last_.load() + limit_.load()}};
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        // The stop sends on the link: never under the lock that start() takes on the screen's thread.
        lock.unlock();
        // A release may have come in since the test; take() then fails and no stop is sent.
        if (take()) stop_(Reason::Stale);
        lock.lock();
    }
}

} // namespace motion
