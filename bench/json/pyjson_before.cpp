/*
 * Holds a JSON value type with checked access, a writer that turns it into ASCII text and a reader
 * that turns text back into it. Reading runs through one Reader object that walks the text once
 * and keeps unfinished containers on its own stacks; writing recurses over the tree. Both share
 * the depth limit kMaxDepth and the UTF-8 decoder, so what one produces the other accepts under
 * the same rules. Wrong types, bad indexes, faulty text and too deep nesting are reported by
 * throwing JsonError. A separate scan finds where the first complete container in a buffer ends,
 * without building anything.
 */
#include "bench/json/pyjson_before.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <cstdlib>
#include <limits>
#include <locale.h>
#include <unordered_map>

namespace pyjson_before {

namespace {
const Value kNull;

// Being noreturn, it lets asInt and asDouble end in a call to it without a return statement after
// it.
[[noreturn]] void typeError(const char *want) { throw JsonError(std::string("JSON value is not ") + want); }
} // namespace

// Follows Python's truth test: null, false, zero and anything empty are false. NaN differs from
// 0.0 and so counts as true.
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
        // Converting a real outside the integer range is undefined; refuse it.
        if (!(d_ >= -9223372036854775808.0 && d_ < 9223372036854775808.0))
            typeError("a number in the integer range");
        // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2. NaN does not get this far,
        // because it fails both comparisons and the negated test above refuses it.
        return static_cast<long long>(d_);
    }
    if (type_ == Type::Bool) return b_ ? 1 : 0;
    typeError("a number");
}

double Value::asDouble() const {
    if (type_ == Type::Real) return d_;
    // Integers beyond 2^53 in magnitude may be rounded to the nearest double here.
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

// Elements, members or, for a string, bytes rather than characters. Scalars give 0 instead of
// throwing, unlike items() and members().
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

// A linear search in member order. A value that is not an object gives null just as a missing key
// does, so callers need no type check first.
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
    // Since find also gives null for a value that is not an object, that case throws this same
    // message.
    if (!v) throw JsonError("JSON object has no member \"" + key + "\"");
    return *v;
}

// A null value becomes an object on its first set. An existing key keeps its place and only its
// value is replaced; for any other type find gives null and members() then throws.
void Value::set(const std::string &key, Value v) {
    if (type_ == Type::Null) type_ = Type::Object;
    if (Value *old = find(key)) {
        *old = std::move(v);
        return;
    }
    members().emplace_back(key, std::move(v));
}

void Value::push_back(Value v) {
    // Null turns into an array on the first append; any other type but an array makes items()
    // throw.
    if (type_ == Type::Null) type_ = Type::Array;
    items().push_back(std::move(v));
}

bool Value::operator==(const Value &o) const {
    if (isNumber() && o.isNumber()) {
        // Two integers are compared exactly, since going through double could make neighbours
        // beyond 2^53 look equal. Mixed pairs go through double, so 1 equals 1.0.
        if (type_ == Type::Int && o.type_ == Type::Int) return i_ == o.i_;
        return asDouble() == o.asDouble();
    }
    if (type_ != o.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool: return b_ == o.b_;
    case Type::String: return s_ == o.s_;
    case Type::Array: return a_ == o.a_;
    case Type::Object: return o_ == o.o_;
    default: return false;
    }
}

// Writes a real as Python's repr does: the shortest digits that read back to the same double, laid
// out plainly or with an exponent. 123.45 comes as 1.2345e+02, giving digits 12345 and decpt 3,
// and goes out as 123.45.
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
    for (std::size_t k = pos; k < epos; ++k)
        if (sci[k] != '.') digits += sci[k];
    // atoi takes the signed exponent after the e, so "+02" gives 2 and "-05" gives -5.
    int exp10 = std::atoi(sci.c_str() + epos + 1);
    int decpt = exp10 + 1; // value = 0.DIGITS * 10^decpt
    // The limits decide between plain and exponent form. 0.0001 has decpt -3 and stays plain,
    // while 0.00001 has -4 and becomes 1e-05; 1e15 has 16 and is written out in full, while 1e16
    // has 17 and becomes 1e+16.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            // One zero for each place between the point and the first digit: 0.0001 has decpt -3
            // and so gets three.
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out += digits;
            // For 1500.0 the digits are 15 and decpt is 4, so two zeros are added. The ".0" that
            // follows makes the reader take the number back as a real and not as an integer.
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
    // The exponent has at least two digits, as in 1e-07, and three when it needs them, as in
    // 1e+100.
    std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    out += e;
    return out;
}

