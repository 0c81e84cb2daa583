/*
 * Holds JSON data as tagged values, turns them into Python-style text and builds them from text.
 * Writing goes from dumps() through the recursive write(), which leaves strings to writeString()
 * and reals to formatReal(). Reading goes from loads() through RapidJSON, whose events drive a
 * Builder that gathers finished values on shared stacks until the outermost one becomes the root.
 * completeLength() stands apart: it only counts brackets to tell whether buffered text holds a
 * whole value yet, and leaves the judgement of its syntax to loads().
 */
#include "pyjson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace pyjson {

namespace {
const Value kNull;

// Never returns, which is why accessors may end in a call to it without a return statement.
[[noreturn]] void typeError(const char *want) { throw JsonError(std::string("JSON value is not ") + want); }
} // namespace

// NaN counts as true, since it compares unequal to 0.0. asBool() gives this same answer, so it
// does not throw on other types.
bool Value::truthy() const {
    switch (type_) {
    case Type::Null: return false;
    case Type::Bool: return b_;
    case Type::Int: return i_ != 0;
    case Type::Real: return d_ != 0.0;
    case Type::String: return !s_.empty();
    case Type::Array: return !a_.empty();
    case Type::Object: return !o_.empty();
    }
    return false;
}

long long Value::asInt() const {
    if (type_ == Type::Int) return i_;
    if (type_ == Type::Real) {
        if (!std::isfinite(d_)) typeError("a finite number");
        // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<long long>(d_);
    }
    if (type_ == Type::Bool) return b_ ? 1 : 0;
    typeError("a number");
}

double Value::asDouble() const {
    if (type_ == Type::Real) return d_;
    if (type_ == Type::Int) return static_cast<double>(i_);
    if (type_ == Type::Bool) return b_ ? 1.0 : 0.0;
    typeError("a number");
}

const std::string &Value::asString() const {
    if (type_ != Type::String) typeError("a string");
    return s_;
}

const Value::Array &Value::items() const {
    if (type_ != Type::Array) typeError("an array");
    return a_;
}
Value::Array &Value::items() {
    if (type_ != Type::Array) typeError("an array");
    return a_;
}
const Value::Object &Value::members() const {
    if (type_ != Type::Object) typeError("an object");
    return o_;
}
Value::Object &Value::members() {
    if (type_ != Type::Object) typeError("an object");
    return o_;
}

// A string counts its UTF-8 bytes, not its characters. Null, booleans and numbers give 0 instead
// of throwing.
std::size_t Value::size() const {
    if (type_ == Type::Array) return a_.size();
    if (type_ == Type::Object) return o_.size();
    if (type_ == Type::String) return s_.size();
    return 0;
}

const Value &Value::operator[](std::size_t i) const {
    const auto &a = items();
    if (i >= a.size()) throw JsonError("JSON array index out of range");
    return a[i];
}
Value &Value::operator[](std::size_t i) {
    auto &a = items();
    if (i >= a.size()) throw JsonError("JSON array index out of range");
    return a[i];
}

// Scans the members in order, which suits small objects. A value that is not an object gives
// nullptr too, so at() reports a missing member there rather than a wrong type. The pointer refers
// into the member vector and may dangle once members are added.
const Value *Value::find(const std::string &key) const {
    if (type_ != Type::Object) return nullptr;
    for (const auto &m : o_)
        if (m.first == key) return &m.second;
    return nullptr;
}
Value *Value::find(const std::string &key) {
    if (type_ != Type::Object) return nullptr;
    for (auto &m : o_)
        if (m.first == key) return &m.second;
    return nullptr;
}

const Value &Value::at(const std::string &key) const {
    const Value *v = find(key);
    if (!v) throw JsonError("JSON object has no member \"" + key + "\"");
    return *v;
}

void Value::set(const std::string &key, Value v) {
    if (type_ == Type::Null) type_ = Type::Object;
    // Replacing in place keeps the member's position, and so the order in which dumps() writes it.
    if (Value *old = find(key)) {
        *old = std::move(v);
        return;
    }
    // For a value that is neither null nor an object, find() gave nullptr and members() throws
    // here.
    members().emplace_back(key, std::move(v));
}

void Value::push_back(Value v) {
    if (type_ == Type::Null) type_ = Type::Array;
    items().push_back(std::move(v));
}

