// The motion queue of the virtual controller and the interpolation that moves
// the arm along the queued motions, one tick at a time. It has no lock of its
// own: the controller's mutex guards it, and its waits release that mutex.
#pragma once

#include "sim/io_words.h"
#include "sim/kinematics.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace sim {

// How a motion or request ended: group and code of a refusal, 0, 0 = completed.
struct Outcome {
    int group = 0, code = 0;
    bool ok() const { return group == 0; }
};

// The tool centre's way of a Cartesian motion: a straight line or a circle.
struct Path {
    bool arc = false;
    Frame a, b; // start and end (the end's position unused for an arc)
    Vec3 center, u, v, normal;
    double radius = 0, sweep = 0;
    bool turnWithArc = false;

    Frame at(double s) const;
    double length() const { return arc ? radius * sweep : norm(b.p - a.p); }
    double angle() const;
};

struct Motion {
    std::uint64_t id = 0;
    bool sync = false;
    bool cartesian = false;
    Joints q0{}, q1{}, qprev{};
    std::unique_ptr<Path> path;
    Frame tool;
    int branch = 0;
    double t0 = 0, ta = 0, td = 0; // nominal duration and ramp times, seconds
    double total = 0, vpeak = 0;
    bool clamped = false;
    PendingOutputs outputs;

    void setProfile(double acc, double dec);
    // Path parameter 0 ... 1 at profile time t: ramp up, cruise, ramp down.
    double progress(double t) const;
};

class MotionQueue {
public:
    static constexpr std::size_t kMaxQueued = 64;

    // What one interpolation tick works with.
    struct Arm {
        const Kinematics &kin;
        const Frame &tool;
        const MotionOutputs &mdo;
        IoWords &io;
    };

    explicit MotionQueue(const Joints &start) : q_(start), planEnd_(start) {}

    const Joints &joints() const { return q_; }
    const Joints &planEnd() const { return planEnd_; } // where the last queued motion ends
    void place(const Joints &q) { q_ = planEnd_ = q; }
    bool moving() const { return active_ || !queue_.empty(); }
    bool active() const { return active_ != nullptr; }
    int buffered() const { return static_cast<int>(queue_.size()) + (active_ ? 1 : 0); }
    bool suspended() const { return suspended_; }
    // True while the active motion runs slower than asked.
    bool throttled() const { return throttled_ && active_; }
    // In pass mode queued motions run into each other without stopping.
    void setPass(bool on) { pass_ = on; }
    void suspend() {
        if (moving()) suspended_ = true;
    }
    void resume() { suspended_ = false; }

    // Queues `m`; a synchronous motion waits (releasing `lk`) until it has ended.
    Outcome enqueue(std::unique_lock<std::mutex> &lk, std::unique_ptr<Motion> m, bool sync);
    // Waits (releasing `lk`) until nothing is queued or moving.
    void waitIdle(std::unique_lock<std::mutex> &lk);
    // Drops every queued motion; waiting ones end with `o`.
    void abortAll(Outcome o);
    // Ends every wait for good.
    void shutdown();
    void step(double dt, const Arm &arm);

private:
    bool advance(double &dt, const Arm &arm); // true when the active motion ended
    bool reach(double t, const Kinematics &kin, Joints *q) const;
    void activateNext(const Arm &arm);
    void finishActive(Outcome o);

    Joints q_;
    Joints planEnd_;
    std::deque<std::unique_ptr<Motion>> queue_;
    std::unique_ptr<Motion> active_;
    std::map<std::uint64_t, Outcome> outcomes_;
    std::uint64_t nextMotion_ = 1;
    double tau_ = 0; // profile time of the active motion
    bool lastNoDecel_ = false;
    bool throttled_ = false;
    bool suspended_ = false;
    bool pass_ = false;
    bool stopping_ = false;
    std::condition_variable cv_;
};

} // namespace sim
