// The home and setting pages on the real forms: memo and service card kept in
// their files across restarts, the clock setting reaching the virtual
// controller's root session, and the press-and-hold device tests on the
// development device layer.
#include "composed_window.h"
#include "device/controller_session.h"
#include "device/device.h"
#include "gui_wait.h"
#include "log_capture.h"
#include "model/settings.h"
#include "services_fixture.h"
#include "setting_wd.h"
#include "sim/services/controller_clock.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace {

// The tests use this in two ways: to read what a step logged, and with the result dropped so that
// the next step starts with an empty log.
QStringList takeLog() { return LogCapture::take(); }

// Reads through Qt's "text" property, so labels, line edits and buttons need no cast. A missing
// widget fails the test but returns an empty string, so the remaining checks still run.
QString text(QWidget *root, const char *name) {
    auto *w = root->findChild<QWidget *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w ? w->property("text").toString() : QString();
}
// The ASSERT leaves only this helper, not the calling test, which goes on to its next line after
// the failure is recorded.
void setText(QWidget *root, const char *name, const QString &value) {
    auto *w = root->findChild<QWidget *>(name);
    ASSERT_NE(w, nullptr) << name;
    w->setProperty("text", value);
}
QTextEdit *memo(QWidget *root) { return root->findChild<QTextEdit *>("memoEdit"); }

// Keeps a picture of the window for a reviewer when the test run names a folder.
void keepPicture(QWidget *w, const QString &name) {
    // Without the variable no picture is taken. Otherwise pending events run first so the grab
    // shows the finished layout; "home-memo-card" becomes home-memo-card.png in that folder.
    const QString out = qEnvironmentVariable("PENDANT_TEST_OUTPUT");
    if (out.isEmpty()) return;
    QDir().mkpath(out);
    QApplication::processEvents();
    w->grab().save(out + "/" + name + ".png");
}

// The last modal box that went through MsgBox, as "title|text".
QString lastBox() {
    // With no box recorded the result is empty, so a comparison fails cleanly instead of calling
    // last() on an empty list.
    const auto records = MsgBox::records();
    return records.isEmpty() ? QString() : records.last().title + "|" + records.last().text;
}

// Fixture for the tests that need only host devices. The windows are locals of the test bodies, so
// they are gone before the work directory here is destroyed. Calling start() again in one test
// acts as a restart, because the directory and its files stay.
class PageTest : public ::testing::Test {
protected:
    // Each test gets a newly made set of host devices, so no device object is carried over from
    // the test before.
    void SetUp() override { device::setDevices(device::makeHostDevices()); }
    ComposedWindow start() {
        auto w = ComposedWindow::make();
        w->show();
        logInAs(w, login::USER);
        return w;
    }
    ScratchWorkdir wd;
    PreparedBoxes answers;
    LogCapture log;
};

