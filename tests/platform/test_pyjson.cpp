// Expected texts were produced by Python 3's json module for the same values.
#include "platform/pyjson.h"

#include <cmath>
#include <gtest/gtest.h>

using pyjson::Value;

TEST(PyJson, RealsMatchPythonRepr) {
    // The table covers both sides of the points where Python's repr changes notation: 0.0001 is
    // written out but 1e-05 takes an exponent, and 1e15 keeps its digits while 1e16 becomes
    // "1e+16". Whole numbers keep ".0", so they read back as reals.
    const std::pair<double, const char *> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {5.0, "5.0"},
        {0.5, "0.5"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1.5e16, "1.5e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {-2.5e-7, "-2.5e-07"},
        {1e22, "1e+22"},
        {1e-300, "1e-300"},
        {12.345678901234567, "12.345678901234567"},
        {NAN, "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pyjson::formatReal(c.first), c.second) << c.second;
}

TEST(PyJson, DumpsCompactAndIndented) {
    Value req = Value::object();
    req.set("cmd", 24);
    req.set("params", Value::array());
    EXPECT_EQ(pyjson::dumps(req), R"({"cmd": 24, "params": []})");

    Value doc = Value::object();
    doc.set("a", Value::array({1, 2.0, "\xc3\xa9\xf0\x9f\x98\x80\x7f\t"}));
    doc.set("b", Value::object());
    doc.set("c", Value::array());
    EXPECT_EQ(pyjson::dumps(doc, 4), "{\n    \"a\": [\n        1,\n        2.0,\n"
                                     "        \"\\u00e9\\ud83d\\ude00\\u007f\\t\"\n    ],\n"
                                     "    \"b\": {},\n    \"c\": []\n}");
    EXPECT_EQ(pyjson::dumps(doc), R"({"a": [1, 2.0, "\u00e9\ud83d\ude00\u007f\t"], "b": {}, "c": []})");
}

TEST(PyJson, LoadsKeepsOrderKindsAndNaN) {
    Value v = pyjson::loads(R"({"z": 1, "a": [1.0, NaN, -Infinity, "\u00e9"], "m": null})");
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v.members()[0].first, "z");
    EXPECT_TRUE(v.at("z").isInt());
    EXPECT_TRUE(v.at("a")[0].isReal());
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(v.at("a")[1].asDouble()));
    EXPECT_EQ(v.at("a")[3].asString(), "\xc3\xa9");
    EXPECT_EQ(pyjson::dumps(v), R"({"z": 1, "a": [1.0, NaN, -Infinity, "\u00e9"], "m": null})");
    EXPECT_THROW(pyjson::loads("{\"cmd\": 1"), pyjson::JsonError);
    EXPECT_THROW(pyjson::loads("{} {}"), pyjson::JsonError);
}

TEST(PyJson, CompleteLengthFindsTheEndOfOneValue) {
    EXPECT_EQ(pyjson::completeLength(R"({"cmd": 1, "results": [true]})"), 29u);
    EXPECT_EQ(pyjson::completeLength(R"({"cmd": 1, "results": [tr)"), 0u);
    // The brace at byte 8 and the one after the escaped quote lie inside a string, so they neither
    // close nor open anything, and the object ends at byte 13. Zero means that no complete value
    // is there yet.
    EXPECT_EQ(pyjson::completeLength(R"({"s": "}\"{"})"), 13u);
    EXPECT_EQ(pyjson::completeLength("  "), 0u);
}

