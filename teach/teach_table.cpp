/*
 * Holds a list of JSON records as a table stored by column. A column has a type, a `present` flag
 * per row and one filled vector matching that type, while its other vectors stay empty. Records
 * enter through the Builder, or through appendRecord() and setValue(), which widen a column when a
 * value does not fit, and leave through toRecords() or appendRecordsText(). A null or NaN cell is
 * missing: its flag is 0 and its stored value means nothing, so `present` is tested before cell()
 * is called. index_ maps names to positions in cols_ and must follow every change to the columns.
 */
#include "teach/teach_table.h"

#include "model/number_text.h"
#include "teach/hrk_exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

using pyjson::Value;

namespace {

// Wraps instead of failing: 4294967295 becomes -1 and 2147483648 becomes -2147483648.
long long lowBits32(long long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// An empty string or an empty list is a present value; only null and NaN count as missing.
bool isMissingValue(const Value &v) { return v.isNull() || (v.isReal() && std::isnan(v.asDouble())); }

const char *typeName(TeachTable::Type t) {
    switch (t) {
    case TeachTable::Type::Int32: return "32-bit integer";
    case TeachTable::Type::Int64: return "64-bit integer";
    case TeachTable::Type::Real: return "real";
    case TeachTable::Type::Text: return "text";
    case TeachTable::Type::Any: return "any";
    }
    return "?";
}

// The value `v` takes in a column of `type`; throws when it has none.
Value convertValue(const Value &v, TeachTable::Type type, const std::string &col, int row) {
    // Declared to return a Value only so that it can stand in a return statement; it always
    // throws.
    auto fail = [&]() -> Value {
        throw HRK_Error("column \"" + col + "\", row " + std::to_string(row) + ": " + teachtext::pyStr(v) +
                        " is not a " + typeName(type));
    };
    switch (type) {
    case TeachTable::Type::Int32:
    case TeachTable::Type::Int64: {
        long long i = 0;
        if (v.isInt())
            i = v.asInt();
        else if (v.isReal()) {
            // Truncates toward zero, so -2.7 gives -2. The range test is negated so that NaN fails
            // it too, and its upper bound is exclusive because 2^63 is a valid double but does not
            // fit a long long.
            double d = std::trunc(v.asDouble());
            // Reals within the 64-bit range only; beyond it there are no low bits to keep.
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return fail();
            i = static_cast<long long>(d);
        } else if (!v.isString() || !teachtext::parseInt(v.asString(), i))
            return fail();
        // A value too wide for Int32 is cut to its low 32 bits here, not refused.
        return Value(type == TeachTable::Type::Int32 ? lowBits32(i) : i);
    }
    case TeachTable::Type::Real: {
        double d = 0;
        if (v.isNumber()) return Value(v.asDouble());
        if (v.isString() && teachtext::parseReal(v.asString(), d)) return Value(d);
        return fail();
    }
    case TeachTable::Type::Text:
        // Numbers become their text form; null and lists have none here and are refused.
        if (v.isString()) return v;
        if (v.isNumber()) return Value(teachtext::pyStr(v));
        return fail();
    case TeachTable::Type::Any: return v;
    }
    return fail();
}

int typeRank(const Value &v) {
    if (v.isNumber()) return 0;
    if (v.isString()) return 1;
    return 2;
}

// Order of two present cells of one column.
bool cellLess(const Value &a, const Value &b) {
    // Numbers sort before text and text before the rest, which gives a mixed Any column one
    // consistent order, as std::stable_sort needs.
    int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) return ra < rb;
    if (ra == 0) {
        // Two integers are compared as integers, because as doubles neighbours above 2^53, such as
        // 9007199254740992 and 9007199254740993, would come out equal.
        if (a.isInt() && b.isInt()) return a.asInt() < b.asInt();
        return a.asDouble() < b.asDouble();
    }
    if (ra == 1) return a.asString() < b.asString();
    // Compares the written JSON character by character, so [10] comes before [9].
    return pyjson::dumps(a) < pyjson::dumps(b);
}

// A list may hold only strings and numbers, one level deep. An empty list passes; a null, an
// object or a list within a list does not.
bool writableCell(const Value &v) {
    if (v.isString() || v.isNumber()) return true;
    if (!v.isArray()) return false;
    for (const Value &e : v.items())
        if (!e.isString() && !e.isNumber()) return false;
    return true;
}

} // namespace

