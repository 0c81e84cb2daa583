// The teaching page on the real main window (offscreen) against the virtual
// controller: program list over the link's own secure shell, loads through
// the controller's preprocessor and FTP, the position table, opening records
// and replace with the live position of the virtual robot. Transfers run on
// the teach session's thread; the tests wait for the page to settle.
#include "app/composition.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "motion/jog.h"
#include "pendant_workdir.h"
#include "screen_shot.h"
#include "teach/teach_file_link.h"
#include "teach/teach_session.h"
#include "teach/teach_uploads.h"
#include "teach/tolvarteach_HRK.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/teach_versions_dialog.h"
#include "ui/teaching_page.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

using simtest::waitFor;

// The trailing slash is needed, because program() and controllerFile() append file names directly
// to this path.
const char *const kHome = "/home/qx90usr/";

// Gives six records in this order: home in row 0, approach in row 1, pick [0] to pick [2] in rows
// 2 to 4, and count in row 5. The tests below address rows 1 and 5 by number, so a new line in
// between would shift them.
const QByteArray kPick = "from tolvarteach import TeachData\n"
                         "td = TeachData(__file__)\n"
                         "home = td.joint(\"home\")\n"
                         "approach = td.position(\"approach\")\n"
                         "pick = td.position(\"pick\", 3)\n"
                         "count = td.integer(\"count\")\n";

// One virtual controller and one running pendant for the whole suite; each
// test writes the programs it needs into the controller's home folder.
class TeachingPageTest : public ::testing::Test {
public:
    // The order of construction matters. The controller comes first because its settings carry the
    // ports that the link and the pendant use, and the work folder is there before the pendant
    // starts, since the tests look for its local copies under bare relative names.
    static void SetUpTestSuite() {
        env = new ControllerEnv;
        env->installControllerSet();
        wd = new PendantWorkDir;
        MsgBox::setDismissUnanswered(true);
        link = new SharedCommandLink(env->settings.commandPort);
        rb = link->rb;
        pendant = new Pendant(env->settings);
        pendant->show();
        pendant->startThreads();
    }
    // Takes things down in reverse order. The pendant is shut down only if it was built, so a
    // set-up that broke off halfway can still be cleaned up, and deleting the null pointers does
    // nothing. The static robot handle is reset by hand, otherwise it would hold its object until
    // the process ends.
    static void TearDownTestSuite() {
        if (pendant) pendant->shutdown();
        delete pendant;
        pendant = nullptr;
        delete link;
        rb.reset();
        MsgBox::setDismissUnanswered(false);
        delete wd;
        delete env;
    }

protected:
    void SetUp() override {
        ASSERT_NE(pendant, nullptr);
        mw = pendant->window();
        page = &pendant->root().teaching();
        ASSERT_NE(page, nullptr);
        MsgBox::clearRecords();
        MsgBox::clearPreparedAnswers();
        QDir home(env->path(kHome));
        for (const QString &name : home.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFileInfo(home.filePath(name)).isDir() ? QDir(home.filePath(name)).removeRecursively()
                                                   : QFile::remove(home.filePath(name));
            QFile::remove(name); // the pendant's local copy
        }
        pendant->root().teachView().setAdvanced(true);
        find<QAbstractButton>("tchAdvanceModeBtn")->setChecked(true);
    }

