// The teach data viewer on the real main window (offscreen) against the
// virtual controller: a program's teach file loaded on the teaching page,
// shown in the viewer, sorted, and single cells edited through the keypad,
// the line keyboard, the posture chooser and the crossover counter picker.
// Every confirmed edit must reach the controller's copy of the file; refused
// and cancelled ones must reach nothing.
#include "controller_env.h"
#include "gui_wait.h"
#include "pendant_workdir.h"
#include "running_pendant.h"
#include "teach/teach_clock.h"
#include "teach/temp_teach_data.h"
#include "teach/tolvarteach_HRK.h"
#include "ui/keyboard.h"
#include "ui/keypad.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/teach_viewer.h"
#include "ui/teaching_page.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using simtest::waitFor;

// Folder on the virtual controller; env->path() turns it into a real path. kProgram is used twice:
// behind this folder it names the controller's copy, alone it names the pendant's copy in the
// working directory.
const char *const kHome = "/home/qx90usr/";
const char *const kProgram = "viewprog";
// Must differ from the seeded "2020-01-01 00:00:00", or a restamped record could not be told from
// an untouched one.
const char *const kStamp = "2030-01-02 03:04:05";

// Preprocessing this yields six records, as pick has three elements: home, approach, pick [0] to
// pick [2] and count. openViewer() waits for exactly that number of rows.
const QByteArray kSource = "from tolvarteach import TeachData\n"
                           "td = TeachData(__file__)\n"
                           "home = td.joint(\"home\")\n"
                           "approach = td.position(\"approach\")\n"
                           "pick = td.position(\"pick\", 3)\n"
                           "count = td.integer(\"count\")\n";

// Taught values that sort differently as numbers than as texts.
struct Seed {
    // Display name with the array index, as recordRow() compares it; the bare "pick" would fit
    // three records.
    const char *name;
    double x;
    // Letters out of record order, with an empty one that sorts first.
    const char *description;
    // One hex digit per joint, J1 lowest and J6 highest: 0x00010F is J1 F, J3 1 and the rest 0.
    // The 2 in count's 0x000012 is no valid digit, which the refusal test needs.
    int multi;
} const kSeeds[] = {
    {"home", 300, "b", 0x000001},       {"approach", -50, "d", 0x00010F}, {"pick [0]", 120.5, "a", 0xF00000},
    {"pick [1]", -7.25, "e", 0x000000}, {"pick [2]", 9, "c", 0x011000},   {"count", 0, "", 0x000012},
};

// One pendant serves the whole suite, so window, tables and dialogs carry over from test to test.
// SetUp and TearDown clear what would leak, and openViewer() brings file and table back to the
// seeded state. Two kinds of row are in play: recordRow() counts in file order, rowOf() in the
// table's current sort order.
class TeachViewerTest : public ::testing::Test {
public:
    // The order matters: the pendant starts from the controller's settings and works in the
    // directory PendantWorkDir provides.
    static void SetUpTestSuite() {
        env = new ControllerEnv;
        env->installControllerSet();
        wd = new PendantWorkDir;
        running = new RunningPendant(env->settings);
    }
    static void TearDownTestSuite() {
        // Reverse of the start: the pendant goes first, while its directory and controller still
        // exist.
        delete running;
        running = nullptr;
        delete wd;
        delete env;
    }

protected:
    void SetUp() override {
        ASSERT_NE(running, nullptr);
        mw = running->window();
        // Set anew for each test, because one test replaces it halfway through.
        teachclock::setTextSource([] { return std::string(kStamp); });
        // Records and prepared answers are static. Tests count messages from zero, and an unused
        // answer must not reply to a later test's message.
        MsgBox::clearRecords();
        MsgBox::clearPreparedAnswers();
        // With both copies gone, the first load has the file made afresh; an existing one would
        // keep its taught values.
        QFile::remove(env->path(kHome + QString(kProgram)));
        QFile::remove(kProgram);
    }
    void TearDown() override {
        teachclock::setTextSource(nullptr);
        // A test that stopped early may leave a chooser open, and chooser() in the next test would
        // find it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w) && w->isVisible()) w->close();
    }

