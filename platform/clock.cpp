/*
 * Routes waits and time readings through one atomic clock pointer, which falls back to a static
 * real clock and so is never null.
 */
#include "clock.h"

#include <thread>

namespace platform {

namespace {
Clock realClock;
std::atomic<Clock *> current{&realClock};
} // namespace

void Clock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double Clock::monotonic() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ScaledClock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds * factor_));
}

double ScaledClock::monotonic() const {
    auto real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // With factor 0.01, 10 ms of real time reads as 1 s, in step with sleep(); a factor of 0 is
    // kept out of the division.
    return factor_ > 0 ? real / factor_ : real;
}

Clock &clock() { return *current.load(); }

void setClock(Clock *c) { current.store(c ? c : &realClock); }

} // namespace platform