    // Searches the whole window by object name. A function that returns a value cannot use ASSERT,
    // so an unknown name is reported and null is returned; callers that use the result at once
    // then crash, but with the name already printed.
    template <class T = QWidget> T *find(const char *name) {
        T *t = mw->findChild<T *>(QLatin1String(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    QString current(const char *stack) {
        auto *s = find<QStackedWidget>(stack);
        return s && s->currentWidget() ? s->currentWidget()->objectName() : QString("<none>");
    }
    // Writes the program source, with .py added. The teach file that belongs to it has the same
    // name without a suffix and is read with controllerFile().
    static void program(const QString &name, const QByteArray &text) {
        ControllerEnv::writeFile(env->path(kHome + name + ".py"), text);
    }
    static QByteArray controllerFile(const QString &name) {
        return ControllerEnv::readFile(env->path(kHome + name));
    }

    // Waits until every transfer the page asked for has answered.
    void settle() {
        ASSERT_TRUE(waitFor([&] { return !page->busy(); }, 120)) << "a transfer never answered";
    }
    // Clicks `name` and waits for the transfers it started.
    void clickAndSettle(const char *name) {
        find<QAbstractButton>(name)->click();
        settle();
    }
    void listPrograms() { clickAndSettle("tchFileSelectBtn"); }
    // Chooses `name` in the program list and loads it; true when the table came up.
    bool loadProgram(const QString &name) {
        listPrograms();
        auto *tree = find<QTreeWidget>("treeWidget");
        const QList<QTreeWidgetItem *> hits = tree->findItems(name, Qt::MatchExactly, 1);
        EXPECT_EQ(hits.size(), 1) << name.toStdString();
        if (hits.isEmpty()) return false;
        tree->setCurrentItem(hits[0]);
        EXPECT_TRUE(find("tchNameEditBtn")->isEnabled());
        clickAndSettle("tchNameEditBtn");
        // The load itself is done by now; a good one shows the table on the next round.
        if (!find("tchPosSelectBtn")->isEnabled()) return false;
        return waitFor([&] { return current("tchPosBox") == "tchFilePage"; }, 10);
    }
    void loadFixed() {
        auto *tree = find<QTreeWidget>("treeWidget_2");
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        tree->setCurrentItem(tree->topLevelItem(0));
        clickAndSettle("tchNameEditBtn_2");
    }
    QStringList lastMessage() {
        const auto records = MsgBox::records();
        return records.isEmpty() ? QStringList() : QStringList{records.last().title, records.last().text};
    }
    // Selects the table row showing record `name` and opens it as the operator does.
    bool openRecord(const QString &name) {
        auto *table = find<QTableWidget>("tchFileTblWgt");
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 1)->text() == name) {
                table->setCurrentCell(r, 1);
                page->Teach_PositionNameClicked(r, 1);
                find<QAbstractButton>("tchPosEditBtn")->click();
                return current("tchPosBox") == "tchReplacePage";
            }
        ADD_FAILURE() << "no row " << name.toStdString();
        return false;
    }
    QStringList tableColumn(int c) {
        auto *table = find<QTableWidget>("tchFileTblWgt");
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, c)->text();
        return out;
    }
    std::shared_ptr<tempTeachData> td() const { return pendant->root().workingCopy().get(); }
    bool pending(const QString &name) const { return pendant->root().teachSession().isPending(name); }
    static std::vector<TeachVersions::Version> keptVersions(const QString &name) {
        return TeachVersions(QDir(TeachUploads::kVersionsFolder).absolutePath().toStdString())
            .list(name.toStdString());
    }
    // Loads `pick`, opens `record` and replaces it while the controller refuses
    // stores: the change is left pending on the pendant. Its copy there.
    QByteArray replacedWhileStoresRefused(const QString &record) {
        program("pick", kPick);
        EXPECT_TRUE(loadProgram("pick"));
        EXPECT_TRUE(openRecord(record));
        env->sim->controlOk("ftp refuse store on");
        MsgBox::prepareAnswer("YES");
        clickAndSettle("tchPosReplaceBtn");
        env->sim->controlOk("ftp refuse store off");
        return ControllerEnv::readFile("pick");
    }

    // googletest makes a new fixture object for each test, so whatever has to last for the whole
    // suite is static. The window and page pointers below are fetched again in SetUp().
    static ControllerEnv *env;
    static PendantWorkDir *wd;
    static SharedCommandLink *link;
    static std::shared_ptr<rblib3::Robot> rb;
    static Pendant *pendant;
    MainWindow *mw = nullptr;
    TeachingPage *page = nullptr;
};

ControllerEnv *TeachingPageTest::env = nullptr;
PendantWorkDir *TeachingPageTest::wd = nullptr;
SharedCommandLink *TeachingPageTest::link = nullptr;
std::shared_ptr<rblib3::Robot> TeachingPageTest::rb;
Pendant *TeachingPageTest::pendant = nullptr;

} // namespace

TEST_F(TeachingPageTest, ProgramListHoldsTheHomeFoldersProgramsOnly) {
    for (const char *name : {"a.py", "b.pyc", "notes.txt", "c.py.bak", "my prog.py"})
        ControllerEnv::writeFile(env->path(kHome + QString(name)), "");
    listPrograms();
    auto *tree = find<QTreeWidget>("treeWidget");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "01.");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "a");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "02.");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "my prog");
    EXPECT_EQ(page->count, 2);
    // Listing leads back to the first page with a placeholder in the name field, and loading stays
    // disabled until an entry is chosen.
    EXPECT_EQ(current("tchPosBox"), "page");
    EXPECT_EQ(find<QLineEdit>("tchFileNameEdit")->text(), "Teach File Name*");
    EXPECT_FALSE(find("tchNameEditBtn")->isEnabled());
}

