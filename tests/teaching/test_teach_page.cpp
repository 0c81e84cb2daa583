// The teaching page's rules without widgets: messages, table cells and
// orders, target texts, tool texts, the hand-edit marker and a replace whose
// save fails.
#include "teach/hrk_exception.h"
#include "teach/teach_page.h"
#include "teach/tolvarteach_HRK.h"
#include "tests/teach/teach_test_util.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using pyjson::Value;
using teachtest::slurp;

// Overrides a full record with the fields the tests below read. An array number of -1 leaves the
// name bare ("pos"), while 1 on "via" is shown as "via [1]". The type number decides the text of
// column 3: 1 gives "Position" and 0 gives "-".
Value record(int idx, const char *name, int array, int type, const char *date, double x = 0.0) {
    Value r = teachtest::fullRecord(idx, name, array, type);
    r.set("DateTime", date);
    r.set("PosX", x);
    r.set("PosPosture", 5);
    r.set("PosMulti", 0x10F);
    return r;
}

// A teach file in a temporary folder with one record of every type the
// order chooser must tell apart.
struct TeachFile {
    // Must stay ahead of path, whose initializer reads dir.path(): members are initialised in the
    // order they are declared. The folder goes away with this object, so a test declares it before
    // the teach data that uses the file.
    QTemporaryDir dir;
    std::string path = (dir.path() + "/prog").toStdString();
    TeachFile() {
        // The idx values, names, types and dates each run in another order than the file, so no
        // order of the chooser can pass by leaving the rows alone. The empty date on "pls" is the
        // record never stamped.
        teachtest::spit(path, teachtest::currentFile(Value::array({
                                  record(7, "pos", -1, 1, "2026-01-02 10:00:00", 12.5),
                                  record(2, "count", -1, 4, "2026-01-03 10:00:00"),
                                  record(3, "pls", -1, 3, ""),
                                  record(4, "home", -1, 2, "2026-01-01 10:00:00"),
                                  record(5, "via", 1, 1, "2026-01-04 10:00:00"),
                                  record(6, "rate", -1, 5, "2025-12-31 10:00:00"),
                                  record(1, "none", -1, 0, "2025-01-01 10:00:00"),
                              })));
    }
};

// Reads column c in display order. The entries of order are positions in rows, not idx values: the
// idx order begins with position 6, whose cell reads "0001". They are not range checked here.
std::vector<QString> column(const std::vector<teachpage::Row> &rows, const std::vector<int> &order, int c) {
    std::vector<QString> out;
    for (int r : order)
        out.push_back(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].text);
    return out;
}

} // namespace

