// The controller's status record: one comma-separated line (no line break) of
// 33 fields, made from a plain snapshot of the controller's state.
#pragma once

#include "sim/kinematics.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim {

enum class Alarm { Singular, SpeedLimit, AngleLimit };

// Alarms forced from the control side: -1 = computed, 0 / 1 = forced.
class AlarmOverrides {
public:
    void force(Alarm a, int value) { forced_[static_cast<int>(a)] = value < 0 ? -1 : (value ? 1 : 0); }
    int resolve(Alarm a, bool computed) const {
        int f = forced_[static_cast<int>(a)];
        return f >= 0 ? f : (computed ? 1 : 0);
    }

private:
    std::array<int, 3> forced_{-1, -1, -1};
};

struct StatusSnapshot {
    Pose pose{}; // tool centre: metres and radians
    int posture = 0;
    unsigned multiturn = 0;
    Joints joints{};
    int singular = 0, speedLimit = 0, angleLimit = 0;
    bool servo = false, estop = false, enable = false;
    int key = 0;
    int buffered = 0;
    std::uint32_t word0 = 0, word1 = 0, word16 = 0, word24 = 0;
    std::string model, serial, mcsVersion, mcsBuild;
    int hwVersion = 0;
    std::string teachModeFile;
};

std::string formatStatusRecord(const StatusSnapshot &s);

} // namespace sim
