/*
 * Turns the JSON text of a teach file into three tables and turns those tables back into text.
 * Reading streams the current layout's lists straight into table builders while the rest of the
 * document becomes a tree; only then does the version marker decide whether the streamed tables
 * are taken or the legacy lists in the tree are converted. Writing picks the layout by the same
 * marker: legacy data is rebuilt as a tree and dumped, current data is appended as text from the
 * tables. The reader and writer of each layout mirror each other, so a change to one side needs
 * the matching change on the other. Failures found here are thrown as HRK_Error.
 */
#include "teach/tolvarteach_HRK.h"

#include "model/number_text.h"
#include "platform/save_file.h"
#include "teach/hrk_exception.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

using pyjson::Value;

namespace {

// The order is that of the legacy "ax" list, whose numbers are copied by position: item 3, counted
// from 0, is Rz and item 5 is Rx. Reordering the names would swap axes in both directions.
const char *const kPoseCols[] = {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"};
const char *const kJointCols[] = {"Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6"};
const char *const kOffsetCols[] = {"OfsX", "OfsY", "OfsZ", "OfsRz", "OfsRy", "OfsRx"};

// Legacy element kinds ("coord").
constexpr int kCoordPosition = 1;
// These negative kinds are values of the file format, shared by legacyTeachRecord and
// legacyElement.
constexpr int kCoordJoint = -1;
constexpr int kCoordNumber = -2;
constexpr int kCoordUndefined = 0;

// The start value is NaN, so a marker that is neither a number nor a text, such as null or a list,
// ends in the same throw as an infinite one.
double versionNumber(const Value &v) {
    double d = std::numeric_limits<double>::quiet_NaN();
    if (v.isInt() || v.isReal())
        d = v.asDouble();
    else if (v.isString())
        teachtext::parseReal(v.asString(), d);
    if (!std::isfinite(d)) throw HRK_Error("version marker " + pyjson::dumps(v) + " is not a number");
    return d;
}

// The result refers into `obj` and is valid only while `obj` lives and is not changed.
const Value &requireKey(const Value &obj, const char *key, const std::string &source) {
    const Value *v = obj.find(key);
    if (!v) throw HRK_Error(source + ": no \"" + key + "\"");
    return *v;
}

const Value &requireArray(const Value &obj, const char *key, const std::string &source) {
    const Value &v = requireKey(obj, key, source);
    if (!v.isArray()) throw HRK_Error(source + ": \"" + key + "\" is not an array");
    return v;
}

// An integer field of a legacy entry: a number (cut toward zero) or an
// integral text; `fallback` when absent.
long long legacyInt(const Value &obj, const char *key, long long fallback, const std::string &where) {
    // Null counts as absent. A real is cut, so 2.9 gives 2 and -2.9 gives -2; the limit 9.2e18
    // lies just under 2^63 (about 9.223e18), because casting a real beyond the range of long long
    // is undefined.
    const Value *v = obj.find(key);
    if (!v || v->isNull()) return fallback;
    long long i = 0;
    if (v->isInt()) return v->asInt();
    if (v->isReal() && std::isfinite(v->asDouble()) && std::fabs(v->asDouble()) < 9.2e18)
        return static_cast<long long>(v->asDouble());
    if (v->isString() && teachtext::parseInt(v->asString(), i)) return i;
    throw HRK_Error(where + ": \"" + key + "\" is not an integer: " + pyjson::dumps(*v));
}

// Absent and null both give an empty text; a value of another type is refused, not converted.
std::string legacyText(const Value &obj, const char *key, const std::string &where) {
    const Value *v = obj.find(key);
    if (!v || v->isNull()) return std::string();
    if (!v->isString()) throw HRK_Error(where + ": \"" + key + "\" is not a text: " + pyjson::dumps(*v));
    return v->asString();
}

// The first six numbers of an "ax" or "data" list of decimal texts.
void legacyNumbers(const Value &obj, const char *key, double out[6], const std::string &where) {
    // Items past the sixth are ignored. The writer puts out eight, the last two being padding.
    const Value *v = obj.find(key);
    if (!v || !v->isArray() || v->size() < 6)
        throw HRK_Error(where + ": \"" + key + "\" must be a list of at least six numbers");
    for (std::size_t i = 0; i < 6; ++i) {
        const Value &e = (*v)[i];
        if (e.isNumber())
            out[i] = e.asDouble();
        else if (!e.isString() || !teachtext::parseReal(e.asString(), out[i]))
            throw HRK_Error(where + ": \"" + key + "\" item " + std::to_string(i + 1) +
                            " is not a number: " + pyjson::dumps(e));
    }
}

// "mt": a flag byte and the 32-bit multiturn word as hexadecimal text; only
// the low 32 bits count, so the flag drops out.
long long legacyMultiturn(const Value &entry, const std::string &where) {
    // Example: "00FFFFFFFF" gives the word 0xFFFFFFFF and so -1, while "FF00000000" gives 0.
    const Value *v = entry.find("mt");
    if (!v || v->isNull()) return 0;
    std::string t = v->isString() ? v->asString() : std::string();
    auto b = t.find_first_not_of(" \t");
    auto e = t.find_last_not_of(" \t");
    t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    // The size test keeps a bare "0x" from becoming an empty text; its 'x' then fails as a digit.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
    std::uint32_t word = 0;
    // A value that is not a text, or is blank, arrives here as an empty string and is refused
    // below.
    bool ok = !t.empty();
    for (char c : t) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) {
            ok = false;
            break;
        }
        // The unsigned 32-bit shift pushes older digits out at the top, which is how the leading
        // flag byte disappears without being cut off first.
        word = (word << 4) | static_cast<std::uint32_t>(d);
    }
    if (!ok) throw HRK_Error(where + ": \"mt\" is not a hexadecimal text: " + pyjson::dumps(*v));
    // Going through a signed 32-bit type gives words with the top bit set a negative table value;
    // legacyElement reverses this with its cast to unsigned.
    return static_cast<std::int32_t>(word);
}