// The two lambdas hand addRow() references into `records`, so the input stays unchanged and its
// values are copied. Any element that is not an object ends the whole build.
TeachTable TeachTable::fromRecords(const Value &records) {
    if (!records.isArray()) throw HRK_Error("a table must be a JSON array of records");
    Builder b;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Value &rec = records[r];
        if (!rec.isObject()) throw HRK_Error("record " + std::to_string(r + 1) + " is not a JSON object");
        const Value::Object &m = rec.members();
        b.addRow(
            m.size(), [&m](std::size_t i) -> const std::string & { return m[i].first; },
            [&m](std::size_t i) -> const Value & { return m[i].second; });
    }
    return b.finish();
}

// Moves from the caller's values: strings bound for a Text column are taken out of the array, so
// `values` must not be relied on afterwards. The keys are only read.
void TeachTable::Builder::add(std::string *keys, Value *values, std::size_t n) {
    addRow(
        n, [keys](std::size_t i) -> const std::string & { return keys[i]; },
        [values](std::size_t i) -> Value && { return std::move(values[i]); });
}

// A column takes the kind of its first present value and widens as others
// come: integers and reals make reals, text with anything else makes Any. A
// column with no present value is decided in finish().
template <class KeyAt, class ValueAt>
void TeachTable::Builder::addRow(std::size_t n, KeyAt key, ValueAt value) {
    TeachTable &t = t_;
    // The row counts even when the record has no members; all its cells are then missing.
    const int r = t.rows_++;
    // While building, every column is capacity_ cells long, not rows_ cells: row 64 makes 64 grow
    // to 128. The cells past the last row are not present, and finish() cuts them off.
    if (r == capacity_) {
        // Columns grow in steps, not by one cell per record.
        capacity_ = std::max(64, capacity_ * 2);
        for (Column &c : t.cols_)
            resize(c, capacity_);
    }
    for (std::size_t m = 0; m < n; ++m) {
        const std::string &name = key(m);
        // Records usually repeat the key order of the first one: try that position first.
        std::size_t ci = m;
        // A match at the same position saves the lookup by name. When a record repeats a key, both
        // members land in the same column and the later present value wins.
        if (m >= t.cols_.size() || t.cols_[m].name != name) {
            auto it = t.index_.find(name);
            if (it != t.index_.end()) {
                ci = static_cast<std::size_t>(it->second);
            } else {
                ci = t.cols_.size();
                Column c;
                c.name = name;
                c.type = Type::Int64; // placeholder until a value is present
                // Sized to the full capacity at once, so the rows before a late column read as
                // missing and store() below stays in range.
                resize(c, capacity_);
                t.cols_.push_back(std::move(c));
                t.index_.emplace(name, static_cast<int>(ci));
                typed_.push_back(0);
                sawNaN_.push_back(0);
            }
        }
        Column &c = t.cols_[ci];
        // decltype(auto) keeps the reference kind that `value` returns, so the forward below picks
        // the copying store() for fromRecords() and the moving one for add().
        decltype(auto) v = value(m);
        if (isMissingValue(v)) {
            // Only NaN is noted, not null; finish() uses it to tell an empty real column from one
            // of unknown kind.
            if (v.isReal()) sawNaN_[ci] = 1;
            continue;
        }
        const Type kind = v.isInt()      ? Type::Int64
                          : v.isReal()   ? Type::Real
                          : v.isString() ? Type::Text
                                         : Type::Any;
        // Nothing is present in the column yet, so changing from the placeholder type loses no
        // values.
        if (!typed_[ci]) {
            typed_[ci] = 1;
            if (kind != c.type) retype(c, kind);
        } else if (kind != c.type && c.type != Type::Any) {
            // For example 1 then 2.5 turns the column from Int64 to Real, and a following "a"
            // turns it to Any with 1.0, 2.5 and "a". An integer arriving in a Real column needs no
            // change, since store() converts it.
            const bool numbers = (kind == Type::Int64 || kind == Type::Real) &&
                                 (c.type == Type::Int64 || c.type == Type::Real);
            if (!numbers)
                retype(c, Type::Any);
            else if (kind == Type::Real)
                retype(c, Type::Real);
        }
        store(c, r, std::forward<decltype(v)>(v));
    }
}

