// The one clock behind every fixed wait of the program (retry pauses, settle
// times, polling periods). Tests swap in a faster clock so that those waits
// run in a fraction of their real time without changing any code path.
#pragma once

#include <atomic>
#include <chrono>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Blocks the calling thread for `seconds` of this clock's time.
    virtual void sleep(double seconds);
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double monotonic() const;
};

// A clock whose waits last `factor` times as long (0.01 makes a 1 s retry 10 ms).
class ScaledClock : public Clock {
public:
    explicit ScaledClock(double factor) : factor_(factor) {}
    void sleep(double seconds) override;
    double monotonic() const override;

private:
    double factor_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Clock &clock();
// Installs `c` as the program-wide clock (nullptr restores the real one).
// The caller keeps `c` alive while it is installed.
void setClock(Clock *c);

inline void sleep(double seconds) { clock().sleep(seconds); }

} // namespace platform
