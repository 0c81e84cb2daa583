// JSON values and the exact text form Python's json module writes.
//
// The controller's command server and its teach-file tools are Python programs;
// the bytes we send and store must match what `json.dumps` produces for the same
// data (separators, ".0" on whole reals, repr-style exponents, \u escapes, NaN).
//
// Reader and writer are our own: the reader is iterative (no recursion on the
// input's nesting), reads reals with correct rounding as Python's float() does,
// and accepts exactly NaN, Infinity and -Infinity beyond standard JSON.
// Strings are UTF-8. Damaged UTF-8 bytes and unpaired surrogate escapes become
// U+FFFD, in the reader and the writer alike, so whatever dumps() writes,
// loads() reads back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pyjson {

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Value {
public:
    enum class Type { Null, Bool, Int, Real, String, Array, Object };
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>; // keeps insertion order, as Python dicts do

    Value() : i_(0) {}
    Value(std::nullptr_t) : i_(0) {}
    Value(bool b) : type_(Type::Bool), b_(b) {}
    Value(int i) : type_(Type::Int), i_(i) {}
    Value(long i) : type_(Type::Int), i_(i) {}
    Value(long long i) : type_(Type::Int), i_(i) {}
    Value(unsigned u) : type_(Type::Int), i_(u) {}
    Value(double d) : type_(Type::Real), d_(d) {}
    Value(const char *s) : type_(Type::String), s_(s) {}
    Value(std::string s) : type_(Type::String), s_(std::move(s)) {}
    Value(Array a) : type_(Type::Array), a_(std::move(a)) {}
    Value(Object o) : type_(Type::Object), o_(std::move(o)) {}
    Value(const Value &o) { copyFrom(o); }
    Value(Value &&o) noexcept { moveFrom(std::move(o)); }
    // Through a temporary, so that a value may take one of its own parts.
    Value &operator=(const Value &o) { return *this = Value(o); }
    Value &operator=(Value &&o) noexcept {
        Value t(std::move(o));
        destroy();
        moveFrom(std::move(t));
        return *this;
    }
    ~Value() { destroy(); }

    static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
    static Value object() { return Value(Object{}); }

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isInt() const { return type_ == Type::Int; }
    bool isReal() const { return type_ == Type::Real; }
    bool isNumber() const { return type_ == Type::Int || type_ == Type::Real; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    // Python truthiness: false, 0, 0.0, "", [], {} and null are false.
    bool truthy() const;
    bool asBool() const { return truthy(); }
    // Numbers convert both ways (as Python's int()/float() would); others throw,
    // as does a real outside the 64-bit integer range (NaN and infinities included).
    long long asInt() const;
    double asDouble() const;
    const std::string &asString() const;
    // The string, moved out of this value (throws when it is not a string).
    std::string takeString() &&;

    const Array &items() const;
    Array &items();
    const Object &members() const;
    Object &members();
    std::size_t size() const;
    const Value &operator[](std::size_t i) const;
    Value &operator[](std::size_t i);

    // Object access. `find` returns nullptr when absent; `set` replaces or appends.
    const Value *find(const std::string &key) const;
    Value *find(const std::string &key);
    bool contains(const std::string &key) const { return find(key) != nullptr; }
    const Value &at(const std::string &key) const; // throws JsonError when absent
    void set(const std::string &key, Value v);
    void push_back(Value v);

    bool operator==(const Value &o) const;
    bool operator!=(const Value &o) const { return !(*this == o); }

private:
    void copyFrom(const Value &o);
    void moveFrom(Value &&o) noexcept;
    void copyScalar(const Value &o) noexcept; // the member a scalar type uses
    void destroy() noexcept;
    void become(Type t); // a Null value turns into an empty array or object

    // One member at a time, chosen by type_: a value is as small as a string
    // plus the tag, which matters in a long array or a teach record.
    Type type_ = Type::Null;
    union {
        bool b_;
        long long i_;
        double d_;
        std::string s_;
        Array a_;
        Object o_;
    };
};

// Deepest nesting of arrays and objects the reader accepts and the writer
// writes; far beyond any teach file or reply, small enough to be harmless.
constexpr int kMaxDepth = 512;

// Python's repr() of a float: shortest round-trip digits, ".0" on whole values,
// exponent form below 1e-4 and from 1e16 on ("1e-05", "1.5e+16"), NaN/Infinity.
std::string formatReal(double v);
// formatReal(v) appended to `out`, without a string of its own.
void appendReal(std::string &out, double v);

// json.dumps(v) when indent < 0 (", " and ": "), json.dumps(v, indent=N) otherwise
// ("," at line ends and ": "). Always ensure_ascii. Throws JsonError on a
// value nested deeper than kMaxDepth.
std::string dumps(const Value &v, int indent = -1);

// Parses one JSON text (NaN, Infinity and -Infinity accepted, as Python does).
// Throws JsonError with the offset on malformed, too deep or trailing input.
// Integers beyond 64 bits read as the nearest real.
Value loads(const std::string &text);

// Receives, one at a time, the elements of chosen arrays of the outermost
// object, so that a long list of records never becomes a tree of values.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // A member of the outermost object opens an array: true to stream its
    // elements here; the array then stands empty in the result. A key read
    // twice opens twice (the last one wins, as in the result).
    virtual bool streams(const std::string &key) = 0;
    // One object element, repeated keys already dropped; the sink may move
    // from the keys and values.
    virtual void record(std::string *keys, Value *values, std::size_t n) = 0;
    // One element that is not an object.
    virtual void other(Value &&element) = 0;
};

// loads() that hands the elements of the arrays `sink` asks for to it. The
// same text is accepted and refused, with the same errors, as by loads().
Value loads(const std::string &text, RecordSink &sink);

// Length of the first complete JSON value at the start of `text` (after leading
// blanks), or 0 while it is still incomplete. Lets a reader reassemble a reply
// that arrived in pieces without guessing at framing.
std::size_t completeLength(const std::string &text);

} // namespace pyjson