bool Value::operator==(const Value &o) const {
    // Integers and reals compare by value, so 1 equals 1.0, but a boolean never equals a number.
    if (isNumber() && o.isNumber()) {
        // Two integers are compared exactly; as doubles, 9007199254740992 and 9007199254740993
        // would look equal.
        if (type_ == Type::Int && o.type_ == Type::Int) return i_ == o.i_;
        return asDouble() == o.asDouble();
    }
    if (type_ != o.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool: return b_ == o.b_;
    case Type::String: return s_ == o.s_;
    case Type::Array: return a_ == o.a_;
    // Members are compared pairwise in their stored order, so the same members in another order
    // make the objects unequal.
    case Type::Object: return o_ == o.o_;
    default: return false;
    }
}

std::string formatReal(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out += '-';
        pos = 1;
    }
    std::size_t epos = sci.find('e');
    std::string digits;
    // Collects the digits without the dot: 123.45 arrives as "1.2345e+02" and leaves "12345", with
    // exp10 = 2 and decpt = 3, the number of digits before the point.
    for (std::size_t k = pos; k < epos; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exp10 = std::atoi(sci.c_str() + epos + 1);
    int decpt = exp10 + 1; // value = 0.DIGITS * 10^decpt
    // Fixed notation covers 0.0001 (decpt -3) up to just below 1e16 (decpt 16); 1e-05 (decpt -4)
    // and 1e16 (decpt 17) take the exponent form below.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            // Zeros between the point and the first digit: 0.00012 has digits "12" and decpt -3,
            // giving "0." + "000" + "12".
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out += digits;
            // Pads whole values up to the point: 1500 has digits "15" and decpt 4, giving "15" +
            // "00" + ".0". The ".0" keeps it a real when read back.
            out.append(static_cast<std::size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(decpt));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(decpt));
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    char e[16];
    // The exponent has a sign and at least two digits, as in "1e-05" or "1e+100".
    std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    out += e;
    return out;
}

namespace {

void appendEscape(std::string &out, unsigned cp) {
    char b[16];
    std::snprintf(b, sizeof b, "\\u%04x", cp);
    out += b;
}

// Decodes one UTF-8 sequence; malformed bytes become U+FFFD, as Python's
// "replace" decoding would show them.
unsigned nextCodePoint(const std::string &s, std::size_t &i) {
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = (c >= 0xF0 && c < 0xF8) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC2 && c < 0xE0) ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // The mask strips the length bits of the lead byte. For C3 A9 it leaves 3, and the loop then
    // makes (3 << 6) | 0x29 = U+00E9.
    unsigned cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it is decoded afresh next time: C3 41 gives
        // U+FFFD and then "A".
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

void writeString(std::string &out, const std::string &s) {
    out += '"';
    // The index is advanced by nextCodePoint(), by at least one byte a round, so the loop ends on
    // damaged input too.
    for (std::size_t i = 0; i < s.size();) {
        unsigned cp = nextCodePoint(s, i);
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        // Printable ASCII goes out as it is; remaining control characters, DEL and everything
        // beyond ASCII are escaped.
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
            unsigned v = cp - 0x10000;
            appendEscape(out, 0xD800 | (v >> 10));
            appendEscape(out, 0xDC00 | (v & 0x3FF));
        } else {
            appendEscape(out, cp);
        }
    }
    out += '"';
}

// Appends to one shared string at every depth. A negative indent keeps all on one line; with 0 or
// more, each element starts a new line, indented by indent times its level.
void write(std::string &out, const Value &v, int indent, int level) {
    switch (v.type()) {
    case Value::Type::Null: out += "null"; return;
    case Value::Type::Bool: out += v.asBool() ? "true" : "false"; return;
    case Value::Type::Int: out += std::to_string(v.asInt()); return;
    case Value::Type::Real: out += formatReal(v.asDouble()); return;
    case Value::Type::String: writeString(out, v.asString()); return;
    default: break;
    }
    const bool isArr = v.isArray();
    const std::size_t n = v.size();
    out += isArr ? '[' : '{';
    // Empty containers stay "[]" or "{}" even when indenting, with no line break inside.
    if (n == 0) {
        out += isArr ? ']' : '}';
        return;
    }
    auto newline = [&](int lvl) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent * lvl), ' ');
    };
    for (std::size_t k = 0; k < n; ++k) {
        // When indenting, a line break follows the comma, so a blank there would trail at the line
        // end.
        if (k > 0) out += indent < 0 ? ", " : ",";
        if (indent >= 0) newline(level + 1);
        if (isArr) {
            write(out, v.items()[k], indent, level + 1);
        } else {
            const auto &m = v.members()[k];
            writeString(out, m.first);
            out += ": ";
            write(out, m.second, indent, level + 1);
        }
    }
    if (indent >= 0) newline(level);
    out += isArr ? ']' : '}';
}

