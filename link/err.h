// The controller's error table: what a refused command's (group, code) pair
// means to the operator.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace pyjson {
class Value;
}

namespace err {

struct ErrRow {
    std::string message; // shown to the operator; may hold a line break
    std::string detail;  // unused by the pendant, kept for the table's shape
    int level;
};

using ErrKey = std::pair<int, int>; // (group, code)

extern const std::map<ErrKey, ErrRow> _errcode;

// The operator text for (group, code). A pair the table does not hold, such as
// the client's own link failure (99, 1), gets a plain text naming both codes.
std::string message(int group, int code);

// The text for a failed result list [false, group, code]. Anything else that is
// not such a list (a plain false, a short list, non-numbers) still gets a text.
std::string message(const pyjson::Value &result);

} // namespace err