TEST_F(TeachingPageTest, AProgramWithABlankLoadsIntoTheTable) {
    program("my prog", kPick);
    ASSERT_TRUE(loadProgram("my prog")) << lastMessage().join(" / ").toStdString();
    EXPECT_EQ(page->loadedFile(), "my prog");
    EXPECT_EQ(find<QLineEdit>("tchFileNameEdit")->text(), "my prog");
    EXPECT_TRUE(find("tchPosSelectBtn")->isEnabled());
    EXPECT_TRUE(mw->action("actionViewer")->isEnabled());
    EXPECT_TRUE(pendant->root().teachView().fileOpened());
    EXPECT_EQ(pendant->root().teachView().pane(), TeachView::Pane::Jog);
    EXPECT_EQ(tableColumn(1), (QStringList{"home", "approach", "pick [0]", "pick [1]", "pick [2]", "count"}));
    EXPECT_EQ(tableColumn(19), (QStringList{"0", "1", "2", "3", "4", "5"}));
    ASSERT_FALSE(controllerFile("my prog").isEmpty());
    EXPECT_EQ(ControllerEnv::readFile("my prog"), controllerFile("my prog"));
    EXPECT_TRUE(MsgBox::records().isEmpty());
}

TEST_F(TeachingPageTest, PreprocessorRefusalsShowTheirTextAndStillTakeTheFile) {
    struct Case {
        const char *program;
        QByteArray text;
        QString message;
    } cases[] = {
        {"big", "td.position(\"p\", 11)\n", "Python Teaching data size exceeded 10.\nPlease change it."},
        {"many",
         QByteArray("td.position(\"a\", 10)\ntd.position(\"b\", 10)\ntd.position(\"c\", 10)\n"
                    "td.position(\"d\", 10)\ntd.position(\"e\", 10)\ntd.position(\"f\", 10)\n"
                    "td.position(\"g\", 10)\ntd.position(\"h\", 10)\ntd.position(\"i\", 10)\n"
                    "td.position(\"j\", 10)\ntd.position(\"k\")\n"),
         "The total size of\nPython teaching data exceeds 100.\nPlease change it."},
        {"twice", "td.position(\"p\")\ntd.joint(\"p\")\n",
         "Python Teaching name is the same.\nPlease change it."},
        {"badname", "td.position(\"9lives\")\n", "Please check your\nPython Teaching Data.\nPreMsg=3009"},
    };
    const QByteArray org = ControllerEnv::readFile("org");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        program(c.program, c.text);
        // A teach file taught earlier: the refusal leaves it for the pendant to show.
        ControllerEnv::writeFile(env->path(kHome + QString(c.program)), org);
        MsgBox::clearRecords();
        EXPECT_FALSE(loadProgram(c.program));
        EXPECT_EQ(lastMessage(), (QStringList{"Message", c.message}));
        EXPECT_FALSE(find("tchPosSelectBtn")->isEnabled());
        EXPECT_EQ(current("tchPosBox"), "waitPage");
        EXPECT_EQ(page->loadedFile(), c.program);
        EXPECT_EQ(td()->ztf().inputFile(), c.program);
    }
}

