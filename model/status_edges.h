// What one status round must do beyond showing values: the servo lamp and
// emergency-stop edges, the key-switch notices and the one-time identification.
// Kept apart from the reader thread so that the rules can be checked record by
// record.
#pragma once

#include "model/status_record.h"

#include <optional>

struct RoundActions {
    enum class Lamp { None, On, Off };
    Lamp lamp = Lamp::None;
    bool emergencyStop = false; // rising edge: show "Emergency Stop", pause the loop 1 s
    bool identify = false;      // first record: run the robot identification
    QString keySwitchLog;       // "Turn to Auto mode" / "Turn to Teach mode"
    QString keySwitchText;      // "Turn to AUTO Mode" / "Turn to TEACH Mode"
};

class StatusEdges {
public:
    RoundActions step(const StatusRecord &r);

    int svonFlag() const { return svonFlag_; }

private:
    int svonFlag_ = 0; // 0 at start, 1 after the lamp went off, 2 after it went on
    int lastEmo_ = 1;  // an emergency stop active at start is not announced
    std::optional<int> lastMode21_;
    bool first_ = true;
};
