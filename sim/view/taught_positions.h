// The taught positions of a controller teach file, placed in the cell: every
// position record at its pose, every joint record where the arm's forward
// kinematics puts its tool flange, in file order.
#pragma once

#include "sim/kinematics.h"

#include <string>
#include <vector>

namespace simview {

enum class Reach { Reachable, OutOfReach, OutOfRange };

struct TaughtPosition {
    std::string name;               // the display name: "pick [2]" for an array element
    bool joint = false;             // a joint record (values J1 ... J6)
    std::array<double, 6> values{}; // as taught: x ... rx in mm and degrees, or joints
    int posture = 0;
    unsigned multiturn = 0;
    sim::Frame tcp;    // where the record puts the tool-centre point
    sim::Frame flange; // and the flange (the record's tool taken off)
};

// Reads the positions of a teach file (either layout); throws HRK_Error when
// the file cannot be read. Joint records need the arm to be placed.
std::vector<TaughtPosition> loadTaughtPositions(const std::string &path, const sim::Kinematics &arm);

// Whether the arm can reach a position in its taught posture.
Reach reachOf(const sim::Kinematics &arm, const TaughtPosition &p);

// Teach files in a program folder: the ones beside a program "NAME.py", and
// "teach_data"; sorted by name. newestTeachFile: the one changed last (empty
// when there is none).
std::vector<std::string> teachFiles(const std::string &dir);
std::string newestTeachFile(const std::string &dir);

} // namespace simview
