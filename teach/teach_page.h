// The teaching page's rules without widgets: the texts of a load's outcome,
// the position table's cells and orders, the target fields' texts, the tool
// text, the hand-edit marker, and loading a program's teach file through the
// link into a new working copy. The page applies the results to its widgets.
#pragma once

#include "teach/temp_teach_data.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TeachFileLink;

namespace teachpage {

// Which list a file was chosen from: the controller's programs, or the fixed
// "teach_data" entry. Their message texts differ.
enum class List { Programs, Fixed };

constexpr int kReady = 3001;
// Columns of the position table: the working copy's display columns (see
// tempTeachData::get_dispLabels), then the record's row in the teach table.
constexpr int kIndexColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kTypeColumn = 3;
constexpr int kDateColumn = 4;
constexpr int kMultiColumn = 12;
constexpr int kRowColumn = 19;

// The message for a preprocessor code other than ready.
QString codeMessage(int code, List list);
// The message for a load that failed with `error`.
QString loadErrorMessage(const QString &error, List list);

// The file name a list entry stands for: its directory part dropped, and for
// the fixed list its extension too.
QString fileNameOf(const QString &entry, List list);

// Loads `name` the way the page does: the preprocessor first (programs other
// than "teach_data"), then the download, which must hold a "teach_data" list
// of records, then a new working copy of the local file (made from the
// template "org" when the download left none). The working copy is built
// whatever the code says; `error` is set and `td` empty when a step failed.
struct Loaded {
    int code = 0;
    std::shared_ptr<tempTeachData> td;
    QString error;
};
Loaded load(TeachFileLink &link, const QString &name, List list);
// A working copy of the pendant's own copy of `name`, without asking the
// controller: for a file whose change has not reached the controller yet,
// which a download would overwrite.
// Files larger than `limit` bytes (0: none) are refused unread.
Loaded loadLocal(const QString &name, std::uint64_t limit = 0);
// The longest file name, in bytes, the pendant saves under (its folder's limit).
constexpr int kLongestName = 255;

// One cell of the position table.
struct Cell {
    QString text;
    bool centred = false;
};
using Row = std::vector<Cell>;

// The table's 20 headers: the display columns and "i".
QStringList headers(const tempTeachData &td);
// One row per record in teach-table order, 20 cells each.
std::vector<Row> rows(const tempTeachData &td);
// The rows' display order for entry `option` of the order chooser (0 index,
// 1 name, 2 type descending, 3 date descending): indexes into `rows`, stable.
std::vector<int> displayOrder(const std::vector<Row> &rows, int option);

// "0x" and six upper-case hexadecimal digits.
QString multiText(long long word);

// The texts of the twelve numeric target fields plus posture and multiturn.
struct TargetTexts {
    std::array<QString, 6> pose;
    QString posture;
    QString multi;
    std::array<QString, 6> joints;
};
TargetTexts targetTexts(const PoseList &pose, const JointList &joints);
// The record at `row` as the table holds it now (not the snapshot).
TargetTexts targetTextsOfRow(const tempTeachData &td, int row);

// The message of a save of the teach file that failed with `error`.
QString saveFailedMessage(const char *error);
// The message of an upload of `name` that failed with `error`.
QString uploadFailedMessage(const QString &name, const QString &error);
// The question before a pending file replaces a controller copy that changed.
QString overwriteQuestion(const QString &name);
// The question before version `time` of `name` is restored.
QString restoreQuestion(const QString &name, const QString &time);
// The message of a restore of `name` whose file could not be written.
QString restoreFailedMessage(const QString &name, const QString &error);
// The status label's line once pending files have reached the controller.
QString sentAgainMessage(const QStringList &names);

// "No Tool" for 0, else "Tool " and the number.
QString toolText(int toolNo);
// The digits of a tool text read as a number; 0 when it has none.
int toolNumberOf(const QString &text);

// The record name with the hand-edit marker added once, or taken away.
QString markEdited(const QString &name);
QString unmarkEdited(const QString &name);

// Replaces the record at `row` by the live position with `toolNo`, makes it
// current again and saves the local file. Throws HRK_Error when the save
// fails: the caller must then not upload, and the file on disk is the one
// before the replace.
void replaceRecord(tempTeachData &td, int row, int toolNo);

} // namespace teachpage