// Hands the table over and leaves the builder empty for another use. Columns are trimmed before
// any retype, because retype() takes its length from `present`. A column without values becomes
// Real if a NaN was seen, else Any.
TeachTable TeachTable::Builder::finish() {
    TeachTable t = std::move(t_);
    for (std::size_t ci = 0; ci < t.cols_.size(); ++ci) {
        Column &c = t.cols_[ci];
        resize(c, t.rows_);
        if (!typed_[ci]) retype(c, sawNaN_[ci] ? Type::Real : Type::Any);
    }
    *this = Builder();
    return t;
}

// Every record gets every column: a missing cell is written as NaN, whether it was null, NaN or a
// key the record did not have.
Value TeachTable::toRecords() const {
    Value out = Value::array();
    out.items().reserve(static_cast<std::size_t>(rows_));
    const Value nan(std::numeric_limits<double>::quiet_NaN());
    for (int r = 0; r < rows_; ++r) {
        Value::Object obj;
        obj.reserve(cols_.size());
        for (const Column &c : cols_) {
            if (!c.present[static_cast<std::size_t>(r)]) {
                obj.emplace_back(c.name, nan);
                continue;
            }
            Value v = cell(c, r);
            // Only Any columns can hold values a teach file has no form for; the other types are
            // writable by construction.
            if (c.type == Type::Any && !writableCell(v))
                throw HRK_Error("row " + std::to_string(r) + ", column \"" + c.name + "\" holds " +
                                pyjson::dumps(v) + ", which a teach file cannot hold");
            obj.emplace_back(c.name, std::move(v));
        }
        out.items().emplace_back(std::move(obj));
    }
    return out;
}

namespace {

void appendString(std::string &out, const std::string &s) {
    // Printable ASCII without quote or backslash goes as it is; anything else
    // takes the JSON writer's escaping.
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes above 0x7E include all multi-byte UTF-8, so such text goes to the writer as well.
        // Nothing has been appended at this point, so handing over the whole string does not
        // duplicate its start.
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            out += pyjson::dumps(Value(s));
            return;
        }
    }
    out += '"';
    out += s;
    out += '"';
}

void appendInt(std::string &out, long long v) {
    // The longest 64-bit value, -9223372036854775808, has 20 characters, so the conversion cannot
    // run out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

} // namespace

// Writes straight from the columns without building Values for the typed cells. `level` is the
// depth of the list itself at four spaces a step: at level 0 records are indented by 4 and cells
// by 8. The opening bracket goes where `out` ends, so the caller writes what stands before it. If
// a cell cannot be written, the exception leaves partial text in `out`.
void TeachTable::appendRecordsText(std::string &out, int level) const {
    if (rows_ == 0) {
        out += "[]";
        return;
    }
    const std::string rowIndent = "\n" + std::string(static_cast<std::size_t>(4 * (level + 1)), ' ');
    const std::string cellIndent = "\n" + std::string(static_cast<std::size_t>(4 * (level + 2)), ' ');
    std::vector<std::string> keys; // "\n<indent>\"name\": "
    // Names are escaped and indented once here and then reused for every row.
    for (const Column &c : cols_) {
        std::string k = cellIndent;
        appendString(k, c.name);
        keys.push_back(k + ": ");
    }
    std::size_t start = out.size();
    out += '[';
    for (int r = 0; r < rows_; ++r) {
        auto row = static_cast<std::size_t>(r);
        if (r > 0) out += ',';
        out += rowIndent;
        if (cols_.empty()) {
            out += "{}";
            continue;
        }
        out += '{';
        for (std::size_t ci = 0; ci < cols_.size(); ++ci) {
            const Column &c = cols_[ci];
            if (ci > 0) out += ',';
            out += keys[ci];
            if (!c.present[row]) {
                out += "NaN";
                continue;
            }
            switch (c.type) {
            case Type::Int32:
            case Type::Int64: appendInt(out, c.ints[row]); break;
            case Type::Real: pyjson::appendReal(out, c.reals[row]); break;
            case Type::Text: appendString(out, c.texts[row]); break;
            case Type::Any: {
                const Value &v = c.any[row];
                if (!writableCell(v))
                    throw HRK_Error("row " + std::to_string(r) + ", column \"" + c.name + "\" holds " +
                                    pyjson::dumps(v) + ", which a teach file cannot hold");
                // Nested lists: the writer's own text, moved to this depth.
                std::string text = pyjson::dumps(v, 4);
                // Each line break inside the nested text is followed by the cell's own indent, so
                // the list lines up under its key. A single number or string has no line break and
                // goes through unchanged.
                for (char ch : text) {
                    out += ch;
                    if (ch == '\n') out.append(static_cast<std::size_t>(4 * (level + 2)), ' ');
                }
                break;
            }
            }
        }
        out += rowIndent;
        out += '}';
        // The first row tells roughly how long the whole list will be.
        if (r == 0)
            out.reserve(out.size() + (out.size() - start + 2) * static_cast<std::size_t>(rows_) * 11 / 10);
    }
    out += "\n" + std::string(static_cast<std::size_t>(4 * level), ' ') + ']';
}