TEST_F(TeachingPageTest, FaultyTeachFilesAreReportedAndKeepTheWorkingCopy) {
    // A program whose teach file on the controller is not JSON: the preprocessor
    // refuses it and the download cannot be read either.
    program("broken", "td.position(\"p\")\n");
    ControllerEnv::writeFile(env->path(kHome + QString("broken")), "{ not json");
    EXPECT_FALSE(loadProgram("broken"));
    EXPECT_EQ(lastMessage().value(0), "Message");
    EXPECT_TRUE(lastMessage().value(1).startsWith("Please check your\nPython Teaching Data.\nException="));

    struct Case {
        const char *what;
        QByteArray content;
        QString holds;
    } cases[] = {
        {"not JSON", "{\"version\": \"100\", \"teach_data\": [", ""},
        {"no records", R"({"version": "100", "teach_data": [], "frame_offset": [], "tool_offset": []})",
         "Teaching file format is incorrect."},
        {"legacy layout", R"({"version": "1", "teachdata": [], "baseoffset": [], "tooloffset": []})",
         "Teaching file format is incorrect."},
        {"over the size limit", "{\"teach_data\": [" + QByteArray(3 << 20, ' ') + "]}",
         "is larger than 2097152 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<tempTeachData> before = td();
        ControllerEnv::writeFile(env->path(kHome + QString("teach_data")), c.content);
        MsgBox::clearRecords();
        loadFixed();
        const QStringList msg = lastMessage();
        ASSERT_EQ(msg.size(), 2);
        EXPECT_EQ(msg[0], "Message");
        EXPECT_TRUE(msg[1].startsWith("Please check your Python Teaching Data.\n=")) << msg[1].toStdString();
        EXPECT_TRUE(msg[1].contains(c.holds)) << msg[1].toStdString();
        EXPECT_FALSE(find("tchPosSelectBtn")->isEnabled());
        EXPECT_EQ(td(), before);
    }
}

TEST_F(TeachingPageTest, TheFixedListLoadsWithoutThePreprocessor) {
    ControllerEnv::writeFile(env->path(kHome + QString("teach_data")), ControllerEnv::readFile("org"));
    loadFixed();
    ASSERT_TRUE(waitFor([&] { return current("tchPosBox") == "tchFilePage"; }, 10));
    EXPECT_TRUE(MsgBox::records().isEmpty());
    EXPECT_EQ(page->loadedFile(), "teach_data");
    EXPECT_TRUE(find("tchPosSelectBtn")->isEnabled());
}

TEST_F(TeachingPageTest, OrdersOpeningRecordsRadioPairsAndTheEditMarker) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    auto *order = find<QComboBox>("tchFileShowOpt");
    order->setCurrentIndex(2);
    EXPECT_EQ(tableColumn(3),
              (QStringList{"Position", "Position", "Position", "Position", "Joint", "Integer"}));
    order->setCurrentIndex(1);
    EXPECT_EQ(tableColumn(1), (QStringList{"approach", "count", "home", "pick [0]", "pick [1]", "pick [2]"}));
    order->setCurrentIndex(0);

    ASSERT_TRUE(openRecord("home"));
    EXPECT_EQ(page->selectedRecord(), "home");
    EXPECT_TRUE(find<QAbstractButton>("tchReplaceCurrentCoord_2")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>("tchReplaceCurrentCoord_4")->isChecked());
    EXPECT_EQ(find<QTabWidget>("tabWidget_3")->currentIndex(), 1);
    EXPECT_EQ(current("tchTargetPosBox"), "tchTargetJntPage");
    EXPECT_EQ(current("tchRightBox"), "tchRbMotionPage");
    EXPECT_EQ(find<QLineEdit>("tchFilePosName")->text(), "home");
    EXPECT_EQ(find<QLabel>("label_27")->text(), "home");
    EXPECT_EQ(find<QLineEdit>("Tch_Target_J1")->text(), "0.000");
    EXPECT_EQ(find<QLineEdit>("Tch_Target_Mt_1")->text(), "0x000000");
    EXPECT_EQ(find<QLineEdit>("Tch_Select_Tool")->text(), "No Tool");

    ASSERT_TRUE(openRecord("pick [1]"));
    EXPECT_TRUE(find<QAbstractButton>("tchReplaceCurrentCoord_1")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>("tchReplaceCurrentCoord_3")->isChecked());
    EXPECT_EQ(find<QTabWidget>("tabWidget_3")->currentIndex(), 0);
    EXPECT_EQ(current("tchTargetPosBox"), "tchTargetXYPage");
    EXPECT_EQ(current("tchCurPosBox"), "tchCurXYPage");

    // The second pair follows the first and the other way round.
    find<QAbstractButton>("tchReplaceCurrentCoord_4")->click();
    EXPECT_TRUE(find<QAbstractButton>("tchReplaceCurrentCoord_2")->isChecked());
    EXPECT_EQ(current("tchTargetPosBox"), "tchTargetJntPage");
    find<QAbstractButton>("tchReplaceCurrentCoord_1")->click();
    EXPECT_TRUE(find<QAbstractButton>("tchReplaceCurrentCoord_3")->isChecked());
    EXPECT_EQ(current("tchCurPosBox"), "tchCurXYPage");

    auto *x = find<QLineEdit>("Tch_Target_X");
    x->setText("12.5");
    emit x->textEdited("12.5");
    emit x->textEdited("12.55");
    EXPECT_EQ(find<QLineEdit>("tchFilePosName")->text(), "pick [1]*");
    EXPECT_EQ(find<QLabel>("label_29")->text(), "pick [1]*");

    // Opening without a selected row
    find<QTableWidget>("tchFileTblWgt")->setCurrentItem(nullptr);
    MsgBox::clearRecords();
    page->Teach_PositionNameDoubleClicked();
    EXPECT_EQ(lastMessage(), (QStringList{"ERR!", "Select Your Position"}));
}