// Builds one row in the current layout from a legacy element. "coord" decides which columns
// receive the six "ax" numbers: the pose, the joints, or the number columns from the first item
// alone. The columns of the other kinds stay 0.
Value legacyTeachRecord(long long idx, const std::string &name, long long element, const Value &entry,
                        const std::string &where) {
    if (!entry.isObject()) throw HRK_Error(where + ": not a JSON object");
    double ax[6];
    // Read before the kind is known, so an element of every kind needs six numbers, even an
    // undefined one. That is why legacyElement fills "ax" with zeros for type 0.
    legacyNumbers(entry, "ax", ax, where);
    // An absent or unlisted kind matches no branch below and leaves dataType at 0, an undefined
    // record.
    long long coord = legacyInt(entry, "coord", kCoordUndefined, where);
    long long dataType = 0, multi = 0, frame = 0, tool = 0, varInt = 0;
    double pose[6] = {0, 0, 0, 0, 0, 0}, joints[6] = {0, 0, 0, 0, 0, 0}, varFloat = 0.0;
    if (coord == kCoordPosition) {
        dataType = 1;
        multi = legacyMultiturn(entry, where);
        frame = legacyInt(entry, "base", 0, where);
        tool = legacyInt(entry, "tool", 0, where);
        std::copy(ax, ax + 6, pose);
    } else if (coord == kCoordJoint) {
        dataType = 2;
        std::copy(ax, ax + 6, joints);
    } else if (coord == kCoordNumber) {
        dataType = 5;
        varFloat = ax[0];
        double cut = std::trunc(varFloat);
        // The upper bound is exclusive because 2^63 itself does not fit a long long. Written as a
        // negated condition, the test also refuses NaN, for which both comparisons are false.
        if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
            throw HRK_Error(where + ": number " + teachtext::pyStr(Value(varFloat)) +
                            " has no integer value");
        varInt = static_cast<long long>(cut);
    }
    Value::Object r;
    r.reserve(36);
    r.emplace_back("idx", idx);
    r.emplace_back("PositionName", name);
    r.emplace_back("Array", element);
    r.emplace_back("DataType", dataType);
    // "Replace", "DateTime", the "Pls" columns and "RobotNo" are not taken from the legacy entry,
    // so they get these fixed values on each read.
    r.emplace_back("Replace", 0);
    r.emplace_back("DateTime", "");
    for (int i = 0; i < 6; ++i)
        r.emplace_back(kPoseCols[i], pose[i]);
    r.emplace_back("PosPosture", legacyInt(entry, "hand", 0, where));
    r.emplace_back("PosMulti", multi);
    for (int i = 0; i < 6; ++i)
        r.emplace_back(kJointCols[i], joints[i]);
    for (int i = 1; i <= 6; ++i)
        r.emplace_back("Pls" + std::to_string(i), 0);
    r.emplace_back("VarInt", varInt);
    r.emplace_back("VarFloat", varFloat);
    r.emplace_back("FrameNo", frame);
    r.emplace_back("ToolNo", tool);
    r.emplace_back("RobotNo", 1);
    r.emplace_back("Description", legacyText(entry, "comment", where));
    return Value(std::move(r));
}

