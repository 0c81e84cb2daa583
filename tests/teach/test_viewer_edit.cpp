// The teach data viewer's rules on real teach files: which column opens which
// editor, the cells it draws, and storing one edited cell (found by display
// name, read, rounded, stamped and saved, or refused with nothing changed).
#include "teach/teach_clock.h"
#include "teach/tolvarteach_HRK.h"
#include "teach/viewer_edit.h"

#include "teach_test_util.h"

#include <QDir>

#include <stdexcept>

#include <cmath>

using pyjson::Value;
using namespace teachtest;
using viewer::SaveResult;

namespace {

// Differs from the DateTime that record() writes, so a stamped row stands out from an untouched
// one.
const char *const kStamp = "2026-12-15 10:20:30";

// Holds the clock text for the life of a test; the destructor resets it even when an ASSERT leaves
// the test early.
struct FixedClock {
    FixedClock() {
        teachclock::setTextSource([] { return std::string(kStamp); });
    }
    ~FixedClock() { teachclock::setTextSource(nullptr); }
};

// Overwrites the fields that the edits touch with known values, so an unwanted change shows up.
// 12.346 already has three decimals, and 0x10F is 271.
Value record(int idx, const char *name, int array, int type) {
    Value r = fullRecord(idx, name, array, type);
    r.set("DateTime", "2026-01-01 00:00:00");
    r.set("Description", "old");
    r.set("PosX", 12.346);
    r.set("PosMulti", 0x10F);
    return r;
}

// A program's teach file with an array of three in a temporary working folder.
struct ViewerFile {
    // Must stay declared before path, which is initialised from it: members are initialised in the
    // order of declaration.
    TempDir tmp;
    std::string path;
    explicit ViewerFile(const std::string &name = "prog") : path(tmp.path(name)) {
        // Rows 0 to 3 display as "home", "pick [0]", "pick [1]" and "pick [2]". Three of them
        // share a PositionName, so a lookup by name alone would find the wrong record.
        spit(path, currentFile(Value::array({record(1, "home", -1, 2), record(2, "pick", 0, 1),
                                             record(3, "pick", 1, 1), record(4, "pick", 2, 1)})));
    }
};

} // namespace

TEST(ViewerEdit, EachColumnHasItsEditor) {
    using E = viewer::Editor;
    // The position in this array is the column number: 2 is the description, 5 to 10 the pose, 11
    // the posture, 12 the multi-turn value and 13 to 18 the joints.
    const E expected[] = {E::None,   E::None,    E::LineKeyboard, E::None,   E::None,
                          E::Keypad, E::Keypad,  E::Keypad,       E::Keypad, E::Keypad,
                          E::Keypad, E::Posture, E::Multiturn,    E::Keypad, E::Keypad,
                          E::Keypad, E::Keypad,  E::Keypad,       E::Keypad};
    for (int c = 0; c < 19; ++c)
        EXPECT_EQ(viewer::editorFor(c), expected[c]) << "column " << c;
    // The nearest numbers outside 0 to 18 get no editor, so a click without a valid column does
    // nothing harmful.
    EXPECT_EQ(viewer::editorFor(-1), E::None);
    EXPECT_EQ(viewer::editorFor(19), E::None);
}

TEST(ViewerEdit, CellsAreDrawnInTeachTableOrder) {
    ViewerFile f;
    tempTeachData td(f.path);
    EXPECT_EQ(viewer::headers(td).size(), 19);
    EXPECT_EQ(viewer::headers(td).at(1), "Position Name");
    const std::vector<viewer::Row> rows = viewer::rows(td);
    ASSERT_EQ(rows.size(), 4u);
    // The fourth record, "pick" with index 2. Its cells show each format once: the number padded
    // to four digits, reals with three decimals, and the multi-turn value 271 as six hex digits,
    // 0x00010F.
    const viewer::Row &r = rows[3];
    ASSERT_EQ(r.size(), 19u);
    EXPECT_EQ(r[0].text, "0004");
    EXPECT_EQ(r[0].align, viewer::Align::Centre);
    EXPECT_EQ(r[1].text, "pick [2]");
    EXPECT_EQ(r[1].align, viewer::Align::Left);
    EXPECT_EQ(r[3].text, "Position");
    EXPECT_EQ(r[5].text, "12.346");
    EXPECT_EQ(r[5].align, viewer::Align::Right);
    EXPECT_EQ(r[6].text, "0.000");
    EXPECT_EQ(r[11].text, "0");
    EXPECT_EQ(r[12].text, "0x00010F");
    EXPECT_EQ(r[12].align, viewer::Align::Centre);
    EXPECT_EQ(r[18].text, "0.000");
    EXPECT_EQ(r[18].align, viewer::Align::Right);
}

