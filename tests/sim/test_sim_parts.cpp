// Parts of the virtual controller that need no server: the declared argument
// layouts of the command set and the switching of motion-dependent outputs.
#include "sim/command_args.h"
#include "sim/io_words.h"

#include <gtest/gtest.h>

using pyjson::Value;

namespace {

// The refusal of `params` against `layout` as "group,code", or "ok".
std::string refusal(const char *layout, const char *params) {
    try {
        sim::Args::check(pyjson::loads(params), layout);
        return "ok";
    } catch (const sim::ParamError &e) {
        return std::to_string(e.group) + "," + std::to_string(e.code);
    }
}

} // namespace

TEST(SimCommandArgs, LayoutsRefuseWhatDoesNotFitInOrder) {
    struct Case {
        const char *layout, *params, *expected;
    } cases[] = {
        {"", "[]", "ok"},
        {"", "[1]", "2,5"},
        {"i", "{}", "2,8"},
        {"[rr]r", "[[1, 2.5], 3]", "ok"},
        {"[rr]r", "[[1], 3]", "2,5"},            // nested count
        {"[rr]r", "[1, 3]", "2,8"},              // a number where a list belongs
        {"[rr]r", "[[1, \"a\"], 3]", "2,6"},     // not a number
        {"[rr]r", "[[1, true], 3]", "2,6"},      // nor is a truth value
        {"r", "[1e999]", "3,2"},                 // infinite
        {"i", "[1e19]", "3,2"},                  // beyond the integer range
        {"[rr]r", "[[\"a\", 1], 1e999]", "2,6"}, // the first fault from the left wins
        {"[rr]r", "[[1, 1e999], \"a\"]", "3,2"},
        {"[ii][r]", "[[1, 2], [1, 2]]", "2,5"}, // the second list's count
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.layout, c.params), c.expected) << c.layout << " " << c.params;
}

TEST(SimCommandArgs, ValuesComeInLayoutOrder) {
    sim::Args a = sim::Args::check(pyjson::loads("[[1, 2, 3, 4, 5, 6, 2.9, -1, 4278190080, 7], 0.5, 0, 1]"),
                                   "[rrrrrriiii]rrr");
    sim::PoseArg p = a.target(true);
    EXPECT_EQ(p.pose[5], 6);
    EXPECT_EQ(p.posture, 2); // a real taken as an integer
    EXPECT_EQ(p.coord, -1);
    EXPECT_EQ(p.multiturn, 0xFF000000u);
    EXPECT_EQ(p.option, 0u); // no turn information in that multiturn word
    sim::Tail t = a.tail();
    EXPECT_EQ(t.speed, 0.5);
    EXPECT_EQ(t.dec, 1);
}

// An output whose address lies beyond the I/O words never switches, and never
// switches a bit of another word instead.
TEST(SimMotionOutputs, OnlyAddressesOfTheWordsSwitch) {
    sim::IoWords io;
    sim::PendingOutputs pending;
    pending.arm({{0, true, 0, 0},
                 {4294967296LL, false, 0, 0},
                 {4294967297LL, true, 0, 0},
                 {-1, false, 0, 0},
                 {32 * 5 + 3, true, 1, 0.25}},
                1.0);
    pending.switchDue(0.5, io);
    EXPECT_EQ(io.get(0), 1u);
    EXPECT_EQ(io.get(static_cast<int>(4294967297LL / 32)), 0u);
    EXPECT_EQ(io.get(5), 0u); // kind 1: within 0.25 of the end, not yet
    pending.switchDue(0.8, io);
    EXPECT_EQ(io.get(5), 1u << 3);
}