TEST_F(PageTest, MemoAndCardAreStoredAndComeBackAfterARestart) {
    // Must be set before start(): with no asInfo.txt in the directory, the window takes its card
    // from here while it comes up.
    settings().serviceCard = QStringList{"Default Co", "help@default.example", "+1 555", "default.example"};
    {
        // The enclosing braces end the window's life. What the next block finds can therefore only
        // have come through the files.
        auto w = start();
        // No card stored yet: the configured default is written and shown.
        EXPECT_EQ(ScratchWorkdir::read(wd.path("asInfo.txt")),
                  "Default Co\nhelp@default.example\n+1 555\ndefault.example\n");
        // The "Edit" widgets show the stored card, while the "Editor" widgets take the input. The
        // checks below rely on the two differing until the operator confirms.
        EXPECT_EQ(text(w.get(), "companyEdit"), "Default Co");
        EXPECT_EQ(text(w.get(), "siteEditor"), "default.example"); // editors start with the card
        EXPECT_EQ(memo(w.get())->toPlainText(), "");

        w->setMemoText("first line\nsecond line"); // the memo keyboard's OK
        // The file holds the memo plus one closing line feed, which loading takes off again, so
        // repeated restarts do not add blank lines.
        EXPECT_EQ(ScratchWorkdir::read(wd.path("memo.txt")), "first line\nsecond line\n");

        const char *editors[] = {"companyEditor", "emailEditor", "phoneEditor", "siteEditor"};
        // The phone is left empty on purpose: it must be stored as an empty third line, or the
        // site would move up into the phone's place at the next load.
        const QString card[] = {"ACME Service", "svc@acme.example", "", "acme.example"};
        for (int i = 0; i < 4; ++i)
            setText(w.get(), editors[i], card[i]);
        // The answer has to be queued before the click, because the question is asked and answered
        // inside it.
        MsgBox::prepareAnswer("NO");
        w->findChild<QAbstractButton *>("asInfoEditBtn")->click();
        EXPECT_EQ(text(w.get(), "companyEdit"), "Default Co"); // not stored on No
        MsgBox::prepareAnswer("YES");
        w->findChild<QAbstractButton *>("asInfoEditBtn")->click();
        // The question is still the last box after a Yes: success is reported in the log only,
        // with no second box.
        EXPECT_EQ(lastBox(), "A/S Info set|Do you want to set Info?");
        EXPECT_EQ(ScratchWorkdir::read(wd.path("asInfo.txt")),
                  "ACME Service\nsvc@acme.example\n\nacme.example\n");
        EXPECT_EQ(text(w.get(), "phoneEdit"), "");
        EXPECT_TRUE(takeLog().contains("as Info set ok"));
    }
    {
        auto w = start();
        EXPECT_EQ(memo(w.get())->toPlainText(), "first line\nsecond line");
        EXPECT_EQ(text(w.get(), "companyEdit"), "ACME Service");
        EXPECT_EQ(text(w.get(), "siteEdit"), "acme.example");
        // The editors are refilled from the stored card at start. That is why changing the phone
        // alone can write four complete lines below.
        EXPECT_EQ(text(w.get(), "emailEditor"), "svc@acme.example");
        // Changing one field keeps the other three.
        setText(w.get(), "phoneEditor", "+1 777");
        MsgBox::prepareAnswer("YES");
        w->findChild<QAbstractButton *>("asInfoEditBtn")->click();
        EXPECT_EQ(ScratchWorkdir::read(wd.path("asInfo.txt")),
                  "ACME Service\nsvc@acme.example\n+1 777\nacme.example\n");
        // Four empty fields ask first; No keeps the card.
        for (const char *e : {"companyEditor", "emailEditor", "phoneEditor", "siteEditor"})
            setText(w.get(), e, "");
        MsgBox::prepareAnswer("NO");
        w->findChild<QAbstractButton *>("asInfoEditBtn")->click();
        // The empty card has its own question text, so the operator is not asked the ordinary one
        // when about to wipe everything.
        EXPECT_EQ(lastBox(), "A/S Info set|All four fields are empty.\nDo you want to set an empty Info?");
        EXPECT_EQ(text(w.get(), "companyEdit"), "ACME Service");
        EXPECT_EQ(ScratchWorkdir::read(wd.path("asInfo.txt")),
                  "ACME Service\nsvc@acme.example\n+1 777\nacme.example\n");
        keepPicture(w.get(), "home-memo-card");
        // Typing goes through the text-changed notification.
        memo(w.get())->append("third");
        EXPECT_EQ(ScratchWorkdir::read(wd.path("memo.txt")), "first line\nsecond line\nthird\n");
        w->findChild<QAbstractButton *>("memoClearBtn")->click();
        // Clearing leaves a file with a single line feed rather than removing it. The last start
        // below reads that back as an empty memo.
        EXPECT_EQ(ScratchWorkdir::read(wd.path("memo.txt")), "\n");
    }
    auto w = start();
    EXPECT_EQ(memo(w.get())->toPlainText(), "");
}

TEST_F(PageTest, BrokenFilesAreLoadedAsFarAsTheyGoAndNotRewritten) {
    // The bytes are Latin-1 and not valid UTF-8. The literal is split because "\xdf" followed
    // directly by "e" would be read as one longer hex escape.
    const QByteArray memoBytes("Gr\xfc\xdf"
                               "e\r\nno final line feed");
    // Two lines instead of four: the company and mail are taken, and the missing phone comes up
    // empty.
    const QByteArray cardBytes("Only Company\nonly@mail\n");
    ScratchWorkdir::write(wd.path("memo.txt"), memoBytes);
    ScratchWorkdir::write(wd.path("asInfo.txt"), cardBytes);
    auto w = start();
    EXPECT_EQ(memo(w.get())->toPlainText(), QString::fromLatin1("Gr\xfc\xdf"
                                                                "e\nno final line feed"));
    EXPECT_EQ(text(w.get(), "emailEdit"), "only@mail");
    EXPECT_EQ(text(w.get(), "phoneEdit"), "");
    // Filling the memo changes its text, and a text change normally writes the file. Comparing the
    // raw bytes shows that loading does not do so: a save would at least have added the closing
    // line feed.
    EXPECT_EQ(ScratchWorkdir::read(wd.path("memo.txt")), memoBytes);
    EXPECT_EQ(ScratchWorkdir::read(wd.path("asInfo.txt")), cardBytes);
}