std::shared_ptr<TeachTable> legacyOffsets(const Value &list, const std::string &where) {
    Value records = Value::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string at = where + " entry " + std::to_string(i + 1);
        const Value &e = list[i];
        if (!e.isObject()) throw HRK_Error(at + ": not a JSON object");
        double ofs[6];
        legacyNumbers(e, "data", ofs, at);
        Value::Object r;
        // An entry without "index" is numbered by its place, counted from 1.
        r.emplace_back("idx", legacyInt(e, "index", static_cast<long long>(i + 1), at));
        for (int k = 0; k < 6; ++k)
            r.emplace_back(kOffsetCols[k], ofs[k]);
        r.emplace_back("RobotNo", 1);
        r.emplace_back("Description", "");
        records.push_back(Value(std::move(r)));
    }
    return std::make_shared<TeachTable>(TeachTable::fromRecords(records));
}

// Flattens the nested legacy variables into one row per element. `idx` runs on across variables
// while the element number restarts: a variable with two elements followed by one with a single
// element gives idx 1, 2, 3 and Array 0, 1, 0.
TolvarTeachFile::Data parseLegacy(const Value &doc, const std::string &source) {
    const Value &teachdata = requireArray(doc, "teachdata", source);
    const Value &base = requireArray(doc, "baseoffset", source);
    const Value &tool = requireArray(doc, "tooloffset", source);
    Value records = Value::array();
    long long idx = 0;
    for (std::size_t v = 0; v < teachdata.size(); ++v) {
        const Value &var = teachdata[v];
        std::string at = source + ": teachdata entry " + std::to_string(v + 1);
        if (!var.isObject()) throw HRK_Error(at + ": not a JSON object");
        std::string name = legacyText(var, "name", at);
        // From here on messages also carry the variable's name. Entries are counted from 1 in
        // them, elements from 0 as in "Array".
        at += " (\"" + name + "\")";
        const Value *data = var.find("data");
        if (!data || !data->isArray()) throw HRK_Error(at + ": \"data\" is not a list");
        for (std::size_t e = 0; e < data->size(); ++e)
            records.push_back(legacyTeachRecord(++idx, name, static_cast<long long>(e), (*data)[e],
                                                at + ", element " + std::to_string(e)));
    }
    TolvarTeachFile::Data d;
    // The caller has already checked that this key exists.
    d.version = doc.at("version");
    d.teach = std::make_shared<TeachTable>(TeachTable::fromRecords(records));
    d.frame = legacyOffsets(base, source + ": baseoffset");
    d.tool = legacyOffsets(tool, source + ": tooloffset");
    return d;
}

