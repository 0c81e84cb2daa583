// Login and logout on the real forms of a pendant wired to the virtual
// controller: what each level unlocks, the history lines, the teach-mode
// marker on the controller, the refusals, and that no password is written.
#include "access_fixture.h"
#include "app/composition.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "model/history.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>

namespace {

using simtest::waitFor;

// Ids and passwords differ between the levels, so one level's pair can be tried on another and a
// password found in the output can be traced to its account.
const LoginAccount kUser{"op1", "u-Secret1"}, kEngineer{"eng1", "e-Secret2"}, kExpert{"exp1", "x-Secret3"};

// Runs a whole Pendant against the controller environment instead of the composed window of
// AccessTest, because these tests also check the history file, the log and the marker on the
// controller. A test calls start() first; until then pendant and w are null and the helpers must
// not be used.
class LoginTest : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so the working directory is already in place when
    // the logger starts in it. The message box records are shared by the whole process and may
    // hold entries of an earlier test.
    void SetUp() override {
        installLogger(".");
        MsgBox::clearRecords();
    }
    void TearDown() override {
        // The pendant goes first so that whatever it logs while closing still finds the logger
        // installed.
        pendant.reset();
        uninstallLogger();
        MsgBox::clearPreparedAnswers();
    }
    void start(const LoginAccount &user, const LoginAccount &engineer, const LoginAccount &expert) {
        QApplication::setQuitOnLastWindowClosed(false);
        // The accounts must be in the settings before the Pendant is constructed from them.
        env.settings.user = user;
        env.settings.engineer = engineer;
        env.settings.expert = expert;
        pendant = std::make_unique<Pendant>(env.settings);
        w = pendant->window();
        w->show();
    }