TEST_F(PageTest, UnreadableFilesLeaveTheFormsTexts) {
    // Folders in place of the files: they exist but cannot be read as files.
    QDir().mkdir(wd.path("memo.txt"));
    QDir().mkdir(wd.path("asInfo.txt"));
    auto w = start();
    EXPECT_EQ(memo(w.get())->toPlainText(), "");
    EXPECT_TRUE(takeLog().contains("memo file status error!"));
    // The default card is written only when nothing is stored under that name, so the folder must
    // still be there.
    EXPECT_TRUE(QFileInfo(wd.path("asInfo.txt")).isDir());
}

TEST_F(PageTest, TestButtonsDriveTheDevicesOnlyWhileHeld) {
    // One row per button: the status text while held, and the log lines for press and release. A
    // null onPress means no press line is checked, as for the speaker, whose only line here comes
    // on release.
    struct Case {
        const char *button, *status, *onPress, *onRelease;
    } cases[] = {
        {"speakerBtn", "speaker ON", nullptr, "Buzzer_Sound (development host)"},
        {"vibrationBtn", "vibration ON", "Vibration_ON (development host)",
         "Vibration_OFF (development host)"},
        {"ledRightBtn", "ledRight ON", "Servo_ON (development host)", "Servo_OFF (development host)"},
    };
    auto w = start();
    w->Action_setting();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        auto *b = w->findChild<QAbstractButton *>(c.button);
        ASSERT_NE(b, nullptr);
        takeLog();
        for (int round = 0; round < 2; ++round) { // a second hold behaves as the first
            // mousePress leaves the button down until mouseRelease, so the held state can be
            // examined in between.
            QTest::mousePress(b, Qt::LeftButton);
            EXPECT_TRUE(b->isChecked());
            if (round == 0) keepPicture(w.get(), QStringLiteral("setting-holding-%1").arg(c.button));
            EXPECT_EQ(w->statusLabel()->text(), c.status);
            QStringList log = takeLog();
            if (c.onPress) {
                EXPECT_TRUE(log.contains(c.onPress)) << log.join('|').toStdString();
            }
            // The log was emptied just before the press, so a release line here would mean the
            // device was stopped while the button was still held.
            EXPECT_FALSE(log.contains(c.onRelease));

            QTest::mouseRelease(b, Qt::LeftButton);
            EXPECT_FALSE(b->isChecked()) << "latched after release";
            log = takeLog();
            EXPECT_TRUE(log.contains(c.onRelease)) << log.join('|').toStdString();
            EXPECT_EQ(w->statusLabel()->text(), c.status); // left for the status feed to clear
        }
    }
}

// --- Rights ----------------------------------------------------------------------

