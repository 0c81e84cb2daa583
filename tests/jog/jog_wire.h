// Command numbers and units as the jog tests read them on the wire.
#pragma once

namespace jogtest {

constexpr double kPi = 3.141592653589793;
constexpr int CPMOVE = 7, JNTMOVE = 5, MARK = 13, JMARK = 14, J2R = 17, SYSSTS = 19, TRMOVE = 20, ABORTM = 21,
              SLSPEED = 23, ACQ_PERMISSION = 24, REL_PERMISSION = 25, PTPMOVE_MT = 43, MARK_MT = 44,
              R2J_MT = 46;

inline double wireAngle(double degrees) { return degrees * kPi / 180; }

inline bool isMotion(int cmd) {
    return cmd == CPMOVE || cmd == JNTMOVE || cmd == PTPMOVE_MT || cmd == TRMOVE;
}

} // namespace jogtest