// SAX handler building Values straight from RapidJSON events. Elements and
// members wait on flat scratch stacks and move into an exactly sized container
// when their array or object ends, so no container grows step by step.
struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
    // Each entry is the size of the items stack when a container opened; everything above the last
    // entry belongs to the innermost open one.
    std::vector<std::size_t> starts; // where each open container's items begin
    std::vector<Value> items;
    // Keys of open objects only. A nested object removes its own keys when it ends, so the last n
    // are those of the object ending now.
    std::vector<std::string> keys;
    Value root;

    // With no container open, the value is the whole document. Ending a container pops its start
    // before calling this, so the result lands in its parent. Returning true tells RapidJSON to go
    // on.
    bool add(Value v) {
        if (starts.empty())
            root = std::move(v);
        else
            items.push_back(std::move(v));
        return true;
    }
    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    bool Int(int i) { return add(Value(i)); }
    bool Uint(unsigned u) { return add(Value(static_cast<long long>(u))); }
    bool Int64(int64_t i) { return add(Value(static_cast<long long>(i))); }
    bool Uint64(uint64_t u) {
        // Values above the signed 64-bit range become reals and may lose low digits:
        // 9223372036854775809 reads as 9223372036854775808.0.
        if (u > static_cast<uint64_t>(INT64_MAX)) return add(Value(static_cast<double>(u)));
        return add(Value(static_cast<long long>(u)));
    }
    bool Double(double d) { return add(Value(d)); }
    bool String(const char *s, rapidjson::SizeType len, bool) { return add(Value(std::string(s, len))); }
    bool Key(const char *s, rapidjson::SizeType len, bool) {
        keys.emplace_back(s, len);
        return true;
    }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool open() {
        starts.push_back(items.size());
        return true;
    }
    bool EndObject(rapidjson::SizeType n) {
        // For {"a":1,"b":[2,3]} the inner array started at 1 and has already shrunk to one item,
        // so the stack holds 1 and [2,3], start is 0, and the two keys pair up with them in order.
        const std::size_t start = starts.back();
        starts.pop_back();
        const std::size_t k0 = keys.size() - n;
        Value::Object o;
        o.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            o.emplace_back(std::move(keys[k0 + i]), std::move(items[start + i]));
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(k0), keys.end());
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(start), items.end());
        dropRepeatedKeys(o);
        return add(Value(std::move(o)));
    }
    bool EndArray(rapidjson::SizeType) {
        const std::size_t start = starts.back();
        starts.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
        Value::Array a(std::make_move_iterator(first), std::make_move_iterator(items.end()));
        items.erase(first, items.end());
        return add(Value(std::move(a)));
    }
    // As Python does, the last of repeated keys wins, at the place of the first.
    static void dropRepeatedKeys(Value::Object &o) {
        // A first pass only compares, so an object without repeats is left as it is. With repeats,
        // {"a":1,"b":2,"a":3} is rebuilt as {"a":3,"b":2}.
        bool repeated = false;
        for (std::size_t i = 1; i < o.size() && !repeated; ++i)
            for (std::size_t j = 0; j < i && !repeated; ++j)
                repeated = o[i].first == o[j].first;
        if (!repeated) return;
        Value::Object out;
        for (auto &m : o) {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const Value::Member &x) { return x.first == m.first; });
            if (it == out.end())
                out.push_back(std::move(m));
            else
                it->second = std::move(m.second);
        }
        o = std::move(out);
    }
};

} // namespace

std::string dumps(const Value &v, int indent) {
    std::string out;
    write(out, v, indent, 0);
    return out;
}

Value loads(const std::string &text) {
    rapidjson::Reader reader;
    rapidjson::StringStream ss(text.c_str());
    Builder b;
    // Full precision makes reals round correctly, which the shortest digits written by
    // formatReal() need to read back as the same value.
    constexpr unsigned flags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;
    rapidjson::ParseResult r = reader.Parse<flags>(ss, b);
    if (!r) {
        throw JsonError(std::string("invalid JSON at offset ") + std::to_string(r.Offset()) + ": " +
                        rapidjson::GetParseError_En(r.Code()));
    }
    // The stream ends at the first NUL, so text after one would go unnoticed; comparing the
    // lengths catches it. A syntax error before the NUL has already been reported with its offset.
    if (std::strlen(text.c_str()) != text.size()) throw JsonError("invalid JSON: embedded NUL byte");
    return std::move(b.root);
}

// For ` {"a":"}"}` followed by more text it returns 10: the leading blank counts, and the brace
// inside the string does not.
std::size_t completeLength(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size()) return 0;
    if (text[i] != '{' && text[i] != '[') return text.size(); // a scalar: let the parser judge it whole
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string. A backslash at the very
            // end steps past the text, and the result is 0, incomplete.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return i + 1;
    }
    return 0;
}

} // namespace pyjson
