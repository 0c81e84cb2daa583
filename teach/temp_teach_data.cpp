/*
 * Holds one teach file in memory for display and for re-teaching single records. The constructor
 * reads the file, checks and normalises the teach table and selects row 0; setCurIndex() then
 * copies a row into curTD_, from which the getCurTD_ methods read. The robot's live position
 * arrives separately through setCurPositionList(), guarded by a mutex, and replace() puts it into
 * the current row and writes the file. The list getters walk the table itself, so they see changes
 * that the curTD_ copy does not.
 */
#include "teach/temp_teach_data.h"

#include "model/number_text.h"
#include "teach/hrk_exception.h"
#include "teach/teach_clock.h"

#include <cmath>
#include <limits>

using pyjson::Value;

namespace {

// The order matches the pose array index by index, so pose[3] is PosRz and pose[5] is PosRx.
// Reading a record and replacing it both depend on this.
const char *const kPoseCols[] = {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"};
const char *const kJointCols[] = {"Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6"};

// `fill` goes into missing cells before the column is converted to `type`; Any means that the
// column is not converted.
struct Normalised {
    const char *column;
    TeachTable::Type type;
    Value fill;
};

// Columns every teach table is brought to after reading: the value of a
// missing cell and the width the column is held in.
const std::vector<Normalised> &normalisedColumns() {
    // The constructor also takes this as the list of columns a file must have, so a column added
    // here makes files without it unreadable.
    static const std::vector<Normalised> cols = {
        {"Array", TeachTable::Type::Int32, Value(-1)},   {"DataType", TeachTable::Type::Int32, Value(0)},
        {"Replace", TeachTable::Type::Int32, Value(0)},  {"PosPosture", TeachTable::Type::Int32, Value(0)},
        {"PosMulti", TeachTable::Type::Int32, Value(0)}, {"Pls1", TeachTable::Type::Int64, Value(0)},
        {"Pls2", TeachTable::Type::Int64, Value(0)},     {"Pls3", TeachTable::Type::Int64, Value(0)},
        {"Pls4", TeachTable::Type::Int64, Value(0)},     {"Pls5", TeachTable::Type::Int64, Value(0)},
        {"Pls6", TeachTable::Type::Int64, Value(0)},     {"VarInt", TeachTable::Type::Int64, Value(0)},
        {"FrameNo", TeachTable::Type::Int32, Value(0)},  {"ToolNo", TeachTable::Type::Int32, Value(0)},
        {"RobotNo", TeachTable::Type::Int32, Value(0)},  {"Description", TeachTable::Type::Any, Value("")},
    };
    return cols;
}

// Accepts integers and reals with a whole value: 3.0 gives 3, while 3.5 and NaN are refused and
// leave `out` untouched. The bound lies just under the largest 64-bit value, about 9.223e18, so
// the cast cannot overflow.
bool integral(const Value &v, long long &out) {
    if (v.isInt()) {
        out = v.asInt();
        return true;
    }
    if (v.isReal()) {
        double d = v.asDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) {
            out = static_cast<long long>(d);
            return true;
        }
    }
    return false;
}

// An empty cell can appear as null or as a real NaN; both count.
bool missing(const Value &v) { return v.isNull() || (v.isReal() && std::isnan(v.asDouble())); }

} // namespace

// The labels and the centring flags run in parallel, 19 of each, so a column added to one needs
// its entry in the other. The flags set are those of idx, DataType, PosPosture and PosMulti.
tempTeachData::tempTeachData(const std::string &fileName)
    : ztf_(fileName), dispLabels_{"idx",   "Position Name", "Description", "DataType", "DateTime",
                                  "PosX",  "PosY",          "PosZ",        "PosRz",    "PosRy",
                                  "PosRx", "PosPosture",    "PosMulti",    "Jnt1",     "Jnt2",
                                  "Jnt3",  "Jnt4",          "Jnt5",        "Jnt6"},
      centering_{true,  false, false, true,  false, false, false, false, false, false,
                 false, true,  true,  false, false, false, false, false, false} {
    TolvarTeachFile::Data d = ztf_.readDataFrame();
    sVer_ = d.version;
    teach_ = d.teach;
    frame_ = d.frame;
    tool_ = d.tool;
    TeachTable &t = *teach_;
    // An empty table is refused because the constructor ends by selecting row 0.
    if (t.rowCount() == 0) throw HRK_Error("Teaching file format is incorrect.\n  file : " + fileName);

    // PositionName is required too, but stands apart because it has no fill value or type to be
    // brought to.
    std::vector<const char *> needed = {"PositionName"};
    for (const Normalised &n : normalisedColumns())
        needed.push_back(n.column);
    for (const char *col : needed)
        if (!t.hasColumn(col))
            throw HRK_Error("Teaching file format is incorrect: no column \"" + std::string(col) +
                            "\".\n  file : " + fileName);

    // Adds the display column "Position Name", with a space, next to the file's "PositionName".
    // This runs before the missing Array cells are filled, so such records still keep their plain
    // name.
    for (int r = 0; r < t.rowCount(); ++r)
        t.setValue(r, "Position Name", _fn_PositionName(t.textValue(r, "PositionName"), t.value(r, "Array")));

    try {
        for (const Normalised &n : normalisedColumns()) {
            // Filling comes before the conversion, so that convert() meets no missing cells in the
            // column.
            t.fillMissing(n.column, n.fill);
            if (n.type != TeachTable::Type::Any) t.convert(n.column, n.type);
        }
    } catch (const HRK_Error &e) {
        // Thrown again to add the file name, which the table's own message cannot know.
        throw HRK_Error(std::string("Teaching file format is incorrect: ") + e.what() +
                        "\n  file : " + fileName);
    }

    // A record marked as replaced shows when it was loaded, in the clock's text form.
    const std::string loaded = teachclock::text();
    // The clock is read once before the loop, so the marked records share one text. This changes
    // the table in memory; the constructor does not write the file.
    for (int r = 0; r < t.rowCount(); ++r)
        if (t.intValue(r, "Replace", 0) != REPLACE_NONE) t.setValue(r, "DateTime", loaded);

    // Comes last, so that the copied row holds the filled and converted values.
    setCurIndex(0);
}

