// Command numbers (short names for the shared table) and units as the jog tests read them on the wire, and
// the virtual controller behind the wire tap that both jog fixtures drive.
#pragma once

#include "wire_tap.h"

#include "link/rblib3.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jogtest {

constexpr double kPi = 3.141592653589793;
using Id = rblib3::CommandIds;
constexpr int CPMOVE = Id::_CPMOVE, JNTMOVE = Id::_JNTMOVE, MARK = Id::_MARK, JMARK = Id::_JMARK,
              J2R = Id::_J2R, SYSSTS = Id::_SYSSTS, TRMOVE = Id::_TRMOVE, ABORTM = Id::_ABORTM,
              SLSPEED = Id::_SLSPEED, ACQ_PERMISSION = Id::_ACQ_PERMISSION,
              REL_PERMISSION = Id::_REL_PERMISSION, PTPMOVE_MT = Id::_PTPMOVE_MT, MARK_MT = Id::_MARK_MT,
              R2J_MT = Id::_R2J_MT;

inline double wireAngle(double degrees) { return degrees * kPi / 180; }

inline bool isMotion(int cmd) {
    return cmd == CPMOVE || cmd == JNTMOVE || cmd == PTPMOVE_MT || cmd == TRMOVE;
}

// Starts the virtual controller (five times as fast) behind a wire tap, opens
// a command client through the tap and raises every alarm gate.
inline void openTappedLink(std::unique_ptr<simtest::SimProcess> &sim, std::unique_ptr<WireTap> &tap,
                           std::shared_ptr<rblib3::Robot> &rb) {
    sim = std::make_unique<simtest::SimProcess>(std::vector<std::string>{"--speedup", "5"});
    tap = std::make_unique<WireTap>(sim->commandPort());
    rb = std::make_shared<rblib3::Robot>("127.0.0.1", tap->port());
    ASSERT_TRUE(rb->open());
}

// Undoes openTappedLink: the link and the controller stopped.
inline void closeTappedLink(std::unique_ptr<simtest::SimProcess> &sim, std::unique_ptr<WireTap> &tap,
                            std::shared_ptr<rblib3::Robot> &rb) {
    rb.reset();
    tap.reset();
    sim.reset();
}

} // namespace jogtest
