// Tool offsets between the tool offset table and the jog engine's entries,
// and the tool dialog's texts.
#include "teach/tool_offsets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TeachTable toolTable(int rows) {
    pyjson::Value records = pyjson::Value::array();
    for (int r = 0; r < rows; ++r) {
        pyjson::Value row = pyjson::Value::object();
        row.set("idx", r + 1);
        for (std::size_t i = 0; i < 6; ++i)
            row.set(tooloffsets::kColumns[i], 10.0 * (r + 1) + static_cast<double>(i));
        records.push_back(row);
    }
    return TeachTable::fromRecords(records);
}

} // namespace

// Row r is tool r + 1; rows past the eighth have no entry and stay as they are.
TEST(ToolOffsets, RowsMapToToolsOneToEight) {
    TeachTable nine = toolTable(9);
    tooloffsets::Offsets o{};
    o[0] = {1, 1, 1, 1, 1, 1};
    tooloffsets::load(nine, o);
    EXPECT_EQ(o[0], (tooloffsets::Offset{1, 1, 1, 1, 1, 1})) << "tool 0 is never loaded";
    EXPECT_EQ(o[1], (tooloffsets::Offset{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(o[8], (tooloffsets::Offset{80, 81, 82, 83, 84, 85}));

    o[8][2] = -3.5;
    o[1][0] = 0;
    EXPECT_EQ(tooloffsets::store(o, nine), 7);
    EXPECT_EQ(nine.realValue(7, "OfsZ"), -3.5);
    EXPECT_EQ(nine.realValue(0, "OfsX"), 0.0);
    EXPECT_EQ(nine.realValue(8, "OfsX"), 90.0) << "a ninth row is left alone";

    // Fewer rows than tools: entries without a row keep their values and are not written.
    TeachTable three = toolTable(3);
    tooloffsets::Offsets p{};
    p[5] = {5, 5, 5, 5, 5, 5};
    tooloffsets::load(three, p);
    EXPECT_EQ(p[5], (tooloffsets::Offset{5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(tooloffsets::store(p, three), 2);
    EXPECT_EQ(three.rowCount(), 3);
    TeachTable none = toolTable(0);
    EXPECT_EQ(tooloffsets::store(p, none), -1);
}

TEST(ToolOffsets, FieldTextsBothWays) {
    const std::pair<double, const char *> shown[] = {
        {0, "0.0"}, {25, "25.0"}, {2.5, "2.5"}, {0.1, "0.1"}, {-12.125, "-12.125"}};
    for (const auto &s : shown)
        EXPECT_EQ(tooloffsets::fieldText(s.first), s.second);

    const auto good = tooloffsets::parseFields({"0.0", " 25 ", "-2.5", "1e2", "+3", ".5"});
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (tooloffsets::Offset{0, 25, -2.5, 100, 3, 0.5}));
    for (const char *bad : {"", "abc", "1,5", "nan", "inf", "-inf", "1e400", "2.5mm"})
        EXPECT_FALSE(tooloffsets::parseFields({"0", "0", bad, "0", "0", "0"})) << bad;
}