std::vector<std::string> TeachTable::columns() const {
    std::vector<std::string> names;
    names.reserve(cols_.size());
    for (const Column &c : cols_)
        names.push_back(c.name);
    return names;
}

TeachTable::Type TeachTable::columnType(const std::string &name) const {
    const Column *c = find(name);
    if (!c) throw HRK_Error("no column \"" + name + "\"");
    return c->type;
}

// A column that does not exist counts as missing, but a row outside the table throws.
bool TeachTable::isMissing(int row, const std::string &col) const {
    checkRow(row);
    const Column *c = find(col);
    return !c || !c->present[static_cast<std::size_t>(row)];
}

Value TeachTable::value(int row, const std::string &col) const {
    checkRow(row);
    const Column *c = find(col);
    if (!c || !c->present[static_cast<std::size_t>(row)]) return Value();
    return cell(*c, row);
}

// Reals are cut toward zero, so 2.9 gives 2, and text is parsed. A missing cell, a list,
// unreadable text or a real beyond 64 bits gives the fallback.
long long TeachTable::intValue(int row, const std::string &col, long long fallback) const {
    Value v = value(row, col);
    if (v.isInt()) return v.asInt();
    if (v.isReal()) {
        double d = std::trunc(v.asDouble());
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<long long>(d);
        return fallback;
    }
    long long i = 0;
    if (v.isString() && teachtext::parseInt(v.asString(), i)) return i;
    return fallback;
}

// Unlike intValue(), text is not parsed: a cell holding "1.5" gives NaN, the same as a missing
// one.
double TeachTable::realValue(int row, const std::string &col) const {
    Value v = value(row, col);
    if (v.isNumber()) return v.asDouble();
    return std::numeric_limits<double>::quiet_NaN();
}

std::string TeachTable::textValue(int row, const std::string &col) const {
    Value v = value(row, col);
    if (v.isNull()) return std::string();
    if (v.isString()) return v.asString();
    return teachtext::pyStr(v);
}

// Missing cells appear as null here, where toRecords() writes NaN.
Value TeachTable::rowObject(int row) const {
    checkRow(row);
    Value::Object obj;
    obj.reserve(cols_.size());
    for (const Column &c : cols_)
        obj.emplace_back(c.name, c.present[static_cast<std::size_t>(row)] ? cell(c, row) : Value());
    return Value(std::move(obj));
}

// Creates the column if needed, even for a missing value: null makes an Any column and NaN a Real
// one.
void TeachTable::setValue(int row, const std::string &col, const Value &v) {
    checkRow(row);
    Column &c = ensureColumn(col, v.isInt()      ? Type::Int64
                                  : v.isReal()   ? Type::Real
                                  : v.isString() ? Type::Text
                                                 : Type::Any);
    if (isMissingValue(v)) {
        // Clearing only drops the flag; the column keeps its type and the old value stays in
        // storage unread.
        c.present[static_cast<std::size_t>(row)] = 0;
        return;
    }
    // Widens the column before storing, so no present cell is lost. An integer put into an Int32
    // column does not widen it: store() keeps the low 32 bits.
    switch (c.type) {
    case Type::Int32:
    case Type::Int64:
        if (v.isReal())
            retype(c, Type::Real);
        else if (!v.isInt())
            retype(c, Type::Any);
        break;
    case Type::Real:
        if (!v.isNumber()) retype(c, Type::Any);
        break;
    case Type::Text:
        // A number turns a Text column into Any here; only convert() turns numbers into text.
        if (!v.isString()) retype(c, Type::Any);
        break;
    case Type::Any: break;
    }
    store(c, row, v);
}

// An existing column keeps its type and values; `type` counts only for a new one.
void TeachTable::addColumn(const std::string &name, Type type) { ensureColumn(name, type); }