TEST(PyJson, RepeatedKeysKeepTheLastValueAtTheFirstPlace) {
    // The later 3 replaces the 1 in place, so "a" stays ahead of "b", as in a Python dict.
    EXPECT_EQ(pyjson::dumps(pyjson::loads(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");
}

namespace {
std::string nested(int depth) {
    // nested(2) is "[[]]": the depth counts the innermost empty list too.
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}
} // namespace

// Each text is read as Python's float(json.loads(text)) reads it; the expected
// column is Python's repr() of that value.
TEST(PyJson, RealsReadAsPythonReadsThem) {
    // Digits and exponent must be weighed together: a 1 with 400 zeros and e-400 is 1.0, not an
    // overflow. Other texts lie close to a rounding tie: 2.4703282292062328e-324 is just over half
    // the smallest subnormal and rounds up to it. Integers outside 64 bits, such as 2^63 =
    // 9223372036854775808, turn into reals.
    const std::pair<std::string, const char *> cases[] = {
        {"0e100", "0.0"},
        {"-0.0", "-0.0"},
        {"1e400", "Infinity"},
        {"-1e400", "-Infinity"},
        {"1e-400", "0.0"},
        {"0." + std::string(350, '0') + "1", "0.0"},
        {"[0." + std::string(350, '0') + "]", "0.0"},
        {"1" + std::string(400, '0') + "e-400", "1.0"},
        {"2.2250738585072011e-308", "2.225073858507201e-308"},
        {"2.4703282292062328e-324", "5e-324"},
        {"17976931348623158e292", "1.7976931348623157e+308"},
        {"0.30000000000000001665334536937734810635447502136230468750000000001", "0.30000000000000004"},
        {"123.456e-2", "1.23456"},
        {"1E2", "100.0"},
        {"9223372036854775808", "9.223372036854776e+18"},
        {"-9223372036854775809", "-9.223372036854776e+18"},
    };
    for (const auto &c : cases) {
        Value v = pyjson::loads(c.first);
        // One text wraps its number in a list; v is then assigned from a part of itself.
        if (v.isArray()) v = v[0];
        ASSERT_TRUE(v.isReal()) << c.first;
        EXPECT_EQ(pyjson::formatReal(v.asDouble()), c.second) << c.first;
    }
    EXPECT_EQ(pyjson::loads("-9223372036854775808").asInt(), INT64_MIN);
}

// Inputs that crashed or misread the earlier reader, and texts Python refuses.
TEST(PyJson, MalformedAndHostileTextsAreRefusedCleanly) {
    // The strings with an embedded NUL are given their length, because the constructor would
    // otherwise stop at the NUL and leave "[1]", a valid text. nested(30000) is well formed and is
    // refused for its depth alone.
    const std::string cases[] = {
        "",
        " ",
        "[NaNe308]",
        "-Infe41",
        "NaN1",
        "-NaN",
        "nan",
        "infinity",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "1e+",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "'x'",
        "\"\\u12\"",
        "\"\\x\"",
        "\"a",
        "\"a\tb\"",
        "[1 2]",
        "tru",
        std::string("[1]\0", 4),
        std::string("\"a\0\"", 4),
        nested(30000),
        std::string(30000, '['),
        std::string(30000, '{'),
    };
    for (const auto &text : cases)
        EXPECT_THROW(pyjson::loads(text), pyjson::JsonError) << text.substr(0, 40);
    EXPECT_NO_THROW(pyjson::loads(nested(pyjson::kMaxDepth)));
    EXPECT_THROW(pyjson::loads(nested(pyjson::kMaxDepth + 1)), pyjson::JsonError);
}

TEST(PyJson, IntegerConversionChecksTheRangeFirst) {
    EXPECT_EQ(pyjson::loads("-1.9").asInt(), -1);
    EXPECT_EQ(pyjson::loads("9.2e18").asInt(), 9200000000000000000LL);
    // The limit is 2^63, about 9.223e18, so 9.2e18 passes and 9.3e18 does not. Casting a NaN or an
    // out-of-range double to an integer is undefined in C++, so the check has to come before the
    // cast.
    for (const char *text : {"9.3e18", "-9.3e18", "1e300", "NaN", "Infinity"})
        EXPECT_THROW(pyjson::loads(text).asInt(), pyjson::JsonError) << text;
}

// Damaged UTF-8 and unpaired surrogates become U+FFFD on both sides, so what
// the writer produces always reads back.
TEST(PyJson, DamagedTextBecomesReplacementCharacterOnBothSides) {
    const std::string fffd = "\xef\xbf\xbd";
    // A valid beginning that is cut short gives one U+FFFD, as \xe2\x82 does. After \xed the
    // second byte may not be \xa0, so there is no valid beginning longer than one byte and the
    // three bytes are replaced one by one.
    const std::pair<std::string, std::string> raw[] = {
        {"a\xed\xa0\x80z", "a" + fffd + fffd + fffd + "z"}, // an encoded surrogate
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},    // past U+10FFFF
        {"\xc0\x80", fffd + fffd},                          // overlong NUL
        {"\xe2\x82", fffd},                                 // cut short
        {"\xff", fffd},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {fffd, fffd},
    };
    for (const auto &c : raw) {
        const std::string written = pyjson::dumps(Value(c.first));
        EXPECT_EQ(pyjson::loads(written).asString(), c.second) << written;
        EXPECT_EQ(pyjson::loads("\"" + c.first + "\"").asString(), c.second) << written;
    }
    const std::pair<const char *, std::string> escapes[] = {
        {R"("\ud800")", fffd},
        {R"("\udc00x")", fffd + "x"},
        {R"("\ud800\u0041")", fffd + "A"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\u0000\/")", std::string("\0/", 2)},
    };
    for (const auto &c : escapes)
        EXPECT_EQ(pyjson::loads(c.first).asString(), c.second) << c.first;
}

TEST(PyJson, WriterRefusesWhatTheReaderWouldRefuse) {
    Value deep = Value::array();
    // The list starts at depth 1 and gains kMaxDepth - 1 levels, so deep has exactly the greatest
    // accepted depth and one more wrapping exceeds it.
    for (int i = 1; i < pyjson::kMaxDepth; ++i)
        deep = Value::array({deep});
    EXPECT_EQ(pyjson::loads(pyjson::dumps(deep)), deep);
    EXPECT_THROW(pyjson::dumps(Value::array({deep})), pyjson::JsonError);
}

TEST(PyJson, ManyRepeatedKeysResolveLikeFewOnes) {
    std::string text = "{";
    // Three rounds write the same 5000 keys with the value round * 10000 + k, so 15000 members
    // shrink to 5000 plus "end". k0 ends as 2 * 10000 + 0 = 20000, still in first place.
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 5000; ++k)
            text += "\"k" + std::to_string(k) + "\": " + std::to_string(round * 10000 + k) + ", ";
    text += "\"end\": 0}";
    const Value v = pyjson::loads(text);
    ASSERT_EQ(v.size(), 5001u);
    EXPECT_EQ(v.members()[0].first, "k0");
    EXPECT_EQ(v.members()[0].second.asInt(), 20000);
    EXPECT_EQ(v.at("k4999").asInt(), 24999);
    EXPECT_EQ(v.members()[5000].first, "end");
}

TEST(PyJson, ValueTakesOneOfItsOwnParts) {
    Value v = pyjson::loads(R"({"a": {"b": [1, "two", {"c": null}]}})");
    // The source lives inside the value being overwritten, so the assignment must take hold of it
    // before the old content is released.
    v = v.at("a");
    v = std::move(v.members()[0].second);
    EXPECT_EQ(pyjson::dumps(v), R"([1, "two", {"c": null}])");
    Value copy = v;
    copy.push_back(2.5);
    EXPECT_EQ(v.size(), 3u);
    v = std::move(v.items()[1]);
    EXPECT_EQ(v.asString(), "two");
    Value grown; // null becomes a container on its first member or element
    grown.set("k", copy);
    grown.set("k", 1);
    EXPECT_EQ(pyjson::dumps(grown), R"({"k": 1})");
}

namespace {

// Writes down, as text, what a record sink is handed.
struct Collect : pyjson::RecordSink {
    std::string seen;
    // Accepts lists named "a" and notes the request, so seen shows when such a list is opened.
    bool streams(const std::string &key) override {
        if (key != "a") return false;
        seen += "|" + key + ":";
        return true;
    }
    // keys[i] belongs to values[i], and both are moved out of the caller's arrays. An empty object
    // arrives with n = 0 and is noted as "{}".
    void record(std::string *keys, Value *values, std::size_t n) override {
        Value::Object o;
        for (std::size_t i = 0; i < n; ++i)
            o.emplace_back(std::move(keys[i]), std::move(values[i]));
        seen += pyjson::dumps(Value(std::move(o))) + ";";
    }
    void other(Value &&v) override { seen += "other " + pyjson::dumps(v) + ";"; }
};

} // namespace

TEST(PyJson, RecordSinkGetsTheElementsOfTheOutermostListsItAsksFor) {
    // rest is the document that loads still returns, where a streamed list stays as an empty one.
    // An "a" inside "o" or inside a list, or one whose value is 7, is not offered to the sink;
    // streams would otherwise have left "|a:" in seen.
    struct Case {
        const char *text, *seen, *rest;
    } cases[] = {
        {R"({"a": [{"x": 1, "y": [2, {"z": 3}]}, 5, [6], {}], "b": [{"x": 1}]})",
         R"(|a:{"x": 1, "y": [2, {"z": 3}]};other 5;other [6];{};)", R"({"a": [], "b": [{"x": 1}]})"},
        // Repeated keys in a record: the last value at the first place. A
        // repeated list opens again; the document keeps one empty list.
        {R"({"a": [{"x": 1, "y": 2, "x": 3}], "a": [{"w": 0}]})", R"(|a:{"x": 3, "y": 2};|a:{"w": 0};)",
         R"({"a": []})"},
        {R"({"o": {"a": [{"x": 1}]}, "a": 7})", "", R"({"o": {"a": [{"x": 1}]}, "a": 7})"},
        {R"([{"a": [{"x": 1}]}])", "", R"([{"a": [{"x": 1}]}])"},
    };
    for (const Case &c : cases) {
        Collect sink;
        EXPECT_EQ(pyjson::dumps(pyjson::loads(c.text, sink)), c.rest) << c.text;
        EXPECT_EQ(sink.seen, c.seen) << c.text;
    }
    // Broken text fails as it does without a sink, wherever the sink had got to.
    for (const std::string &text : {std::string(R"({"a": [{"x": 1}, {"x": ]})"), std::string(R"({"a": [{}])"),
                                    R"({"a": [{"x": )" + nested(pyjson::kMaxDepth) + "}]}"}) {
        std::string plain, streamed;
        try {
            pyjson::loads(text);
        } catch (const pyjson::JsonError &e) {
            plain = e.what();
        }
        try {
            Collect sink;
            pyjson::loads(text, sink);
        } catch (const pyjson::JsonError &e) {
            streamed = e.what();
        }
        // Without this, two loads that both succeeded would compare equal as empty strings.
        EXPECT_FALSE(plain.empty()) << text;
        EXPECT_EQ(streamed, plain) << text;
    }
}