// The program declares P1 so that it fits the record in the prepared file.
TEST_F(TeachingPageTest, ARecordsToolIsShownWhenItIsOpened) {
    program("tooled", "td.position(\"P1\")\n");
    QByteArray org = ControllerEnv::readFile("org");
    // QByteArray::replace() changes each occurrence and does so silently. If the spacing in the
    // file differed nothing would be replaced, and the check for "Tool 3" at the end would catch
    // it.
    org.replace("\"ToolNo\": 0", "\"ToolNo\": 3");
    ControllerEnv::writeFile(env->path(kHome + QString("tooled")), org);
    ASSERT_TRUE(loadProgram("tooled"));
    ASSERT_TRUE(openRecord("P1"));
    EXPECT_EQ(find<QLineEdit>("Tch_Select_Tool")->text(), "Tool 3");
}

TEST_F(TeachingPageTest, ReplaceStoresTheLivePositionAndUploadsTheFile) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    ASSERT_TRUE(openRecord("approach"));

    const pyjson::Value joints = rb->jmark();
    ASSERT_TRUE(joints[0].asBool());
    const double j1 = joints[1].asDouble() + 7.5;
    ASSERT_TRUE(rb->acq_permission()[0].asBool());
    EXPECT_TRUE(rb->jntmove(j1, joints[2].asDouble(), joints[3].asDouble(), joints[4].asDouble(),
                            joints[5].asDouble(), joints[6].asDouble(), 60.0, 0.1, 0.1)[0]
                    .asBool());
    rb->rel_permission();
    ASSERT_TRUE(waitFor([&] { return std::abs(td()->getCurJointList()[0] - j1) < 1e-3; }, 30));

    auto *x = find<QLineEdit>("Tch_Target_X");
    emit x->textEdited("1");
    find<QLineEdit>("Tch_Select_Tool")->setText("Tool 2");
    MsgBox::prepareAnswer("YES");
    clickAndSettle("tchPosReplaceBtn");

    EXPECT_EQ(find<QLineEdit>("tchFilePosName")->text(), "approach");
    const QByteArray local = ControllerEnv::readFile("pick");
    EXPECT_EQ(controllerFile("pick"), local);
    const TolvarTeachFile::Data saved = TolvarTeachFile::parse(local.toStdString(), "pick");
    const LivePosition live = td()->getCurPositionList_all();
    EXPECT_EQ(saved.teach->realValue(1, "Jnt1"), live.joints[0]);
    EXPECT_EQ(saved.teach->realValue(1, "PosX"), live.pose[0]);
    EXPECT_TRUE(saved.teach->value(1, "ToolNo").isInt());
    EXPECT_EQ(saved.teach->value(1, "ToolNo").asInt(), 2);
    EXPECT_FALSE(saved.teach->textValue(1, "DateTime").empty());
    EXPECT_EQ(find<QLineEdit>("Tch_Target_X")->text(), QString::asprintf("%.3f", live.pose[0]));
}

// A refused upload is told, the file is marked and remembered as pending, and
// the change reaches the controller once it takes files again, with nothing
// redone by the operator.
TEST_F(TeachingPageTest, AFailedUploadIsToldKeptAndSentAgain) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    ASSERT_TRUE(openRecord("home"));
    const QByteArray original = controllerFile("pick");
    auto mark = [&] { return mw->findChild<QLabel *>("tchFilePendingMark"); };
    EXPECT_TRUE(!mark() || mark()->isHidden());

    env->sim->controlOk("ftp refuse store on");
    MsgBox::prepareAnswer("YES");
    clickAndSettle("tchPosReplaceBtn");
    const QStringList box = lastMessage();
    EXPECT_EQ(box.value(0), "ERR!");
    EXPECT_TRUE(box.value(1).contains("pick") && box.value(1).contains("550") &&
                box.value(1).contains("kept on the pendant"))
        << box.value(1).toStdString();
    EXPECT_EQ(controllerFile("pick"), original);
    const QByteArray changed = ControllerEnv::readFile("pick");
    EXPECT_NE(changed, original);
    ASSERT_NE(mark(), nullptr);
    EXPECT_FALSE(mark()->isHidden());
    EXPECT_TRUE(ControllerEnv::readFile(TeachUploads::kPendingFile).contains("\"pick\""));

    // Still refused: the retry fails quietly and the mark stays.
    MsgBox::clearRecords();
    page->retryPending();
    settle();
    EXPECT_TRUE(MsgBox::records().isEmpty());
    EXPECT_FALSE(mark()->isHidden());

    env->sim->controlOk("ftp refuse store off");
    page->retryPending();
    settle();
    EXPECT_EQ(controllerFile("pick"), changed);
    EXPECT_TRUE(mark()->isHidden());
    EXPECT_EQ(mw->statusLabel()->text(), "pick sent to the controller");
    EXPECT_FALSE(ControllerEnv::readFile(TeachUploads::kPendingFile).contains("\"pick\""));
}

