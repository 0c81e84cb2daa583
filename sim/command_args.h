// Checks a request's parameters against its command's declared layout and
// hands the numbers to the command in order.
//
// Layout letters, one per value, checked depth first from the left; "[" and
// "]" enclose a nested list:
//   r  a finite real     i  an integer (a real is taken in the integer range)
// Refusals, as [false, group, code]: not a list (2, 8); a list of another
// length (2, 5); a value that is not a number (2, 6); a number no arm could
// use: not finite, or outside the integer range (3, 2).
#pragma once

#include "platform/pyjson.h"
#include "sim/motion_planner.h"

#include <cstddef>
#include <vector>

namespace sim {

struct ParamError {
    int code;
    int group = 2;
};

class Args {
public:
    // Throws ParamError when `params` does not fit `layout`.
    static Args check(const pyjson::Value &params, const char *layout);

    // The next value, in layout order.
    double real();
    long long integer();
    Tail tail(); // speed, acceleration and deceleration time
    Pose pose(); // six reals
    // Six reals, posture and coordinate system, and with `withMultiturn` the
    // multiturn word and solver option.
    PoseArg target(bool withMultiturn);

private:
    struct Number {
        double real;
        long long integer;
    };
    void take(const pyjson::Value &list, const char *&layout);
    std::vector<Number> values_;
    std::size_t next_ = 0;
};

} // namespace sim