namespace {

void appendEscape(std::string &out, unsigned cp) {
    static const char hex[] = "0123456789abcdef";
    const char b[6] = {'\\',        'u', hex[(cp >> 12) & 15], hex[(cp >> 8) & 15], hex[(cp >> 4) & 15],
                       hex[cp & 15]};
    out.append(b, 6);
}

// Cannot clash with a decoded value, as code points end at 0x10FFFF.
constexpr unsigned kBadUtf8 = 0xFFFFFFFFu;

// Decodes one strict UTF-8 sequence at p (p < end, *p >= 0x80) into cp and
// returns its length. Overlong forms, surrogates, values past U+10FFFF and cut
// sequences give kBadUtf8 for the longest faulty prefix; reader and writer both
// put U+FFFD there, so they treat damaged bytes alike and never produce an
// unpaired surrogate.
std::size_t decodeUtf8(const unsigned char *p, const unsigned char *end, unsigned &cp) {
    const unsigned c = p[0];
    cp = kBadUtf8;
    // These bounds apply to the second byte, which some lead bytes restrict further; the loop
    // widens them again for the bytes after it.
    unsigned lo = 0x80, hi = 0xBF;
    std::size_t len;
    // C0 and C1 are left out because they could only encode values below 0x80, which take a single
    // byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0; // overlong
        else if (c == 0xED)
            hi = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90; // overlong
        else if (c == 0xF4)
            hi = 0x8F; // past U+10FFFF
    } else {
        // A stray continuation byte or an impossible lead byte is a faulty sequence of length one;
        // cp is still kBadUtf8 from above.
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (p + k >= end || p[k] < lo || p[k] > hi) {
            cp = kBadUtf8;
            // The offending byte is not counted, so the caller looks at it afresh. In E2 82 41 the
            // result is 2, and the letter A after the damage survives.
            return k;
        }
        lo = 0x80;
        hi = 0xBF;
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    return len;
}

// Expects a code point up to 0x10FFFF that is no surrogate; nothing is checked here, and the
// reader replaces unpaired surrogates before calling.
void appendUtf8(std::string &out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void writeString(std::string &out, const std::string &s) {
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        unsigned cp = *p;
        if (cp < 0x80) {
            ++p;
        } else {
            p += decodeUtf8(p, end, cp);
            if (cp == kBadUtf8) cp = 0xFFFD;
        }
        switch (cp) {
        // Inside this switch, continue goes on with the while loop, so the general output below is
        // skipped for characters with a short escape.
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
            // JSON escapes hold 16 bits, so higher code points go out as a surrogate pair. For
            // U+1F600 v is 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits 0x200
            // give DE00.
            unsigned v = cp - 0x10000;
            appendEscape(out, 0xD800 | (v >> 10));
            appendEscape(out, 0xDC00 | (v & 0x3FF));
        } else {
            appendEscape(out, cp);
        }
    }
    out += '"';
}

// Appends v to out. level is the number of containers around v, and a negative indent puts
// everything on one line.
void write(std::string &out, const Value &v, int indent, int level) {
    switch (v.type()) {
    case Value::Type::Null: out += "null"; return;
    case Value::Type::Bool: out += v.asBool() ? "true" : "false"; return;
    case Value::Type::Int: out += std::to_string(v.asInt()); return;
    case Value::Type::Real: out += formatReal(v.asDouble()); return;
    case Value::Type::String: writeString(out, v.asString()); return;
    default: break;
    }
    // The reader refuses deeper text; writing it would only make a file we cannot load.
    if (level >= kMaxDepth) throw JsonError("JSON value nested deeper than " + std::to_string(kMaxDepth));
    const bool isArr = v.isArray();
    const std::size_t n = v.size();
    out += isArr ? '[' : '{';
    // Empty containers close at once, so they stay on one line even when indenting.
    if (n == 0) {
        out += isArr ? ']' : '}';
        return;
    }
    // Called only when indent is not negative; otherwise the count of spaces would turn into a
    // huge unsigned number. An indent of 0 gives line breaks without spaces.
    auto newline = [&](int lvl) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent * lvl), ' ');
    };
    for (std::size_t k = 0; k < n; ++k) {
        // When indenting, a line break follows the comma, so it goes without the blank that would
        // otherwise trail at the end of the line.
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

bool repeatsAKey(const Value::Object &o) {
    const std::size_t n = o.size();
    // Up to eight keys need at most 28 comparisons, so small objects do without hashing.
    if (n <= 8) {
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (o[i].first == o[j].first) return true;
        return false;
    }
    // Open addressing over member indexes: linear in the number of keys, and
    // the table is reused, so a teach record's 35 keys cost no allocation.
    std::size_t cap = 16;
    // Keeps the table at most half full, so a probe is bound to meet an empty slot and stop. 35
    // keys give a capacity of 128; a power of two lets the mask stand in for a modulo.
    while (cap < 2 * n)
        cap <<= 1;
    thread_local std::vector<std::size_t> slots;
    // assign clears what the previous object left behind but reuses the storage already held.
    slots.assign(cap, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t h = std::hash<std::string_view>{}(o[i].first) & (cap - 1);
        for (; slots[h]; h = (h + 1) & (cap - 1))
            if (o[slots[h] - 1].first == o[i].first) return true;
        // Stores the index plus one, because 0 marks an empty slot.
        slots[h] = i + 1;
    }
    return false;
}

// As Python does, the last of repeated keys wins, at the place of the first.
void dropRepeatedKeys(Value::Object &o) {
    // The common case ends here with the object untouched; the rebuild below runs only when a
    // repeat is known to exist.
    if (!repeatsAKey(o)) return;
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(o.size());
    Value::Object out;
    out.reserve(o.size());
    for (auto &m : o) {
        auto found = at.find(m.first);
        if (found != at.end()) {
            // Only the value is replaced, the slot stays: {"a": 1, "b": 2, "a": 3} becomes {"a":
            // 3, "b": 2}.
            out[found->second].second = std::move(m.second);
        } else {
            out.push_back(std::move(m));
            // The view is taken from the key's new home in out, since the string in m has just
            // been moved from.
            at.emplace(out.back().first, out.size() - 1);
        }
    }
    // The map's views point into `out`, which never reallocates (reserved).
    o = std::move(out);
}

// An iterative reader: open containers live on explicit stacks, so the depth of
// the text cannot exhaust the call stack, and a limit keeps the stacks small.
// Elements and members wait on flat scratch stacks and move into an exactly
// sized container when their array or object ends.
class Reader {
public:
    // Only pointers into the text are kept, so the string must outlive the Reader and stay
    // unchanged while it parses.
    explicit Reader(const std::string &text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    // In [1,[2]] value() opens the outer array and returns 1. After the comma it opens the inner
    // array and returns 2; the first ']' closes that into [2], which the inner loop then files as
    // the outer array's second element before the last ']' closes the outer one.
    Value parse() {
        skipBlanks();
        for (;;) {
            Value v = value();
            // Close every container this value completes.
            for (;;) {
                if (frames_.empty()) {
                    skipBlanks();
                    if (p_ != end_) fail("extra data after the value");
                    return v;
                }
                // The finished value belongs to the innermost open container, which is the top of
                // frames_.
                items_.push_back(std::move(v));
                skipBlanks();
                Frame &f = frames_.back();
                if (p_ == end_) fail(f.object ? "expected ',' or '}'" : "expected ',' or ']'");
                const char c = *p_++;
                if (c == ',') {
                    skipBlanks();
                    // In an object the next key is read here, before value() reads what belongs to
                    // it. A trailing comma is thus refused: key() wants a quote, and in an array
                    // value() finds no value at ']'.
                    if (f.object) key();
                    break;
                }
                if (c != (f.object ? '}' : ']'))
                    fail(f.object ? "expected ',' or '}'" : "expected ',' or ']'");
                // The closed container is itself a finished value, so the loop goes round to file
                // it in its parent or to return it.
                v = close();
            }
        }
    }

private:
    struct Frame {
        bool object;
        std::size_t items; // where this container's elements begin on items_
        std::size_t keys;  // and its keys on keys_
    };

    [[noreturn]] void fail(const char *why) const {
        throw JsonError("invalid JSON at offset " + std::to_string(p_ - begin_) + ": " + why);
    }

    void skipBlanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // Moves on only when the whole word matches, and checks the length first so that memcmp stays
    // inside the text. What follows is left to parse(), which refuses "nullx" at the x.
    bool literal(const char *word, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    // One scalar, or the opening of a container (its first key read, if any).
    // Returns the finished value; an opened container is still on frames_ and
    // its value comes back from close() once the loop in parse() meets its end.
    Value value() {
        for (;;) {
            if (p_ == end_) fail("expected a value");
            const char c = *p_;
            if (c == '[' || c == '{') {
                if (frames_.size() >= static_cast<std::size_t>(kMaxDepth))
                    fail("nested deeper than the reader allows");
                ++p_;
                const bool object = c == '{';
                // The marks must be taken before key() runs, so that the first key counts as this
                // container's own.
                frames_.push_back({object, items_.size(), keys_.size()});
                skipBlanks();
                // An empty container has to be caught before key() or scalar() demands something
                // to read.
                if (p_ != end_ && *p_ == (object ? '}' : ']')) {
                    ++p_;
                    return close();
                }
                if (object) key();
                // Going round the loop instead of recursing is what lets "[[[1" open three
                // containers at one call depth.
                continue; // the first element
            }
            return scalar();
        }
    }

    // Expects p_ to be at a character and not at the end; value() has checked this.
    Value scalar() {
        const char c = *p_;
        switch (c) {
        case '"': {
            ++p_;
            std::string s;
            string(s);
            return Value(std::move(s));
        }
        case 'n':
            if (literal("null", 4)) return Value();
            break;
        case 't':
            if (literal("true", 4)) return Value(true);
            break;
        case 'f':
            if (literal("false", 5)) return Value(false);
            break;
        case 'N':
            if (literal("NaN", 3)) return Value(std::numeric_limits<double>::quiet_NaN());
            break;
        case 'I':
            if (literal("Infinity", 8)) return Value(std::numeric_limits<double>::infinity());
            break;
        case '-':
            if (literal("-Infinity", 9)) return Value(-std::numeric_limits<double>::infinity());
            return number();
        default:
            if (c >= '0' && c <= '9') return number();
            break;
        }
        fail("expected a value");
    }

    // Reads the name, the colon and the blanks around it, leaving p_ where the member's value
    // starts.
    void key() {
        if (p_ == end_ || *p_ != '"') fail("expected a member name in double quotes");
        ++p_;
        keys_.emplace_back();
        string(keys_.back());
        skipBlanks();
        if (p_ == end_ || *p_ != ':') fail("expected ':'");
        ++p_;
        skipBlanks();
    }

    Value close() {
        // A copy, since the frame is popped on the next line while its marks are still needed.
        const Frame f = frames_.back();
        frames_.pop_back();
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(f.items);
        if (!f.object) {
            Value::Array a(std::make_move_iterator(first), std::make_move_iterator(items_.end()));
            items_.erase(first, items_.end());
            return Value(std::move(a));
        }
        // The container's children are the tail of items_ from its mark on, and each member put
        // one key on keys_ before its value, so the same i serves both stacks.
        const std::size_t n = items_.size() - f.items;
        Value::Object o;
        o.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            o.emplace_back(std::move(keys_[f.keys + i]), std::move(items_[f.items + i]));
        // Cutting both stacks back to the marks leaves the enclosing containers' keys and elements
        // as they were when this one opened.
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(f.keys), keys_.end());
        items_.erase(first, items_.end());
        dropRepeatedKeys(o);
        return Value(std::move(o));
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Python's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?; with a
    // fraction or exponent it is a real, read with correct rounding as
    // Python's float() does; otherwise an integer.
    Value number() {
        const char *start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !digit(*p_)) fail("expected a digit");
        // No digit may follow a leading zero. In "01" the number ends after the 0, and parse()
        // then refuses the 1.
        if (*p_ == '0')
            ++p_;
        else
            while (p_ != end_ && digit(*p_))
                ++p_;
        bool real = false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !digit(*p_)) fail("expected a digit after '.'");
            while (p_ != end_ && digit(*p_))
                ++p_;
            real = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) fail("expected a digit in the exponent");
            while (p_ != end_ && digit(*p_))
                ++p_;
            real = true;
        }
        if (!real) {
            long long i = 0;
            // An integer too large for long long fails here and falls through to readReal:
            // 9223372036854775807 stays an integer, while one more becomes a real.
            auto r = std::from_chars(start, p_, i);
            if (r.ec == std::errc() && r.ptr == p_) return Value(i);
            // Beyond 64 bits Python keeps an exact integer; the nearest real is
            // the closest this value type holds.
        }
        return Value(readReal(start, p_));
    }

    static double readReal(const char *start, const char *end) {
        double d = 0;
        auto r = std::from_chars(start, end, d);
        if (r.ec == std::errc() && r.ptr == end) return d;
        // Out of range: strtod rounds to infinity or to zero as Python does.
        // The C locale keeps the decimal point a dot whatever the program set.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // strtod_l needs a terminated string, and the number normally stands in the middle of the
        // text.
        const std::string copy(start, end);
        return strtod_l(copy.c_str(), nullptr, cLocale);
    }

    unsigned hex4() {
        // Checking the length once up front lets the loop read its four characters without testing
        // for the end.
        if (end_ - p_ < 4) fail("truncated \\u escape");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        return v;
    }

    // The body of a string after its opening quote. Control characters are
    // refused as Python's strict mode does; damaged UTF-8 and unpaired
    // surrogate escapes become U+FFFD, the writer's rule for the same bytes.
    void string(std::string &out) {
        for (;;) {
            // Plain ASCII is collected as a run and appended in one go; only quotes, backslashes,
            // control characters and bytes from 0x80 up break it.
            const char *run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) fail("unterminated string");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return;
            }
            if (c < 0x20) fail("control character in a string");
            if (c >= 0x80) {
                unsigned cp;
                const auto *u = reinterpret_cast<const unsigned char *>(p_);
                const std::size_t n = decodeUtf8(u, reinterpret_cast<const unsigned char *>(end_), cp);
                // A faulty prefix becomes one U+FFFD however many bytes it spans, while a valid
                // sequence is copied as it stands without encoding it again.
                if (cp == kBadUtf8)
                    appendUtf8(out, 0xFFFD);
                else
                    out.append(p_, n);
                p_ += n;
                continue;
            }
            ++p_; // backslash
            if (p_ == end_) fail("unterminated string");
            switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        const char *back = p_;
                        p_ += 2;
                        const unsigned low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else {
                            cp = 0xFFFD;
                            p_ = back; // the next escape stands on its own
                        }
                    } else {
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                appendUtf8(out, cp);
                break;
            }
            // Stepping back makes the reported offset point at the letter after the backslash.
            default: --p_; fail("invalid escape");
            }
        }
    }

    const char *begin_;
    const char *p_;
    const char *end_;
    // The innermost container is at the back. items_ and keys_ hold the waiting parts of all open
    // containers, divided up by the marks in these frames.
    std::vector<Frame> frames_;
    std::vector<Value> items_;
    std::vector<std::string> keys_;
};

} // namespace

std::string dumps(const Value &v, int indent) {
    std::string out;
    write(out, v, indent, 0);
    return out;
}

// The Reader lives only for this expression, so its pointers into text do not outlast the call.
Value loads(const std::string &text) { return Reader(text).parse(); }

// Tells how many bytes of a buffer make up its first whole container, leading blanks included, or
// 0 when it is blank or more text is needed. For {"a": 1} {"b" the result is 8. Only nesting is
// counted, not which bracket closes which; judging the text is the reader's work.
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
            // Skips the escaped character, so that \" does not end the string. A backslash at the
            // very end of the buffer ends the loop, and the result is 0.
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

} // namespace pyjson_before