// A pending file never silently replaces a controller copy that changed
// meanwhile: the operator chooses, and both copies are kept as versions.
TEST_F(TeachingPageTest, APendingFileAsksBeforeReplacingANewerControllerCopy) {
    for (const char *answer : {"YES", "NO"}) {
        SCOPED_TRACE(answer);
        const QByteArray mine = replacedWhileStoresRefused("home");
        QByteArray theirs = controllerFile("pick");
        theirs += "\n"; // changed by someone else, as far as bytes go
        ControllerEnv::writeFile(env->path(kHome + QString("pick")), theirs);

        MsgBox::clearRecords();
        MsgBox::prepareAnswer(answer);
        page->retryPending();
        settle();
        ASSERT_FALSE(MsgBox::records().isEmpty());
        EXPECT_EQ(MsgBox::records().last().title, "Question");
        const QByteArray chosen = std::string(answer) == "YES" ? mine : theirs;
        EXPECT_EQ(controllerFile("pick"), chosen);
        EXPECT_EQ(ControllerEnv::readFile("pick"), chosen);
        EXPECT_FALSE(pending("pick"));
        const auto kept = keptVersions("pick");
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(QByteArray::fromStdString(TeachVersions::content(kept[0])), chosen);
        EXPECT_EQ(QByteArray::fromStdString(TeachVersions::content(kept[1])),
                  std::string(answer) == "YES" ? theirs : mine);
    }
}

// The controller's secure shell and FTP end their idle sessions while the
// command link stays up: teaching goes on, each session opened again at its
// next use, and the status feed keeps running.
TEST_F(TeachingPageTest, TeachingGoesOnAfterTheControllerDroppedItsSessions) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    EXPECT_NE(env->sim->controlOk("ssh drop"), "0");
    env->sim->controlOk("ftp drop");
    ASSERT_TRUE(loadProgram("pick")) << "preprocessor and download";
    ASSERT_TRUE(openRecord("home"));
    env->sim->controlOk("ftp drop");
    MsgBox::clearRecords();
    MsgBox::prepareAnswer("YES");
    clickAndSettle("tchPosReplaceBtn");
    EXPECT_EQ(lastMessage().value(0), "Question") << lastMessage().join(": ").toStdString();
    EXPECT_EQ(controllerFile("pick"), ControllerEnv::readFile("pick"));
    EXPECT_FALSE(pending("pick"));
    // A fresh status record arrives after the drop.
    VEXO *feed = pendant->statusReader();
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(waitFor([&] { return feed->secondsSinceRecord() < 0.5; }, 20));
    EXPECT_TRUE(feed->running());
}

// Three replaces, then Versions: restoring the oldest gives the controller
// the original file byte for byte, and the restore is recorded and kept.
TEST_F(TeachingPageTest, VersionsRestoreTheOriginalFile) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    const QByteArray original = controllerFile("pick");
    for (const char *record : {"home", "approach", "pick [1]"}) {
        ASSERT_TRUE(openRecord(record));
        MsgBox::prepareAnswer("YES");
        clickAndSettle("tchPosReplaceBtn");
    }
    ASSERT_NE(controllerFile("pick"), original);
    const auto kept = keptVersions("pick");
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.back().info.note, "downloaded");

    auto *button = find<QAbstractButton>("viewerVersionsBtn");
    ASSERT_NE(button, nullptr);
    QString shown;
    // The list opens once the session has read the versions.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TeachVersionsDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        shown = dialog->list->item(0)->text();
        dialog->list->setCurrentRow(dialog->list->count() - 1);
        keepScreen(mw, {dialog}, "teach_versions.png");
        MsgBox::prepareAnswer("YES");
        dialog->restoreBtn->click();
        if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    button->click();
    ASSERT_TRUE(waitFor([&] { return !poll.isActive(); }, 60)) << "the versions list never opened";
    settle();
    EXPECT_TRUE(shown.contains("saved") && shown.contains("pick [1]")) << shown.toStdString();
    EXPECT_EQ(controllerFile("pick"), original);
    EXPECT_EQ(ControllerEnv::readFile("pick"), original);
    EXPECT_EQ(td()->get_dataFrame()->rowCount(),
              TolvarTeachFile::parse(original.toStdString(), "pick").teach->rowCount());
    const auto after = keptVersions("pick");
    ASSERT_EQ(after.size(), kept.size() + 1);
    EXPECT_EQ(after.front().info.note, "restored version 1");
    EXPECT_TRUE(ControllerEnv::readFile("history.txt")
                    .contains("Teach Restore: pick " + QByteArray::fromStdString(kept.back().info.time)));
}