void TeachTable::removeColumn(const std::string &name) {
    auto it = index_.find(name);
    if (it == index_.end()) return;
    cols_.erase(cols_.begin() + it->second);
    // The columns after the removed one have moved down by one, so their old positions in index_
    // would point at the wrong column.
    reindex();
}

// `c` stays valid although setValue() may retype the column: the column already exists, so cols_
// does not grow, and retype() assigns in place. A null or NaN fill changes nothing.
void TeachTable::fillMissing(const std::string &col, const Value &fill) {
    Column &c = column(col);
    for (int r = 0; r < rows_; ++r)
        if (!c.present[static_cast<std::size_t>(r)]) setValue(r, col, fill);
}

// Builds the new column beside the old one, so a value that cannot be converted throws with the
// table unchanged. Missing cells are not converted and stay missing.
void TeachTable::convert(const std::string &col, Type type) {
    Column &c = column(col);
    Column n;
    n.name = c.name;
    n.type = type;
    resize(n, rows_);
    for (int r = 0; r < rows_; ++r)
        if (c.present[static_cast<std::size_t>(r)]) store(n, r, convertValue(cell(c, r), type, c.name, r));
    c = std::move(n);
}

int TeachTable::appendRow() {
    ++rows_;
    for (Column &c : cols_)
        resize(c, rows_);
    return rows_ - 1;
}

int TeachTable::appendRecord(const Value &record) {
    // Checked before the row is added, so a refused record leaves no empty row behind.
    if (!record.isObject()) throw HRK_Error("a record must be a JSON object");
    int r = appendRow();
    for (const auto &m : record.members())
        setValue(r, m.first, m.second);
    return r;
}

// `pos` may equal rows_, which appends.
void TeachTable::insertRow(int pos) {
    if (pos < 0 || pos > rows_) throw HRK_Error("row " + std::to_string(pos) + " is outside the table");
    appendRow();
    // Move the new (last) row to `pos` by rotating every column's storage.
    for (Column &c : cols_) {
        // With rows a, b, c and the new n at the end, pos 1 gives a, n, b, c. Vectors of the types
        // not in use are empty, and an offset into them would be invalid, hence the test.
        auto rot = [&](auto &vec) {
            if (!vec.empty()) std::rotate(vec.begin() + pos, vec.end() - 1, vec.end());
        };
        rot(c.present);
        rot(c.ints);
        rot(c.reals);
        rot(c.texts);
        rot(c.any);
    }
}

void TeachTable::removeRow(int pos) {
    checkRow(pos);
    for (Column &c : cols_) {
        auto erase = [&](auto &vec) {
            if (!vec.empty()) vec.erase(vec.begin() + pos);
        };
        erase(c.present);
        erase(c.ints);
        erase(c.reals);
        erase(c.texts);
        erase(c.any);
    }
    --rows_;
}

void TeachTable::sortBy(const std::string &col, bool ascending) {
    const Column &key = column(col);
    // Keys are copied out first and stay null for missing cells. The comparison then needs no
    // access to the column.
    std::vector<Value> keys(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r)
        if (key.present[static_cast<std::size_t>(r)]) keys[static_cast<std::size_t>(r)] = cell(key, r);
    std::vector<int> order(static_cast<std::size_t>(rows_));
    std::iota(order.begin(), order.end(), 0);
    // Rows with equal keys keep their order in both directions, because descending swaps the two
    // arguments instead of reversing the result.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Value &va = keys[static_cast<std::size_t>(a)], &vb = keys[static_cast<std::size_t>(b)];
        if (va.isNull() || vb.isNull()) return !va.isNull() && vb.isNull(); // missing last either way
        return ascending ? cellLess(va, vb) : cellLess(vb, va);
    });
    // order[i] is the old row that moves to i: keys 30, 10, 20 ascending give 1, 2, 0. Each old
    // row occurs once, so moving out of the copy is enough.
    for (Column &c : cols_) {
        auto permute = [&](auto &vec) {
            if (vec.empty()) return;
            auto copy = vec;
            for (std::size_t i = 0; i < order.size(); ++i)
                vec[i] = std::move(copy[static_cast<std::size_t>(order[i])]);
        };
        permute(c.present);
        permute(c.ints);
        permute(c.reals);
        permute(c.texts);
        permute(c.any);
    }
}

