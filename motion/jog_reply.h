// Reading the controller's result lists inside the jog engine.
#pragma once

#include "platform/pyjson.h"

namespace jogreply {

inline bool accepted(const pyjson::Value &r) { return r.isArray() && r.size() > 0 && r[0].truthy(); }

inline bool refusedWith(const pyjson::Value &r, int group, int code) {
    return r.isArray() && r.size() >= 3 && !r[0].truthy() && r[1].isNumber() && r[2].isNumber() &&
           r[1].asInt() == group && r[2].asInt() == code;
}

// Motion commands waiting, from a syssts(5) result; -1 when unreadable.
inline long long queued(const pyjson::Value &r) {
    return accepted(r) && r.size() >= 2 && r[1].isNumber() ? r[1].asInt() : -1;
}

} // namespace jogreply