TEST_F(TeachingPageTest, AFailedSaveUploadsNothing) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    ASSERT_TRUE(openRecord("home"));
    const QByteArray local = ControllerEnv::readFile("pick");
    const QByteArray remote = controllerFile("pick");
    td()->get_dataFrame()->setValue(5, "Description", pyjson::Value::object()); // cannot be written
    MsgBox::prepareAnswer("YES");
    clickAndSettle("tchPosReplaceBtn");
    EXPECT_EQ(lastMessage().value(0), "ERR!");
    EXPECT_EQ(ControllerEnv::readFile("pick"), local);
    EXPECT_EQ(controllerFile("pick"), remote);
}

TEST_F(TeachingPageTest, ReplaceAskedNoOrWithoutARowChangesNothing) {
    program("pick", kPick);
    ASSERT_TRUE(loadProgram("pick"));
    const QByteArray local = ControllerEnv::readFile("pick");
    MsgBox::prepareAnswer("NO");
    clickAndSettle("tchPosReplaceBtn");
    find<QTableWidget>("tchFileTblWgt")->setCurrentItem(nullptr);
    MsgBox::prepareAnswer("YES");
    clickAndSettle("tchPosReplaceBtn");
    EXPECT_EQ(lastMessage(), (QStringList{"ERR!", "Select Your Data"}));
    EXPECT_EQ(ControllerEnv::readFile("pick"), local);
}

// The pendant cannot be built without its teach file link: construction fails
// and says why, instead of running half-built.
TEST(TeachingPageLink, AWindowWithoutItsTeachFileLinkIsNotBuilt) {
    ControllerEnv env;
    PendantWorkDir wd;
    MsgBox::setDismissUnanswered(true);
    struct Case {
        const char *what;
        Settings settings;
    } cases[] = {{"login refused", env.settings}, {"host key refused", env.settings}};
    cases[0].settings.userPassword = "wrong";
    cases[1].settings.knownHosts = env.dir.filePath("empty_known_hosts");
    ControllerEnv::writeFile(cases[1].settings.knownHosts, "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The jog engine of a window closes the command client as it goes.
        SharedCommandLink link(env.settings.commandPort);
        EXPECT_THROW(Pendant pendant(c.settings), MainWindowError);
    }
    MsgBox::setDismissUnanswered(false);
}

// Taps on the screen while the worker waits on a controller: each is posted
// as a touch on the I/O page's toolbar button and timed until the page shows.
class ScreenProbe {
public:
    explicit ScreenProbe(MainWindow *mw) : mw_(mw) {}
    // Milliseconds from the tap to the I/O page being shown, or -1 when it never was.
    qint64 tapIO() {
        QToolButton *b = button("actionIO");
        auto *pages = mw_->findChild<QStackedWidget *>("pageList");
        if (!b || !pages) return -1;
        mw_->Action_tchPage(); // another page first
        QElapsedTimer t;
        t.start();
        const QPoint at = b->rect().center();
        QCoreApplication::postEvent(
            b, new QMouseEvent(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            b, new QMouseEvent(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        if (!waitFor([&] { return pages->currentWidget()->objectName() == "IOPage"; }, 30)) return -1;
        return t.elapsed();
    }
    // The median of `n` taps.
    qint64 medianOf(int n) {
        std::vector<qint64> ms;
        for (int i = 0; i < n; ++i)
            ms.push_back(tapIO());
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }

private:
    QToolButton *button(const char *action) {
        for (QToolBar *bar : mw_->findChildren<QToolBar *>())
            if (QAction *a = mw_->action(action))
                if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a))) return b;
        return nullptr;
    }
    MainWindow *mw_;
};

