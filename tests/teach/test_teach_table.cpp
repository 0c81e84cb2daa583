/*
 * Checks TeachTable in memory: how columns and their types arise from JSON records, and what later
 * calls do to cells and rows. Tables are built from a JSON list, changed, and then read back by
 * row number and column name. Two rules run through the tests: a missing cell is a state of its
 * own, which null, NaN and absent keys share, and a column changes its type sooner than lose part
 * of a value, except where it was converted to 32 bits.
 */
#include "teach/hrk_exception.h"
#include "teach/teach_table.h"

#include <cmath>
#include <gtest/gtest.h>

using pyjson::Value;
using Type = TeachTable::Type;

namespace {

// Takes a JSON list of objects; each object becomes one row.
TeachTable table(const char *json) { return TeachTable::fromRecords(pyjson::loads(json)); }

} // namespace

TEST(TeachTable, ColumnsAndTypesFollowTheRecords) {
    // Columns stand in the order they are first met, so "f", which only the second record has,
    // comes after "h". Whole numbers mixed with reals give a real column and numbers mixed with
    // text give Any; a column of nothing but NaN is real, one of nothing but null is Any.
    TeachTable t = table(R"([{"a": 1, "b": 1.5, "c": "x", "d": 1, "e": NaN, "g": null, "h": [1, "y"]},
                            {"a": 2, "b": 2,   "c": "y", "d": "z", "f": 7, "h": 2}])");
    EXPECT_EQ(t.columns(), (std::vector<std::string>{"a", "b", "c", "d", "e", "g", "h", "f"}));
    struct Case {
        const char *col;
        Type type;
    } cases[] = {{"a", Type::Int64}, {"b", Type::Real}, {"c", Type::Text}, {"d", Type::Any},
                 {"e", Type::Real},  {"g", Type::Any},  {"h", Type::Any},  {"f", Type::Int64}};
    for (const Case &c : cases)
        EXPECT_EQ(t.columnType(c.col), c.type) << c.col;
    // Integer 2 in a real column is the real 2.0; null, NaN and absent keys are missing.
    EXPECT_TRUE(t.value(1, "b").isReal());
    EXPECT_EQ(t.realValue(1, "b"), 2.0);
    EXPECT_TRUE(t.isMissing(0, "e"));
    EXPECT_TRUE(t.isMissing(1, "e"));
    EXPECT_TRUE(t.isMissing(0, "g"));
    EXPECT_TRUE(t.isMissing(0, "f"));
    EXPECT_FALSE(t.hasColumn("nowhere"));
    // Reading an unknown column is no error and looks like a missing cell; hasColumn tells the two
    // apart.
    EXPECT_TRUE(t.isMissing(0, "nowhere"));
    // Written back, every column is a key of every record; missing cells are NaN.
    EXPECT_EQ(pyjson::dumps(t.toRecords()),
              R"([{"a": 1, "b": 1.5, "c": "x", "d": 1, "e": NaN, "g": NaN, "h": [1, "y"], "f": NaN}, )"
              R"({"a": 2, "b": 2.0, "c": "y", "d": "z", "e": NaN, "g": NaN, "h": 2, "f": 7}])");
}

// The direct text writer and the JSON writer agree, at any depth.
TEST(TeachTable, RecordsTextIsTheJsonWritersText) {
    // Covers escapes, a surrogate pair, negative zero, both exponent signs, an integer beyond 53
    // bits, records without keys and a list without records.
    const char *tables[] = {
        R"([{"a": 1, "b": -0.0, "c": "\u00fc \"q\" \\ \t \ud83d\ude00", "d": [1, "x", 2.5], "e": NaN},
            {"a": 9007199254740993, "b": 1e-05, "c": "plain", "d": [], "f": 1.5e+16}])",
        R"([{}, {}])",
        R"([])",
    };
    for (const char *json : tables) {
        TeachTable t = table(json);
        // The level is the number of lists around the records, which sets how far their lines are
        // indented.
        for (int level = 0; level < 3; ++level) {
            Value doc = t.toRecords();
            for (int l = 0; l < level; ++l)
                doc = Value::array({doc});
            std::string text;
            t.appendRecordsText(text, level);
            // Adds the outer lists by hand, from the inside out. At level 2 the first pass indents
            // the text by 8 and its closing bracket by 4, the second by 4 and 0.
            for (int l = 0; l < level; ++l)
                text = "[\n" + std::string(static_cast<std::size_t>(4 * (level - l - 1) + 4), ' ') + text +
                       "\n" + std::string(static_cast<std::size_t>(4 * (level - l - 1)), ' ') + "]";
            EXPECT_EQ(text, pyjson::dumps(doc, 4)) << json << " at level " << level;
        }
    }
}