TEST(TeachPageMessages, EachCodeHasTheTextOfItsList) {
    using teachpage::List;
    // One code, two layouts. Programs breaks the sentence over several lines and Fixed joins it
    // with blanks, but for 3011 both keep the break before "PreMsg=".
    struct Case {
        int code;
        const char *programs;
        const char *fixed;
    } cases[] = {
        {3002, "Python Teaching data size exceeded 10.\nPlease change it.",
         "Python Teaching data size exceeded 10. Please change it."},
        {3003, "The total size of\nPython teaching data exceeds 100.\nPlease change it.",
         "The total size of Python teaching data exceeds 100. Please change it."},
        {3004, "Python Teaching name is the same.\nPlease change it.",
         "Python Teaching name is the same. Please change it."},
        {3011, "Please check your\nPython Teaching Data.\nPreMsg=3011",
         "Please check your Python Teaching Data.\nPreMsg=3011"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(teachpage::codeMessage(c.code, List::Programs), c.programs);
        EXPECT_EQ(teachpage::codeMessage(c.code, List::Fixed), c.fixed);
    }
    // The lists differ in the label before the reason too: "Exception=" for Programs, a bare "="
    // for Fixed.
    EXPECT_EQ(teachpage::loadErrorMessage("boom", List::Programs),
              "Please check your\nPython Teaching Data.\nException=boom");
    EXPECT_EQ(teachpage::loadErrorMessage("boom", List::Fixed),
              "Please check your Python Teaching Data.\n=boom");
    // The folder part is dropped in both lists; the Fixed example loses its ".json" as well.
    EXPECT_EQ(teachpage::fileNameOf("sub/my prog", List::Programs), "my prog");
    EXPECT_EQ(teachpage::fileNameOf("../x/teach_data.json", List::Fixed), "teach_data");
}

TEST(TeachPageTable, CellsCarryTheFormattedValuesAndTheRowPosition) {
    TeachFile f;
    tempTeachData td(f.path);
    const QStringList headers = teachpage::headers(td);
    // The count is asserted because the lines below index up to 19, and a shorter list would be
    // read past its end.
    ASSERT_EQ(headers.size(), 20);
    EXPECT_EQ(headers[0], "idx");
    EXPECT_EQ(headers[19], "i");
    const std::vector<teachpage::Row> rows = teachpage::rows(td);
    ASSERT_EQ(rows.size(), 7u);
    const teachpage::Row &first = rows[0];
    ASSERT_EQ(first.size(), 20u);
    // The idx is padded to four digits, so 7 becomes "0007" and sorting by text agrees with
    // sorting by number.
    EXPECT_EQ(first[0].text, "0007");
    EXPECT_TRUE(first[0].centred);
    EXPECT_EQ(first[1].text, "pos");
    EXPECT_FALSE(first[1].centred);
    EXPECT_EQ(first[3].text, "Position");
    EXPECT_EQ(first[5].text, "12.5");
    EXPECT_EQ(first[11].text, "5");
    // Six hex digits, padded with zeros: 0x10F becomes "0x00010F".
    EXPECT_EQ(first[12].text, "0x00010F");
    EXPECT_EQ(rows[4][1].text, "via [1]");
    EXPECT_EQ(rows[6][3].text, "-");
    // The last cell is the row position counted from 0, not the idx: the record at position 5 has
    // idx 6.
    EXPECT_EQ(rows[5][19].text, "5");
}

TEST(TeachPageTable, EachOrderOfTheChooser) {
    TeachFile f;
    tempTeachData td(f.path);
    const std::vector<teachpage::Row> rows = teachpage::rows(td);
    EXPECT_EQ(column(rows, teachpage::displayOrder(rows, 0), 0),
              (std::vector<QString>{"0001", "0002", "0003", "0004", "0005", "0006", "0007"}));
    EXPECT_EQ(column(rows, teachpage::displayOrder(rows, 1), 1),
              (std::vector<QString>{"count", "home", "none", "pls", "pos", "rate", "via [1]"}));
    // Type names descending: Pulse before Position, then Joint, Integer, Float, "-";
    // records of one type keep their teach-table order.
    EXPECT_EQ(column(rows, teachpage::displayOrder(rows, 2), 1),
              (std::vector<QString>{"pls", "pos", "via [1]", "home", "count", "rate", "none"}));
    // Newest first; a record never stamped comes last.
    EXPECT_EQ(column(rows, teachpage::displayOrder(rows, 3), 1),
              (std::vector<QString>{"via [1]", "count", "pos", "home", "rate", "none", "pls"}));
}

TEST(TeachPageFields, TargetToolAndMarkerTexts) {
    PoseList p;
    // Values that show the rounding to three decimals: 600.12345 is cut to "600.123", and
    // -179.9996 carries over to "-180.000".
    p.pose = {395.0, -0.0005, 600.12345, 180.0, 0.0, -179.9996};
    p.posture = 5;
    p.multi = 0x11;
    const teachpage::TargetTexts t = teachpage::targetTexts(p, {1, 2.5, 90, 0, 90.0004, -360});
    EXPECT_EQ(t.pose[0], "395.000");
    EXPECT_EQ(t.pose[2], "600.123");
    EXPECT_EQ(t.pose[5], "-180.000");
    EXPECT_EQ(t.posture, "5");
    EXPECT_EQ(t.multi, "0x000011");
    EXPECT_EQ(t.joints[1], "2.500");
    EXPECT_EQ(t.joints[5], "-360.000");

    // Tool 0 has a text of its own instead of a number, so the way back must turn "No Tool" into 0
    // again.
    EXPECT_EQ(teachpage::toolText(0), "No Tool");
    EXPECT_EQ(teachpage::toolText(3), "Tool 3");
    EXPECT_EQ(teachpage::toolNumberOf("Tool 2"), 2);
    EXPECT_EQ(teachpage::toolNumberOf("No Tool"), 0);

    // Marking twice adds no second star and unmarking a plain name changes nothing, so neither
    // caller has to check first.
    EXPECT_EQ(teachpage::markEdited("pick"), "pick*");
    EXPECT_EQ(teachpage::markEdited("pick*"), "pick*");
    EXPECT_EQ(teachpage::unmarkEdited("pick*"), "pick");
    EXPECT_EQ(teachpage::unmarkEdited("pick"), "pick");
}

TEST(TeachPageReplace, WritesTheLivePositionAndTheToolIntoTheFile) {
    TeachFile f;
    tempTeachData td(f.path);
    td.setCurIndex(3);
    // Every pose and joint value is different, so a field written to the wrong column would show.
    // The live position has to be set before the replace that takes it.
    LivePosition live;
    live.pose = {1, 2, 3, 4, 5, 6};
    live.posture = 2;
    live.multi = 0x1;
    live.joints = {10, 20, 30, 40, 50, 60};
    td.setCurPositionList(live);
    teachpage::replaceRecord(td, 3, 2);
    EXPECT_EQ(td.getCurTD_JointList()[5], 60.0); // the snapshot was taken again
    // Parsed from the file's bytes and not read from td, so these checks prove that the replace
    // saved.
    const TolvarTeachFile::Data saved = TolvarTeachFile::parse(slurp(f.path), f.path);
    EXPECT_EQ(saved.teach->realValue(3, "PosX"), 1.0);
    EXPECT_EQ(saved.teach->realValue(3, "Jnt6"), 60.0);
    EXPECT_EQ(saved.teach->value(3, "ToolNo").asInt(), 2);
    // Record 3 is "home", a joint record. It receives the pose columns too, yet keeps its type.
    EXPECT_EQ(saved.teach->intValue(3, "DataType"), 2);
}

TEST(TeachPageReplace, AFailedSaveThrowsAndLeavesTheFileAsItWas) {
    TeachFile f;
    tempTeachData td(f.path);
    const std::string before = slurp(f.path);
    // A value no teach file can hold makes the write fail.
    td.get_dataFrame()->setValue(0, "Description", Value::object());
    // Row and tool are both valid here, so the exception can only come from the value planted
    // above.
    EXPECT_THROW(teachpage::replaceRecord(td, 0, 0), HRK_Error);
    EXPECT_EQ(slurp(f.path), before);
    // A half-written file under another name would appear as a second entry in the listing.
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"prog"}); // no temporary left
}