void tempTeachData::setCurIndex(int row) {
    // Assigned before curIdx_, so a row outside the table throws and leaves the old selection
    // whole. replace() does not renew this copy: select the row again to have the getCurTD_
    // methods return the new values.
    curTD_ = teach_->rowObject(row); // throws outside the table
    curIdx_ = row;
}

// Whole numbers come back as they are and other finite reals lose their fraction, 7.9 giving 7 and
// -7.9 giving -7. An absent key, text or NaN gives 0, which callers cannot tell from a stored 0.
long long tempTeachData::snapInt(const char *key) const {
    const Value *v = curTD_.find(key);
    long long i = 0;
    if (v && integral(*v, i)) return i;
    if (v && v->isReal() && std::isfinite(v->asDouble())) return static_cast<long long>(v->asDouble());
    return 0;
}

// NaN stands for an absent or non-numeric cell, so a gap is not mistaken for the coordinate 0.
double tempTeachData::snapReal(const char *key) const {
    const Value *v = curTD_.find(key);
    if (v && v->isNumber()) return v->asDouble();
    return std::numeric_limits<double>::quiet_NaN();
}

long long tempTeachData::getCurTD_SourceIndex() const { return snapInt("idx"); }

std::string tempTeachData::getCurTD_PositionName() const {
    const Value *v = curTD_.find("PositionName");
    return v && !v->isNull() ? teachtext::pyStr(*v) : std::string();
}

int tempTeachData::getCurTD_ArrayIndex() const { return static_cast<int>(snapInt("Array")); }
int tempTeachData::getCurTD_DataType() const { return static_cast<int>(snapInt("DataType")); }
int tempTeachData::getCurTD_Replace() const { return static_cast<int>(snapInt("Replace")); }

std::string tempTeachData::getCurTD_DateTime() const {
    const Value *v = curTD_.find("DateTime");
    return v && !missing(*v) ? teachtext::pyStr(*v) : std::string();
}

// Built from the selected record, not from the live position. Gaps show as NaN in the pose but as
// 0 in posture and multi.
PoseList tempTeachData::getCurTD_PositionList() const {
    PoseList p;
    for (int i = 0; i < 6; ++i)
        p.pose[static_cast<std::size_t>(i)] = snapReal(kPoseCols[i]);
    p.posture = static_cast<int>(snapInt("PosPosture"));
    p.multi = static_cast<int>(snapInt("PosMulti"));
    return p;
}

JointList tempTeachData::getCurTD_JointList() const {
    JointList j{};
    for (int i = 0; i < 6; ++i)
        j[static_cast<std::size_t>(i)] = snapReal(kJointCols[i]);
    return j;
}

void tempTeachData::setCurPositionList(const LivePosition &live) {
    std::lock_guard<std::mutex> lock(liveMutex_);
    live_ = live;
}

// Returns a copy made under the lock, so the caller gets the values of one update and holds no
// lock while using them.
LivePosition tempTeachData::getCurPositionList_all() const {
    std::lock_guard<std::mutex> lock(liveMutex_);
    return live_;
}

// Takes one copy and picks from it, so pose, posture and multi belong to the same update.
PoseList tempTeachData::getCurPositionList() const {
    LivePosition l = getCurPositionList_all();
    PoseList p;
    p.pose = l.pose;
    p.posture = l.posture;
    p.multi = l.multi;
    return p;
}

// A call to getCurPositionList() and one to this may straddle an update; where pose and joints
// must match, use getCurPositionList_all() as replace() does.
JointList tempTeachData::getCurJointList() const { return getCurPositionList_all().joints; }

