/*
 * Keeps the parts of the controller consistent with each other: it builds them from the settings,
 * advances the motion, gathers the status and applies changed settings. The functions take no lock
 * themselves, so a caller that shares the state must hold one.
 */
#include "sim/controller_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim {

// Each member builds on an earlier one: kin needs settings.model, and motion needs kin->rest()
// when no start joints are given. Their declaration order must keep this sequence.
ControllerState::ControllerState(Settings s)
    : settings(std::move(s)), kin(makeKinematics(settings.model)), safety(settings.servoOn, settings.keyMode),
      motion(settings.startJoints ? *settings.startJoints : kin->rest()) {}

void ControllerState::step(double dt) {
    // While the arm is not live, the elapsed time is dropped and not made up later.
    if (safety.armLive()) motion.step(dt, arm());
}

StatusSnapshot ControllerState::snapshot() const {
    const Joints &q = motion.joints();
    StatusSnapshot s;
    s.pose = frameToPose(planner().tcp(q));
    s.posture = kin->posture(q);
    s.multiturn = multiturnOf(*kin, q);
    s.joints = q;
    // Each alarm is computed here and then passed through resolve, where a forced value can
    // replace it.
    s.singular = alarms.resolve(Alarm::Singular, kin->singular(q));
    s.speedLimit = alarms.resolve(Alarm::SpeedLimit, motion.throttled());
    s.angleLimit = alarms.resolve(Alarm::AngleLimit, nearLimit(*kin, q, 1.0));
    s.servo = safety.servo(), s.estop = safety.estop(), s.enable = safety.enable();
    s.key = safety.key();
    s.buffered = motion.buffered();
    s.word0 = io.get(0), s.word1 = io.get(1), s.word16 = io.get(16), s.word24 = io.get(24);
    s.model = settings.model, s.serial = settings.serial;
    s.mcsVersion = settings.mcsVersion, s.mcsBuild = settings.mcsBuild;
    s.hwVersion = settings.hwVersion;
    s.teachModeFile = teachModeFile;
    return s;
}

namespace {

// These texts go into a one-line, comma-separated record, so a comma or control character would
// break its fields.
bool plainText(const std::string &v) {
    return !v.empty() && std::none_of(v.begin(), v.end(), [](char c) { return c == ',' || c < 0x20; });
}

} // namespace

// Every branch checks the value before storing it, so false means nothing has changed.
bool ControllerState::setSetting(const std::string &name, const std::string &value, std::string *why) {
    auto bad = [&](const char *text) {
        if (why) *why = text;
        return false;
    };
    if (name == "model") {
        if (!plainText(value)) return bad("model must be text without commas");
        if (motion.moving()) return bad("the arm is moving");
        settings.model = value;
        kin = makeKinematics(value);
        // The joints stay if the new model allows them; otherwise the arm goes to that model's
        // rest position.
        motion.place(withinLimits(*kin, motion.joints()) ? motion.joints() : kin->rest());
    } else if (name == "serial" || name == "mcs-version" || name == "mcs-build") {
        if (!plainText(value)) return bad("value must be text without commas");
        (name == "serial"        ? settings.serial
         : name == "mcs-version" ? settings.mcsVersion
                                 : settings.mcsBuild) = value;
    } else if (name == "api-version") {
        std::array<int, 3> v{0, 0, 0};
        // Two numbers are enough: "2.1" leaves the third at its initial 0 and gives 2, 1, 0.
        if (std::sscanf(value.c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]) < 2)
            return bad("expected MAJOR.MINOR[.PATCH]");
        settings.apiVersion = v;
    } else if (name == "hw-version") {
        char *end = nullptr;
        long v = std::strtol(value.c_str(), &end, 0);
        // Base 0 also takes hexadecimal, so "0xF" is 15.
        if (value.empty() || *end || v < 0 || v > 15) return bad("expected 0 ... 15");
        settings.hwVersion = static_cast<int>(v);
    } else if (name == "speedup") {
        char *end = nullptr;
        double v = std::strtod(value.c_str(), &end);
        // The negated test refuses NaN as well as zero and negative numbers.
        if (value.empty() || *end || !(v > 0)) return bad("expected a positive number");
        settings.speedup = v;
    } else {
        return bad("unknown setting");
    }
    return true;
}

} // namespace sim