// Columns come in the order asked for, and the row count stays even when no name matches. An
// unknown name gives a column with all cells missing.
TeachTable TeachTable::select(const std::vector<std::string> &cols) const {
    TeachTable t;
    t.rows_ = rows_;
    for (const std::string &name : cols) {
        if (const Column *c = find(name))
            t.cols_.push_back(*c);
        else {
            Column n;
            n.name = name;
            resize(n, rows_);
            t.cols_.push_back(std::move(n));
        }
    }
    t.reindex();
    return t;
}

TeachTable::Column &TeachTable::column(const std::string &name) {
    auto it = index_.find(name);
    if (it == index_.end()) throw HRK_Error("no column \"" + name + "\"");
    return cols_[static_cast<std::size_t>(it->second)];
}

const TeachTable::Column *TeachTable::find(const std::string &name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &cols_[static_cast<std::size_t>(it->second)];
}

TeachTable::Column &TeachTable::ensureColumn(const std::string &name, Type type) {
    auto it = index_.find(name);
    if (it != index_.end()) return cols_[static_cast<std::size_t>(it->second)];
    Column c;
    c.name = name;
    c.type = type;
    resize(c, rows_);
    // May move the columns in memory, so a Column reference obtained before a new column is added
    // must not be used after it.
    cols_.push_back(std::move(c));
    index_.emplace(name, static_cast<int>(cols_.size()) - 1);
    return cols_.back();
}

void TeachTable::checkRow(int row) const {
    if (row < 0 || row >= rows_)
        throw HRK_Error("row " + std::to_string(row) + " is outside the table of " + std::to_string(rows_) +
                        " rows");
}

// Touches only `present` and the vector of the current type, so the type must be set first. Added
// cells start as not present.
void TeachTable::resize(Column &c, int rows) {
    auto n = static_cast<std::size_t>(rows);
    c.present.resize(n, 0);
    switch (c.type) {
    case Type::Int32:
    case Type::Int64: c.ints.resize(n, 0); break;
    case Type::Real: c.reals.resize(n, std::numeric_limits<double>::quiet_NaN()); break;
    case Type::Text: c.texts.resize(n); break;
    case Type::Any: c.any.resize(n); break;
    }
}

// Does not look at `present`: for a missing cell it would return a filler such as 0, so the caller
// has to test first.
Value TeachTable::cell(const Column &c, int row) {
    auto r = static_cast<std::size_t>(row);
    switch (c.type) {
    case Type::Int32:
    case Type::Int64: return Value(c.ints[r]);
    case Type::Real: return Value(c.reals[r]);
    case Type::Text: return Value(c.texts[r]);
    case Type::Any: return c.any[r];
    }
    return Value();
}

// `v` must already be of a kind the column holds (see setValue and convert).
void TeachTable::store(Column &c, int row, const Value &v) {
    auto r = static_cast<std::size_t>(row);
    switch (c.type) {
    case Type::Int32: c.ints[r] = lowBits32(v.asInt()); break;
    case Type::Int64: c.ints[r] = v.asInt(); break;
    case Type::Real: c.reals[r] = v.asDouble(); break;
    case Type::Text: c.texts[r] = v.asString(); break;
    case Type::Any: c.any[r] = v; break;
    }
    // Marks a NaN as missing even when it was stored in a Real column, so no present cell is ever
    // NaN.
    c.present[r] = isMissingValue(v) ? 0 : 1;
}

void TeachTable::store(Column &c, int row, Value &&v) {
    // Only text gains from a move. The cast selects the copying overload; without it this function
    // would call itself.
    if (c.type != Type::Text) return store(c, row, static_cast<const Value &>(v));
    auto r = static_cast<std::size_t>(row);
    c.texts[r] = std::move(v).takeString();
    c.present[r] = 1;
}

// Lossless change of storage: integers to reals, anything to Any.
void TeachTable::retype(Column &c, Type type) {
    // Only present cells are carried over, and the result replaces `c` in place, so references to
    // the column stay valid.
    Column n;
    n.name = c.name;
    n.type = type;
    resize(n, static_cast<int>(c.present.size()));
    for (std::size_t r = 0; r < c.present.size(); ++r)
        if (c.present[r]) store(n, static_cast<int>(r), cell(c, static_cast<int>(r)));
    c = std::move(n);
}

// When two columns share a name, as after select() with a repeated one, emplace keeps the first
// and lookups find that one.
void TeachTable::reindex() {
    index_.clear();
    for (std::size_t i = 0; i < cols_.size(); ++i)
        index_.emplace(cols_[i].name, static_cast<int>(i));
}