// The record lists of the current layout, built into tables while the text
// is read: a long teach file never becomes a tree of JSON values.
class CurrentLists : public pyjson::RecordSink {
public:
    // The position in this list is the index into lists_ and the number parse() hands to table(),
    // so the three must stay in step.
    static constexpr const char *kKeys[] = {"teach_data", "frame_offset", "tool_offset"};

    // Selects the list that the following record() and other() calls fill; at_ is null until a key
    // has matched here.
    bool streams(const std::string &key) override {
        for (std::size_t i = 0; i < 3; ++i)
            if (key == kKeys[i]) {
                // A key given twice: the last list wins, as in the document.
                at_ = &lists_[i];
                *at_ = List();
                return true;
            }
        return false;
    }
    // After the first bad element the builder gets nothing more, since table() will refuse the
    // list anyway.
    void record(std::string *keys, Value *values, std::size_t n) override {
        if (at_->error.empty()) at_->builder.add(keys, values, n);
        ++at_->count;
    }
    // The error is stored, not thrown, because the version marker may come later in the text and a
    // legacy document never uses these lists. The count is raised afterwards, so with two elements
    // already seen the message says record 3.
    void other(Value &&) override {
        if (at_->error.empty())
            at_->error = "record " + std::to_string(at_->count + 1) + " is not a JSON object";
        ++at_->count;
    }

    std::shared_ptr<TeachTable> table(const Value &doc, std::size_t i, const std::string &source) {
        // A list that never appeared leaves an empty builder, which would pass for an empty table;
        // checking the document tells a missing key or a value of another type from a list without
        // records.
        requireArray(doc, kKeys[i], source);
        List &l = lists_[i];
        if (!l.error.empty()) throw HRK_Error(source + ": \"" + kKeys[i] + "\": " + l.error);
        return std::make_shared<TeachTable>(l.builder.finish());
    }

private:
    struct List {
        TeachTable::Builder builder;
        std::size_t count = 0;
        std::string error; // the first element that is no record
    };
    List lists_[3];
    List *at_ = nullptr;
};

// ---- legacy writing ----

Value axTexts(const TeachTable &t, int row, const char *const cols[6], int decimals) {
    Value ax = Value::array();
    for (int i = 0; i < 6; ++i)
        ax.push_back(teachtext::fixed(t.realValue(row, cols[i]), decimals));
    ax.push_back("0.0");
    ax.push_back("0.0");
    return ax;
}

