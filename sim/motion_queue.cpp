/*
 * Keeps the queued motions and moves the arm along them. enqueue appends a motion and may wait for
 * it; each step activates the front motion when none is running and advances it by the tick,
 * updating the joints. Ending or aborting a motion stores an outcome for a synchronous caller and
 * wakes the waiters, which share one condition variable. The caller must hold the lock that the
 * waits release.
 */
#include "sim/motion_queue.h"

#include <algorithm>

namespace sim {

Frame Path::at(double s) const {
    if (!arc) return interpolate(a, b, s);
    double phi = s * sweep;
    Frame f;
    f.p = center + radius * (std::cos(phi) * u + std::sin(phi) * v);
    f.r = turnWithArc ? rotAxis(normal, phi) * a.r : interpolate(a, b, s).r;
    return f;
}

// For a tool turning with a full circle, start and end orientation are equal and would give 0, so
// the sweep is used.
double Path::angle() const { return arc && turnWithArc ? sweep : rotationAngle(transpose(a.r) * b.r); }

void Motion::setProfile(double acc, double dec) {
    ta = acc, td = dec;
    if (t0 <= 0) {
        total = 0;
        return;
    }
    // Ramps too long for the motion shrink in proportion: t0 = 1 with ramps of 2 and 2 gives 1 and
    // 1, a total of 2 and no cruise.
    if (t0 < (ta + td) / 2) {
        double f = 2 * t0 / (ta + td);
        ta *= f, td *= f;
    }
    total = t0 + (ta + td) / 2;
    vpeak = 1 / t0;
}

double Motion::progress(double t) const {
    if (total <= 0) return 1;
    t = std::clamp(t, 0.0, total);
    // A zero ramp never gets to its division: t < 0 cannot hold after the clamp, and with td = 0
    // the cruise branch covers the rest.
    if (t < ta) return 0.5 * vpeak * t * t / ta;
    if (t <= total - td) return vpeak * (t - ta / 2);
    double r = total - t;
    return 1 - 0.5 * vpeak * r * r / td;
}

Outcome MotionQueue::enqueue(std::unique_lock<std::mutex> &lk, std::unique_ptr<Motion> m, bool sync) {
    if (queue_.size() + (active_ ? 1 : 0) >= kMaxQueued) return {3, 23};
    const std::uint64_t id = nextMotion_++;
    m->id = id;
    m->sync = sync;
    // Moved on at once, before the motion runs, so the next plan starts where this one will end.
    planEnd_ = m->q1;
    queue_.push_back(std::move(m));
    // An asynchronous caller learns only that the motion was queued; how it ends is not recorded.
    if (!sync) return {};
    cv_.wait(lk, [&] { return outcomes_.count(id) || stopping_; });
    Outcome o = outcomes_[id];
    outcomes_.erase(id);
    return o;
}

void MotionQueue::waitIdle(std::unique_lock<std::mutex> &lk) {
    cv_.wait(lk, [&] { return !moving() || stopping_; });
}

void MotionQueue::abortAll(Outcome o) {
    auto settle = [&](Motion &m) {
        if (m.sync) outcomes_[m.id] = o;
    };
    if (active_) settle(*active_);
    for (auto &m : queue_)
        settle(*m);
    active_.reset();
    queue_.clear();
    // The dropped motions will never be reached, so planning restarts from where the arm stands.
    planEnd_ = q_;
    suspended_ = false;
    lastNoDecel_ = false;
    throttled_ = false;
    cv_.notify_all();
}

void MotionQueue::shutdown() {
    stopping_ = true;
    abortAll({5, 2});
}

void MotionQueue::finishActive(Outcome o) {
    if (active_->sync) outcomes_[active_->id] = o;
    active_.reset();
    cv_.notify_all();
}

void MotionQueue::activateNext(const Arm &arm) {
    active_ = std::move(queue_.front());
    queue_.pop_front();
    Motion &m = *active_;
    double ta = m.ta, td = m.td;
    if (pass_ && lastNoDecel_) ta = 0;
    // The active motion has already left the queue, so this asks whether another follows. Of three
    // motions in pass mode, the first loses its ramp-down, the second both ramps and the third its
    // ramp-up.
    if (pass_ && !queue_.empty()) td = 0;
    if (ta != m.ta || td != m.td) m.setProfile(ta, td);
    lastNoDecel_ = pass_ && td == 0;
    m.qprev = q_;
    tau_ = 0;
    throttled_ = m.clamped;
    auto tcp = [&](const Joints &q) { return (arm.kin.forward(q) * arm.tool).p; };
    m.outputs.arm(arm.mdo.armed(), m.cartesian ? m.path->length() : norm(tcp(m.q1) - tcp(m.q0)));
}

// Joints of the active motion at profile time t; false where the path leaves the arm's reach.
bool MotionQueue::reach(double t, const Kinematics &kin, Joints *q) const {
    const Motion &m = *active_;
    double s = m.progress(t);
    // The end is taken from the plan, without solving, so the arm lands exactly on the joints the
    // next motion starts from.
    if (s >= 1) {
        *q = m.q1;
        return true;
    }
    if (!m.cartesian) {
        for (int i = 0; i < 6; ++i)
            (*q)[i] = m.q0[i] + s * (m.q1[i] - m.q0[i]);
        return true;
    }
    return solve(kin, m.path->at(s) * inverse(m.tool), m.branch, 0, 0, m.qprev, q) == IkResult::Ok;
}

bool MotionQueue::advance(double &dt, const Arm &arm) {
    Motion &m = *active_;
    // Only the time this motion still needs is used; the rest of dt goes back to step for the next
    // one.
    double adv = std::min(dt, m.total - tau_);
    Joints q;
    auto lost = [&] {
        // The active motion is settled first; abortAll then ends the others and resets planEnd.
        finishActive({3, 12});
        abortAll({3, 12});
        return false;
    };
    if (!reach(tau_ + adv, arm.kin, &q)) return lost();
    if (m.cartesian && adv > 0) {
        // Near a singular pose a straight line asks too much of some joint:
        // slow the profile down so that no joint exceeds its top speed.
        double ratio = 0;
        for (int i = 0; i < 6; ++i)
            ratio = std::max(ratio, std::fabs(q[i] - m.qprev[i]) / (arm.kin.joints()[i].maxSpeed * adv));
        if (ratio > 1.0 + 1e-9) {
            // If a joint needs 4 degrees where its top speed allows 2, the ratio is 2 and the
            // profile advances half as far, though the whole tick is spent.
            adv /= ratio;
            throttled_ = true;
            if (!reach(tau_ + adv, arm.kin, &q)) return lost();
            tau_ += adv;
            q_ = m.qprev = q;
            m.outputs.switchDue(m.progress(tau_), arm.io);
            dt = 0;
            return false;
        }
    }
    tau_ += adv;
    q_ = m.qprev = q;
    dt -= adv;
    if (tau_ < m.total) m.outputs.switchDue(m.progress(tau_), arm.io);
    if (tau_ >= m.total) {
        // Outputs still due must switch before finishActive, which destroys the motion m refers
        // to.
        m.outputs.switchDue(1, arm.io);
        q_ = m.q1;
        finishActive({});
        return true;
    }
    return false;
}

void MotionQueue::step(double dt, const Arm &arm) {
    if (suspended_) return;
    // Motions of zero length use no time, so several may end in one tick; the guard bounds the
    // loop.
    for (int guard = 0; guard < 1000 && dt > 0; ++guard) {
        if (!active_) {
            if (queue_.empty()) break;
            activateNext(arm);
        }
        if (!advance(dt, arm)) break;
    }
    if (!active_) {
        if (!queue_.empty()) return;
        throttled_ = false;
        // A last motion with no ramp-down of its own also sets this flag; cleared, the next one
        // starts from rest with its ramp-up.
        lastNoDecel_ = false;
    }
}

} // namespace sim
