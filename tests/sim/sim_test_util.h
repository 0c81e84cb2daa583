// Small helpers shared by the virtual controller's tests.
#pragma once

#include "platform/pyjson.h"
#include "sim_process.h"

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace pyjson {
// Failure messages show values as their JSON text.
inline void PrintTo(const Value &v, std::ostream *os) { *os << dumps(v); }
} // namespace pyjson

namespace simtest {

using pyjson::Value;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

inline Value arr(std::initializer_list<Value> v) { return Value::array(v); }

inline Value reals(const std::vector<double> &v) {
    Value a = Value::array();
    for (double x : v)
        a.push_back(x);
    return a;
}

// [false, group, code]
inline Value refusal(int group, int code) { return arr({false, group, code}); }

// Joints in degrees as they travel while linear-joint support is off.
inline Value jointsRad(const std::vector<double> &deg) {
    Value a = Value::array();
    for (double d : deg)
        a.push_back(d * kDeg);
    return a;
}

inline std::vector<double> jointsDeg(const Value &result) {
    std::vector<double> q;
    for (std::size_t i = 1; i <= 6; ++i)
        q.push_back(result[i].asDouble() / kDeg);
    return q;
}

// [[joints], speed, acc, dec]
inline Value jointMove(const std::vector<double> &deg, double speed, double acc = 0.0, double dec = 0.0) {
    return arr({jointsRad(deg), speed, acc, dec});
}

} // namespace simtest