// Legacy element entry of one teach row.
//
// The legacy layout has entry kinds for positions, joints and numbers only.
// An undefined record (type 0) holds no value, so it is written as an entry
// of kind 0 (an unlisted "coord"), which reads back as an undefined record
// with its name, comment and posture. Any other type, a pulse record (3) in
// particular, would lose its value: such a save is refused with HRK_Error
// naming the record, before the file is touched.
Value legacyElement(const TeachTable &t, int row) {
    const long long type = t.intValue(row, "DataType", 0);
    // Members are written in the order they are added, and the text has to match the controller's
    // tools byte for byte, so the order within each case is part of the format.
    Value::Object e;
    e.emplace_back("comment", t.textValue(row, "Description"));
    const long long hand = t.intValue(row, "PosPosture", 0);
    switch (type) {
    case 1: {
        // The cast keeps the low 32 bits, so a PosMulti of -1 becomes FFFFFFFF and is written as
        // "00FFFFFFFF".
        auto word = static_cast<std::uint32_t>(t.intValue(row, "PosMulti", 0));
        char mt[16];
        // Zero carries the flag byte FF, other words 00. Both forms are ten digits, and
        // legacyMultiturn drops the flag on reading.
        if (word == 0)
            std::snprintf(mt, sizeof mt, "FF00000000");
        else
            std::snprintf(mt, sizeof mt, "00%08X", static_cast<unsigned>(word));
        e.emplace_back("tool", t.intValue(row, "ToolNo", 0));
        e.emplace_back("coord", kCoordPosition);
        e.emplace_back("hand", hand);
        e.emplace_back("mt", std::string(mt));
        e.emplace_back("base", t.intValue(row, "FrameNo", 0));
        e.emplace_back("ax", axTexts(t, row, kPoseCols, 2));
        break;
    }
    case 2:
        e.emplace_back("coord", kCoordJoint);
        e.emplace_back("hand", hand);
        e.emplace_back("ax", axTexts(t, row, kJointCols, 3));
        break;
    case 4:
    case 5: {
        // An integer record's value is its "VarInt"; writing its "VarFloat"
        // instead would store whatever stale real sat there.
        std::string number;
        // A VarInt of 7 is written as "7.000". Integers and reals share one legacy kind, so the
        // record reads back as type 5 with VarFloat 7.0 and VarInt 7. An integer record without a
        // VarInt falls back to its VarFloat.
        if (type == 4 && !t.isMissing(row, "VarInt"))
            number = std::to_string(t.intValue(row, "VarInt", 0)) + ".000";
        else
            number = teachtext::fixed(t.realValue(row, "VarFloat"), 3);
        // The value plus seven paddings makes the eight items that the other kinds have too.
        Value ax = Value::array({Value(number)});
        for (int i = 0; i < 7; ++i)
            ax.push_back("0.0");
        e.emplace_back("coord", kCoordNumber);
        e.emplace_back("hand", hand);
        e.emplace_back("ax", std::move(ax));
        break;
    }
    case 0: {
        Value ax = Value::array();
        for (int i = 0; i < 8; ++i)
            ax.push_back("0.0");
        e.emplace_back("coord", kCoordUndefined);
        e.emplace_back("hand", hand);
        e.emplace_back("ax", std::move(ax));
        break;
    }
    default:
        throw HRK_Error("record \"" + t.textValue(row, "PositionName") + "\" (row " + std::to_string(row) +
                        ") is of type " + std::to_string(type) +
                        ", which a teach file of version below 100 cannot hold; nothing was saved");
    }
    return Value(std::move(e));
}

Value legacyOffsetList(const TeachTable &t) {
    Value list = Value::array();
    for (int r = 0; r < t.rowCount(); ++r) {
        Value::Object e;
        // A row without an "idx" is numbered by its place from 1, the same rule legacyOffsets uses
        // when reading.
        e.emplace_back("index", t.intValue(r, "idx", r + 1));
        e.emplace_back("data", axTexts(t, r, kOffsetCols, 2));
        list.push_back(Value(std::move(e)));
    }
    return list;
}

// Groups the flat rows back into variables. Rows named P1, P1, P2, P1 give three entries with
// index 1, 2 and 3, the first holding two elements. "Array" is not written: an element's number is
// its place in the group, so row order matters.
Value formatLegacy(const TolvarTeachFile::Data &d) {
    Value teachdata = Value::array();
    const TeachTable &t = *d.teach;
    std::string previous;
    Value *current = nullptr;
    for (int r = 0; r < t.rowCount(); ++r) {
        std::string name = t.textValue(r, "PositionName");
        // Only adjacent rows of one name form one variable; a name seen
        // again later starts an entry of its own.
        if (!current || name != previous) {
            Value::Object var;
            var.emplace_back("index", static_cast<long long>(teachdata.size() + 1));
            // "data" must stay the second member, since the rows are appended through members()[1]
            // below.
            var.emplace_back("data", Value::array());
            var.emplace_back("name", name);
            teachdata.push_back(Value(std::move(var)));
            // Taken anew after each push, because growing the list may move its items and leave an
            // older pointer dangling.
            current = &teachdata.items().back();
            previous = name;
        }
        current->members()[1].second.push_back(legacyElement(t, r));
    }
    Value::Object doc;
    doc.emplace_back("version", d.version);
    doc.emplace_back("teachdata", std::move(teachdata));
    doc.emplace_back("baseoffset", legacyOffsetList(*d.frame));
    doc.emplace_back("tooloffset", legacyOffsetList(*d.tool));
    return Value(std::move(doc));
}

} // namespace

