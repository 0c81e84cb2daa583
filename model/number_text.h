// Number texts as the controller's Python tools read and write them, and the
// rules for numbers and texts that the jog engine and the teach data share.
// All of these ignore the process locale (Qt applications switch it to the user's).
#pragma once

#include "platform/pyjson.h"

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace teachtext {

// float(text): optional blanks and sign, decimal digits with an optional
// exponent, or nan/inf. False for anything else.
bool parseReal(const std::string &text, double &out);
// int(text): optional blanks and sign, decimal digits only, within 64 bits.
bool parseInt(const std::string &text, long long &out);
// "%.<decimals>f" % v
std::string fixed(double v, int decimals);
// fixed() for the screen: a value that rounds to zero never shows a sign
// ("-0.000" reads as a fault to an operator).
std::string shown(double v, int decimals);
// str(v) for a cell value: 5, 2.5, 150.0, nan, inf, the text itself, True;
// a missing (null) value gives "nan", as a missing cell does.
std::string pyStr(const pyjson::Value &v);

// `value` rounded to `digits` decimals from its exact stored value, ties to
// the even digit (2.675 -> 2.67, 0.125 -> 0.12).
double roundTo(double value, int digits);

// A multiturn text: "0x" optional, then hexadecimal digits.
std::optional<long long> parseMultiturn(const QString &text);
// "0x" and six upper-case hexadecimal digits.
QString multiturnText(long long value);

// Crossover counter choices: "F", "0" or "1" per joint. Index 0 is J1, 5 is
// J6; an unset joint holds '\0'.
using CcDigits = std::array<char, 6>;
// The digit of each joint from a "0x" text (J6 first, so J1 is the last of
// the six); a joint whose digit is not F, 0 or 1 (or a text too short) stays
// unset.
CcDigits ccDigitsFromText(const QString &text);
// "0x" + J6 ... J1; nothing when a joint is unset.
std::optional<QString> ccTextFromDigits(const CcDigits &digits);

} // namespace teachtext