    QWidget *form() const { return pendant->root().style().login; }
    // A missing child is reported by name and returned as null; root itself must not be null.
    template <class T = QWidget> T *in(QObject *root, const char *name) const {
        T *t = root->findChild<T *>(QLatin1String(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    QString label(const char *name) const { return in<QLabel>(w, name)->text(); }
    // Compares icons by the file name kept in a property of the action, since a QIcon does not
    // tell which file it came from.
    QString icon(const char *action) const { return w->action(action)->property("iconFile").toString(); }
    QString historyBox() const { return in<QTextEdit>(w, "historyLine")->toPlainText(); }
    // Looks for the file under the environment's own path for the controller, so it shows what the
    // controller side did, not what the window believes.
    bool marker() const { return QFile::exists(env.path("/tmp/tolvar_teach")); }
    void touchAction(const char *name) {
        QAction *a = w->action(name);
        // An action has a widget just on the bars it was added to, so the first bar that returns
        // one gets the click.
        for (QToolBar *bar : {w->findChild<QToolBar *>("menu"), w->findChild<QToolBar *>("homeToolbar")})
            if (QWidget *b = bar->widgetForAction(a)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << name << " is on no bar";
    }
    // Fills the form and presses Login; `level` is the radio button's name.
    void submit(const char *level, const QString &id, const QString &password) {
        // The fields are filled directly, without the on-screen keyboard; the Login button gets a
        // real click, so the form's own check runs.
        in<QAbstractButton>(form(), level)->setChecked(true);
        in<QLineEdit>(form(), "ID_QLine")->setText(id);
        in<QLineEdit>(form(), "PW_QLine")->setText(password);
        QTest::mouseClick(in<QAbstractButton>(form(), "Login_Button"), Qt::LeftButton);
    }
    static QString readFile(const QString &name) { return QString::fromUtf8(ControllerEnv::readFile(name)); }
    // Every place a password could have been written to.
    QString everythingWritten() const {
        // Joins both files with the texts on screen, so one search covers them all. A new place
        // that shows or stores login data has to be added here to be covered.
        return readFile("Infolog") + readFile("history.txt") + historyBox() + label("modeName") +
               label("accountLabel2");
    }

    // Members are destroyed in reverse order, so the environment and the working directory outlive
    // the pendant that uses them.
    ControllerEnv env;
    WorkDir wd;
    std::unique_ptr<Pendant> pendant;
    // Owned by pendant and valid as long as it is.
    MainWindow *w = nullptr;
};

// Each pass goes through a refused login, a good one and a logout. The next level therefore starts
// as guest, and settings left over from the level before would show up in its checks.
TEST_F(LoginTest, EachLevelUnlocksTeachingAndSettingUntilLogout) {
    start(kUser, kEngineer, kExpert);
    const struct {
        const char *radio, *level;
        LoginAccount account;
        int frameHeight;
    } levels[] = {{"User_check", "USER", kUser, 361},
                  {"Engineer_check", "ENGINEER", kEngineer, 361},
                  {"Expert_check", "EXPERT", kExpert, 441}};
    // Lets pending layout work finish, so that the sizes taken next are the settled ones to
    // compare with after each login and logout.
    QApplication::processEvents();
    const QRect pageArea = w->centralWidget()->geometry();
    const int barWidth = w->findChild<QToolBar *>("homeToolbar")->width();
    for (const auto &l : levels) {
        SCOPED_TRACE(l.level);
        touchAction("actionLogin");
        ASSERT_TRUE(form()->isVisible());
        EXPECT_EQ(form()->geometry(), QRect(417, 30, 446, 548));
        EXPECT_TRUE(form()->isModal());
        EXPECT_FALSE(w->action("actionLogin")->isChecked());
        EXPECT_EQ(in<QLineEdit>(form(), "PW_QLine")->text(), "") << "the form opens with no password";

        // The answer is queued before the click because the refusal box comes up while the click
        // is being handled.
        MsgBox::prepareAnswer("OK");
        // One extra character makes the password wrong while the id and level stay right, so the
        // password alone causes the refusal.
        submit(l.radio, l.account.id, l.account.password + "x");
        // Records pile up over the three passes, which is why the newest one is read.
        ASSERT_FALSE(MsgBox::records().isEmpty());
        EXPECT_EQ(MsgBox::records().last().title, "Message");
        EXPECT_EQ(MsgBox::records().last().text, "Please check your ID or password.");
        EXPECT_TRUE(form()->isVisible());
        // A refusal leaves the typed password for correction; the successful login below empties
        // the field.
        EXPECT_EQ(in<QLineEdit>(form(), "PW_QLine")->text(), l.account.password + "x");
        EXPECT_FALSE(pendant->root().style().loginState.loggedIn());

        // The form is still open from the refusal, so the second try needs no new touch on the
        // Login entry.
        submit(l.radio, l.account.id, l.account.password);
        EXPECT_FALSE(form()->isVisible());
        EXPECT_EQ(in<QLineEdit>(form(), "PW_QLine")->text(), "");
        EXPECT_TRUE(pendant->root().style().loginState.loggedIn());
        EXPECT_EQ(pendant->root().style().loginState.levelName(), l.level);
        EXPECT_EQ(pendant->root().style().loginState.account(), l.account.id);
        EXPECT_EQ(label("modeName"), l.level);
        EXPECT_EQ(label("accountLabel2"), l.account.id);
        for (const char *entry : {"actionTeaching", "actionSetting"})
            EXPECT_TRUE(w->action(entry)->isEnabled()) << entry;
        EXPECT_EQ(icon("actionTeaching"), style::menuIcon("teaching"));
        EXPECT_EQ(icon("actionSetting"), style::menuIcon("setting"));
        // The expert's frame is 80 pixels higher than the other two (441 against 361), so a height
        // that did not follow the level would fail on the third pass.
        EXPECT_EQ(in<QFrame>(w, "settingFrame_2")->height(), l.frameHeight);
        EXPECT_EQ(w->action("actionLogin")->text(), "Logout");
        EXPECT_EQ(icon("actionLogin"), style::menuIcon("home_logout"));
        EXPECT_EQ(w->findChild<QLabel *>("pastBlankLbl")->width(), 305);
        // The page does not shift sideways at a login.
        QApplication::processEvents();
        EXPECT_EQ(w->findChild<QToolBar *>("homeToolbar")->width(), barWidth);
        EXPECT_EQ(w->centralWidget()->geometry(), pageArea);
        // The same line goes to two places: after a space in the history box and after a tab in
        // the file. Just the end is compared, because earlier lines and whatever stands before the
        // text on its own line vary.
        const QString loginLine = QStringLiteral("login %1 %2").arg(l.level, l.account.id);
        EXPECT_TRUE(historyBox().endsWith(" " + loginLine)) << historyBox().toStdString();
        EXPECT_TRUE(readFile("history.txt").endsWith("\t" + loginLine + "\n"));
        // The controller creates the marker in its own time, so the test waits for it instead of
        // looking once.
        EXPECT_TRUE(waitFor([&] { return marker(); })) << "teach mode on after the login";

        // Being enabled is not enough: the entry must also open its page. Going home again puts
        // the next touch and the later width checks on the same page as the first measurement.
        touchAction("actionSetting");
        EXPECT_EQ(w->findChild<QStackedWidget *>("pageList")->currentWidget()->objectName(), "settingPage");
        touchAction("actionHome");

        touchAction("actionLogin"); // logged in: this logs out
        EXPECT_FALSE(form()->isVisible());
        EXPECT_FALSE(pendant->root().style().loginState.loggedIn());
        EXPECT_EQ(label("modeName"), "GUEST");
        EXPECT_EQ(label("accountLabel2"), "guest");
        for (const char *entry : {"actionTeaching", "actionSetting"})
            EXPECT_FALSE(w->action(entry)->isEnabled()) << entry;
        EXPECT_EQ(icon("actionTeaching"), style::menuIcon("teaching_disable"));
        EXPECT_EQ(icon("actionSetting"), style::menuIcon("setting_disable"));
        EXPECT_EQ(w->action("actionLogin")->text(), "Login");
        EXPECT_EQ(icon("actionLogin"), style::menuIcon("home_login"));
        QApplication::processEvents();
        EXPECT_EQ(w->findChild<QToolBar *>("homeToolbar")->width(), barWidth);
        EXPECT_EQ(w->centralWidget()->geometry(), pageArea);
        const QString out = QStringLiteral("logout %1 %2").arg(l.level, l.account.id);
        EXPECT_TRUE(historyBox().endsWith(" " + out));
        EXPECT_TRUE(readFile("history.txt").endsWith("\t" + out + "\n"));
        EXPECT_TRUE(waitFor([&] { return !marker(); })) << "teach mode off at logout";
    }
    // Read once after all three passes, so a line counts as found if any of the levels wrote it.
    const QString log = readFile("Infolog");
    for (const char *line : {"Action_login", "Login_Check", "User Mode", "ENGINEER Mode", "Expert Mode",
                             "Action_logout", "TeachMode_off() entry", "TeachMode_off() finish"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
    // The refused tries used the right password plus one character, so the search also catches a
    // wrong password that was written out.
    const QString written = everythingWritten();
    for (const LoginAccount &a : {kUser, kEngineer, kExpert})
        EXPECT_FALSE(written.contains(a.password)) << "a password was written";
}

// Refused logins change nothing and record nothing. A level whose password
// is not configured cannot be entered, not even with an empty password.
TEST_F(LoginTest, RefusalsChangeNothing) {
    // The expert account has an id but an empty password, so an empty entry would match it in a
    // plain comparison.
    start(kUser, kEngineer, LoginAccount{"exp1", ""});
    touchAction("actionLogin");
    // In order: a pair that is valid for another level, an id in the wrong case, a password with a
    // trailing blank, empty fields against a configured account, and two tries at the level
    // without a password. The fifth matches the stored expert account exactly and must still be
    // refused.
    const struct {
        const char *radio;
        QString id, password;
    } cases[] = {
        {"User_check", kEngineer.id, kEngineer.password}, // another level's pair
        {"User_check", kUser.id.toUpper(), kUser.password},
        {"User_check", kUser.id, kUser.password + " "},
        {"User_check", "", ""},
        {"Expert_check", "exp1", ""},
        {"Expert_check", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.id + "/" + c.password).toStdString());
        // Cleared for each case so that exactly one box per refusal can be demanded.
        MsgBox::clearRecords();
        MsgBox::prepareAnswer("OK");
        submit(c.radio, c.id, c.password);
        ASSERT_EQ(MsgBox::records().size(), 1);
        EXPECT_EQ(MsgBox::records()[0].text, "Please check your ID or password.");
        EXPECT_FALSE(pendant->root().style().loginState.loggedIn());
        // The form staying open is also what lets the next case submit without opening it again.
        EXPECT_TRUE(form()->isVisible());
        EXPECT_FALSE(w->action("actionTeaching")->isEnabled());
    }
    // No login has succeeded in this test, so the history file must not even have been created.
    EXPECT_EQ(historyBox(), "");
    EXPECT_FALSE(QFile::exists("history.txt"));
    EXPECT_FALSE(marker());

    // Cancel closes the form; nothing else happens.
    QTest::mouseClick(in<QAbstractButton>(form(), "Login_Cancel"), Qt::LeftButton);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_FALSE(pendant->root().style().loginState.loggedIn());
}

} // namespace