TEST(ViewerEdit, AnEditIsStoredInTheRecordOfThatNameOnly) {
    // Numbers are rounded to three decimals before they are stored: 12.3456 becomes 12.346. A
    // number equal to the old one is still saved and stamped, unlike an unchanged description,
    // which the next test expects to be refused. Hex input may use 0X and small letters.
    struct Case {
        int column;
        const char *name, *text;
        const char *key; // the record's field
        Value stored;
    } cases[] = {
        {5, "pick [2]", "12.3456", "PosX", Value(12.346)},
        {5, "pick [2]", "12.346", "PosX", Value(12.346)}, // the same number again still saves
        {18, "home", "-7", "Jnt6", Value(-7.0)},
        {13, "pick [0]", "1.0005", "Jnt1", Value(1.0)}, // rounded from the stored binary value
        {2, "pick [1]", "new text", "Description", Value("new text")},
        {2, "home", "", "Description", Value("")},
        {11, "pick [2]", "5", "PosPosture", Value(5)},
        {12, "pick [0]", "0x00010F", "PosMulti", Value(0x10F)},
        {12, "pick [0]", "0xFFF011", "PosMulti", Value(0xFFF011)},
        {12, "pick [0]", "0X00001f", "PosMulti", Value(0x1F)},
    };
    FixedClock clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.text);
        // A new file for each case, so that edits do not add up and every untouched row can be
        // compared with its initial state.
        ViewerFile f;
        tempTeachData td(f.path);
        const std::string before = slurp(f.path);
        const SaveResult r = viewer::saveCell(td, c.column, c.name, c.text);
        ASSERT_EQ(r.outcome, SaveResult::Saved);
        EXPECT_EQ(r.stamp, kStamp);
        // What the file on disk now holds.
        TolvarTeachFile::Data saved = TolvarTeachFile(f.path).readDataFrame();
        // Refers to the table held by saved, which therefore has to stay a named variable for the
        // whole loop.
        const TeachTable &t = *saved.teach;
        for (int row = 0; row < t.rowCount(); ++row) {
            const bool edited = row == r.record;
            // Checks both directions: the row that saveCell reports carries the display name asked
            // for, and no other row does.
            EXPECT_EQ(edited, tempTeachData::_fn_PositionName(t.textValue(row, "PositionName"),
                                                              t.value(row, "Array")) == c.name);
            EXPECT_EQ(t.textValue(row, "DateTime"), edited ? kStamp : "2026-01-01 00:00:00") << row;
            if (edited) {
                EXPECT_EQ(t.value(row, c.key), c.stored);
            } else {
                // Parsed from the text read before the edit, because the file itself already holds
                // the new value.
                TolvarTeachFile::Data old = TolvarTeachFile::parse(before, "before");
                EXPECT_EQ(t.value(row, c.key), old.teach->value(row, c.key)) << row;
            }
        }
    }
}

TEST(ViewerEdit, RefusedEditsChangeNeitherTheWorkingCopyNorTheFile) {
    // Accepted multi-turn texts have 0x and exactly six digits, so 0x10F is too short and
    // 00x00010F has a character too many. 0x000002 has the right length and is still refused.
    // Postures outside 0 to 7 or with a fraction are refused as well.
    struct Case {
        int column;
        const char *name, *text;
        SaveResult::Outcome outcome;
    } cases[] = {
        {2, "pick [1]", "old", SaveResult::Unchanged},
        {5, "nobody", "1.0", SaveResult::NoRecord},
        {5, "pick [1]", "12.3.4", SaveResult::BadNumber},
        {5, "pick [1]", "", SaveResult::BadNumber},
        {5, "pick [1]", "1,5", SaveResult::BadNumber},
        {16, "pick [1]", "nan", SaveResult::BadNumber},
        {16, "pick [1]", "-inf", SaveResult::BadNumber},
        {11, "pick [1]", "8", SaveResult::BadPosture},
        {11, "pick [1]", "-1", SaveResult::BadPosture},
        {11, "pick [1]", "2.5", SaveResult::BadPosture},
        {12, "pick [1]", "0x10F", SaveResult::BadMulti},
        {12, "pick [1]", "0x000002", SaveResult::BadMulti},
        {12, "pick [1]", "00x00010F", SaveResult::BadMulti},
        {12, "pick [1]", "0x0000FG", SaveResult::BadMulti},
        {0, "pick [1]", "0009", SaveResult::NotEditable},
        {1, "pick [1]", "other", SaveResult::NotEditable},
        {3, "pick [1]", "Joint", SaveResult::NotEditable},
        {4, "pick [1]", "now", SaveResult::NotEditable},
    };
    FixedClock clock;
    // One file and one object serve all cases: none of them may change anything, so the state
    // taken before the loop stays valid to the end.
    ViewerFile f;
    tempTeachData td(f.path);
    const std::string before = slurp(f.path);
    const Value table = td.get_dataFrame()->toRecords();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.text);
        const SaveResult r = viewer::saveCell(td, c.column, c.name, c.text);
        EXPECT_EQ(r.outcome, c.outcome);
        const QString message = viewer::refusalText(r, c.text);
        // These two outcomes give no message; each of the others must give the user a text.
        const bool silent = c.outcome == SaveResult::Unchanged || c.outcome == SaveResult::NoRecord;
        EXPECT_EQ(message.isEmpty(), silent) << message.toStdString();
        EXPECT_EQ(td.get_dataFrame()->toRecords(), table);
        EXPECT_EQ(slurp(f.path), before);
    }
}

