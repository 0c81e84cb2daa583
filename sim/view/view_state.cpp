/*
 * Splits a comma-separated status line and refuses it unless it has at least 33 fields and the
 * first 18 are numbers; positions and angles are converted to metres and radians, while the joints
 * are taken over as they stand.
 */
#include "sim/view/view_state.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace simview {

namespace {

bool number(const std::string &text, double *out) {
    // strtod stops at once on an empty text, which the end test below would accept as a number.
    if (text.empty()) return false;
    char *end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

std::optional<ViewState> parseStatusRecord(const std::string &record) {
    std::vector<std::string> f;
    std::stringstream in(record);
    for (std::string field; std::getline(in, field, ',');)
        f.push_back(field);
    if (f.size() < 33) return std::nullopt;
    double v[18];
    for (int i = 0; i < 18; ++i)
        if (!number(f[i], &v[i])) return std::nullopt;
    ViewState s;
    for (int i = 0; i < 3; ++i) {
        s.tcp[i] = v[i] / 1000.0;
        s.tcp[i + 3] = sim::deg2rad(v[i + 3]);
    }
    for (int i = 0; i < 6; ++i)
        s.joints[i] = v[8 + i];
    s.singular = v[14] != 0;
    s.angleLimit = v[16] != 0;
    const int bits = static_cast<int>(v[17]);
    s.servo = bits & 1;
    s.estop = bits & 2;
    s.model = f[20];
    return s;
}

} // namespace simview
