// The teach data viewer's rules without widgets: the table's cells, which
// column opens which editor, and storing one edited cell into the working
// copy (find the record by its display name, read the typed text, stamp the
// record, save the local file). The viewer page applies the results to its
// table and uploads the file.
#pragma once

#include "teach/temp_teach_data.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace viewer {

constexpr int kIdxColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kDescriptionColumn = 2;
constexpr int kDateTimeColumn = 4;
constexpr int kPostureColumn = 11;
constexpr int kMultiColumn = 12;

// The template teach file the working copy is made from before any file is loaded.
extern const char *const kTemplateFile;

enum class Editor { None, LineKeyboard, Keypad, Posture, Multiturn };
// The editor a column opens; None for "idx", "Position Name", "DataType" and
// "DateTime" (and anything outside the 19 columns).
Editor editorFor(int column);
// Columns 5 to 10 and 13 to 18: the Cartesian and joint values.
bool isNumberColumn(int column);

enum class Align { Left, Centre, Right };
struct Cell {
    QString text;
    Align align = Align::Left;
};
using Row = std::vector<Cell>;

// The 19 display column names.
QStringList headers(const tempTeachData &td);
// One row per record in teach-table order: "idx" zero-filled to four
// characters, the values with three decimals, the multiturn word as "0x" and
// six digits, everything else as the teaching page shows it.
std::vector<Row> rows(const tempTeachData &td);

// The name the saved file is uploaded under: the file the working copy was
// read from. Empty for the template, which is never saved or uploaded.
QString uploadName(tempTeachData &td);

struct SaveResult {
    enum Outcome {
        Saved,       // stored, stamped and written; upload it
        Unchanged,   // a text typed unchanged: nothing to do
        NoRecord,    // no record of that display name: nothing to do
        NotEditable, // a column without an editor
        BadNumber,   // a value text that is no finite number
        BadPosture,  // not a whole number 0 ... 7
        BadMulti,    // not "0x" and six digits of 0, 1 or F
        NoFile,      // the working copy is still the template
        SaveFailed,  // the write failed; the working copy is as before
    };
    Outcome outcome = NoRecord;
    int record = -1; // row in the teach table
    QString stamp;   // the new "DateTime" (Saved)
    QString error;   // why the write failed (SaveFailed)
};

// Stores `text`, typed into display column `column` of the row showing
// `name`, into the first record of that display name: a number rounded to
// three decimals, the posture and multiturn word as integers, a description
// as text. Stamps "DateTime" with the clock text and writes the local file.
// Whatever the outcome other than Saved, the working copy and the file are
// left as they were.
SaveResult saveCell(tempTeachData &td, int column, const QString &name, const QString &text);

// The operator's message for an outcome that refused the edit; empty for
// the outcomes that need none (Saved, Unchanged, NoRecord).
QString refusalText(const SaveResult &r, const QString &text);

} // namespace viewer
