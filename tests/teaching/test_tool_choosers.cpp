// Tool offsets and the posture and crossover-counter choosers on the running
// pendant (real forms offscreen) against the virtual controller, with a
// recording relay on the command link: the tool a record names becomes the
// controller's active tool, the tool dialog's offsets reach the controller,
// the local teach file and the controller's copy, and the choosers' texts
// round-trip into the target fields.
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "pendant_workdir.h"
#include "running_pendant.h"
#include "teach/tolvarteach_HRK.h"
#include "teach/tool_offsets.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/style.h"
#include "ui/teaching_page.h"

#include "../jog/wire_tap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using simtest::waitFor;
using tooloffsets::Offset;

// Prefix of the program's paths on the controller; env->path() turns such a path into one the test
// can read and write.
const char *const kHome = "/home/qx90usr/";
constexpr int SETTOOL = rblib3::Robot::_SETTOOL, CHANGETOOL = rblib3::Robot::_CHANGETOOL,
              ACQ = rblib3::Robot::_ACQ_PERMISSION, REL = rblib3::Robot::_REL_PERMISSION;
// In the order of an Offset's six values, so index 2 is Z and index 5 is Rx, after Rz and Ry. The
// dialog test compares the field texts with a tool's values by position.
const char *const kToolFields[6] = {"TchToolX",  "TchToolY",  "TchToolZ",
                                    "TchToolRz", "TchToolRy", "TchToolRx"};

// Tools 1 ... 4 of the file; tool 3 reaches well past the flange and turns.
const std::vector<Offset> kTools = {
    {0, 0, 0, 0, 0, 0}, {0, 25, 2.5, 0, 0, 0}, {10, -5, 120, 90, 0, 0}, {0, 0, 50, 0, 0, 0}};

// One controller, relay and pendant serve the whole suite, so field texts, the active tool and
// saved files carry over from test to test. A test that depends on a program or tool table has to
// load it itself with loadTooled().
class ToolChoosersTest : public ::testing::Test {
public:
    // The order matters: the relay needs the controller's command port, and the pendant must start
    // with settings that already name the relay's port, or its commands would bypass the
    // recording.
    static void SetUpTestSuite() {
        env = new ControllerEnv({"--speedup", "5"});
        env->installControllerSet();
        wd = new PendantWorkDir;
        tap = new WireTap(env->settings.commandPort);
        // The pendant's command link goes through the relay.
        settings = env->settings;
        // Only this copy is redirected; env->settings keeps the controller's own port, the one the
        // relay was built with.
        settings.commandPort = tap->port();
        running = new RunningPendant(settings);
    }
    // Reverse order of creation, so the pendant goes before the relay it talks through and the
    // relay before the controller behind it.
    static void TearDownTestSuite() {
        delete running;
        delete tap;
        delete wd;
        delete env;
    }

protected:
    // Message records, prepared answers and simulator faults outlive a single test, so they are
    // reset here; otherwise an exact comparison of boxes() could see an earlier test's messages.
    void SetUp() override {
        mw = running->window();
        MsgBox::clearRecords();
        MsgBox::clearPreparedAnswers();
        env->sim->controlOk("faults clear");
    }