TEST(ViewerEdit, TheTemplateIsNeverChanged) {
    ViewerFile f(viewer::kTemplateFile);
    // Lets the file be opened by its bare name, so the object knows it as kTemplateFile and not by
    // a full path.
    ChangeDir cd(f.tmp.path());
    tempTeachData td(viewer::kTemplateFile);
    const std::string before = slurp(f.path);
    EXPECT_EQ(viewer::uploadName(td), "");
    // The record exists and the number is valid, so the refusal can only come from the file being
    // the template.
    const SaveResult r = viewer::saveCell(td, 5, "home", "1.0");
    EXPECT_EQ(r.outcome, SaveResult::NoFile);
    EXPECT_FALSE(viewer::refusalText(r, "1.0").isEmpty());
    EXPECT_EQ(td.get_dataFrame()->realValue(0, "PosX"), 12.346);
    EXPECT_EQ(slurp(f.path), before);

    ViewerFile prog("my prog");
    ChangeDir cd2(prog.tmp.path());
    tempTeachData named("my prog");
    EXPECT_EQ(viewer::uploadName(named), "my prog");
}

TEST(ViewerEdit, AFailedWriteLeavesTheRecordAsItWas) {
    ViewerFile f;
    tempTeachData td(f.path);
    // A value no teach file can hold makes every write fail.
    td.get_dataFrame()->setValue(0, "VarFloat", Value::object());
    const std::string before = slurp(f.path);
    const SaveResult r = viewer::saveCell(td, 5, "pick [2]", "1.5");
    EXPECT_EQ(r.outcome, SaveResult::SaveFailed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(viewer::refusalText(r, "1.5").startsWith("The teach file could not be saved."));
    // Both the value and the stamp have to be put back, or the table would show an edit that the
    // file does not hold.
    EXPECT_EQ(td.get_dataFrame()->realValue(3, "PosX"), 12.346);
    EXPECT_EQ(td.get_dataFrame()->textValue(3, "DateTime"), "2026-01-01 00:00:00");
    EXPECT_EQ(slurp(f.path), before);
    // A failed write leaves no partial or temporary file beside the original.
    EXPECT_EQ(f.tmp.entries(), QStringList{"prog"});
}

TEST(ViewerEdit, AnUnreadablePendantClockStillSavesWithTheHostTime) {
    ViewerFile f;
    tempTeachData td(f.path);
    // No FixedClock here, so the source is reset by hand. That happens right after the save and
    // before the ASSERT, which could leave the test with the throwing source still in place.
    teachclock::setTextSource([]() -> std::string { throw std::runtime_error("I2C bus not answering"); });
    const SaveResult r = viewer::saveCell(td, 5, "pick [2]", "1.5");
    teachclock::setTextSource(nullptr);
    ASSERT_EQ(r.outcome, SaveResult::Saved);
    // The host time cannot be predicted, so only its length is checked: a date, a space and a time
    // such as the one in kStamp make 19 characters.
    EXPECT_EQ(r.stamp.size(), 19) << r.stamp.toStdString();
    EXPECT_EQ(TolvarTeachFile(f.path).readDataFrame().teach->realValue(3, "PosX"), 1.5);
}
