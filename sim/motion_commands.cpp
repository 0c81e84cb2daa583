// The motion commands: moves that queue a motion, plans that only compute its
// duration, and the conversions between joints and poses.
#include "sim/command_set.h"

namespace sim::motion_commands {

using pyjson::Value;
using Id = rblib3::CommandIds;

namespace {

// Scales the integer joint values of _PLSMOVE: 90000 becomes 90, in degrees for a rotary joint and
// mm for a linear one.
constexpr double kPulsesPerUnit = 1000.0;

// Queues the planned motion; in synchronous mode the answer waits for its end.
Value run(Call &c, std::unique_ptr<Motion> m, Outcome err) {
    if (!m) return fail(err);
    return result(c.st.motion.enqueue(c.lock, std::move(m), !c.st.motionSettings.async));
}

// The motion is destroyed once its total has been read, so a plan leaves the queue as it was.
Value plan(std::unique_ptr<Motion> m, Outcome err) { return m ? Value::array({true, m->total}) : fail(err); }

// Start joints of a plan that names its own start pose, solved near the arm.
bool startJoints(Call &c, const PoseArg &start, Joints *q, Outcome *err) {
    // The reference is the arm's present joints, not planEnd(), from which the moves start.
    return c.st.planner().solvePose(start, c.st.motion.joints(), q, err);
}

Pose shifted(const Pose &p, const Pose &d) {
    Pose s = p;
    // The six numbers are added one by one, rotation angles included; this is no frame product,
    // and the sums are not wrapped.
    for (int i = 0; i < 6; ++i)
        s[i] += d[i];
    return s;
}

} // namespace

// The six joint values are read before the tail, and the command decides the unit they arrive in.
Value moveJoints(Call &c) {
    Joints q;
    for (double &v : q) {
        if (c.cmd == Id::_PLSMOVE)
            v = static_cast<double>(c.args.integer()) / kPulsesPerUnit;
        else if (c.cmd == Id::_MTRMOVE)
            v = rad2deg(c.args.real());
        else
            v = c.st.jointFromWire(c.args.real());
    }
    Outcome err;
    return run(c, c.st.planner().joint(c.st.motion.planEnd(), q, c.args.tail(), &err), err);
}

Value moveJointsRelative(Call &c) {
    // Counts from the planned end of the queue, so queued steps add up: with J1 planned to 30, two
    // steps of 10 degrees end at 50.
    Joints q = c.st.motion.planEnd();
    for (double &v : q)
        v += c.st.jointFromWire(c.args.real());
    Outcome err;
    return run(c, c.st.planner().joint(c.st.motion.planEnd(), q, c.args.tail(), &err), err);
}

Value movePose(Call &c) {
    PoseArg pa = c.args.target(c.cmd == Id::_PTPMOVE_MT);
    Outcome err;
    return run(c, c.st.planner().toPose(c.st.motion.planEnd(), pa, c.args.tail(), &err), err);
}

// optcpmove takes its speed in mm/s.
Value moveLine(Call &c) {
    PoseArg pa = c.args.target(false);
    Tail t = c.args.tail();
    // 250 mm/s becomes 0.25 m/s; acc and dec stay as they were sent.
    if (c.cmd == Id::_OPTCPMOVE) t.speed /= 1000.0;
    Outcome err;
    const Joints &from = c.st.motion.planEnd();
    return run(c, c.st.planner().line(from, poseToFrame(pa.pose), pa.posture, t, &err), err);
}

// trmove moves in the tool frame, cprmove in the base frame.
Value moveRelative(Call &c) {
    Pose d = c.args.pose();
    Tail t = c.args.tail();
    const Planner planner = c.st.planner();
    const Joints &from = c.st.motion.planEnd();
    Frame start = planner.tcp(from);
    // Multiplying on the right applies the shift along the tool's own axes, while adding to the
    // pose applies it along the base's. With the tool turned 90 degrees about the base's Z, a
    // shift of 0.1 in X moves trmove along base Y and cprmove along base X.
    Frame to = c.cmd == Id::_TRMOVE ? start * poseToFrame(d) : poseToFrame(shifted(frameToPose(start), d));
    Outcome err;
    return run(c, planner.line(from, to, -1, t, &err), err);
}

Value moveArc(Call &c) {
    // Declarators are evaluated left to right, so the pass point is read before the end point; as
    // arguments of one call their order would be open.
    PoseArg first = c.args.target(false), second = c.args.target(false);
    Tail t = c.args.tail();
    const bool turnWithArc = c.args.integer() != 0;
    const Planner planner = c.st.planner();
    const Joints &from = c.st.motion.planEnd();
    auto path = planner.arc(from, first.pose, second.pose, c.cmd == Id::_CIRMOVE, turnWithArc);
    // No circle goes through points in a line. Only the two poses shape the path; their postures
    // are not used, and -1 is handed on below.
    if (!path) return fail({3, 10});
    Outcome err;
    return run(c, planner.cartesian(from, std::move(path), -1, t, &err), err);
}

Value planPose(Call &c) {
    PoseArg pa = c.args.target(c.cmd == Id::_PTPPLAN_MT);
    Outcome err;
    return plan(c.st.planner().toPose(c.st.motion.planEnd(), pa, c.args.tail(), &err), err);
}

Value planLine(Call &c) {
    PoseArg pa = c.args.target(false);
    Tail t = c.args.tail();
    if (c.cmd == Id::_OPTCPPLAN) t.speed /= 1000.0;
    Outcome err;
    return plan(c.st.planner().line(c.st.motion.planEnd(), poseToFrame(pa.pose), pa.posture, t, &err), err);
}

Value planPoseFrom(Call &c) {
    const bool mt = c.cmd == Id::_PTPPLAN_W_SP_MT;
    PoseArg start = c.args.target(mt), end = c.args.target(mt);
    Tail t = c.args.tail();
    Joints from;
    Outcome err;
    // The start must be solved first: it fills the joints the plan sets out from.
    if (!startJoints(c, start, &from, &err)) return fail(err);
    return plan(c.st.planner().toPose(from, end, t, &err), err);
}

Value planLineFrom(Call &c) {
    PoseArg start = c.args.target(false), end = c.args.target(false);
    Tail t = c.args.tail();
    Joints from;
    Outcome err;
    if (!startJoints(c, start, &from, &err)) return fail(err);
    return plan(c.st.planner().line(from, poseToFrame(end.pose), end.posture, t, &err), err);
}

// cprplan starts where the queue ends, cprplan_w_sp at its own start pose.
Value planRelative(Call &c) {
    Joints from = c.st.motion.planEnd();
    Outcome err;
    // The && keeps cprplan from reading a start pose, so its next argument is already the shift.
    // `from` is a copy because the solved start may replace it.
    if (c.cmd == Id::_CPRPLAN_W_SP && !startJoints(c, c.args.target(false), &from, &err)) return fail(err);
    Pose d = c.args.pose();
    Tail t = c.args.tail();
    const Planner planner = c.st.planner();
    Frame to = poseToFrame(shifted(frameToPose(planner.tcp(from)), d));
    return plan(planner.line(from, to, -1, t, &err), err);
}

Value jointsToPose(Call &c) {
    Joints q;
    for (double &v : q)
        v = c.st.jointFromWire(c.args.real());
    if (!withinLimits(*c.st.kin, q)) return fail({3, 11});
    return poseResult(c.st, q, c.cmd == Id::_J2R_MT);
}

Value poseToJoints(Call &c) {
    PoseArg pa = c.args.target(c.cmd == Id::_R2J_MT);
    Joints q;
    Outcome err;
    if (!c.st.planner().solvePose(pa, c.st.motion.joints(), &q, &err)) return fail(err);
    return jointsResult(c.st, q);
}

// The multiturn word of the pose reached from a base pose by a shift; the
// base's turns count unless its multiturn word carries none.
Value multiturn(Call &c) {
    PoseArg base;
    base.pose = c.args.pose();
    base.posture = static_cast<int>(c.args.integer());
    base.coord = c.args.integer();
    base.multiturn = static_cast<unsigned>(c.args.integer() & 0xFFFFFFFFll);
    // The top byte lies above the six joint digits; FF there, as in -1 masked to 0xFFFFFFFF,
    // selects the nearest turns. Otherwise each joint has a non-zero option digit and takes its
    // own turn: 0x00000F01 puts J1 in [180, 540) and J3 in [-540, -180).
    base.option = (base.multiturn & 0xFF000000u) == 0xFF000000u ? 0 : 0x111111u;
    const Planner planner = c.st.planner();
    Joints from, q;
    Outcome err;
    if (!startJoints(c, base, &from, &err)) return fail(err);
    PoseArg moved = base;
    moved.pose = shifted(base.pose, c.args.pose());
    // Option 0 picks the turns closest to the base's joints, so a turn carries over the shift: J1
    // going from 170 to -175 is taken as 185, which gives digit 1.
    moved.option = 0;
    if (!planner.solvePose(moved, from, &q, &err)) return fail(err);
    return Value::array({true, static_cast<long long>(multiturnOf(*c.st.kin, q))});
}

} // namespace sim::motion_commands
