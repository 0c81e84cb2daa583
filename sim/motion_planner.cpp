/*
 * Turns targets into timed Motion objects, or refuses them with a null or false result. A pose
 * target is solved to joints and then timed as a joint move. Lines and circles become a Path,
 * which cartesian samples from end to end on one solver branch before it works out the duration.
 * The methods only read the arm model, the tool and the orientation speed, so a plan leaves
 * nothing behind for the next one.
 */
#include "sim/motion_planner.h"

#include <algorithm>

namespace sim {

namespace {

constexpr double kMaxLinear = 0.250; // m/s
constexpr double kMinLinear = 0.001; // m/s
constexpr double kMaxOrient = 180.0; // deg/s
constexpr double kMaxJump = 10.0;    // degrees between two path samples
constexpr int kMaxSteps = 20000;     // path samples checked before a line is accepted

} // namespace

bool Planner::solvePose(const PoseArg &pa, const Joints &near, Joints *q, Outcome *err) const {
    // A posture of -1 keeps the one the reference joints have.
    int posture = pa.posture == -1 ? kin_.posture(near) : pa.posture;
    if (posture < 0 || posture > 7) {
        *err = {3, 2};
        return false;
    }
    // Folds the number into the postures this arm has: with 4 of them, 6 becomes 2. The mask works
    // only while the count is a power of two.
    posture &= kin_.postureCount() - 1;
    // Targets describe the tool centre, so the tool is taken off on the right to get the frame the
    // arm itself must reach.
    IkResult r =
        solve(kin_, poseToFrame(pa.pose) * inverse(tool_), posture, pa.multiturn, pa.option, near, q);
    if (r == IkResult::Ok) return true;
    *err = r == IkResult::Unreachable ? Outcome{3, 12} : Outcome{3, 11};
    return false;
}

std::unique_ptr<Motion> Planner::joint(const Joints &from, const Joints &to, const Tail &t,
                                       Outcome *err) const {
    // Written as a negation so that a NaN speed is refused too. Ramp times of zero are allowed.
    if (!(t.speed > 0) || t.acc < 0 || t.dec < 0) {
        *err = {3, 2};
        return nullptr;
    }
    if (!withinLimits(kin_, to)) {
        *err = {3, 11};
        return nullptr;
    }
    auto m = std::make_unique<Motion>();
    m->q0 = from, m->q1 = to;
    for (int i = 0; i < 6; ++i) {
        double d = std::fabs(to[i] - from[i]);
        // A joint that stays put must not mark the motion as clamped. If none moves, t0 stays 0
        // and the motion ends at once.
        if (d <= 0) continue;
        double v = t.speed;
        if (v > kin_.joints()[i].maxSpeed) v = kin_.joints()[i].maxSpeed, m->clamped = true;
        // The slowest joint sets the time for all: 90 degrees at 30 deg/s takes 3 s, and a joint
        // with only 10 degrees to go is stretched to the same 3 s.
        m->t0 = std::max(m->t0, d / v);
    }
    m->setProfile(t.acc, t.dec);
    return m;
}

// A straight move keeps the arm's configuration; its posture argument does not
// choose one. Starting on a singular pose, the branch that leaves it smoothly
// is taken.
int Planner::leavingBranch(const Path &path, const Joints &from, int steps) const {
    const Frame toolInv = inverse(tool_);
    // Fallback if no branch passes the tests below.
    int branch = kin_.posture(from);
    double bestJump = 1e300;
    for (int b = 0; b < kin_.postureCount(); ++b) {
        Joints q0, q1;
        if (solve(kin_, path.at(0) * toolInv, b, 0, 0, from, &q0) != IkResult::Ok) continue;
        // A branch qualifies only if it reproduces the start joints. Away from a singular pose
        // that normally singles out the current one; on it several may match, and the smallest
        // joint change over the first step decides.
        bool same = true;
        for (int i = 0; i < 6; ++i)
            same = same && std::fabs(q0[i] - from[i]) < 1e-6;
        if (!same || solve(kin_, path.at(1.0 / steps) * toolInv, b, 0, 0, q0, &q1) == IkResult::Unreachable)
            continue;
        double jump = 0;
        for (int i = 0; i < 6; ++i)
            jump = std::max(jump, std::fabs(q1[i] - q0[i]));
        // The margin keeps the lower-numbered branch when two are equal up to rounding.
        if (jump < bestJump - 1e-9) bestJump = jump, branch = b;
    }
    return branch;
}

// Samples the whole path: every point reachable, in range, and no joint
// jumping (a path through a singular pose would make the arm flip).
bool Planner::followPath(const Path &path, const Joints &from, int branch, int steps, Joints *end,
                         Outcome *err) const {
    const Frame toolInv = inverse(tool_);
    // Each sample is solved near the one before, which keeps the joints continuous. The first is
    // compared with the real start, so a branch that does not fit it is refused as a jump.
    Joints hint = from, q{};
    for (int i = 0; i <= steps; ++i) {
        IkResult r = solve(kin_, path.at(static_cast<double>(i) / steps) * toolInv, branch, 0, 0, hint, &q);
        if (r == IkResult::Unreachable) {
            *err = {3, 12};
            return false;
        }
        if (r == IkResult::OutOfRange) {
            *err = i == steps ? Outcome{3, 11} : Outcome{3, 13};
            return false;
        }
        for (int j = 0; j < 6; ++j) {
            if (std::fabs(q[j] - hint[j]) > kMaxJump) {
                *err = {3, 10};
                return false;
            }
        }
        hint = q;
    }
    *end = q;
    return true;
}

std::unique_ptr<Motion> Planner::cartesian(const Joints &from, std::unique_ptr<Path> path, int posture,
                                           const Tail &t, Outcome *err) const {
    if (!(t.speed > 0) || t.acc < 0 || t.dec < 0 || posture < -1 || posture > 7) {
        *err = {3, 2};
        return nullptr;
    }
    const double len = path->length(), ang = path->angle();
    // Clamped before the conversion: a far-off target's step count exceeds int.
    const double steps = std::ceil(std::max(len / 0.001, rad2deg(ang) / 0.5));
    // At least one step, because the samplers divide by it. Beyond 20000 the samples lie further
    // apart.
    const int n = steps < kMaxSteps ? std::max(1, static_cast<int>(steps)) : kMaxSteps;
    const int branch = leavingBranch(*path, from, n);
    Joints end;
    if (!followPath(*path, from, branch, n, &end, err)) return nullptr;

    auto m = std::make_unique<Motion>();
    m->cartesian = true;
    m->q0 = from, m->q1 = end;
    // The motion keeps its own copy, so a tool change while it is queued does not bend the path.
    m->tool = tool_;
    m->branch = branch;
    double v = std::max(t.speed, kMinLinear);
    if (v > kMaxLinear) v = kMaxLinear, m->clamped = true;
    double w = orientSpeed_;
    if (w > kMaxOrient) w = kMaxOrient, m->clamped = true;
    // Travel and rotation share one parameter, so the longer one rules: 2 s of travel with 3 s of
    // turning gives 3 s.
    m->t0 = std::max(len / v, rad2deg(ang) / w);
    m->path = std::move(path);
    m->setProfile(t.acc, t.dec);
    return m;
}

std::unique_ptr<Motion> Planner::toPose(const Joints &from, const PoseArg &pa, const Tail &t,
                                        Outcome *err) const {
    Joints q;
    if (!solvePose(pa, from, &q, err)) return nullptr;
    return joint(from, q, t, err);
}

std::unique_ptr<Motion> Planner::line(const Joints &from, const Frame &to, int posture, const Tail &t,
                                      Outcome *err) const {
    auto path = std::make_unique<Path>();
    path->a = tcp(from);
    path->b = to;
    return cartesian(from, std::move(path), posture, t, err);
}

std::unique_ptr<Path> Planner::arc(const Joints &from, const Pose &pass, const Pose &end, bool full,
                                   bool turnWithArc) const {
    auto path = std::make_unique<Path>();
    path->arc = true;
    path->a = tcp(from);
    Frame fPass = poseToFrame(pass), fEnd = poseToFrame(end);
    path->b = full ? path->a : fEnd;
    // The order a, then b fixes the normal so that growing angles meet the pass point before the
    // end.
    Vec3 p0 = path->a.p, a = fPass.p - p0, b = fEnd.p - p0, n = cross(a, b);
    if (norm(n) < 1e-9) return nullptr; // points in a line: no circle through them
    // Centre of the circle through three points. With start (0,0), pass (1,1) and end (2,0), the
    // cross product is (8,0), the divisor 8, and the centre (1,0).
    Vec3 c = p0 + (1.0 / (2 * dot(n, n))) * cross(dot(a, a) * b - dot(b, b) * a, n);
    path->center = c;
    path->radius = norm(p0 - c);
    path->u = (1.0 / path->radius) * (p0 - c);
    path->normal = (1.0 / norm(n)) * n;
    path->v = cross(path->normal, path->u);
    double phiEnd = std::atan2(dot(fEnd.p - c, path->v), dot(fEnd.p - c, path->u));
    // atan2 may return a negative angle; an end at -90 degrees lies 270 degrees along the sweep.
    if (phiEnd <= 0) phiEnd += 2 * kPi;
    path->sweep = full ? 2 * kPi : phiEnd;
    path->turnWithArc = turnWithArc;
    return path;
}

} // namespace sim
