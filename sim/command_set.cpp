/*
 * Runs one command request against the controller state and builds its result list. runCommand
 * takes a request through fixed stages: the parameters must be an array, the id must have a table
 * row, the session must hold what the row needs, and the parameters must fit the row's layout. The
 * first stage that fails decides the reply, and the handler runs only after all of them. Handlers
 * take their arguments one after another in layout order, so the order of reads in a handler and
 * the layout string in its row must change together.
 */
#include "sim/command_set.h"

namespace sim {

using pyjson::Value;
using Id = rblib3::CommandIds;
namespace mc = motion_commands;

// The list holds true, the six pose values, the posture and a fixed -1, so 9 entries, or 10 with
// the multiturn value. The pose is that of the active tool, because planner() is built with
// tools.active().
Value poseResult(const ControllerState &st, const Joints &q, bool withMultiturn) {
    Pose p = frameToPose(st.planner().tcp(q));
    Value r = Value::array({true});
    for (double v : p)
        r.push_back(v);
    r.push_back(st.kin->posture(q));
    r.push_back(-1);
    // Four bits per rotary joint: a first joint at 200 degrees gives floor(380 / 360) = 1, so
    // digit 1; at -200 it gives -1, stored as 0xF.
    if (withMultiturn) r.push_back(static_cast<long long>(multiturnOf(*st.kin, q)));
    return r;
}

Value jointsResult(const ControllerState &st, const Joints &q) {
    Value r = Value::array({true});
    // The unit follows apiVersion: a joint at 90 goes out as about 1.5708 with 0.7.0 and as 90
    // with 0.8.0.
    for (double v : q)
        r.push_back(st.jointToWire(v));
    return r;
}

namespace {

constexpr std::uint32_t kMaxWordValue = 0xFFFFFFFFu;

Value servoControl(Call &c) {
    Outcome abort;
    // A refused switch returns before abortIf, so this handler then leaves the queued motions
    // alone. After a successful one, they are dropped only if `abort` was filled with a refusal.
    if (!c.st.safety.switchServo(c.args.integer() != 0, true, &abort)) return fail({3, 15});
    c.st.abortIf(abort);
    return ok();
}

Value setTool(Call &c) {
    const long long id = c.args.integer();
    // Tools::set indexes its array unchecked, so the id must be proved to lie in 0 ... 15 first.
    if (id < 0 || id >= Tools::kCount) return fail({3, 2});
    c.st.tools.set(id, poseToFrame(c.args.pose()));
    return ok();
}

Value changeTool(Call &c) {
    const long long id = c.args.integer();
    // The selected index is used unchecked by each later active() call, so a bad id must not get
    // past this line.
    if (id < 0 || id >= Tools::kCount) return fail({3, 2});
    c.st.tools.select(id);
    return ok();
}

// Writes the unmasked bits of two neighbouring words and reads both back.
Value ioControl(Call &c) {
    // Order on the wire: word, data and mask for that word, then data and mask for the next. A
    // masked bit is kept: a word of 0xF0 with data 0x0F and mask 0xF0 becomes 0xFF.
    long long v[5];
    for (long long &x : v)
        x = c.args.integer();
    // The word after this one is written too, so the highest start is 1022, not 1023.
    if (v[0] < 0 || v[0] > IoWords::kLastWord - 1) return fail({3, 2});
    // All four values are checked before the first merge, so a refused request changes neither
    // word. Checking them as long long also keeps the casts below from cutting off bits.
    for (int i = 1; i < 5; ++i)
        if (v[i] < 0 || v[i] > kMaxWordValue) return fail({3, 2});
    const int w = static_cast<int>(v[0]);
    auto low = c.st.io.merge(w, static_cast<std::uint32_t>(v[1]), static_cast<std::uint32_t>(v[2]));
    auto high = c.st.io.merge(w + 1, static_cast<std::uint32_t>(v[3]), static_cast<std::uint32_t>(v[4]));
    return Value::array({true, static_cast<long long>(low), static_cast<long long>(high)});
}

Value systemStatus(Call &c) {
    const Safety &s = c.st.safety;
    const MotionQueue &m = c.st.motion;
    switch (c.args.integer()) {
    // Both states in one number: servo on is bit 0 and emergency stop bit 1, so 3 means both.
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
    // Written as a negation so that NaN is refused as well; `v <= 0` would let it through.
    if (!(v > 0)) return fail({3, 2});
    c.st.motionSettings.orientSpeed = v;
    return ok();
}

Value defineMotionOutput(Call &c) {
    const long long id = c.args.integer();
    MotionOutput o;
    o.address = c.args.integer();
    o.value = c.args.integer() != 0;
    o.kind = c.args.integer();
    o.distance = c.args.real();
    // Only the id is checked. A defined output still has to be enabled before armed() hands it to
    // a starting motion.
    if (id < 0 || id >= MotionOutputs::kCount) return fail({3, 2});
    c.st.mdo.define(static_cast<int>(id), o);
    return ok();
}

// These numbers also decide linearJointSupport(), so the reply tells a client which joint units to
// use.
Value version(Call &c) {
    const auto &v = c.st.settings.apiVersion;
    return Value::array({true, v[0], v[1], v[2]});
}

// Commands whose values are checked and otherwise have no effect here.
Value accepted(Call &) { return ok(); }

// Serves two rows; the command id tells release from clamp.
Value brakes(Call &c) {
    const auto bits = static_cast<std::uint32_t>(c.args.integer());
    return result(c.st.safety.brakes(c.cmd == Id::_RELBRK, bits));
}

const Needs N = Needs::Nothing, P = Needs::Permission, M = Needs::Motion;

// In identifier order: kCommands[id - 1] is command id.
const CommandSpec kCommands[] = {
    {Id::_NOP, "", N, accepted},
    {Id::_SVCTRL, "i", P, servoControl},
    {Id::_PLSMOVE, "[iiiiii]rrr", M, mc::moveJoints},
    {Id::_MTRMOVE, "[rrrrrr]rrr", M, mc::moveJoints},
    {Id::_JNTMOVE, "[rrrrrr]rrr", M, mc::moveJoints},
    {Id::_PTPMOVE, "[rrrrrrii]rrr", M, mc::movePose},
    {Id::_CPMOVE, "[rrrrrrii]rrr", M, mc::moveLine},
    {Id::_SETTOOL, "irrrrrr", P, setTool},
    {Id::_CHANGETOOL, "i", P, changeTool},
    {Id::_ASYNCM, "i", P,
     [](Call &c) {
         c.st.motionSettings.async = c.args.integer() != 0;
         return ok();
     }},
    {Id::_PASSM, "i", P,
     [](Call &c) {
         c.st.motion.setPass(c.args.integer() != 0);
         return ok();
     }},
    {Id::_OVERLAP, "r", P,
     [](Call &c) {
         c.st.motionSettings.overlap = c.args.real();
         return ok();
     }},
    {Id::_MARK, "", N, [](Call &c) { return poseResult(c.st, c.st.motion.joints(), false); }},
    {Id::_JMARK, "", N, [](Call &c) { return jointsResult(c.st, c.st.motion.joints()); }},
    {Id::_IOCTRL, "iiiii", N, ioControl},
    {Id::_ZONE, "i", P,
     [](Call &c) {
         c.st.motionSettings.zone = c.args.integer();
         return ok();
     }},
    {Id::_J2R, "rrrrrri", N, mc::jointsToPose},
    {Id::_R2J, "rrrrrrii", N, mc::poseToJoints},
    {Id::_SYSSTS, "i", N, systemStatus},
    {Id::_TRMOVE, "[rrrrrr]rrr", M, mc::moveRelative},
    {Id::_ABORTM, "", N, // stopping is always allowed
     [](Call &c) {
         c.st.motion.abortAll({5, 2});
         return ok();
     }},
    {Id::_JOINM, "", N,
     [](Call &c) {
         // The wait needs the lock itself: the state mutex has to be let go meanwhile, or the
         // thread that moves the arm could never finish the motion.
         c.st.motion.waitIdle(c.lock);
         return ok();
     }},
    {Id::_SLSPEED, "r", P, orientationSpeed},
    {Id::_ACQ_PERMISSION, "", N, [](Call &c) { return result(c.st.safety.acquire(c.session)); }},
    {Id::_REL_PERMISSION, "", N,
     [](Call &c) {
         c.st.safety.release(c.session);
         return ok();
     }},
    {Id::_SET_MDO, "iiiir", P, defineMotionOutput},
    {Id::_ENABLE_MDO, "i", P,
     [](Call &c) {
         // Bits add up over calls: enabling 1 and then 4 leaves 5 enabled, and disabling 1 then
         // leaves 4.
         c.st.mdo.enable(static_cast<std::uint32_t>(c.args.integer()));
         return ok();
     }},
    {Id::_DISABLE_MDO, "i", P,
     [](Call &c) {
         c.st.mdo.disable(static_cast<std::uint32_t>(c.args.integer()));
         return ok();
     }},
    {Id::_PMARK, "i", P, accepted},
    {Id::_VERSION, "", N, version},
    {Id::_ENCRST, "i", P, accepted},
    {Id::_SAVEPARAMS, "", P, accepted},
    {Id::_CALCPLSOFFSET, "ii", P, accepted},
    {Id::_SET_LOG_LEVEL, "i", N, accepted},
    {Id::_FSCTRL, "i", N,
     [](Call &) {
         return fail({3, 24});
     }}, // no force sensor fitted
    {Id::_PTPPLAN, "[rrrrrrii]rrr", N, mc::planPose},
    {Id::_CPPLAN, "[rrrrrrii]rrr", N, mc::planLine},
    {Id::_PTPPLAN_W_SP, "[rrrrrrii][rrrrrrii]rrr", N, mc::planPoseFrom},
    {Id::_CPPLAN_W_SP, "[rrrrrrii][rrrrrrii]rrr", N, mc::planLineFrom},
    {Id::_SYSCTRL, "ii", P, accepted},
    {Id::_OPTCPMOVE, "[rrrrrrii]rrr", M, mc::moveLine},
    {Id::_OPTCPPLAN, "[rrrrrrii]rrr", N, mc::planLine},
    {Id::_PTPMOVE_MT, "[rrrrrriiii]rrr", M, mc::movePose},
    {Id::_MARK_MT, "", N, [](Call &c) { return poseResult(c.st, c.st.motion.joints(), true); }},
    {Id::_J2R_MT, "rrrrrri", N, mc::jointsToPose},
    {Id::_R2J_MT, "rrrrrriiii", N, mc::poseToJoints},
    {Id::_PTPPLAN_MT, "[rrrrrriiii]rrr", N, mc::planPose},
    {Id::_PTPPLAN_W_SP_MT, "[rrrrrriiii][rrrrrriiii]rrr", N, mc::planPoseFrom},
    {Id::_JNTRMOVE, "[rrrrrr]rrr", M, mc::moveJointsRelative},
    {Id::_JNTRMOVE_WO_CHK, "[rrrrrr]rrr", M, mc::moveJointsRelative},
    {Id::_CPRMOVE, "[rrrrrr]rrr", M, mc::moveRelative},
    {Id::_CPRPLAN, "[rrrrrr]rrr", N, mc::planRelative},
    {Id::_CPRPLAN_W_SP, "[rrrrrrii][rrrrrr]rrr", N, mc::planRelative},
    {Id::_SUSPENDM, "r", N,
     [](Call &c) {
         c.st.motion.suspend();
         return ok();
     }},
    {Id::_RESUMEM, "", M,
     [](Call &c) {
         // Suspending needs no permission, but this sets the arm moving again, so its row asks for
         // Needs::Motion.
         c.st.motion.resume();
         return ok();
     }},
    {Id::_GETMT, "[rrrrrriii][rrrrrr]", N, mc::multiturn},
    {Id::_RELBRK, "i", P, brakes}, // brakes are handled with the servo off
    {Id::_CLPBRK, "i", P, brakes},
    {Id::_ARCMOVE, "[rrrrrrii][rrrrrrii]rrri", M, mc::moveArc},
    {Id::_CIRMOVE, "[rrrrrrii][rrrrrrii]rrri", M, mc::moveArc},
    {Id::_MMARK, "", N, [](Call &c) { return jointsResult(c.st, c.st.motion.joints()); }},
};

constexpr int kCommandCount = sizeof kCommands / sizeof kCommands[0];
// This compares only the number of rows. Their order is not checked by the compiler, and
// findCommandSpec relies on it, so a new row must go exactly at its id's place.
static_assert(kCommandCount == Id::kLast, "one row per command");

// An empty Outcome counts as no refusal, which lets rows with Needs::Nothing run for any session.
Outcome refusal(const ControllerState &st, Needs needs, int session) {
    switch (needs) {
    case Needs::Motion: return st.safety.motionRefusal(session);
    case Needs::Permission: return st.safety.configurationRefusal(session);
    default: return {};
    }
}

} // namespace

const CommandSpec *findCommandSpec(int id) {
    // The id comes from the request, so it is bounded before indexing: 1 maps to the first row,
    // while 0 and kCommandCount + 1 give nullptr.
    return id >= 1 && id <= kCommandCount ? &kCommands[id - 1] : nullptr;
}

Value runCommand(ControllerState &st, std::unique_lock<std::mutex> &lk, int session, int cmd,
                 const Value &params) {
    try {
        if (!params.isArray()) throw ParamError{8};
        const CommandSpec *spec = findCommandSpec(cmd);
        if (!spec) return fail({2, 2});
        // Comes before the layout check, so a session lacking permission gets that refusal even
        // when its parameters are malformed too.
        if (Outcome o = refusal(st, spec->needs, session); !o.ok()) return fail(o);
        // Args::check throws while the Call is being built, so parameters that do not fit never
        // reach a handler.
        Call call{st, lk, session, cmd, Args::check(params, spec->layout)};
        return spec->run(call);
    } catch (const ParamError &e) {
        // Turns a ParamError from any stage above, the handler included, into an ordinary refusal,
        // so the connection still gets its reply.
        return fail({e.group, e.code});
    } catch (const pyjson::JsonError &) {
        return fail({2, 6});
    }
}

} // namespace sim