    // A null root counts as not found, so the result of chooser() can be passed in directly: a
    // chooser that did not open shows up as a failure carrying the widget's name.
    template <class T = QWidget> T *find(QObject *root, const char *name) {
        T *t = root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    // Searches the main window. Keypad, keyboard and choosers are searched from their own widget
    // with the overload above.
    template <class T = QWidget> T *find(const char *name) { return find<T>(mw, name); }
    // Columns the tests rely on: 0 number, 1 display name, 2 description, 4 DateTime, 5 to 7 PosX
    // to PosZ, 11 posture, 12 crossover counter, 13 to 18 Jnt1 to Jnt6.
    QTableWidget *table() { return find<QTableWidget>("tchFileTblWgt_View"); }
    static QString controllerPath() { return env->path(kHome + QString(kProgram)); }

    // Loads the program on the teaching page with the seeded values on the
    // controller, then opens the viewer on it.
    void openViewer(const char *stamped = "2020-01-01 00:00:00") {
        // The assertions in here end openViewer() or its lambda, not the calling test, which runs
        // on with the failure recorded.
        ControllerEnv::writeFile(env->path(kHome + QString(kProgram) + ".py"), kSource);
        TeachingPage *page = &running->root().teaching();
        ASSERT_NE(page, nullptr);
        auto load = [&] {
            // Follows the operator's path: open the program list, wait for it to arrive, choose
            // the program by the text in column 1, load it. Without the first settle() the tree
            // could still be empty.
            find<QAbstractButton>("tchFileSelectBtn")->click();
            settle();
            auto *tree = find<QTreeWidget>("treeWidget");
            const QList<QTreeWidgetItem *> hits = tree->findItems(kProgram, Qt::MatchExactly, 1);
            ASSERT_EQ(hits.size(), 1);
            tree->setCurrentItem(hits[0]);
            find<QAbstractButton>("tchNameEditBtn")->click();
            settle();
            ASSERT_EQ(page->loadedFile(), kProgram);
        };
        load(); // the controller's preprocessor makes the teach file
        // Works on the controller's file directly, behind the pendant's back. That is possible
        // here because load() ended with settle(), so no transfer is under way.
        TolvarTeachFile file(controllerPath().toStdString());
        TolvarTeachFile::Data d = file.readDataFrame();
        for (const Seed &s : kSeeds) {
            const int row = recordRow(*d.teach, s.name);
            ASSERT_GE(row, 0) << s.name;
            d.teach->setValue(row, "PosX", pyjson::Value(s.x));
            d.teach->setValue(row, "Description", pyjson::Value(s.description));
            d.teach->setValue(row, "PosMulti", pyjson::Value(s.multi));
            d.teach->setValue(row, "DateTime", pyjson::Value(stamped));
        }
        // Writes the values set through d.teach, which points at the table `file` holds.
        file.writeDataFrame();
        load();                  // and keeps the taught values
        table()->setRowCount(0); // so that the wait below sees the new drawing
        mw->action("actionViewer")->trigger();
        ASSERT_TRUE(waitFor([&] {
            auto *box = find<QStackedWidget>("viewBox");
            return box->currentWidget()->objectName() == "view" && table()->rowCount() == 6;
        }));
        // Record order also proves that a sort chosen earlier is no longer in effect.
        ASSERT_EQ(column(1), (QStringList{"home", "approach", "pick [0]", "pick [1]", "pick [2]", "count"}));
    }

    // Row in the file's table, or -1. The name is rebuilt from PositionName and Array because
    // elements of one array share the PositionName.
    static int recordRow(const TeachTable &t, const QString &name) {
        for (int r = 0; r < t.rowCount(); ++r)
            if (QString::fromStdString(tempTeachData::_fn_PositionName(t.textValue(r, "PositionName"),
                                                                       t.value(r, "Array"))) == name)
                return r;
        return -1;
    }
    // Waits until the uploads the edits started have answered.
    static void settle() {
        // Returns at once when nothing is being transferred; otherwise it allows up to 120
        // seconds. Every read of the controller's copy goes through here, as an edit returns
        // before its upload has finished.
        TeachingPage *page = &running->root().teaching();
        ASSERT_TRUE(page && waitFor([&] { return !page->busy(); }, 120)) << "a transfer never answered";
    }
    static QByteArray controllerBytes() {
        settle();
        return ControllerEnv::readFile(controllerPath());
    }
    // The controller's copy of the file, once the uploads have answered.
    static TolvarTeachFile::Data controllerFile() {
        // Parsed anew on each call, so two results can be held side by side as before and after.
        settle();
        return TolvarTeachFile::parse(ControllerEnv::readFile(controllerPath()).toStdString(), "controller");
    }
    static pyjson::Value onController(const QString &name, const char *key) {
        const TolvarTeachFile::Data d = controllerFile();
        const int row = recordRow(*d.teach, name);
        // A missing record gives a default Value, so the caller's comparison decides instead of a
        // read at row -1.
        return row < 0 ? pyjson::Value() : d.teach->value(row, key);
    }

    // Texts from top to bottom as displayed, so the result follows the sorting.
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r)
            out << table()->item(r, c)->text();
        return out;
    }
    // Valid until the next sort or redraw, so the tests ask again after each edit; -1 if the name
    // is absent.
    int rowOf(const QString &name) { return column(1).indexOf(name); }

    // Presses the header of column `c` until the table is sorted that way.
    void sortBy(int c, Qt::SortOrder order) {
        QHeaderView *header = table()->horizontalHeader();
        // Two clicks are enough: one makes `c` the sort column, a second turns the order round. If
        // the table is already sorted as asked, no click is made.
        for (int i = 0;
             i < 2 && !(header->sortIndicatorSection() == c && header->sortIndicatorOrder() == order); ++i) {
            // Middle of the section in viewport coordinates, worked out again for each click
            // because sorting may move or resize sections.
            const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        ASSERT_EQ(header->sortIndicatorSection(), c);
        ASSERT_EQ(header->sortIndicatorOrder(), order);
    }
    // Chooses the cell of record `name` in column `c` and presses Edit.
    void edit(const QString &name, int c) {
        const int r = rowOf(name);
        ASSERT_GE(r, 0) << name.toStdString();
        // Making the cell current is what enables or disables the Edit button, so it comes before
        // the check. The editor that opens depends on the column.
        table()->setCurrentCell(r, c);
        ASSERT_TRUE(find("viewerEditBtn")->isEnabled());
        find<QAbstractButton>("viewerEditBtn")->click();
    }
    // Types `text` on the open keypad (clearing it first) and presses Enter.
    void keypadEnters(const QString &text) {
        // Digits and the dot have keys here, a minus sign does not, so `text` must be unsigned.
        // Clearing is needed because the keypad opens with the cell's value. Text such as "12.3.4"
        // is typed as it stands, for the keypad's check to refuse.
        KeyPad *pad = &running->root().keypad();
        ASSERT_TRUE(pad && pad->isVisible());
        find<QAbstractButton>(pad, "clear_pushButton")->click();
        for (QChar ch : text) {
            const QByteArray key = ch == '.' ? QByteArray("dot_pushButton")
                                             : QByteArray("num_pushButton_") + QString(ch).toLatin1();
            find<QAbstractButton>(pad, key.constData())->click();
        }
        find<QAbstractButton>(pad, "enter_pushButton")->click();
    }
    // The open chooser whose form is `form`.
    static QWidget *chooser(const QString &form) {
        // Null when no such window is visible, which the tests also use to wait for a chooser to
        // close.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == form + "Window" && w->isVisible()) return w;
        return nullptr;
    }
    // Fetched on each call, since loading a file or calling set() can put another object in its
    // place.
    std::shared_ptr<tempTeachData> td() const { return running->root().workingCopy().get(); }
    // Before the viewer has a list, nothing can be pending.
    bool editPending() const {
        return running->root().viewer().list() && running->root().viewer().list()->editPending();
    }

    static ControllerEnv *env;
    static PendantWorkDir *wd;
    static RunningPendant *running;
    // Belongs to the running pendant; fetched in SetUp.
    MainWindow *mw = nullptr;
};

