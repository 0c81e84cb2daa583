// The working copy of one teach file: its tables (shared with the file's
// writer, so every edit is saved by the next write), a current row with a
// snapshot of it, the robot's live position as last reported by the status
// feed, "replace" (live position into the current record) and the texts the
// teaching page and the viewer show.
#pragma once

#include "platform/pyjson.h"
#include "teach/teach_table.h"
#include "teach/tolvarteach_HRK.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Cartesian pose (mm, degrees), posture and multiturn word.
struct PoseList {
    std::array<double, 6> pose{}; // X, Y, Z, Rz, Ry, Rx
    int posture = 0;
    int multi = 0;
};
using JointList = std::array<double, 6>; // J1 .. J6, degrees

// The 14 live values: pose, posture, multiturn, then the six joints.
struct LivePosition {
    std::array<double, 6> pose{};
    int posture = 0;
    int multi = 0;
    JointList joints{};
};

class tempTeachData {
public:
    // Data type codes of a teach record ("DataType").
    enum DataType {
        TYPE_UNDEFINED = 0,
        TYPE_POSITION = 1,
        TYPE_JOINT = 2,
        TYPE_PULSE = 3,
        TYPE_INTEGER = 4,
        TYPE_REAL = 5,
        TYPE_FRAME = 6,
        TYPE_TOOL = 7,
    };
    // "Replace" codes.
    enum ReplaceCode { REPLACE_NONE = 0, REPLACE_DONE = 1 };
    // "Array" of a plain variable (not an array element).
    static constexpr int ARRAY_NONE = -1;

    // Reads the teach file `fileName` (relative names resolve against the
    // working directory), normalises its teach table and makes row 0 current.
    // Throws HRK_Error when the file cannot be read, lacks a column the
    // normalisation needs, or has no teach records.
    explicit tempTeachData(const std::string &fileName);
    tempTeachData(const tempTeachData &) = delete;
    tempTeachData &operator=(const tempTeachData &) = delete;

    // Current row and its snapshot. The snapshot is taken here and by
    // setCurIndex only: after replace() or any table edit the getCurTD_*
    // calls keep returning the old values until setCurIndex is called again.
    int getCurIndex() const { return curIdx_; }
    void setCurIndex(int row); // HRK_Error outside the table
    const pyjson::Value &getCurTeachData() const { return curTD_; }
    long long getCurTD_SourceIndex() const;
    std::string getCurTD_PositionName() const;
    int getCurTD_ArrayIndex() const;
    int getCurTD_DataType() const;
    int getCurTD_Replace() const;
    std::string getCurTD_DateTime() const;
    PoseList getCurTD_PositionList() const;
    JointList getCurTD_JointList() const;

    // Live position. The status feed thread sets all 14 values as one unit;
    // every reader gets a copy taken under the same lock, so it never sees
    // half of an update. Safe from any thread.
    void setCurPositionList(const LivePosition &live);
    LivePosition getCurPositionList_all() const;
    PoseList getCurPositionList() const;
    JointList getCurJointList() const;

    // Writes the live position into the current row (pose, posture,
    // multiturn and joints whatever the record's type), sets "ToolNo",
    // stamps "DateTime" with the clock text and saves the local file. A failed
    // save reaches the caller as HRK_Error; the table keeps the new values.
    void replace(int toolNo);

    std::shared_ptr<TeachTable> get_dataFrame() const { return teach_; }
    const pyjson::Value &get_sVer() const { return sVer_; }
    std::shared_ptr<TeachTable> get_dfFrm() const { return frame_; }
    std::shared_ptr<TeachTable> get_dfTool() const { return tool_; }
    void set_dfTool(std::shared_ptr<TeachTable> table);
    // The reader/writer of the local file; its writeDataFrame saves the tables.
    TolvarTeachFile &ztf() { return ztf_; }

    // The teach table restricted to the display columns, in display order.
    TeachTable get_dispDataFrame() const;
    std::vector<std::vector<pyjson::Value>> get_dispDataFrameList() const;
    const std::vector<std::string> &get_dispLabels() const { return dispLabels_; }
    // Per display column: whether its cells are centred.
    const std::vector<bool> &get_centering() const { return centering_; }

    std::vector<int> get_DataTypeList() const;
    std::vector<int> get_ReplaceList() const;
    std::vector<double> get_PosXList() const;
    std::vector<double> get_PosYList() const;
    std::vector<std::string> get_NameList() const;

    // Display name: the name alone when the index is missing (null/NaN) or
    // -1, else "name [index]".
    static std::string _fn_PositionName(const std::string &name, const pyjson::Value &index);
    // The text shown for a cell of column `column` holding `value`.
    static std::string _getDataFrameStrings(const std::string &column, const pyjson::Value &value);

private:
    long long snapInt(const char *key) const;
    double snapReal(const char *key) const;

    TolvarTeachFile ztf_;
    pyjson::Value sVer_;
    std::shared_ptr<TeachTable> teach_;
    std::shared_ptr<TeachTable> frame_;
    std::shared_ptr<TeachTable> tool_;

    mutable std::mutex liveMutex_;
    LivePosition live_;

    int curIdx_ = 0;
    pyjson::Value curTD_;
    std::vector<std::string> dispLabels_;
    std::vector<bool> centering_;
};