TEST(TeachTable, ConversionKeepsLowBitsAndRefusesNonNumbers) {
    // Converting to 32 bits drops the higher bits: 0x100000005 leaves 5, and 4294967295 has all 32
    // bits set and so reads as -1. Reals are cut toward zero, and text is read as a number with
    // blanks around it allowed.
    struct Case {
        Value in;
        Type type;
        long long out;
    } cases[] = {
        {Value(0x100000005LL), Type::Int32, 5},
        {Value(4294967295LL), Type::Int32, -1},
        {Value(2147483648LL), Type::Int32, -2147483648LL},
        {Value(-2147483649LL), Type::Int32, 2147483647},
        {Value(0x10000000000LL), Type::Int64, 0x10000000000LL},
        {Value(3.9), Type::Int32, 3},
        {Value(-3.9), Type::Int32, -3},
        {Value("12"), Type::Int64, 12},
        {Value(" -4 "), Type::Int32, -4},
    };
    for (const Case &c : cases) {
        TeachTable t;
        // The row has to exist first; setValue creates the column but not the row.
        t.appendRow();
        t.setValue(0, "v", c.in);
        t.convert("v", c.type);
        EXPECT_EQ(t.columnType("v"), c.type);
        EXPECT_EQ(t.intValue(0, "v"), c.out) << pyjson::dumps(c.in);
    }
    // A cell with no integer value fails the whole conversion and changes nothing.
    TeachTable t = table(R"([{"v": 1}, {"v": "pick"}])");
    // Row 0 could be converted and the failure lies in row 1, so the cells must be checked before
    // the column is changed.
    EXPECT_THROW(t.convert("v", Type::Int32), HRK_Error);
    EXPECT_EQ(t.columnType("v"), Type::Any);
    EXPECT_EQ(t.value(1, "v"), Value("pick"));
    // Setting a too-wide value into a 32-bit column keeps its low bits too.
    t = table(R"([{"v": 1}])");
    t.convert("v", Type::Int32);
    // The value has 33 bits set, and the low 32 of them read as -1. A column made 32-bit by
    // convert does not widen to take it.
    t.setValue(0, "v", Value(0x1FFFFFFFFLL));
    EXPECT_EQ(t.intValue(0, "v"), -1);
}

TEST(TeachTable, SettingAValueNeverCutsIt) {
    TeachTable t = table(R"([{"n": 1, "s": "a"}, {"n": 2, "s": "b"}])");
    t.setValue(1, "n", Value(2.5)); // real into integers: the column turns real
    EXPECT_EQ(t.columnType("n"), Type::Real);
    EXPECT_EQ(t.realValue(0, "n"), 1.0);
    EXPECT_EQ(t.realValue(1, "n"), 2.5);
    t.setValue(0, "s", Value(7)); // number into text: the column keeps both kinds
    EXPECT_EQ(t.columnType("s"), Type::Any);
    EXPECT_EQ(t.value(0, "s"), Value(7));
    EXPECT_EQ(t.value(1, "s"), Value("b"));
    t.setValue(0, "new", Value("x")); // unknown column: created, missing elsewhere
    EXPECT_EQ(t.textValue(0, "new"), "x");
    EXPECT_TRUE(t.isMissing(1, "new"));
    t.setValue(0, "n", Value(std::nan(""))); // NaN is missing
    EXPECT_TRUE(t.isMissing(0, "n"));
    // Row 2 is one past the end. Unlike columns, rows are not created on demand.
    EXPECT_THROW(t.setValue(2, "n", Value(1)), HRK_Error);
}

TEST(TeachTable, RowsSortInsertRemoveSelectIterate) {
    TeachTable t = table(R"([{"k": 3, "name": "c"}, {"k": 1, "name": "a1"}, {"name": "none"},
                            {"k": 1, "name": "a2"}, {"k": 2.5, "name": "b"}])");
    auto names = [](const TeachTable &tt) {
        std::vector<std::string> out;
        for (const auto &row : tt)
            out.push_back(row.textValue("name"));
        return out;
    };
    t.sortBy("k");
    EXPECT_EQ(names(t), (std::vector<std::string>{"a1", "a2", "b", "c", "none"})); // stable, missing last
    // Descending order is not the ascending one reversed: a1 stays ahead of a2, and the row
    // without a key is still last.
    t.sortBy("k", false);
    EXPECT_EQ(names(t), (std::vector<std::string>{"c", "b", "a1", "a2", "none"}));
    // The empty row goes in ahead of the old row 1. Once row 0 is removed it moves up to the top,
    // which is why the checks look for it at index 0.
    t.insertRow(1);
    t.setValue(1, "name", Value("new"));
    t.removeRow(0);
    EXPECT_EQ(names(t), (std::vector<std::string>{"new", "b", "a1", "a2", "none"}));
    EXPECT_TRUE(t.isMissing(0, "k"));
    // Selecting an unknown name gives a column of missing cells, so the result has exactly the
    // columns asked for.
    TeachTable s = t.select({"name", "absent"});
    EXPECT_EQ(s.columns(), (std::vector<std::string>{"name", "absent"}));
    EXPECT_EQ(s.rowCount(), 5);
    EXPECT_TRUE(s.isMissing(0, "absent"));
    EXPECT_EQ(t.rowObject(1), pyjson::loads(R"({"k": 2.5, "name": "b"})"));
    // Returns the number of the new row. The key "extra" adds a column, which is missing in the
    // rows already there.
    EXPECT_EQ(t.appendRecord(pyjson::loads(R"({"name": "last", "extra": 1})")), 5);
    EXPECT_EQ(t.textValue(5, "name"), "last");
    EXPECT_TRUE(t.isMissing(0, "extra"));
}
