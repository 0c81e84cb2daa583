// Robot identification on the real main form: the model table, the
// compatibility gate with its box, status label, top bar and history line,
// and identification from the virtual controller's first status record.
#include "app/identification.h"
#include "app/vexo.h"
#include "composed_window.h"
#include "device/device.h"
#include "model/history.h"
#include "sim_controller.h"
#include "tests/shell/stage_dir.h"
#include "ui/environment.h"
#include "ui/mainwindow.h"
#include "ui/style.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Each test runs in its own working directory beside the stage's, so the
// forms are found at ../_uiFiles and the history files are its own.
class IdentTest : public ::testing::Test {
protected:
    // The stage's work directory is entered first, then the fresh directory is made and entered,
    // so the relative copy of org and each relative history path land in the new one. MsgBox keeps
    // its answers and records outside the fixture, so they are cleared before the window exists.
    // Otherwise a count of one box could include a box from an earlier test.
    void SetUp() override {
        enterStageWorkdir();
        dir = std::make_unique<QTemporaryDir>(QStringLiteral(PENDANT_STAGE_DIR "/wd-ident-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        ASSERT_TRUE(QDir::setCurrent(dir->path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENDANT_STAGE_DIR "/wd/org"), QStringLiteral("org")));
        QApplication::setQuitOnLastWindowClosed(false);
        MsgBox::clearPreparedAnswers();
        MsgBox::clearRecords();
        MsgBox::setDismissUnanswered(true);
        w = ComposedWindow::make();
        w->show();
        Identification::Hooks h;
        // The hook holds a plain pointer to the window's style object, and the Identification
        // below takes the window, its history and its jog environment by pointer or reference. The
        // window must therefore outlive id.
        h.lockTeaching = [st = &w.root().style()] { st->lockTeaching(); };
        id = std::make_unique<Identification>(*w, &w.root().history(), w.root().style().modelEnv.get(), h);
        id->settlePause = 0;
    }
    // id goes before the window it points into. The working directory then moves back to the
    // stage's, because the temporary directory is removed when dir is replaced or destroyed and
    // should not be the current one by then.
    void TearDown() override {
        id.reset();
        w.reset();
        MsgBox::setDismissUnanswered(false);
        QDir::setCurrent(QStringLiteral(PENDANT_STAGE_DIR "/wd"));
    }

    // A missing label is recorded as a failure and read as empty text, so the test goes on to its
    // other checks instead of following a null pointer.
    QString label(const char *name) const {
        auto *l = w->findChild<QLabel *>(name);
        EXPECT_NE(l, nullptr) << name;
        return l ? l->text() : QString();
    }
    QString modelPage() const {
        auto *s = w->findChild<QStackedWidget *>("modelWidget");
        return s && s->currentWidget() ? s->currentWidget()->objectName() : QString();
    }
    // The path is relative, so this reads the history of the current test directory. A file that
    // does not exist reads as empty, which is why a check that some text is absent also holds when
    // nothing was ever written.
    QString historyFile() const {
        QFile f(QStringLiteral("history.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::unique_ptr<QTemporaryDir> dir;
    ComposedWindow w;
    std::unique_ptr<Identification> id;
};

TEST_F(IdentTest, ModelStringChoosesPageAxesAndEncoderReset) {
    using Reset = std::optional<std::array<double, 6>>;
    // An empty reset means the model has no encoder reset position. QMH0650P, QMH0650N and
    // QMH0650X share page and axis count but differ in the reset, so the whole model string
    // matters there and not just its first three letters. An unknown code is no error: it gets the
    // empty page, "None" and 0 axes.
    struct Case {
        QString model, page, labelName, labelText, axes;
        Reset reset;
    } cases[] = {
        {"QMH0650P", "VexoPage", "vexoModelName", "QMH0650P", "6", std::array<double, 6>{0, 0, 180, 0, 0, 0}},
        {"QMH0650N", "VexoPage", "vexoModelName", "QMH0650N", "6", std::array<double, 6>{0, 0, 145, 0, 0, 0}},
        {"QMH0650X", "VexoPage", "vexoModelName", "QMH0650X", "6", std::nullopt},
        {"QMK0800A", "DeltaPage", "deltaModelName", "QMK0800A", "4", std::array<double, 6>{0, 0, 0, 0, 0, 0}},
        {"QMJ0600A", "ScaraPage", "scaraModelName", "QMJ0600A", "4", std::nullopt},
        {"ZZZ0100", "NonePage", "linearModelName_4", "None", "0", std::nullopt},
    };
    // All cases run on the same window, so each must replace what the last one left. The unknown
    // code, for example, has to move the form away from ScaraPage.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model.toStdString());
        QString ioCode;
        // A separate object is built to catch the code passed to the first hook; the other two
        // hooks stay empty. For QMH0650P the hook receives "QMH". ioCode is captured by reference
        // and declared earlier, so it outlives the hook.
        Identification hooked(*w, &w.root().history(), w.root().style().modelEnv.get(),
                              {[&ioCode](const QString &code) { ioCode = code; }, nullptr, nullptr});
        hooked.settlePause = 0;
        hooked.set_manipType(c.model);
        EXPECT_EQ(modelPage(), c.page);
        EXPECT_EQ(label(c.labelName.toLatin1()), c.labelText);
        EXPECT_EQ(label("axisNum"), c.axes);
        EXPECT_EQ(hooked.encreset_position(), c.reset);
        EXPECT_EQ(ioCode, c.model.left(3));
        // The jog environment hears of every code, known or not.
        EXPECT_EQ(w.root().style().modelEnv->model(), c.model.left(3));
    }
}

TEST_F(IdentTest, MalformedModelOrVersionIsAnError) {
    // Five characters are too few for a model, whereas the seven of ZZZ0100 are accepted in the
    // table above. The version needs digits after its V: a letter among them, no digits or an
    // empty text all throw.
    EXPECT_THROW(id->set_manipType("QMH06"), IdentificationError);
    EXPECT_THROW(id->check_Version("QMH0650P", "V1x3"), IdentificationError);
    EXPECT_THROW(id->check_Version("QMH0650P", "V"), IdentificationError);
    EXPECT_THROW(id->check_Version("QMH0650P", ""), IdentificationError);
    EXPECT_EQ(Identification::versionNumber("V131"), 131);
}

TEST_F(IdentTest, GateRefusesUnsupportedModelsAndOldControllers) {
    // The rows sit on both sides of each limit: QMJ is refused at 130 and passes at 131, QMH is
    // refused at 123 and passes at 124. QML is refused even at 131. A QMJ on an old controller
    // counts as an unsupported type, not an old version, so its history line carries the model
    // code instead of the version number.
    struct Case {
        QString model, version;
        Identification::Gate gate;
        QString message, history;
    } cases[] = {
        {"QML0100A", "V131", Identification::Gate::RefusedType, "Doesn't support this Robot type",
         History::versionModelText(PENDANT_VERSION_TEXT, "QML")},
        {"QMJ0600A", "V130", Identification::Gate::RefusedType, "Doesn't support this Robot type",
         History::versionModelText(PENDANT_VERSION_TEXT, "QMJ")},
        {"QMJ0600A", "V131", Identification::Gate::Pass, "", ""},
        {"QMH0650P", "V123", Identification::Gate::RefusedVersion, "Doesn't support this MCS Version",
         History::versionMcsText(PENDANT_VERSION_TEXT, "123")},
        {"QMH0650P", "V124", Identification::Gate::Pass, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.model + " " + c.version).toStdString());
        // A refusal leaves teaching locked, a box on record and a line in the history file. Each
        // case therefore gets a new window and directory, or the counts of one below would fail
        // from the second refusal on.
        TearDown();
        SetUp();
        // Only the text before the line break is kept as the serial. The history line and the
        // label are both checked for SN-77 further down.
        id->set_manipSerial("SN-77\nrest");
        const bool loginBefore = w->action("actionLogin")->isEnabled();
        const bool teachingBefore = w->action("actionTeaching")->isEnabled();
        const bool settingBefore = w->action("actionSetting")->isEnabled();
        const QString settingIconBefore = w->action("actionSetting")->property("iconFile").toString();
        // The answer must be ready before the call: on the GUI thread the box has been shown and
        // recorded by the time check_Version returns, as the checks right after it rely on.
        MsgBox::prepareAnswer("OK");

        EXPECT_EQ(id->check_Version(c.model, c.version), c.gate);

        if (c.gate == Identification::Gate::Pass) {
            EXPECT_TRUE(MsgBox::records().isEmpty());
            EXPECT_FALSE(w.root().style().loginState.loggedIn());
            EXPECT_EQ(w->action("actionLogin")->isEnabled(), loginBefore);
            EXPECT_EQ(w->action("actionTeaching")->isEnabled(), teachingBefore);
            EXPECT_EQ(w->action("actionSetting")->isEnabled(), settingBefore);
            EXPECT_EQ(w->action("actionSetting")->property("iconFile").toString(), settingIconBefore);
            EXPECT_FALSE(historyFile().contains("version check"));
            MsgBox::clearPreparedAnswers();
            continue;
        }
        ASSERT_EQ(MsgBox::records().size(), 1);
        EXPECT_EQ(MsgBox::records()[0].title, "Version Error!");
        EXPECT_EQ(MsgBox::records()[0].text, c.message);
        EXPECT_EQ(w->statusLabel()->text(), "Version Error!\n" + c.message);
        // Teaching shut for every level; no guest gets the setting page, a
        // login still does.
        EXPECT_FALSE(w.root().style().loginState.loggedIn());
        EXPECT_TRUE(w.root().style().teachingLocked());
        EXPECT_TRUE(w->action("actionLogin")->isEnabled());
        EXPECT_FALSE(w->action("actionTeaching")->isEnabled());
        EXPECT_FALSE(w->action("actionSetting")->isEnabled());
        // One history line: time stamp, the robot's serial, the event.
        const QStringList lines = historyFile().split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1);
        // The time stamp at the front varies, so only the end of the line is compared.
        EXPECT_TRUE(lines[0].endsWith(" SN-77\t" + c.history)) << lines[0].toStdString();
        EXPECT_TRUE(label("serialNum") == "SN-77");
        // The slot is called directly, past the disabled action, so the handler itself has to turn
        // the guest away. The same is done for teaching below.
        w->Action_setting();
        EXPECT_NE(w->findChild<QStackedWidget *>("pageList")->currentWidget()->objectName(), "settingPage");
        // A login reopens the setting page, but the teaching lock outranks the login level and
        // keeps that action disabled with its disabled icon.
        w.root().style().enter(login::USER, "op1");
        EXPECT_FALSE(w->action("actionTeaching")->isEnabled());
        EXPECT_EQ(w->action("actionTeaching")->property("iconFile").toString(),
                  style::menuIcon("teaching_disable"));
        EXPECT_TRUE(w->action("actionSetting")->isEnabled());
        w->Action_teaching();
        EXPECT_NE(w->findChild<QStackedWidget *>("pageList")->currentWidget()->objectName(), "teachingPage");
        w.root().style().check_logout();
    }
}

// The refusal's box waits for the operator on the GUI thread, never on the
// caller's: the status reader goes on while it is up.
TEST_F(IdentTest, RefusalDoesNotHoldTheCallingThread) {
    // Written on the reader thread and polled here, hence atomic. The polling gives the call at
    // least five seconds, 500 rounds of 10 ms, before it counts as stuck.
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        EXPECT_EQ(id->check_Version("QMH0650P", "V100"), Identification::Gate::RefusedVersion);
        returned = true;
    });
    // No events are processed meanwhile: a caller waiting for the box would never return.
    for (int i = 0; i < 500 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This is a non-fatal check so that the join below is still reached; destroying a thread that
    // has not been joined would end the whole program.
    EXPECT_TRUE(returned);
    reader.join();
    // No events have run since the refusal, so the box is still pending and the answer is in place
    // before the loop below lets it open.
    MsgBox::prepareAnswer("OK");
    for (int i = 0; i < 500 && MsgBox::records().isEmpty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(MsgBox::records().size(), 1);
    EXPECT_EQ(MsgBox::records()[0].title, "Version Error!");
    EXPECT_EQ(MsgBox::records()[0].text, "Doesn't support this MCS Version");
    EXPECT_FALSE(w->action("actionSetting")->isEnabled());
}

// A version text that cannot be read locks as a refusal does: no guest gets
// the setting page.
TEST_F(IdentTest, UnreadableVersionGivesAGuestNoSettingPage) {
    StatusRecord r;
    r.modelname = "QMH0650P";
    r.mcsVersion = "Vx.y";
    r.mcsVersionText = "Vx.y";
    // Unlike check_Version, identify does not throw on a bad version. It keeps the reason in
    // failure() and locks the form.
    id->identify(r);
    QApplication::processEvents();
    EXPECT_FALSE(id->failure().isEmpty());
    EXPECT_FALSE(w.root().style().loginState.loggedIn());
    EXPECT_FALSE(w->action("actionSetting")->isEnabled());
    EXPECT_FALSE(w->action("actionTeaching")->isEnabled());
    w->Action_setting();
    EXPECT_NE(w->findChild<QStackedWidget *>("pageList")->currentWidget()->objectName(), "settingPage");
}

TEST_F(IdentTest, HomePageLabels) {
    // The four parts are joined in the order given, without separators.
    id->parsingHWVersion("0", "1", "1", "0");
    EXPECT_EQ(label("HWVersion"), "0110");
    id->set_robotVersion("V131", "20261201");
    EXPECT_EQ(label("MCSVersion"), "V131, 20261201");
    id->print_dateTime();
    // Only the shape is checked, with three spaces between date and time, because the real clock
    // is running.
    EXPECT_TRUE(QRegExp(R"(\d{4}\.\d{2}\.\d{2}   \d{2}:\d{2}:\d{2})").exactMatch(label("dateTimeEdit")))
        << label("dateTimeEdit").toStdString();

    // On the development host the label follows the pendant clock once it is set.
    const QDateTime host(QDate(2024, 3, 7), QTime(9, 5, 1));
    // The host clock is frozen in 2024 so that the 2031 time written next can only come from the
    // pendant clock. The device set is shared by the whole process, so the default one is put back
    // at the end of the test.
    device::setDevices(device::makeHostDevices([host] { return host; }));
    device::RTC1307_TimeWrite(2031, 1, 2, 10, 20, 30);
    id->print_dateTime();
    EXPECT_EQ(label("dateTimeEdit"), "2031.01.02   10:20:30");
    device::setDevices(device::makeHostDevices());
}

// The status reader's first record from the virtual controller identifies the
// robot on the reader's thread.
struct Fed {
    // Declared before the reader, so the controller is destroyed after the reader that talks to
    // it.
    std::unique_ptr<simtest::SimController> controller;
    std::unique_ptr<VEXO> reader;
    std::atomic<int> identified{0};
};

std::unique_ptr<Fed> feed(Identification &id, ComposedWindow &cw, std::vector<std::string> options) {
    MainWindow &w = *cw;
    auto f = std::make_unique<Fed>();
    f->controller = std::make_unique<simtest::SimController>(std::move(options));
    VEXO::Hooks h;
    Fed *raw = f.get();
    // The count goes up only after identify has returned, so a test that sees 1 knows the call is
    // complete. The raw pointer stays valid when the result is handed to the caller, because Fed
    // lives on the heap and only its unique_ptr moves.
    h.identify = [&id, raw](const StatusRecord &r) {
        id.identify(r);
        ++raw->identified;
    };
    h.firstRecordDone = [&cw] { cw.root().style().modelEnv->setFirstRecordDone(); };
    f->reader = std::make_unique<VEXO>(f->controller->userSettings(), h);
    // With the window as context object, text emitted on the reader's thread is queued and set on
    // the GUI thread. The connection is made before the reader starts so that no early text is
    // lost.
    QObject::connect(f->reader.get(), &VEXO::statusText, &w,
                     [&w](const QString &t) { w.statusLabel()->setText(t); });
    f->reader->connect();
    f->reader->start();
    return f;
}

TEST_F(IdentTest, FirstStatusRecordIdentifiesTheRobot) {
    auto f = feed(
        *id, w,
        {"--model", "QMJ0600A", "--serial", "SCARA-9", "--mcs-version", "V1.3.0-r1", "--hw-version", "6"});
    // Both conditions are needed: the count rises on the reader's thread, while the box opens on
    // the GUI thread and may come later.
    ASSERT_TRUE(simtest::waitFor([&] { return f->identified == 1 && !MsgBox::records().isEmpty(); }));
    // V1.3.0-r1 is read as 130, one below what a QMJ needs. The labels and the jog environment are
    // filled in all the same, and the hardware version 6 appears as four binary digits, 0110.
    EXPECT_EQ(MsgBox::records()[0].text, "Doesn't support this Robot type");
    EXPECT_EQ(label("serialNum"), "SCARA-9");
    EXPECT_EQ(label("scaraModelName"), "QMJ0600A");
    EXPECT_EQ(label("HWVersion"), "0110");
    EXPECT_EQ(label("MCSVersion"), "V130, 20261201");
    EXPECT_EQ(w.root().style().modelEnv->model(), "QMJ");
    EXPECT_EQ(w.root().style().modelEnv->servoFlag(), 0);
    EXPECT_TRUE(f->reader->running());
    // The reader is stopped while id and the window still exist, since its hooks use both.
    f->reader->stop();
}

TEST_F(IdentTest, UnreadableVersionKeepsTheLiveStatusAndSaysWhy) {
    auto f = feed(*id, w, {"--model", "QMH0650P", "--mcs-version", "Vx.y-r1"});
    ASSERT_TRUE(simtest::waitFor([&] { return f->identified == 1; }));
    // The status text reaches the label through the GUI thread's queue, so it may arrive after the
    // count has already risen.
    ASSERT_TRUE(simtest::waitFor(
        [&] { return w->statusLabel()->text().startsWith("Robot identification failed!"); }));
    EXPECT_TRUE(w->statusLabel()->text().contains("Vx.y-r1"));
    EXPECT_FALSE(w->action("actionTeaching")->isEnabled());
    // The position keeps coming: the arm moved by the controller shows up.
    auto *x = w->findChild<QLabel *>("Tch_Cur_J1");
    ASSERT_NE(x, nullptr);
    // feed() connects only the status text, so the test wires the position itself. value(8) yields
    // an empty string if the list is shorter, and the 12.5 placed below is expected as "12.500".
    QObject::connect(f->reader.get(), &VEXO::positionTexts, w.get(),
                     [x](const QStringList &t) { x->setText(t.value(8)); });
    f->controller->sim->controlOk("place 12.5 0 90 0 90 0");
    EXPECT_TRUE(simtest::waitFor([&] { return x->text() == "12.500"; })) << x->text().toStdString();
    EXPECT_TRUE(f->reader->running());
    // The model code was taken over even though the version could not be read.
    EXPECT_EQ(w.root().style().modelEnv->model(), "QMH");
    f->reader->stop();
}

} // namespace