// Each privileged operation's handler, called at each level with its control
// enabled by hand (as a wrong frame or focus would leave it): it runs only
// for the levels the rules give, and the page enables its controls for
// exactly those.
TEST_F(PageTest, EachOperationRunsOnlyFromItsLevelWhateverTheWidgetsShow) {
    using login::Operation;
    // "run" calls the operation and "done" tells whether it took effect. "least" is written out
    // here rather than read from the rules, so a wrong entry in the rule table shows up.
    struct Case {
        const char *what;
        Operation op;
        int least;
        std::function<void(MainWindow &)> run;
        std::function<bool(MainWindow &)> done;
    };
    // A handler that passes its level check gets as far as its question, so a box with that title
    // proves it ran. Case matters: "Time set" is the question, "Time Set" the result.
    auto asked = [](const char *title) {
        return [title](MainWindow &) {
            for (const auto &r : MsgBox::records())
                if (r.title == title) return true;
            return false;
        };
    };
    bool chosen = false;
    const Case cases[] = {
        {"setting page", Operation::Setting, login::USER, [](MainWindow &w) { w.Action_setting(); },
         [](MainWindow &w) {
             return w.findChild<QStackedWidget *>("pageList")->currentWidget()->objectName() == "settingPage";
         }},
        {"teaching page", Operation::Teaching, login::USER, [](MainWindow &w) { w.Action_teaching(); },
         [](MainWindow &w) {
             return w.findChild<QStackedWidget *>("pageList")->currentWidget()->objectName() ==
                    "teachingPage";
         }},
        {"clock", Operation::SetClock, login::USER, [](MainWindow &w) { w.set_asTime(); }, asked("Time set")},
        {"card", Operation::SetCard, login::USER, [](MainWindow &w) { w.set_asInfo(); },
         asked("A/S Info set")},
        {"vibration test", Operation::DeviceTest, login::USER,
         [](MainWindow &w) {
             // The release follows at once so the vibration is not left on for the next case;
             // "done" looks for the line of the press.
             w.pressed_vibration_Btn();
             w.released_vibration_Btn();
         },
         [](MainWindow &) { return takeLog().contains("Vibration_ON (development host)"); }},
        {"history clear", Operation::ClearHistory, login::USER,
         [](MainWindow &w) {
             w.findChild<QTextEdit *>("historyLine")->setPlainText("kept");
             auto *b = w.findChild<QAbstractButton *>("historyClearBtn");
             // A disabled button ignores click(), which would test the widget and not the handler
             // behind it. The text put in above gives the clear something to remove.
             b->setEnabled(true);
             b->click();
         },
         [](MainWindow &w) { return w.findChild<QTextEdit *>("historyLine")->toPlainText().isEmpty(); }},
        {"update file", Operation::Update, login::EXPERT, [](MainWindow &w) { w.set_updateDirectory(); },
         [&chosen](MainWindow &) { return chosen; }},
        {"update start", Operation::Update, login::EXPERT, [](MainWindow &w) { w.clicked_startUpdate_Btn(); },
         asked("Question")},
    };
    // The casts give the braced list a single element type, which the loop needs.
    for (int level : {login::kGuest, int(login::USER), int(login::ENGINEER), int(login::EXPERT)}) {
        auto w = start(); // logged in as USER
        // start() has already logged in a USER, so the session is ended first. The guest level is
        // this logged-out state and has no login of its own.
        w.root().style().check_logout();
        if (level != login::kGuest) logInAs(w, login::Level(level));
        w->chooseUpdateFile = [&chosen] {
            chosen = true;
            return QString();
        };
        // Walks the rule table itself, so a control added to a rule is checked here without
        // touching the cases.
        for (const login::OperationRule &rule : login::operationRules())
            for (const char *name : rule.controls) {
                auto *control = w->findChild<QWidget *>(name);
                ASSERT_NE(control, nullptr) << name;
                EXPECT_EQ(control->isEnabled(), level >= rule.least) << name << " at level " << level;
            }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level));
            EXPECT_EQ(login::allows(level, c.op), level >= c.least);
            // Back to the main page first: the first case may leave the setting page open, and a
            // later page check must not pass on what an earlier case did. Boxes, log and flag are
            // emptied for the same reason.
            w->Action_home();
            MsgBox::clearRecords();
            takeLog();
            chosen = false;
            c.run(*w);
            EXPECT_EQ(c.done(*w), level >= c.least);
        }
    }
}

// A USER tabbing through the setting page never reaches the update's buttons.
TEST_F(PageTest, KeysNeverReachTheUpdateBelowExpert) {
    auto w = start();
    w->Action_setting();
    // Qt gives keyboard focus only within the active window; without this focusWidget() could stay
    // null and the walk would prove nothing.
    QApplication::setActiveWindow(w.get());
    auto *first = w->findChild<QWidget *>("yearEdit");
    ASSERT_NE(first, nullptr);
    first->setFocus();
    QStringList visited;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
        if (QWidget *f = QApplication::focusWidget()) visited << f->objectName();
    }
    EXPECT_FALSE(visited.contains("updateDirBtn")) << visited.join(' ').toStdString();
    EXPECT_FALSE(visited.contains("updateOKBtn"));
    EXPECT_TRUE(visited.contains("dateTimeEditBtn")) << "the keys do move the focus";
    // Second try, aimed straight at the buttons: a disabled widget neither takes the focus nor
    // acts on the space key.
    for (const char *name : {"updateDirBtn", "updateOKBtn"}) {
        auto *b = w->findChild<QAbstractButton *>(name);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    }
    // Starting an update asks a question first, so an empty record means it was never reached.
    EXPECT_TRUE(MsgBox::records().isEmpty());
}

// --- Clock against the virtual controller's secure shell ----------------------

class ClockTest : public testsupport::ServicesTest {
protected:
    // The devices and the session opener are in place before the window exists. The login comes
    // before Action_setting because that page is refused to a guest.
    void SetUp() override {
        device::setDevices(device::makeHostDevices());
        device::setControllerSession(device::sshSessionOpener(rootSettings()));
        w = ComposedWindow::make();
        logInAs(w, login::USER);
        w->Action_setting();
    }
    // The window is a member and would outlive this function, so it is dropped first, while the
    // session opener and devices it may use are still set.
    void TearDown() override {
        w.reset();
        device::setControllerSession({});
        device::setDevices(device::makeHostDevices());
    }
    void setClockFields(const std::array<QString, 6> &values) {
        const char *names[] = {"yearEdit", "monthEdit", "dayEdit", "hourEdit", "minuteEdit", "secondEdit"};
        for (int i = 0; i < 6; ++i)
            setText(w.get(), names[i], values[i]);
    }
    // Cut to the minute because the clock runs on after being set. Both this and the values set in
    // the tests are local time, so the time zone cancels out.
    static QString controllerMinute() {
        return QDateTime::fromSecsSinceEpoch(services().clock().now()).toString("yyyy-MM-dd HH:mm");
    }
    ScratchWorkdir wd;
    PreparedBoxes answers;
    ComposedWindow w;
};

