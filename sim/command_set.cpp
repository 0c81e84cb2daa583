/*
 * Answers one command of the JSON protocol at a time: runCommand finds the table row by
 * identifier, asks Safety whether the session may run it, checks the parameters against the row's
 * layout and then calls the row's handler. Handlers read their arguments in sequence from the
 * Call, act on the shared ControllerState, and return a list that starts with true, or with false,
 * a group and a code. Handlers run with the state's lock held. Motion handlers are reached through
 * the same table but belong to motion_commands.
 */
#include "sim/command_set.h"

namespace sim {

using pyjson::Value;
namespace mc = motion_commands;

// The list is true, the pose values of the tool centre point, the posture and -1, with the
// multiturn value added at the end on request. The shorter form is therefore a prefix of the
// longer one, as in mark and mark_mt. The pose comes from the planner's tcp for the given joints,
// so q need not be where the arm stands.
Value poseResult(const ControllerState &st, const Joints &q, bool withMultiturn) {
    Pose p = frameToPose(st.planner().tcp(q));
    Value r = Value::array({true});
    for (double v : p)
        r.push_back(v);
    r.push_back(st.kin->posture(q));
    r.push_back(-1);
    if (withMultiturn) r.push_back(static_cast<long long>(multiturnOf(*st.kin, q)));
    return r;
}

// Each joint value passes through jointToWire, so clients see wire units and not the internal
// ones.
Value jointsResult(const ControllerState &st, const Joints &q) {
    Value r = Value::array({true});
    for (double v : q)
        r.push_back(st.jointToWire(v));
    return r;
}

namespace {

// Compared as a 64-bit number: 0xFFFFFFFF still fits a word, while 0x100000000 is refused before
// the cast could turn it into 0.
constexpr std::uint32_t kMaxWordValue = 0xFFFFFFFFu;

// Any nonzero argument means on. When switchServo refuses, the answer is group 3, code 15, and
// nothing is aborted. Otherwise the outcome it filled in goes to abortIf, so that a switch that
// ends motions also ends them in the queue.
Value servoControl(Call &c) {
    Outcome abort;
    if (!c.st.safety.switchServo(c.args.integer() != 0, true, &abort)) return fail({3, 15});
    c.st.abortIf(abort);
    return ok();
}

// The slot is checked before the pose is read, and ids run from 0 to Tools::kCount - 1. This
// stores the frame without selecting the tool; changeTool does that.
Value setTool(Call &c) {
    const long long id = c.args.integer();
    if (id < 0 || id >= Tools::kCount) return fail({3, 2});
    c.st.tools.set(id, poseToFrame(c.args.pose()));
    return ok();
}

// Applies the same id range as setTool, so a slot that can be selected is one that can be set.
Value changeTool(Call &c) {
    const long long id = c.args.integer();
    if (id < 0 || id >= Tools::kCount) return fail({3, 2});
    c.st.tools.select(id);
    return ok();
}

// Writes the unmasked bits of two neighbouring words and reads both back.
Value ioControl(Call &c) {
    long long v[5];
    for (long long &x : v)
        x = c.args.integer();
    // The upper bound is one below the last word because word v[0] + 1 is written too. With a last
    // word of 1023, the highest first word is 1022.
    if (v[0] < 0 || v[0] > IoWords::kLastWord - 1) return fail({3, 2});
    // All four values are checked before the first merge, so a refused request changes neither
    // word.
    for (int i = 1; i < 5; ++i)
        if (v[i] < 0 || v[i] > kMaxWordValue) return fail({3, 2});
    const int w = static_cast<int>(v[0]);
    auto low = c.st.io.merge(w, static_cast<std::uint32_t>(v[1]), static_cast<std::uint32_t>(v[2]));
    auto high = c.st.io.merge(w + 1, static_cast<std::uint32_t>(v[3]), static_cast<std::uint32_t>(v[4]));
    return Value::array({true, static_cast<long long>(low), static_cast<long long>(high)});
}

// The argument selects one item of the status. Selector 0 packs two flags into one number: servo
// adds 1 and emergency stop adds 2, so servo on with the stop released gives 1, and both set gives
// 3. Selectors above 5 or below 0 are refused.
Value systemStatus(Call &c) {
    const Safety &s = c.st.safety;
    const MotionQueue &m = c.st.motion;
    switch (c.args.integer()) {
    case 0: return Value::array({true, (s.servo() ? 1 : 0) | (s.estop() ? 2 : 0)});
    case 1: return Value::array({true, s.servo() ? 1 : 0});
    case 2: return Value::array({true, s.estop() ? 1 : 0});
    case 3: return Value::array({true, m.active() ? 1 : 0});
    case 4: return Value::array({true, m.suspended() ? 1 : 0});
    case 5: return Value::array({true, m.buffered()});
    default: return fail({3, 2});
    }
}

Value orientationSpeed(Call &c) {
    const double v = c.args.real();
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(v > 0)) return fail({3, 2});
    c.st.motionSettings.orientSpeed = v;
    return ok();
}

// Arguments come out of the Call in layout order, so the reads must keep the order id, address,
// value, kind, distance. The id is checked before define is called, and a refusal leaves the
// existing outputs as they were.
Value defineMotionOutput(Call &c) {
    const long long id = c.args.integer();
    MotionOutput o;
    o.address = c.args.integer();
    o.value = c.args.integer() != 0;
    o.kind = c.args.integer();
    o.distance = c.args.real();
    if (id < 0 || id >= MotionOutputs::kCount) return fail({3, 2});
    c.st.mdo.define(static_cast<int>(id), o);
    return ok();
}

Value version(Call &c) {
    const auto &v = c.st.settings.apiVersion;
    return Value::array({true, v[0], v[1], v[2]});
}

// Commands whose values are checked and otherwise have no effect here.
Value accepted(Call &) { return ok(); }

// Serves two commands and tells them apart by identifier: 57 passes true to Safety::brakes and 58
// passes false. The argument is a bit set; the cast wraps, so -1 sets all 32 bits.
Value brakes(Call &c) {
    const auto bits = static_cast<std::uint32_t>(c.args.integer());
    return result(c.st.safety.brakes(c.cmd == 57, bits));
}

const Needs N = Needs::Nothing, P = Needs::Permission, M = Needs::Motion;

// In identifier order: kCommands[id - 1] is command id.
const CommandSpec kCommands[] = {
    {1, "nop", "", N, accepted},
    {2, "svctrl", "i", P, servoControl},
    {3, "plsmove", "[iiiiii]rrr", M, mc::moveJoints},
    {4, "mtrmove", "[rrrrrr]rrr", M, mc::moveJoints},
    {5, "jntmove", "[rrrrrr]rrr", M, mc::moveJoints},
    {6, "ptpmove", "[rrrrrrii]rrr", M, mc::movePose},
    {7, "cpmove", "[rrrrrrii]rrr", M, mc::moveLine},
    {8, "settool", "irrrrrr", P, setTool},
    {9, "changetool", "i", P, changeTool},
    {10, "asyncm", "i", P,
     [](Call &c) {
         c.st.motionSettings.async = c.args.integer() != 0;
         return ok();
     }},
    {11, "passm", "i", P,
     [](Call &c) {
         c.st.motion.setPass(c.args.integer() != 0);
         return ok();
     }},
    {12, "overlap", "r", P,
     [](Call &c) {
         c.st.motionSettings.overlap = c.args.real();
         return ok();
     }},
    {13, "mark", "", N, [](Call &c) { return poseResult(c.st, c.st.motion.joints(), false); }},
    {14, "jmark", "", N, [](Call &c) { return jointsResult(c.st, c.st.motion.joints()); }},
    {15, "ioctrl", "iiiii", N, ioControl},
    {16, "zone", "i", P,
     [](Call &c) {
         c.st.motionSettings.zone = c.args.integer();
         return ok();
     }},
    {17, "j2r", "rrrrrri", N, mc::jointsToPose},
    {18, "r2j", "rrrrrrii", N, mc::poseToJoints},
    {19, "syssts", "i", N, systemStatus},
    {20, "trmove", "[rrrrrr]rrr", M, mc::moveRelative},
    {21, "abortm", "", N, // stopping is always allowed
     [](Call &c) {
         // Group 5, code 2 is the outcome handed to the queue for the abort.
         c.st.motion.abortAll({5, 2});
         return ok();
     }},
    {22, "joinm", "", N,
     [](Call &c) {
         // The wait needs the lock itself, because the motion thread takes the same mutex for
         // every step. A wait that kept it held would never see the queue become idle.
         c.st.motion.waitIdle(c.lock);
         return ok();
     }},
    {23, "slspeed", "r", P, orientationSpeed},
    {24, "acq_permission", "", N, [](Call &c) { return result(c.st.safety.acquire(c.session)); }},
    {25, "rel_permission", "", N,
     [](Call &c) {
         // The answer is ok whether or not the session held the permission.
         c.st.safety.release(c.session);
         return ok();
     }},
    {26, "set_mdo", "iiiir", P, defineMotionOutput},
    {27, "enable_mdo", "i", P,
     [](Call &c) {
         c.st.mdo.enable(static_cast<std::uint32_t>(c.args.integer()));
         return ok();
     }},
    {28, "disable_mdo", "i", P,
     [](Call &c) {
         c.st.mdo.disable(static_cast<std::uint32_t>(c.args.integer()));
         return ok();
     }},
    {29, "pmark", "i", P, accepted},
    {30, "version", "", N, version},
    {31, "encrst", "i", P, accepted},
    {32, "saveparams", "", P, accepted},
    {33, "calcplsoffset", "ii", P, accepted},
    {34, "set_log_level", "i", N, accepted},
    {35, "fsctrl", "i", N,
     [](Call &) {
         return fail({3, 24});
     }}, // no force sensor fitted
    {36, "ptpplan", "[rrrrrrii]rrr", N, mc::planPose},
    {37, "cpplan", "[rrrrrrii]rrr", N, mc::planLine},
    {38, "ptpplan_w_sp", "[rrrrrrii][rrrrrrii]rrr", N, mc::planPoseFrom},
    {39, "cpplan_w_sp", "[rrrrrrii][rrrrrrii]rrr", N, mc::planLineFrom},
    {40, "sysctrl", "ii", P, accepted},
    {41, "optcpmove", "[rrrrrrii]rrr", M, mc::moveLine},
    {42, "optcpplan", "[rrrrrrii]rrr", N, mc::planLine},
    {43, "ptpmove_mt", "[rrrrrriiii]rrr", M, mc::movePose},
    {44, "mark_mt", "", N, [](Call &c) { return poseResult(c.st, c.st.motion.joints(), true); }},
    {45, "j2r_mt", "rrrrrri", N, mc::jointsToPose},
    {46, "r2j_mt", "rrrrrriiii", N, mc::poseToJoints},
    {47, "ptpplan_mt", "[rrrrrriiii]rrr", N, mc::planPose},
    {48, "ptpplan_w_sp_mt", "[rrrrrriiii][rrrrrriiii]rrr", N, mc::planPoseFrom},
    {49, "jntrmove", "[rrrrrr]rrr", M, mc::moveJointsRelative},
    {50, "jntrmove_wo_chk", "[rrrrrr]rrr", M, mc::moveJointsRelative},
    {51, "cprmove", "[rrrrrr]rrr", M, mc::moveRelative},
    {52, "cprplan", "[rrrrrr]rrr", N, mc::planRelative},
    {53, "cprplan_w_sp", "[rrrrrrii][rrrrrr]rrr", N, mc::planRelative},
    {54, "suspendm", "r", N,
     [](Call &c) {
         c.st.motion.suspend();
         return ok();
     }},
    {55, "resumem", "", M,
     [](Call &c) {
         // Resuming makes the arm move again, so this row needs Motion, while suspendm above needs
         // nothing.
         c.st.motion.resume();
         return ok();
     }},
    {56, "getmt", "[rrrrrriii][rrrrrr]", N, mc::multiturn},
    {57, "relbrk", "i", P, brakes}, // brakes are handled with the servo off
    {58, "clpbrk", "i", P, brakes},
    {59, "arcmove", "[rrrrrrii][rrrrrrii]rrri", M, mc::moveArc},
    {60, "cirmove", "[rrrrrrii][rrrrrrii]rrri", M, mc::moveArc},
    {61, "mmark", "", N, [](Call &c) { return jointsResult(c.st, c.st.motion.joints()); }},
};

// Taken from the array size, so a row appended at the end widens the accepted range by itself.
constexpr int kCommandCount = sizeof kCommands / sizeof kCommands[0];

// Motion and configuration commands are judged by different Safety checks. Rows that need nothing
// get a default Outcome without asking Safety.
Outcome refusal(const ControllerState &st, Needs needs, int session) {
    switch (needs) {
    case Needs::Motion: return st.safety.motionRefusal(session);
    case Needs::Permission: return st.safety.configurationRefusal(session);
    default: return {};
    }
}

} // namespace

// The range test comes before the indexing, so zero, negative and too large ids give nullptr. With
// 61 rows, id 61 is kCommands[60] and id 62 is outside.
const CommandSpec *findCommandSpec(int id) {
    return id >= 1 && id <= kCommandCount ? &kCommands[id - 1] : nullptr;
}

// The order of the checks decides which error a client sees: parameters that are not a list, then
// an unknown command, then a missing permission, then a wrong layout. A session without permission
// thus gets the permission error even if its values are malformed too. ParamError and JsonError,
// also when thrown while a handler reads its arguments, become ordinary failure lists here.
Value runCommand(ControllerState &st, std::unique_lock<std::mutex> &lk, int session, int cmd,
                 const Value &params) {
    try {
        if (!params.isArray()) throw ParamError{8};
        const CommandSpec *spec = findCommandSpec(cmd);
        if (!spec) return fail({2, 2});
        if (Outcome o = refusal(st, spec->needs, session); !o.ok()) return fail(o);
        Call call{st, lk, session, cmd, Args::check(params, spec->layout)};
        return spec->run(call);
    } catch (const ParamError &e) {
        return fail({e.group, e.code});
    } catch (const pyjson::JsonError &) {
        return fail({2, 6});
    }
}

} // namespace sim
