// Everything the virtual controller knows, in its parts, guarded as a whole by
// the controller's mutex. The command set and the control side work on it.
#pragma once

#include "sim/io_words.h"
#include "sim/motion_planner.h"
#include "sim/motion_queue.h"
#include "sim/safety.h"
#include "sim/status_record.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace sim {

struct Settings {
    std::string model = "QMH0650P";
    std::string serial = "QX90SIM-0001";
    std::string mcsVersion = "V1.3.1-r2";
    std::string mcsBuild = "20261201";
    // Answer of the version command: major, minor, patch. Minor 8 or more (or a
    // major of 1 or more) means joint values travel in degrees and millimetres.
    std::array<int, 3> apiVersion{0, 7, 0};
    int hwVersion = 1;                 // four bits shown by the pendant as the hardware version
    std::optional<Joints> startJoints; // default: the model's rest position
    bool servoOn = true;
    int keyMode = 3;      // 3 = TEACH, 0 = AUTO
    double speedup = 1.0; // motion runs this many times faster than real time
    double tick = 0.004;  // interpolation period, seconds
};

// Switches of the command set that shape later motions.
struct MotionSettings {
    bool async = false;
    double overlap = 0;
    long long zone = 0;
    double orientSpeed = 50.0; // degrees per second, set by slspeed
};

class Tools {
public:
    static constexpr long long kCount = 16;
    const Frame &active() const { return frames_[current_]; }
    void set(long long id, const Frame &f) { frames_[static_cast<std::size_t>(id)] = f; }
    void select(long long id) { current_ = static_cast<int>(id); }

private:
    std::array<Frame, kCount> frames_{};
    int current_ = 0;
};

struct ControllerState {
    explicit ControllerState(Settings s);

    Settings settings;
    std::unique_ptr<Kinematics> kin;
    Safety safety;
    MotionQueue motion;
    MotionSettings motionSettings;
    Tools tools;
    IoWords io;
    MotionOutputs mdo;
    AlarmOverrides alarms;
    std::string teachModeFile = "0";

    Planner planner() const { return Planner(*kin, tools.active(), motionSettings.orientSpeed); }
    MotionQueue::Arm arm() { return {*kin, tools.active(), mdo, io}; }
    // Drops the queued motions when `o` is a refusal.
    void abortIf(Outcome o) {
        if (!o.ok()) motion.abortAll(o);
    }
    // One interpolation tick of `dt` seconds of motion time.
    void step(double dt);

    // Joints travel in radians unless linear-joint support is on; the client then
    // converts every joint the same way, so a linear joint's millimetres arrive
    // scaled like degrees.
    bool linearJointSupport() const { return settings.apiVersion[0] >= 1 || settings.apiVersion[1] >= 8; }
    double jointFromWire(double v) const { return linearJointSupport() ? v : rad2deg(v); }
    double jointToWire(double v) const { return linearJointSupport() ? v : deg2rad(v); }

    StatusSnapshot snapshot() const;
    // Settings that may change while running; false with `why` on a bad value.
    bool setSetting(const std::string &name, const std::string &value, std::string *why);
};

} // namespace sim