TEST_F(ClockTest, SetTimeSetsBothClocksThroughTheRootSession) {
    setClockFields({"2031", "1", "2", "3", "4", "5"});
    // Two answers in order: YES for the question, OK for the result box that follows once the
    // controller has replied.
    MsgBox::prepareAnswer("YES");
    MsgBox::prepareAnswer("OK");
    w->findChild<QAbstractButton *>("dateTimeEditBtn")->click();
    // Set off the screen's thread: the button waits for the answer.
    EXPECT_FALSE(w->findChild<QAbstractButton *>("dateTimeEditBtn")->isEnabled());
    ASSERT_TRUE(simtest::waitFor([&] { return lastBox() == "Time Set|Time Setup Ok"; }, 30))
        << lastBox().toStdString();
    EXPECT_TRUE(w->findChild<QAbstractButton *>("dateTimeEditBtn")->isEnabled());
    // The time set was 03:04:05, so the reply has 55 seconds to arrive before the minute would
    // change.
    EXPECT_EQ(controllerMinute(), "2031-01-02 03:04");
    // The development clock now reads from the value set.
    EXPECT_TRUE(device::RTC1307_TimeRead().startsWith("2031-01-02 03:0"));
}

TEST_F(ClockTest, BadValuesAreRefusedAndNothingIsSent) {
    // A known time that no case enters. It starts on a full minute, so the unchanged "12:00" below
    // holds for all cases run within 60 seconds.
    services().clock().set(QDateTime(QDate(2040, 6, 1), QTime(12, 0)).toSecsSinceEpoch());
    // The rows also fix the order of checks. 2021 is no leap year, so 29 February fails on the
    // day; year 2000 is named before the odd month "012". Second 61 is refused even though NO is
    // queued, so the values are checked before the question is asked.
    struct Case {
        std::array<QString, 6> fields;
        const char *answer;
        const char *box;
    } cases[] = {
        {{"2020", "3", "7", "9", "5", "1"}, "YES", "Date/Time error!|Please check the Year!"},
        {{"2021", "2", "29", "9", "5", "1"}, "YES", "Date/Time error!|Please check the Day!"},
        {{"2000", "012", "1", "0", "0", "0"}, "YES", "Date/Time error!|Please check the Year!"},
        {{"2024", "1", "1", "0", "", "0"}, "YES", "Date/Time error!|Please check the Date/Time!"},
        {{"2024", "1", "1", "0", "0", "61"}, "NO", "Date/Time error!|Please check the Second!"},
        {{"2024", "1", "1", "0", "0", "0"}, "NO", "Time set|Do you want to set the time?"}, // nothing happens
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        setClockFields(c.fields);
        MsgBox::prepareAnswer(c.answer);
        MsgBox::prepareAnswer("OK");
        w->set_asTime();
        EXPECT_EQ(lastBox(), c.box);
        // A refused value uses fewer answers than were queued; one left over would answer the
        // first box of the next case.
        MsgBox::clearPreparedAnswers();
        EXPECT_EQ(controllerMinute(), "2040-06-01 12:00");
    }
}

TEST_F(ClockTest, AControllerThatCannotBeReachedIsReportedNotAnnouncedAsDone) {
    auto broken = rootSettings();
    broken.port = 1; // nothing listens there
    // Replaces the opener set in SetUp while the window is already open, so this relies on the
    // opener being looked up when the time is set.
    device::setControllerSession(device::sshSessionOpener(broken));
    setClockFields({"2031", "1", "2", "3", "4", "5"});
    MsgBox::prepareAnswer("YES");
    MsgBox::prepareAnswer("OK");
    w->set_asTime();
    ASSERT_TRUE(
        simtest::waitFor([&] { return lastBox() == "Date/Time error!|Please check the Date/Time!"; }, 30));
    // Looks through all boxes, since a success message shown before the error would not be visible
    // in lastBox().
    const auto records = MsgBox::records();
    for (const auto &r : records)
        EXPECT_NE(r.text, "Time Setup Ok");
    EXPECT_EQ(lastBox(), "Date/Time error!|Please check the Date/Time!");
}

} // namespace
