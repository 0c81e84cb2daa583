// Hold-to-run without trusting the screen: while a motion runs, the screen
// confirms "still held" at a short period; a thread of the guard's own stops
// the motion once the last confirmation is older than the limit, so that a
// screen too busy to deliver the release (a transfer, a modal box, a slow
// disk) cannot leave the robot moving.
//
// A hold is Idle (nothing watched), Running (watched) or Stopped (the guard,
// or an interruption, has stopped it; the release that comes later finds it
// so and does not stop twice). Exactly one of the release and the guard wins
// the Running state, so a stop is made once.
#pragma once

#include "model/hold_limit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace motion {

class HoldGuard {
public:
    // How old the last confirmation may be before the motion is stopped.
    static constexpr std::chrono::milliseconds kLimit = holdlimit::kHoldLimit;
    // How often the screen confirms: several confirmations fit in the limit,
    // so one late timer tick alone does not stop a motion.
    static constexpr std::chrono::milliseconds kConfirmPeriod{50};

    enum class State { Idle, Running, Stopped };

    enum class Reason { Stale, Interrupted };

    // `stop` runs on the guard's thread (a stale hold) or on the caller's
    // (interrupt), once for one hold.
    explicit HoldGuard(std::function<void(Reason)> stop);
    ~HoldGuard();
    HoldGuard(const HoldGuard &) = delete;
    HoldGuard &operator=(const HoldGuard &) = delete;

    // A motion begins: watched from now, the press counting as the first confirmation.
    void start();
    // The button is still held.
    void confirm();
    // The release: true when the caller is to stop the motion, false when the
    // guard has stopped it already. The hold is Idle afterwards.
    bool finish();
    // The motion ended by itself (refused, arrived): no longer watched, and the
    // release acts as usual.
    void settle();
    // Stops a running hold now, on this thread (something takes the touch
    // away from the held button). True when it did.
    bool interrupt();

    State state() const { return state_.load(); }
    bool stopped() const { return state_.load() == State::Stopped; }
    bool running() const { return state_.load() == State::Running; }

    // Tests on a loaded or emulated machine may allow more; the program keeps kLimit.
    void setLimit(std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;
    void watch();
    bool take(); // Running -> Stopped; true for the one caller that got it

    std::function<void(Reason)> stop_;
    std::atomic<State> state_{State::Idle};
    std::atomic<Clock::rep> last_{0}; // the last confirmation, Clock ticks
    std::atomic<Clock::rep> limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace motion