    // Searches the main window unless a root is given. Pass the dialog as root for a name that
    // also exists on the page, such as Tch_UseCC. A missing widget is reported by name and
    // returned as null, without ending the test.
    template <class T = QWidget> T *find(const char *name, QWidget *root = nullptr) {
        T *t = (root ? root : mw)->findChild<T *>(QLatin1String(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    QLineEdit *field(const char *name) { return find<QLineEdit>(name); }
    // A touch on a field, as the window's event filter sees it.
    static void touch(QWidget *w) {
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack and its effects are there when touch() returns.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A null widget counts as not shown.
    static bool shown(QWidget *w) { return w && w->isVisible(); }

    // The program "tooled" with P1 using `toolNo` and the given tool offset
    // table, loaded on the teaching page; P1 not yet opened.
    void loadTooled(int toolNo, const std::vector<Offset> &tools) {
        // The program text names both records, the position P1 and the joint J1, that openRecord()
        // later looks up in the table.
        ControllerEnv::writeFile(env->path(kHome + QString("tooled.py")),
                                 "td.position(\"P1\")\ntd.joint(\"J1\")\n");
        // The local file "org" is the template. Only the first record's ToolNo and the whole tool
        // table are replaced, so every other record keeps the template's values.
        pyjson::Value doc = pyjson::loads(ControllerEnv::readFile("org").toStdString());
        (*doc.find("teach_data"))[0].set("ToolNo", toolNo);
        pyjson::Value rows = pyjson::Value::array();
        for (std::size_t t = 0; t < tools.size(); ++t) {
            pyjson::Value row = pyjson::Value::object();
            // idx counts from 1 while the vector counts from 0: kTools[2] is written as idx 3 and
            // is therefore Tool 3 in the tests.
            row.set("idx", static_cast<int>(t + 1));
            for (std::size_t i = 0; i < 6; ++i)
                row.set(tooloffsets::kColumns[i], tools[t][i]);
            row.set("RobotNo", 1);
            row.set("Description", "");
            rows.push_back(row);
        }
        doc.set("tool_offset", rows);
        ControllerEnv::writeFile(env->path(kHome + QString("tooled")),
                                 QByteArray::fromStdString(pyjson::dumps(doc, 4)));

        // The click starts work that finishes later; the tree is searched only once the teaching
        // page is no longer busy.
        find<QAbstractButton>("tchFileSelectBtn")->click();
        ASSERT_TRUE(waitFor([&] { return !running->root().teaching().busy(); }, 60));
        auto *tree = find<QTreeWidget>("treeWidget");
        // Column 1 must hold exactly "tooled", once. A failed ASSERT here leaves only this helper,
        // not the calling test, but it does keep hits[0] from being read on an empty list.
        const auto hits = tree->findItems("tooled", Qt::MatchExactly, 1);
        ASSERT_EQ(hits.size(), 1);
        tree->setCurrentItem(hits[0]);
        find<QAbstractButton>("tchNameEditBtn")->click();
        // The record table is used only after the file page is the current one.
        ASSERT_TRUE(waitFor(
            [&] { return find<QStackedWidget>("tchPosBox")->currentWidget()->objectName() == "tchFilePage"; },
            10));
    }
    void openRecord(const QString &name) {
        auto *table = find<QTableWidget>("tchFileTblWgt");
        // Column 1 holds the record name and the first match is opened; a name without a row
        // becomes a test failure instead of a silent no-op.
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == name) {
                table->setCurrentCell(r, 1);
                // setCurrentCell() emits no click signal, so the page's click handler is called
                // directly before the edit button is pressed.
                running->root().teaching().Teach_PositionNameClicked(r, 1);
                find<QAbstractButton>("tchPosEditBtn")->click();
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // Picks tool n in the tool chooser the tool field opens.
    void pickTool(int n) {
        // The tool field must be reachable, so a record has to be open first. Tools 1 and up lead
        // on to the offset dialog, whereas 0 closes the chooser with no dialog after it.
        touch(field("Tch_Select_Tool"));
        ASSERT_TRUE(shown(mw->tool_ui));
        find<QAbstractButton>(QString("Sel_Tool_%1").arg(n).toLatin1().constData(), mw->tool_ui)->click();
        EXPECT_TRUE(waitFor([&] { return !shown(mw->tool_ui); }, 5));
    }
    QWidget *toolDialog() const { return running->root().style().toolw; }

    // The tool commands sent since the tap was cleared, as (command, tool)
    // pairs, with the permission calls right around them.
    std::vector<std::pair<int, long long>> toolCommands() const {
        // Keeps frames in sending order. Permission calls carry -1 because they have no tool
        // number; for both tool commands the number is the first body value.
        std::vector<std::pair<int, long long>> all;
        for (const auto &f : tap->requests())
            if (f.cmd == ACQ || f.cmd == REL)
                all.push_back({f.cmd, -1});
            else if (f.cmd == SETTOOL || f.cmd == CHANGETOOL)
                all.push_back({f.cmd, f.body[0].asInt()});
        auto isTool = [](const std::pair<int, long long> &c) {
            return c.first == SETTOOL || c.first == CHANGETOOL;
        };
        // Cuts the list down to the span from the first tool command to the last, plus an ACQ
        // directly before and a REL directly after. For example ACQ, REL, ACQ, CHANGETOOL 0, REL
        // becomes ACQ, CHANGETOOL 0, REL. Permission calls inside the span stay, so a definition
        // split over two permission periods would not compare equal to definition().
        const auto first = std::find_if(all.begin(), all.end(), isTool);
        if (first == all.end()) return {};
        // base() of the reverse iterator points one past the last tool command, which makes it the
        // end of the range and also the place where a closing REL would be.
        const auto last = std::find_if(all.rbegin(), all.rend(), isTool).base();
        const auto from = first != all.begin() && (first - 1)->first == ACQ ? first - 1 : first;
        const auto to = last != all.end() && last->first == REL ? last + 1 : last;
        return {from, to};
    }
    // The full exchange expected for tool n: within one permission period the controller goes to
    // tool 0, gets the definition of n, and only then switches to n.
    static std::vector<std::pair<int, long long>> definition(int n) {
        return {{ACQ, -1}, {CHANGETOOL, 0}, {SETTOOL, n}, {CHANGETOOL, n}, {REL, -1}};
    }

    // The pose the controller reports, and the one it reports with `tool`
    // defined as a spare tool instead (the active tool is restored).
    static std::array<double, 6> pose() {
        // Element 0 of the reply is the success flag, so the six pose values start at element 1.
        const pyjson::Value r = running->rb->mark();
        EXPECT_TRUE(r[0].truthy());
        std::array<double, 6> p{};
        for (std::size_t i = 0; i < 6; ++i)
            p[i] = r[i + 1].asDouble();
        return p;
    }
    // Number 15 lies outside the pendant's tools 1 to 8, so none of their definitions is
    // overwritten. This issues tool commands itself, which is why the tests compare toolCommands()
    // before calling it.
    static std::array<double, 6> poseWith(const Offset &o, int restore) {
        auto &rb = *running->rb;
        rb.acq_permission();
        rb.settool(15, o[0], o[1], o[2], o[3], o[4], o[5]);
        rb.changetool(15);
        const auto p = pose();
        rb.changetool(restore);
        rb.rel_permission();
        return p;
    }
    static void expectSamePose(const std::array<double, 6> &a, const std::array<double, 6> &b) {
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-3) << i;
    }
    // Parses the local file again on each call, so the tests see what was written to disk and not
    // the page's table in memory.
    TeachTable localTools() const {
        return *TolvarTeachFile::parse(ControllerEnv::readFile("tooled").toStdString(), "tooled").tool;
    }
    // The controller's copy, once the upload the save started has answered.
    QByteArray controllerFile() const {
        // Reading before the upload has finished could return the previous contents, hence the
        // wait until the page is idle.
        EXPECT_TRUE(waitFor([&] { return !running->root().teaching().busy(); }, 60))
            << "a transfer never answered";
        return ControllerEnv::readFile(env->path(kHome + QString("tooled")));
    }
    // One "title/text" string per message box, so a single list comparison checks the number, the
    // order and the wording.
    QStringList boxes() const {
        QStringList t;
        for (const auto &r : MsgBox::records())
            t << r.title + "/" + r.text;
        return t;
    }
    static QString history() { return QString::fromUtf8(ControllerEnv::readFile("history.txt")); }

    // Static because googletest builds a new fixture object for each test, while these live from
    // SetUpTestSuite() to TearDownTestSuite().
    static ControllerEnv *env;
    static PendantWorkDir *wd;
    static WireTap *tap;
    static Settings settings;
    static RunningPendant *running;
    MainWindow *mw = nullptr;
};

ControllerEnv *ToolChoosersTest::env = nullptr;
PendantWorkDir *ToolChoosersTest::wd = nullptr;
WireTap *ToolChoosersTest::tap = nullptr;
Settings ToolChoosersTest::settings;
RunningPendant *ToolChoosersTest::running = nullptr;

} // namespace

TEST_F(ToolChoosersTest, OpeningARecordMakesItsToolActiveWithTheFilesOffsets) {
    loadTooled(3, kTools);
    {
        // Puts the controller on tool 0 first, whatever an earlier test left active, so that the
        // pose read next is the one without a tool. The tap is cleared afterwards to keep these
        // calls out of the comparison.
        auto &rb = *running->rb;
        rb.acq_permission();
        rb.changetool(0);
        rb.rel_permission();
    }
    const auto bare = pose();
    tap->clear();
    openRecord("P1");
    EXPECT_EQ(field("Tch_Select_Tool")->text(), "Tool 3");
    EXPECT_EQ(toolCommands(), definition(3));
    const auto tooled = pose();
    // Tool 3 is offset by (10, -5, 120), a distance of about 120.5, so the reported point must
    // move by more than 100 whatever the arm's orientation.
    EXPECT_GT(std::hypot(tooled[0] - bare[0], tooled[1] - bare[1], tooled[2] - bare[2]), 100)
        << "the tool moves the reported point";
    expectSamePose(tooled, poseWith(kTools[2], 3));

    // A record without a tool switches the controller back to tool 0.
    tap->clear();
    openRecord("J1");
    EXPECT_EQ(field("Tch_Select_Tool")->text(), "No Tool");
    EXPECT_EQ(toolCommands(),
              (std::vector<std::pair<int, long long>>{{ACQ, -1}, {CHANGETOOL, 0}, {REL, -1}}));
    expectSamePose(pose(), bare);
}

TEST_F(ToolChoosersTest, AConfirmedOffsetReachesTheControllerTheFileAndItsCopy) {
    loadTooled(3, kTools);
    openRecord("P1");
    tap->clear();
    pickTool(2);
    ASSERT_TRUE(shown(toolDialog()));
    EXPECT_EQ(toolDialog()->geometry(), QRect(510, 270, 260, 320));
    EXPECT_EQ(find<QLabel>("TchToolNoLbl", toolDialog())->text(), "Tool 2 Offset");
    QStringList texts;
    // The dialog opens with the values of the tool's row in the file, each shown with one decimal:
    // 25 appears as "25.0".
    for (const char *name : kToolFields)
        texts << find<QLineEdit>(name, toolDialog())->text();
    EXPECT_EQ(texts, (QStringList{"0.0", "25.0", "2.5", "0.0", "0.0", "0.0"}));
    EXPECT_TRUE(toolCommands().empty()) << "nothing is sent before OK";

    // Only two fields are edited; the untouched 25 in Y must come through unchanged, which gives
    // the `edited` offset below.
    find<QLineEdit>("TchToolZ", toolDialog())->setText("150");
    find<QLineEdit>("TchToolRx", toolDialog())->setText("-12.5");
    find<QAbstractButton>("TchToolSetOK", toolDialog())->click();

    EXPECT_FALSE(shown(toolDialog()));
    EXPECT_EQ(field("Tch_Select_Tool")->text(), "Tool 2");
    EXPECT_EQ(toolCommands(), definition(2));
    const Offset edited{0, 25, 150, 0, 0, -12.5};
    expectSamePose(pose(), poseWith(edited, 2));
    const TeachTable saved = localTools();
    ASSERT_EQ(saved.rowCount(), 4);
    // Rows count from 0, so row 1 is the edited Tool 2 and row 2 is Tool 3, which must keep its
    // values.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(saved.realValue(1, tooloffsets::kColumns[i]), edited[i]) << i;
        EXPECT_EQ(saved.realValue(2, tooloffsets::kColumns[i]), kTools[2][i]) << "other tools stay";
    }
    EXPECT_EQ(controllerFile(), ControllerEnv::readFile("tooled"));
    EXPECT_EQ(history().count("\ttool Changed to 2\n"), 1);
}

// Input the dialog refuses, a cancel, a tool the file has no row for, a
// refused definition and tool 0: what reaches the controller and the files.
TEST_F(ToolChoosersTest, RefusalsCancelMissingRowsAndToolZero) {
    loadTooled(0, kTools);
    openRecord("P1");
    // Taken before any edit, as the byte-for-byte reference for the checks that a refused
    // definition changes neither copy.
    const QByteArray local = ControllerEnv::readFile("tooled");

    // Not a number: nothing sent or saved, the dialog stays open.
    pickTool(4);
    // "nan" is listed because number parsers, Qt's among them, accept it as a valid double; a
    // plain conversion check would let it through.
    for (const char *bad : {"abc", "", "nan"}) {
        SCOPED_TRACE(bad);
        find<QLineEdit>("TchToolY", toolDialog())->setText(bad);
        tap->clear();
        MsgBox::clearRecords();
        find<QAbstractButton>("TchToolSetOK", toolDialog())->click();
        EXPECT_TRUE(shown(toolDialog()));
        EXPECT_TRUE(toolCommands().empty());
        EXPECT_EQ(boxes(), QStringList{"Message/Every offset must be a number."});
    }
    // Cancel: nothing sent, the tool text as the refused OK left it.
    const QString shownTool = field("Tch_Select_Tool")->text();
    find<QAbstractButton>("TchToolSetCancel", toolDialog())->click();
    EXPECT_FALSE(shown(toolDialog()));
    EXPECT_TRUE(toolCommands().empty());
    EXPECT_EQ(field("Tch_Select_Tool")->text(), shownTool);

    // A refused definition keeps the files as they were and the dialog open.
    pickTool(1);
    // Set up after the chooser has closed and just before OK, so that the refusal meets the
    // definition OK sends.
    env->sim->controlOk("refuse 3 2 cmd=8 count=1");
    find<QLineEdit>("TchToolX", toolDialog())->setText("7");
    MsgBox::clearRecords();
    find<QAbstractButton>("TchToolSetOK", toolDialog())->click();
    EXPECT_TRUE(shown(toolDialog()));
    EXPECT_EQ(boxes().size(), 1);
    // value(0) yields an empty string for an empty list, so this line fails cleanly if no box
    // appeared, since the EXPECT above does not stop the test.
    EXPECT_TRUE(boxes().value(0).startsWith("ERR!/"));
    find<QAbstractButton>("TchToolSetCancel", toolDialog())->click();
    EXPECT_EQ(ControllerEnv::readFile("tooled"), local);
    EXPECT_EQ(controllerFile(), local);

    // Tool 5 has no row: the controller gets it, the file is saved and
    // uploaded with its offsets unchanged.
    pickTool(5);
    find<QLineEdit>("TchToolZ", toolDialog())->setText("33");
    tap->clear();
    find<QAbstractButton>("TchToolSetOK", toolDialog())->click();
    EXPECT_FALSE(shown(toolDialog()));
    EXPECT_EQ(toolCommands(), definition(5));
    // With no row to read, the other five offsets are expected to be zero, leaving just the typed
    // Z of 33.
    expectSamePose(pose(), poseWith({0, 0, 33, 0, 0, 0}, 5));
    const TeachTable saved = localTools();
    ASSERT_EQ(saved.rowCount(), 4);
    // The 33 must not have landed in any existing row: the Z values stay 0, 2.5, 120 and 50.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(saved.realValue(r, "OfsZ"), kTools[static_cast<std::size_t>(r)][2]);
    EXPECT_EQ(controllerFile(), ControllerEnv::readFile("tooled"));

    // Tool 0: back to no tool, no dialog.
    tap->clear();
    pickTool(0);
    EXPECT_FALSE(shown(toolDialog()));
    EXPECT_EQ(field("Tch_Select_Tool")->text(), "No Tool");
    EXPECT_EQ(toolCommands(),
              (std::vector<std::pair<int, long long>>{{ACQ, -1}, {CHANGETOOL, 0}, {REL, -1}}));
}

TEST_F(ToolChoosersTest, ARecordWithAToolBeyondEightDefinesNothing) {
    // The number is refused when the record is opened, before any tool command goes out, and
    // exactly one message reports it.
    loadTooled(9, kTools);
    tap->clear();
    MsgBox::clearRecords();
    openRecord("P1");
    EXPECT_TRUE(toolCommands().empty());
    EXPECT_EQ(boxes(), QStringList{"ERR!/Tool 9 does not exist: tools are numbered 1 to 8."});
}

TEST_F(ToolChoosersTest, PostureChooserSetsTheFieldAndRecordsIt) {
    touch(field("Tch_Target_Posture_1"));
    ASSERT_TRUE(shown(mw->posture_ui));
    find<QAbstractButton>("Sel_Posture_5", mw->posture_ui)->click();
    EXPECT_EQ(field("Tch_Target_Posture_1")->text(), "5");
    EXPECT_TRUE(waitFor([&] { return !shown(mw->posture_ui); }, 5));
    EXPECT_TRUE(history().contains("\tposture Changed to 5\n"));
}

// Digits run from J6 on the left to J1 on the right: "0x10F1F0" means J6=1, J5=0, J4=F, J3=1,
// J2=F, J1=0. Pressing J1_1, J1_F and J6_0 then gives "0x00F1FF", as a joint's last press counts.
// The Z cases preset no button for J1, so OK is refused until one is pressed.
TEST_F(ToolChoosersTest, CrossoverDialogRoundTrips) {
    struct Case {
        const char *field;
        QStringList presetChecked; // the buttons checked when the dialog opens
        QStringList presses;
        const char *result; // nullptr: OK refused, field unchanged
    } cases[] = {
        {"0x000000", {"J1_0", "J2_0", "J3_0", "J4_0", "J5_0", "J6_0"}, {"J3_F"}, "0x000F00"},
        {"0xFFF011", {"J1_1", "J2_1", "J3_0", "J4_F", "J5_F", "J6_F"}, {}, "0xFFF011"},
        {"0x10F1F0", {"J1_0", "J2_F", "J3_1", "J4_F", "J5_0", "J6_1"}, {"J1_1", "J1_F", "J6_0"}, "0x00F1FF"},
        {"0x00000Z", {"J2_0", "J3_0", "J4_0", "J5_0", "J6_0"}, {}, nullptr},
        {"0x00000Z", {"J2_0", "J3_0", "J4_0", "J5_0", "J6_0"}, {"J1_1"}, "0x000001"},
    };
    auto *page = find<QAbstractButton>("Tch_UseCC");
    // Each opening of the dialog is expected to copy this switch into its own box of the same
    // name.
    page->setChecked(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        field("Tch_Target_Mt_1")->setText(c.field);
        touch(field("Tch_Target_Mt_1"));
        QWidget *dialog = mw->cc_ui;
        ASSERT_TRUE(shown(dialog));
        EXPECT_EQ(dialog->geometry(), QRect(380, 214, 521, 373));
        EXPECT_TRUE(find<QAbstractButton>("Tch_UseCC", dialog)->isChecked());
        QStringList checked;
        for (auto *b : dialog->findChildren<QAbstractButton *>(QRegularExpression("^J[1-6]_[F01]$")))
            if (b->isChecked()) checked << b->objectName();
        // findChildren() follows the object tree, not the joint numbers; sorting makes the list
        // comparable with presetChecked, which is written in sorted order.
        checked.sort();
        EXPECT_EQ(checked, c.presetChecked);
        for (const QString &b : c.presses)
            find<QAbstractButton>(b.toLatin1().constData(), dialog)->click();
        MsgBox::clearRecords();
        find<QAbstractButton>("OKBtn", dialog)->click();
        if (c.result) {
            EXPECT_EQ(field("Tch_Target_Mt_1")->text(), c.result);
            EXPECT_FALSE(shown(dialog));
            EXPECT_TRUE(history().contains(QString("\tcrossover counter Changed to %1\n").arg(c.result)));
        } else {
            EXPECT_EQ(field("Tch_Target_Mt_1")->text(), c.field);
            EXPECT_TRUE(shown(dialog));
            EXPECT_EQ(boxes(), QStringList{"Message/Choose F, 0 or 1 for every joint."});
            // A refused OK leaves the dialog open, so it is cancelled here to let the next case
            // start from a closed one.
            find<QAbstractButton>("CancelBtn", dialog)->click();
        }
    }

    // The dialog's box unchecked: the page's switch follows, and says so.
    touch(field("Tch_Target_Mt_1"));
    // The field still holds "0x000001" from the last case, a complete value, so OK is accepted and
    // only the switch changes.
    find<QAbstractButton>("Tch_UseCC", mw->cc_ui)->setChecked(false);
    find<QAbstractButton>("OKBtn", mw->cc_ui)->click();
    EXPECT_FALSE(page->isChecked());
    EXPECT_TRUE(history().contains("\tcrossover counter is disabled \n"));
    // Cancel changes nothing.
    touch(field("Tch_Target_Mt_1"));
    // Both a joint button and the box are changed before Cancel, so the two checks below show that
    // neither reaches the page.
    find<QAbstractButton>("J2_F", mw->cc_ui)->click();
    find<QAbstractButton>("Tch_UseCC", mw->cc_ui)->setChecked(true);
    find<QAbstractButton>("CancelBtn", mw->cc_ui)->click();
    EXPECT_FALSE(page->isChecked());
    EXPECT_EQ(field("Tch_Target_Mt_1")->text(), "0x000001");
}
