// Number texts as the controller's Python tools read and write them. All of
// these ignore the process locale (Qt applications switch it to the user's).
#pragma once

#include "platform/pyjson.h"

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

} // namespace teachtext
