/*
 * Turns a controller snapshot into one line of comma-separated values. The fields carry no names,
 * so the order of the writes below is the format. writeSafetyBytes() adds five packed values,
 * ending with its own comma so that the caller can go straight on.
 */
#include "sim/status_record.h"

#include <cstdio>
#include <sstream>

namespace sim {

namespace {

std::string fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// The safety circuit's input and output bytes as the controller reports them.
void writeSafetyBytes(std::ostringstream &o, const StatusSnapshot &s) {
    const int hw = s.hwVersion;
    const unsigned key = static_cast<unsigned>(s.key & 3);
    unsigned inRL = hw & 3;
    // With enable and servo on, no estop and key 1 this is 1 + 6 + 0 + 32 = 39.
    unsigned inRH = (s.enable ? 1u : 0u) | (s.servo ? 3u << 1 : 0u) | (s.estop ? 3u << 3 : 0u) | (key << 5);
    unsigned inX1 = (hw >> 2) & 1;
    unsigned inX2 = ((hw >> 3) & 1) | (s.key == 3 ? 1u << 3 : 0u) | (3u << 4) | (key << 6);
    unsigned outRL = (s.servo ? 3u : 0u) | (s.servo ? 1u << 2 : 0u) | (!s.estop && s.enable ? 1u << 3 : 0u);
    o << inRL << ',' << inRH << ',' << inX1 << ',' << inX2 << ',' << outRL << ',';
}

} // namespace

std::string formatStatusRecord(const StatusSnapshot &s) {
    std::ostringstream o;
    // Lengths go from metres to millimetres: 0.5 is written as 500.000000.
    for (int i = 0; i < 3; ++i)
        o << fmt(s.pose[i] * 1000.0) << ',';
    for (int i = 3; i < 6; ++i)
        o << fmt(rad2deg(s.pose[i])) << ',';
    o << s.posture << ',' << s.multiturn << ',';
    for (double v : s.joints)
        o << fmt(v) << ',';
    o << s.singular << ',' << s.speedLimit << ',' << s.angleLimit << ',';
    // Servo alone gives 1, estop alone 2, both 3.
    o << ((s.servo ? 1 : 0) | (s.estop ? 2 : 0)) << ',';
    o << s.buffered << ',' << s.word1 << ',';
    o << s.model << ',' << s.serial << ',' << s.mcsVersion << ',' << s.mcsBuild << ',';
    writeSafetyBytes(o, s);
    o << s.word0 << ',' << s.teachModeFile << ',' << s.word16 << ',' << s.word24;
    return o.str();
}

} // namespace sim
