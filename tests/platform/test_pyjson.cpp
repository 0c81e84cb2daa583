// Expected texts were produced by Python 3's json module for the same values.
#include "platform/pyjson.h"

#include <cmath>
#include <gtest/gtest.h>

using pyjson::Value;

TEST(PyJson, RealsMatchPythonRepr) {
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
    EXPECT_TRUE(std::isnan(v.at("a")[1].asDouble()));
    EXPECT_EQ(v.at("a")[3].asString(), "\xc3\xa9");
    EXPECT_EQ(pyjson::dumps(v), R"({"z": 1, "a": [1.0, NaN, -Infinity, "\u00e9"], "m": null})");
    EXPECT_THROW(pyjson::loads("{\"cmd\": 1"), pyjson::JsonError);
    EXPECT_THROW(pyjson::loads("{} {}"), pyjson::JsonError);
}

TEST(PyJson, CompleteLengthFindsTheEndOfOneValue) {
    EXPECT_EQ(pyjson::completeLength(R"({"cmd": 1, "results": [true]})"), 29u);
    EXPECT_EQ(pyjson::completeLength(R"({"cmd": 1, "results": [tr)"), 0u);
    EXPECT_EQ(pyjson::completeLength(R"({"s": "}\"{"})"), 13u);
    EXPECT_EQ(pyjson::completeLength("  "), 0u);
}

TEST(PyJson, RepeatedKeysKeepTheLastValueAtTheFirstPlace) {
    EXPECT_EQ(pyjson::dumps(pyjson::loads(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");
}
