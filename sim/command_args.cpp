/*
 * Checks a whole parameter list against a layout string before a command reads its first number.
 * Nested lists are flattened into values_, and the readers advance next_ through it, so they must
 * be called in layout order.
 */
#include "sim/command_args.h"

#include <cmath>

namespace sim {

using pyjson::Value;

namespace {

// The code comes first in ParamError: this is group 3, code 2.
const ParamError kOutOfRange{2, 3};

// NaN or an infinity would flow into the arm's state and never leave it.
double finiteReal(const Value &v) {
    if (!v.isNumber()) throw ParamError{6};
    const double d = v.asDouble();
    if (!std::isfinite(d)) throw kOutOfRange;
    return d;
}

long long integer(const Value &v) {
    if (!v.isNumber()) throw ParamError{6};
    if (v.isReal()) {
        const double d = v.asDouble();
        // The upper bound is exclusive because 2^63 is a valid double but too large for long long.
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw kOutOfRange;
    }
    return v.asInt();
}

// Values at the layout's current nesting level, from `p` to its closing "]".
std::size_t countItems(const char *p) {
    std::size_t n = 0;
    // A nested list counts once, at its "[": "rr[ii]i" gives 4. Inside that list, "ii]i" gives 2,
    // as the "]" takes depth below zero.
    for (int depth = 0; *p && depth >= 0; ++p) {
        if (*p == '[') {
            if (depth++ == 0) ++n;
        } else if (*p == ']') {
            --depth;
        } else if (depth == 0) {
            ++n;
        }
    }
    return n;
}

} // namespace

Args Args::check(const Value &params, const char *layout) {
    Args a;
    a.take(params, layout);
    return a;
}

void Args::take(const Value &list, const char *&layout) {
    if (!list.isArray()) throw ParamError{8};
    if (list.size() != countItems(layout)) throw ParamError{5};
    for (const Value &v : list.items()) {
        // Layout is a reference, so a nested take leaves it past its own "]" and this loop carries
        // on from there.
        const char c = *layout++;
        if (c == '[') {
            take(v, layout);
        } else if (c == 'i') {
            const long long i = sim::integer(v);
            // Both forms are kept, so real() can read an integer too; a value stored for "r" has 0
            // as its integer.
            values_.push_back({static_cast<double>(i), i});
        } else {
            values_.push_back({finiteReal(v), 0});
        }
    }
    if (*layout == ']') ++layout;
}

double Args::real() { return values_.at(next_++).real; }

long long Args::integer() { return values_.at(next_++).integer; }

Tail Args::tail() {
    Tail t;
    t.speed = real();
    t.acc = real();
    t.dec = real();
    return t;
}

Pose Args::pose() {
    Pose p;
    for (double &v : p)
        v = real();
    return p;
}

PoseArg Args::target(bool withMultiturn) {
    PoseArg p;
    p.pose = pose();
    p.posture = static_cast<int>(integer());
    p.coord = integer();
    if (withMultiturn) {
        // Keeps the low 32 bits: -1 becomes 0xFFFFFFFF, whose top byte then clears the option
        // below.
        p.multiturn = static_cast<unsigned>(integer() & 0xFFFFFFFFll);
        p.option = static_cast<unsigned>(integer() & 0xFFFFFFFFll);
        // A multiturn word with its top byte all ones carries no turn information.
        if ((p.multiturn & 0xFF000000u) == 0xFF000000u) p.option = 0;
    }
    return p;
}

} // namespace sim