// A program loads while the controller's FTP service hangs: the screen
// answers throughout, the controls that would start a second transfer are
// off, a held jog is still stopped when the screen stalls, and the load ends
// once the service is let go.
TEST_F(TeachingPageTest, TheScreenAnswersWhileAProgramLoadsFromAHungService) {
    program("pick", kPick);
    listPrograms();
    auto *tree = find<QTreeWidget>("treeWidget");
    const QList<QTreeWidgetItem *> hits = tree->findItems("pick", Qt::MatchExactly, 1);
    ASSERT_EQ(hits.size(), 1);
    tree->setCurrentItem(hits[0]);
    env->sim->controlOk("ftp hang on");
    find<QAbstractButton>("tchNameEditBtn")->click();
    ASSERT_TRUE(page->busy());
    EXPECT_FALSE(find("tchFileSelectBtn")->isEnabled());
    EXPECT_FALSE(find("tchNameEditBtn")->isEnabled());
    waitFor([] { return false; }, 1.0); // the download is on its way and hangs

    ScreenProbe probe(mw);
    const qint64 median = probe.medianOf(5);
    EXPECT_GE(median, 0) << "a tap was not handled";
    EXPECT_LT(median, 100) << "the screen answered a tap only after " << median << " ms";
    EXPECT_TRUE(page->busy()) << "the load should still wait for the hung service";

    // A held J1+ while the load waits, then a screen that stalls (whatever
    // holds it): J1 stops within a second of the stall's start.
    mw->Action_tchPage();
    JogEngine *engine = pendant->root().jogEngine();
    ASSERT_NE(engine, nullptr);
    auto j1 = [] { return std::stod(env->sim->controlOk("joints")); };
    auto *plusJ1 = find<QAbstractButton>("tchJ1HighBtn");
    const double start = j1();
    emit plusJ1->pressed();
    ASSERT_TRUE(waitFor([&] { return j1() > start + 0.5; }, 20)) << "the jog did not start";
    std::vector<std::pair<double, double>> samples; // seconds since the stall began, J1
    std::atomic<bool> sampling{true};
    QElapsedTimer stall;
    stall.start();
    std::thread watcher([&] {
        while (sampling) {
            samples.emplace_back(stall.elapsed() / 1000.0, j1());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // the screen's thread held
    sampling = false;
    watcher.join();
    double atOne = NAN, last = NAN;
    for (const auto &sample : samples) {
        if (sample.first <= 1.0) atOne = sample.second;
        last = sample.second;
    }
    EXPECT_NEAR(last, atOne, 0.01) << "J1 still moved more than a second into the stall";
    EXPECT_TRUE(waitFor([&] { return !engine->holdRunning(); }, 5));
    emit plusJ1->released();
    EXPECT_TRUE(page->busy()) << "the load goes on after the stop";

    env->sim->controlOk("ftp hang off");
    settle();
    mw->Action_teaching();
    EXPECT_TRUE(find("tchFileSelectBtn")->isEnabled());
    EXPECT_TRUE(find("tchPosSelectBtn")->isEnabled()) << lastMessage().join(" / ").toStdString();
    EXPECT_EQ(page->loadedFile(), "pick");
    EXPECT_EQ(ControllerEnv::readFile("pick"), controllerFile("pick"));
}

// Hold-to-run against a controller whose FTP service hangs (it takes the
// connection and never greets): the pending change's retry waits for a held
// jog to end and runs after it, on the session's thread, where the hung
// service holds neither the screen nor the stop.
TEST_F(TeachingPageTest, AHungFtpServiceNeverKeepsAHeldJogMoving) {
    const QByteArray changed = replacedWhileStoresRefused("approach");
    ASSERT_TRUE(pending("pick"));
    env->sim->controlOk("ftp hang on");

    JogEngine *engine = pendant->root().jogEngine();
    ASSERT_NE(engine, nullptr);
    auto j1 = [] { return std::stod(env->sim->controlOk("joints")); };
    auto *plusJ1 = find<QAbstractButton>("tchJ1HighBtn");
    const double start = j1();
    emit plusJ1->pressed();
    ASSERT_TRUE(waitFor([&] { return j1() > start + 0.5; }, 20)) << "the jog did not start";

    // The timer's retry comes during the hold: held back, the jog goes on.
    auto *timer = pendant->root().teaching().findChild<QTimer *>("tchRetryTimer");
    ASSERT_NE(timer, nullptr);
    timer->start(1);
    waitFor([] { return false; }, 0.5);
    EXPECT_TRUE(engine->holdRunning());
    EXPECT_FALSE(page->busy()) << "a retry started during the hold";
    const double during = j1();
    EXPECT_TRUE(waitFor([&] { return j1() > during + 0.5; }, 20)) << "the held jog stopped";

    // The release stops the jog; the held-back retry then waits on the hung service off the screen's thread.
    emit plusJ1->released();
    EXPECT_FALSE(engine->holdRunning());
    ASSERT_TRUE(waitFor([&] { return page->busy(); }, 20)) << "the held-back retry did not start";
    waitFor([] { return false; }, 0.5);
    const double stopped = j1();
    ScreenProbe probe(mw);
    const qint64 median = probe.medianOf(3);
    EXPECT_GE(median, 0);
    EXPECT_LT(median, 100) << "the screen answered a tap only after " << median << " ms";
    EXPECT_NEAR(j1(), stopped, 0.01) << "J1 moved after the release";
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(pending("pick"));

    env->sim->controlOk("ftp hang off");
    settle();
    EXPECT_FALSE(pending("pick"));
    EXPECT_EQ(controllerFile("pick"), changed);
}