void tempTeachData::replace(int toolNo) {
    // One copy serves the whole method, so the pose and the joints written to the row were
    // measured together even if a new position arrives meanwhile.
    const LivePosition live = getCurPositionList_all();
    // Read the clock before touching the row, so a clock fault changes nothing.
    const std::string stamp = teachclock::text();
    TeachTable &t = *teach_;
    for (int i = 0; i < 6; ++i)
        t.setValue(curIdx_, kPoseCols[i], live.pose[static_cast<std::size_t>(i)]);
    t.setValue(curIdx_, "PosPosture", live.posture);
    t.setValue(curIdx_, "PosMulti", live.multi);
    for (int i = 0; i < 6; ++i)
        t.setValue(curIdx_, kJointCols[i], live.joints[static_cast<std::size_t>(i)]);
    t.setValue(curIdx_, "ToolNo", toolNo);
    t.setValue(curIdx_, "DateTime", stamp);
    // Saves once, after the row is complete. The Replace cell is not among those changed above.
    ztf_.writeDataFrame();
}

void tempTeachData::set_dfTool(std::shared_ptr<TeachTable> table) {
    tool_ = std::move(table);
    // The file object is given the same table, so that tool_ and what it holds stay one. Nothing
    // is written to disk here.
    ztf_.set_dfToolOffset(tool_);
}

TeachTable tempTeachData::get_dispDataFrame() const { return teach_->select(dispLabels_); }

// Cells follow dispLabels_, so cell c of a row goes with dispLabels_[c] and centering_[c].
std::vector<std::vector<Value>> tempTeachData::get_dispDataFrameList() const {
    std::vector<std::vector<Value>> rows;
    rows.reserve(static_cast<std::size_t>(teach_->rowCount()));
    for (const auto &row : *teach_) {
        std::vector<Value> cells;
        cells.reserve(dispLabels_.size());
        for (const std::string &col : dispLabels_)
            cells.push_back(row.value(col));
        rows.push_back(std::move(cells));
    }
    return rows;
}

// One entry per row in table order, as in the list getters below, so the same index means the same
// record in each of them.
std::vector<int> tempTeachData::get_DataTypeList() const {
    std::vector<int> out;
    for (const auto &row : *teach_)
        out.push_back(static_cast<int>(row.intValue("DataType", 0)));
    return out;
}

std::vector<int> tempTeachData::get_ReplaceList() const {
    std::vector<int> out;
    for (const auto &row : *teach_)
        out.push_back(static_cast<int>(row.intValue("Replace", 0)));
    return out;
}

std::vector<double> tempTeachData::get_PosXList() const {
    std::vector<double> out;
    for (const auto &row : *teach_)
        out.push_back(row.realValue("PosX"));
    return out;
}

std::vector<double> tempTeachData::get_PosYList() const {
    std::vector<double> out;
    for (const auto &row : *teach_)
        out.push_back(row.realValue("PosY"));
    return out;
}

// Gives the file's own names without the array index; the "Position Name" column has the form with
// it.
std::vector<std::string> tempTeachData::get_NameList() const {
    std::vector<std::string> out;
    for (const auto &row : *teach_)
        out.push_back(row.textValue("PositionName"));
    return out;
}

// "P1" with index 3 or 3.0 becomes "P1 [3]". A missing index or ARRAY_NONE leaves the name alone,
// and a value that is no whole number is put in the brackets as its text.
std::string tempTeachData::_fn_PositionName(const std::string &name, const Value &index) {
    long long i = 0;
    if (missing(index) || (integral(index, i) && i == ARRAY_NONE)) return name;
    if (integral(index, i)) return name + " [" + std::to_string(i) + "]";
    return name + " [" + teachtext::pyStr(index) + "]";
}

// Turns a cell into the text shown for it, by column name. Columns without a rule of their own
// fall through to the plain text form at the end.
std::string tempTeachData::_getDataFrameStrings(const std::string &column, const Value &value) {
    long long i = 0;
    if (column == "Array") {
        if (integral(value, i) && i == ARRAY_NONE) return std::string();
        return "[" + teachtext::pyStr(value) + "]";
    }
    if (column == "DataType") {
        static const char *const names[] = {"-",       "Position", "Joint", "Pulse",
                                            "Integer", "Float",    "Frame", "Tool"};
        // A code may also come as text, so both 2 and "2" give "Joint".
        bool known = integral(value, i) || (value.isString() && teachtext::parseInt(value.asString(), i));
        // The range test guards the array access: 8, -1 or unreadable text gives "?".
        return known && i >= 0 && i <= 7 ? names[i] : "?";
    }
    if (column == "Replace") {
        if (integral(value, i) && i == REPLACE_NONE) return "-";
        if (integral(value, i) && i == REPLACE_DONE) return "Finish";
        return "?";
    }
    // A missing time shows as blank; one that is present falls through to the line below.
    if (column == "DateTime" && missing(value)) return std::string();
    return teachtext::pyStr(value);
}
