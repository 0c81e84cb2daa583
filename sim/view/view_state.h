// What the cell view shows of the controller, read from its status record.
#pragma once

#include "sim/kinematics.h"

#include <optional>
#include <string>

namespace simview {

struct ViewState {
    std::string model = "QMH0650P";
    sim::Joints joints{};
    sim::Pose tcp{}; // tool-centre point: metres and radians
    bool singular = false, angleLimit = false;
    bool servo = false, estop = false;

    bool operator==(const ViewState &o) const {
        return model == o.model && joints == o.joints && tcp == o.tcp && singular == o.singular &&
               angleLimit == o.angleLimit && servo == o.servo && estop == o.estop;
    }
    bool operator!=(const ViewState &o) const { return !(*this == o); }
};

// The state in a status record line; nothing for a line that is not one.
std::optional<ViewState> parseStatusRecord(const std::string &record);

} // namespace simview
