/*
 * Holds the controller's error texts to fixed expectations, looked up by group and code or from a
 * whole reply value, and walks the table itself for row count, levels and blank fields.
 */
#include "link/err.h"
#include "platform/pyjson.h"

#include <gtest/gtest.h>

using pyjson::Value;

TEST(ErrTable, MessagesForKnownAndUnknownPairs) {
    // A missing code in a known group (3, 5) gets the same fallback as an unknown group (99, 1),
    // with both numbers in the text.
    const std::tuple<int, int, const char *> cases[] = {
        {3, 12, "Unreachable point error"},
        {3, 15, "Emergency Stop \n(or Enable Switch disabled) "},
        {1, 1, "Unable to allocate memory."},
        {2, 8, "Invalid parameter array type"},
        {3, 0, "No error"},
        {3, 18, "unable to obtain authorization for robot operation."},
        {4, 20, "Invalid Points at Area_Box, determinant equals 0"},
        {4, 38, "Unable to use RobSys class with qx90Robot class"},
        {4, 98, "Unprocessed error"},
        {5, 7, "Stopped by force sensor detection."},
        {5, 99, "Unprocessed error"},
        {99, 1, "Unknown error (group 99, code 1)"},
        {3, 5, "Unknown error (group 3, code 5)"},
    };
    for (const auto &[group, code, text] : cases)
        EXPECT_EQ(err::message(group, code), text) << group << "," << code;
}

TEST(ErrTable, RowsAndLevels) {
    // Adding or removing a row means changing this count too.
    EXPECT_EQ(err::_errcode.size(), 92u);
    // Rows not listed here must have level 4, so a new row with another level needs an entry.
    const std::map<err::ErrKey, int> notFour = {{{3, 0}, 0},  {{3, 15}, 1}, {{3, 16}, 1}, {{3, 19}, 3},
                                                {{3, 24}, 1}, {{3, 99}, 5}, {{4, 99}, 5}};
    for (const auto &[key, row] : err::_errcode) {
        auto it = notFour.find(key);
        EXPECT_EQ(row.level, it == notFour.end() ? 4 : it->second) << key.first << "," << key.second;
        EXPECT_TRUE(row.detail.empty());
        EXPECT_FALSE(row.message.empty());
    }
}

TEST(ErrTable, AnyResultGetsAText) {
    // The float 3.0 still finds group 3, but 1e300 fits no int, so the fallback quotes the whole
    // result as JSON, respelled 1e+300. Short lists and bare values also get a text instead of an
    // exception.
    const std::pair<Value, const char *> cases[] = {
        {pyjson::loads("[false, 3, 12]"), "Unreachable point error"},
        {pyjson::loads("[false, 3.0, 15]"), "Emergency Stop \n(or Enable Switch disabled) "},
        {pyjson::loads("[false, 99, 1]"), "Unknown error (group 99, code 1)"},
        {pyjson::loads("[false, 1e300, 1]"), "Unknown error ([false, 1e+300, 1])"},
        {pyjson::loads("[false, \"x\", 1]"), "Unknown error ([false, \"x\", 1])"},
        {pyjson::loads("[false]"), "Unknown error ([false])"},
        {Value(false), "Unknown error (false)"},
    };
    for (const auto &[result, text] : cases)
        EXPECT_EQ(err::message(result), text) << pyjson::dumps(result);
}