// in_ is declared before out_ and so is initialised first; out_ relies on that when it copies in_.
TolvarTeachFile::TolvarTeachFile(std::string inFile, std::string outFile)
    : in_(std::move(inFile)), out_(outFile.empty() ? in_ : std::move(outFile)) {}

TolvarTeachFile::Data TolvarTeachFile::readDataFrame() {
    // Parsing is complete before data_ is assigned, so a throw leaves the kept data alone. The
    // copy shares the table pointers, not separate tables.
    Data d = parse(readWholeFile(in_), in_);
    data_ = d;
    return d;
}

// The whole text is formatted before the file is opened for writing, so a record the layout
// refuses stops the save early.
void TolvarTeachFile::writeDataFrame() const { writeWholeFile(out_, format(data_)); }

// Only the integer part counts: 99.9 is legacy, 100 is not.
bool TolvarTeachFile::isLegacy(const Value &version) { return std::trunc(versionNumber(version)) < 100; }

// The lists are filled during loads(), before the version is known; for a legacy document whatever
// they collected is dropped.
TolvarTeachFile::Data TolvarTeachFile::parse(const std::string &text, const std::string &source) {
    Value doc;
    CurrentLists lists;
    try {
        doc = pyjson::loads(text, lists);
    } catch (const pyjson::JsonError &e) {
        throw HRK_Error(source + " is not valid JSON: " + e.what());
    }
    if (!doc.isObject()) throw HRK_Error(source + " is not a JSON object");
    const Value &version = requireKey(doc, "version", source);
    bool legacy = false;
    try {
        legacy = isLegacy(version);
    } catch (const HRK_Error &e) {
        // The marker check does not know which file it looks at, so the source name is added here.
        throw HRK_Error(source + ": " + e.what());
    }
    if (legacy) return parseLegacy(doc, source);
    Data d;
    d.version = version;
    d.teach = lists.table(doc, 0, source);
    d.frame = lists.table(doc, 1, source);
    d.tool = lists.table(doc, 2, source);
    return d;
}

std::string TolvarTeachFile::format(const Data &d) {
    // The tables are null until a read has succeeded or all three have been set.
    if (!d.teach || !d.frame || !d.tool) throw HRK_Error("no teach data to write: nothing has been read");
    if (isLegacy(d.version)) return pyjson::dumps(formatLegacy(d), 4);
    // Same text as pyjson::dumps of the whole document with indent 4, written
    // straight from the tables.
    std::string out = "{\n    \"version\": " + pyjson::dumps(d.version) + ",\n    \"teach_data\": ";
    d.teach->appendRecordsText(out, 1);
    out += ",\n    \"frame_offset\": ";
    d.frame->appendRecordsText(out, 1);
    out += ",\n    \"tool_offset\": ";
    d.tool->appendRecordsText(out, 1);
    out += "\n}";
    return out;
}

std::string TolvarTeachFile::readWholeFile(const std::string &path) {
    // Binary mode keeps the bytes as they are, so the measured size matches what is read.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw HRK_Error("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    // Straight into the string, in one allocation for a file that keeps its
    // size while it is read; then whatever it grew by.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        // A failed ftell gives -1, which skips the sized read and leaves all the work to the loop
        // below.
        const long size = std::ftell(f);
        std::rewind(f);
        if (size > 0) {
            text.resize(static_cast<std::size_t>(size));
            // The second resize cuts the string to the bytes really read; a file that shrank
            // meanwhile would otherwise leave zero bytes at the end.
            text.resize(std::fread(text.data(), 1, text.size(), f));
        }
    }
    char buf[65536];
    std::size_t n;
    // Reads the entire content when the file cannot be seeked or reports size 0.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    int err = errno;
    std::fclose(f);
    if (failed) throw HRK_Error("cannot read " + path + ": " + std::strerror(err));
    return text;
}

void TolvarTeachFile::writeWholeFile(const std::string &path, const std::string &text) {
    try {
        platform::saveFile(path, text);
    } catch (const std::runtime_error &e) {
        // Callers then have one exception type to handle for both formatting and saving.
        throw HRK_Error(e.what());
    }
}