ControllerEnv *TeachViewerTest::env = nullptr;
PendantWorkDir *TeachViewerTest::wd = nullptr;
RunningPendant *TeachViewerTest::running = nullptr;

} // namespace

// Values are formatted for display: PosX 120.5 as "120.500", the counter as 0x and six hex digits.
// Column 0 is checked for its four-digit form alone.
TEST_F(TeachViewerTest, TheTableShowsEveryRecordFormatted) {
    openViewer();
    EXPECT_EQ(table()->columnCount(), 19);
    EXPECT_EQ(table()->horizontalHeaderItem(18)->text(), "Jnt6");
    EXPECT_FALSE(table()->verticalHeader()->isVisible());
    const int r = rowOf("pick [0]");
    EXPECT_TRUE(QRegularExpression("^\\d{4}$").match(table()->item(r, 0)->text()).hasMatch());
    EXPECT_EQ(table()->item(r, 5)->text(), "120.500");
    EXPECT_EQ(table()->item(r, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(table()->item(r, 12)->text(), "0xF00000");
    EXPECT_EQ(table()->item(r, 12)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(table()->rowHeight(r), 40);
}

TEST_F(TeachViewerTest, OnlyValueColumnsCanBeEdited) {
    openViewer();
    auto *button = find("viewerEditBtn");
    for (int c = 0; c < 19; ++c) {
        table()->setCurrentCell(2, c);
        // Number, name, column 3 and the time stamp are closed to editing. The list must follow
        // the current cell on these columns as well.
        const bool editable = !(c == 0 || c == 1 || c == 3 || c == 4);
        EXPECT_EQ(button->isEnabled(), editable) << "column " << c;
        ASSERT_TRUE(running->root().viewer().list());
        EXPECT_EQ(running->root().viewer().list()->currentColumn(), c);
        EXPECT_EQ(running->root().viewer().list()->currentRow(), 2);
    }
}

TEST_F(TeachViewerTest, SortedByAnyKindOfColumnAnEditFindsItsRecord) {
    // The orders come from kSeeds. Descriptions ascend from count's empty text to "e". PosX
    // descends 300, 120.5, 9, 0, -7.25, -50, where a text sort would put 9 first. Counters ascend
    // 0, 1, 0x12, 0x10F, 0x11000, 0xF00000. The edited column is never the sort column, so the
    // edited row keeps its place.
    struct Case {
        int sortColumn;
        Qt::SortOrder order;
        QStringList names; // column 1 once sorted
        const char *edited;
        int column;
        // Name in the file of the field that `column` shows.
        const char *key;
        const char *typed;
        // Value on file, rounded to three decimals: 0.0006 becomes 0.001.
        double stored;
    } cases[] = {
        {2,
         Qt::AscendingOrder,
         {"count", "pick [0]", "home", "pick [2]", "approach", "pick [1]"},
         "pick [1]",
         6,
         "PosY",
         "5",
         5.0},
        {5,
         Qt::DescendingOrder,
         {"home", "pick [0]", "pick [2]", "count", "pick [1]", "approach"},
         "pick [2]",
         14,
         "Jnt2",
         "33.5",
         33.5},
        {12,
         Qt::AscendingOrder,
         {"pick [1]", "home", "count", "approach", "pick [2]", "pick [0]"},
         "approach",
         7,
         "PosZ",
         "0.0006",
         0.001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sortColumn);
        // Seeds the file again, so an earlier case's edit and stamp do not count in this one.
        openViewer();
        sortBy(c.sortColumn, c.order);
        EXPECT_EQ(column(1), c.names);
        // Taken after sorting and before the edit: sorting changes the view, while the rows in the
        // file keep their order.
        const TolvarTeachFile::Data before = controllerFile();
        edit(c.edited, c.column);
        keypadEnters(c.typed);
        EXPECT_EQ(onController(c.edited, c.key), pyjson::Value(c.stored));
        EXPECT_EQ(onController(c.edited, "DateTime"), pyjson::Value(kStamp));
        // Every other record as it was (the pendant's copy adds its display-name column).
        const TolvarTeachFile::Data after = controllerFile();
        for (int r = 0; r < before.teach->rowCount(); ++r) {
            // The edited record is checked above; every other row must match field by field. A
            // wrong mapping from sorted row to record would show up here as a change in some other
            // record.
            if (r == recordRow(*after.teach, c.edited)) continue;
            for (const std::string &key : before.teach->columns())
                EXPECT_EQ(pyjson::dumps(after.teach->value(r, key)),
                          pyjson::dumps(before.teach->value(r, key)))
                    << r << " " << key;
        }
        EXPECT_EQ(table()->item(rowOf(c.edited), 4)->text(), kStamp);
        EXPECT_TRUE(MsgBox::records().isEmpty());
    }
}

TEST_F(TeachViewerTest, EachEditorKindReachesTheControllersFile) {
    openViewer();
    // Line keyboard on the description, preset with the cell's text.
    edit("home", 2);
    // Presses backspace on the preset "b" and then types, leaving "new d".
    Keyboard_qline *kb = &running->root().keyboardLine();
    ASSERT_TRUE(kb->isVisible());
    EXPECT_EQ(kb->keyboard_qline->text(), "b");
    for (const char *key : {"bs", "n", "e", "w", "space", "d"})
        find<QAbstractButton>(kb, (QByteArray("keyboard_pushButton_") + key).constData())->click();
    find<QAbstractButton>(kb, "keyboard_pushButton_enter")->click();
    EXPECT_EQ(onController("home", "Description"), pyjson::Value("new d"));
    EXPECT_EQ(table()->item(rowOf("home"), 2)->text(), "new d");

    // Numeric keypad: rounded to three decimals on file, as typed in the cell.
    edit("pick [2]", 5);
    keypadEnters("12.3456");
    EXPECT_EQ(onController("pick [2]", "PosX"), pyjson::Value(12.346));
    EXPECT_EQ(table()->item(rowOf("pick [2]"), 5)->text(), "12.3456");
    // The neighbouring element has the same PositionName, so this shows that the array index took
    // part in finding the record.
    EXPECT_EQ(onController("pick [1]", "PosX"), pyjson::Value(-7.25));

    // Posture chooser.
    edit("approach", 11);
    QWidget *posture = chooser("setPosture");
    ASSERT_NE(posture, nullptr);
    // A posture button confirms and closes the chooser by itself; there is no OK to press.
    find<QAbstractButton>(posture, "Sel_Posture_5")->click();
    EXPECT_TRUE(waitFor([&] { return !chooser("setPosture"); }));
    EXPECT_EQ(onController("approach", "PosPosture"), pyjson::Value(5));
    EXPECT_EQ(table()->item(rowOf("approach"), 11)->text(), "5");

    // Crossover counter picker, preset from the cell (0xF00000: J6 F, the rest 0).
    edit("pick [0]", 12);
    QWidget *cc = chooser("setCrossoverCounter_View");
    ASSERT_NE(cc, nullptr);
    for (int j = 1; j <= 6; ++j)
        for (const char *d : {"F", "0", "1"}) {
            const QByteArray name = QStringLiteral("J%1_%2").arg(j).arg(d).toLatin1();
            const bool preset = j == 6 ? QByteArray(d) == "F" : QByteArray(d) == "0";
            EXPECT_EQ(find<QAbstractButton>(cc, name.constData())->isChecked(), preset) << name.constData();
        }
    // J1 becomes F, J2 goes to 1 and back to 0, J3 becomes 1 and J6 drops its F. From the highest
    // joint down that reads 0 0 0 1 0 F, so 0x00010F.
    for (const char *b : {"J1_F", "J2_1", "J2_0", "J3_1", "J6_0"})
        find<QAbstractButton>(cc, b)->click();
    // The buttons of one joint exclude each other: pressing 0 released the 1 of J2 and the F of
    // J6.
    EXPECT_FALSE(find<QAbstractButton>(cc, "J2_1")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>(cc, "J6_F")->isChecked());
    find<QAbstractButton>(cc, "OKBtn")->click();
    EXPECT_TRUE(waitFor([&] { return !chooser("setCrossoverCounter_View"); }));
    EXPECT_EQ(onController("pick [0]", "PosMulti"), pyjson::Value(0x10F));
    EXPECT_EQ(table()->item(rowOf("pick [0]"), 12)->text(), "0x00010F");

    for (const char *name : {"home", "pick [2]", "approach", "pick [0]"})
        EXPECT_EQ(onController(name, "DateTime"), pyjson::Value(kStamp)) << name;
    // The one stamp checked on a record that was not edited: saving the file must not restamp it.
    EXPECT_EQ(onController("count", "DateTime"), pyjson::Value("2020-01-01 00:00:00"));
    EXPECT_EQ(ControllerEnv::readFile(kProgram), controllerBytes());
    EXPECT_TRUE(MsgBox::records().isEmpty());
    EXPECT_FALSE(editPending());
}

// The two editors differ here: the line keyboard drops an Enter that changes nothing, while the
// keypad saves and stamps again even for an equal value.
TEST_F(TeachViewerTest, AnUnchangedDescriptionSavesNothingAnUnchangedNumberRestamps) {
    openViewer();
    const QByteArray before = controllerBytes();
    edit("pick [1]", 2);
    find<QAbstractButton>(&running->root().keyboardLine(), "keyboard_pushButton_enter")->click();
    // Compares whole files, so a new stamp alone would fail it.
    EXPECT_EQ(controllerBytes(), before);
    EXPECT_EQ(ControllerEnv::readFile(kProgram), before);
    EXPECT_EQ(table()->item(rowOf("pick [1]"), 4)->text(), "2020-01-01 00:00:00");

    edit("pick [1]", 5);
    // The seed is -7.25, so this is a real change, and it gives the later Enter a value to repeat.
    keypadEnters("7.25");
    EXPECT_EQ(onController("pick [1]", "PosX"), pyjson::Value(7.25));
    EXPECT_EQ(onController("pick [1]", "DateTime"), pyjson::Value(kStamp));
    // A second clock text, as a repeated kStamp could not show that the record was stamped again.
    teachclock::setTextSource([] { return std::string("2031-01-01 00:00:00"); });
    edit("pick [1]", 5);
    // No key before Enter: the keypad sends back the value it was preset with.
    find<QAbstractButton>(&running->root().keypad(), "enter_pushButton")->click(); // 7.25 once more
    EXPECT_EQ(onController("pick [1]", "DateTime"), pyjson::Value("2031-01-01 00:00:00"));
    EXPECT_EQ(table()->item(rowOf("pick [1]"), 4)->text(), "2031-01-01 00:00:00");
}

// An edit's stamp widens the DateTime column; scrolled to the right end, the
// last column must still be reachable whole.
TEST_F(TeachViewerTest, TheScrollRangeFollowsAColumnAnEditWidened) {
    // As on a desktop whose style scrolls item views per item.
    table()->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // Empty time stamps keep column 4 narrow. With the default text it would already be about as
    // wide as the new stamp, and nothing would grow.
    openViewer("");
    QScrollBar *bar = table()->horizontalScrollBar();
    QHeaderView *header = table()->horizontalHeader();
    const int last = header->count() - 1;
    // The last column is on screen whole, or the bar can still move right to it.
    auto lastColumnReachable = [&] {
        // Lets pending layout and scroll range updates take effect before anything is measured.
        QApplication::processEvents();
        const int end = header->sectionViewportPosition(last) + header->sectionSize(last);
        return end <= table()->viewport()->width() || bar->value() < bar->maximum();
    };
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // Has to hold before the edit, or the check after it would prove nothing about the widening.
    ASSERT_TRUE(lastColumnReachable());
    const int dateWidth = header->sectionSize(4);
    edit("pick [1]", 13); // Jnt1: on screen at the right end, so choosing it scrolls nothing
    keypadEnters("7.25");
    ASSERT_EQ(table()->item(rowOf("pick [1]"), 4)->text(), kStamp);
    // Fatal on purpose: without a wider column the checks below would pass without testing
    // anything.
    ASSERT_GT(header->sectionSize(4), dateWidth) << "the stamp should have widened its column";
    // The bar has not been moved since the edit. The last column may now be pushed off to the
    // right, but then the range must have grown to match.
    EXPECT_TRUE(lastColumnReachable());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    // At the far end the last column's right edge meets the viewport's edge exactly, with neither
    // a cut nor a gap.
    EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last),
              table()->viewport()->width());
}

TEST_F(TeachViewerTest, BadValuesChangeNothing) {
    openViewer();
    const QByteArray before = controllerBytes();
    // Snapshot of the copy in memory, which could change even if no file did.
    const pyjson::Value copy = td()->get_dataFrame()->toRecords();

    // Prepared before Enter, because the message comes up while the key press is being handled.
    MsgBox::prepareAnswer("OK");
    edit("pick [1]", 5);
    keypadEnters("12.3.4");
    ASSERT_EQ(MsgBox::records().size(), 1);
    EXPECT_EQ(MsgBox::records()[0].title, "Message");
    EXPECT_TRUE(MsgBox::records()[0].text.contains("not a number"));
    EXPECT_EQ(table()->item(rowOf("pick [1]"), 5)->text(), "12.3.4"); // kept until redrawn

    // 0x000012: J1's digit is none of 0, 1, F, so J1 starts unchosen and OK refuses.
    edit("count", 12);
    QWidget *cc = chooser("setCrossoverCounter_View");
    ASSERT_NE(cc, nullptr);
    for (const char *d : {"J1_F", "J1_0", "J1_1"})
        EXPECT_FALSE(find<QAbstractButton>(cc, d)->isChecked()) << d;
    // The other digits are still preset: the second lowest of 0x000012 is 1, so J2 starts on 1.
    EXPECT_TRUE(find<QAbstractButton>(cc, "J2_1")->isChecked());
    MsgBox::prepareAnswer("OK");
    find<QAbstractButton>(cc, "OKBtn")->click();
    EXPECT_EQ(MsgBox::records().size(), 2);
    // The refused chooser stays open for a correction; it is Cancel that closes it.
    EXPECT_NE(chooser("setCrossoverCounter_View"), nullptr);
    find<QAbstractButton>(cc, "CancelBtn")->click();
    EXPECT_TRUE(waitFor([&] { return !chooser("setCrossoverCounter_View"); }));

    // A refused value must reach none of the three places: the working copy, the controller's file
    // and the pendant's file.
    EXPECT_EQ(td()->get_dataFrame()->toRecords(), copy);
    EXPECT_EQ(controllerBytes(), before);
    EXPECT_EQ(ControllerEnv::readFile(kProgram), before);
    EXPECT_FALSE(editPending());
}

TEST_F(TeachViewerTest, CancelledEditorsChangeNothing) {
    openViewer();
    const QByteArray before = controllerBytes();
    // Each editor gets some input before its cancel, so there is something to throw away.
    edit("home", 6);
    find<QAbstractButton>(&running->root().keypad(), "num_pushButton_4")->click();
    find<QAbstractButton>(&running->root().keypad(), "cancel_pushButton")->click();
    edit("home", 2);
    find<QAbstractButton>(&running->root().keyboardLine(), "keyboard_pushButton_x")->click();
    find<QAbstractButton>(&running->root().keyboardLine(), "keyboard_pushButton_ESC")->click();
    edit("home", 11);
    // No posture is pressed first, since that would confirm the edit.
    find<QAbstractButton>(chooser("setPosture"), "CancelBtn")->click();
    edit("home", 12);
    find<QAbstractButton>(chooser("setCrossoverCounter_View"), "J1_1")->click();
    find<QAbstractButton>(chooser("setCrossoverCounter_View"), "CancelBtn")->click();
    EXPECT_FALSE(editPending());
    // With a target cell left over, the next text change in the table could be taken for the
    // result of an edit.
    EXPECT_EQ(mw->targetCell(), nullptr);
    const int r = rowOf("home");
    EXPECT_EQ((QStringList{table()->item(r, 2)->text(), table()->item(r, 11)->text(),
                           table()->item(r, 12)->text()}),
              (QStringList{"b", "0", "0x000001"}));
    // A cell change after the cancels (here by hand) is no edit either.
    table()->item(r, 6)->setText("99");
    // Waits for the transfers first, so an upload wrongly started by the cell change would be
    // seen.
    EXPECT_EQ(controllerBytes(), before);
    EXPECT_EQ(ControllerEnv::readFile(kProgram), before);
}

TEST_F(TeachViewerTest, TheTemplateWorkingCopyIsNeverChanged) {
    // As at start-up: the working copy is the template and no file was chosen.
    const auto tmpl = std::make_shared<tempTeachData>("org");
    running->root().workingCopy().set(tmpl);
    const QByteArray org = ControllerEnv::readFile("org");
    // Emptied so that the wait below is met by the new drawing, not by rows of an earlier test.
    table()->setRowCount(0);
    mw->Action_viewerPage();
    ASSERT_TRUE(waitFor([&] { return table()->rowCount() > 0; }));
    MsgBox::prepareAnswer("OK");
    table()->setCurrentCell(0, 5);
    find<QAbstractButton>("viewerEditBtn")->click();
    // The keypad opens for the template as well; it is the entered value that gets refused, with
    // the answer prepared above.
    keypadEnters("1.5");
    ASSERT_EQ(MsgBox::records().size(), 1);
    EXPECT_TRUE(MsgBox::records()[0].text.startsWith("No teach file is open"));
    EXPECT_EQ(ControllerEnv::readFile("org"), org);
    // Nor may the template turn up on the controller as a file of its own.
    EXPECT_FALSE(QFile::exists(env->path(kHome + QString("org"))));
}
