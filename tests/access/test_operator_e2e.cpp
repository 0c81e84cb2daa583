// An operator's round on the whole pendant against the virtual controller,
// with touches on the named widgets only: log in through the form typing on
// the on-screen keyboard, open Teaching, hold a jog button and watch the
// robot move and stop on release, log out.
#include "app/composition.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "running_pendant.h"
#include "screen_shot.h"
#include "ui/keyboard.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/style.h"
#include "work_dir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using simtest::waitFor;

void touch(QWidget *w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

void touchAction(MainWindow *mw, const char *name) {
    QAction *a = mw->action(name);
    ASSERT_NE(a, nullptr) << name;
    for (QToolBar *bar : {mw->findChild<QToolBar *>("menu"), mw->findChild<QToolBar *>("homeToolbar"),
                          mw->findChild<QToolBar *>("tchToolbar")})
        if (QWidget *b = bar->widgetForAction(a)) return touch(b);
    ADD_FAILURE() << name << " is on no bar";
}

// Types `text` (letters and digits) on the plain keyboard, shifting for capitals.
void type(Keyboard *kb, const QString &text) {
    for (QChar c : text) {
        const bool upper = c.isUpper();
        QStringList keys{QString(c.toLower())};
        if (upper) keys = QStringList{"caps"} + keys + QStringList{"caps"};
        for (const QString &k : keys)
            touch(kb->key("keyboard_pushButton_" + k));
    }
}

// J1 in degrees as the controller reports it to the pendant.
double controllerJ1(rblib3::Robot &rb) {
    const pyjson::Value j = rb.jmark();
    return j[0].asBool() ? j[1].asDouble() : 0.0;
}

} // namespace

TEST(OperatorEndToEnd, LogInJogAndLogOut) {
    ControllerEnv env;
    env.installControllerSet();
    ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), "");
    env.settings.user = {"user", "Blue7sky"};
    env.settings.engineer = {"engineer", "Red5moon"};
    env.settings.expert = {"expert", "Green3sun"};
    WorkDir wd;
    QApplication::setQuitOnLastWindowClosed(false);
    {
        RunningPendant running(env.settings);
        MainWindow *mw = running.window();
        rblib3::Robot *rb = running.rb.get();
        ASSERT_TRUE(waitFor([&] { return !mw->findChild<QLabel *>("Tch_Cur_J1")->text().isEmpty(); }, 30));
        EXPECT_FALSE(mw->action("actionTeaching")->isEnabled());

        // Log in as ENGINEER, typing ID and password on the on-screen keyboard.
        touchAction(mw, "actionLogin");
        QWidget *form = running.pendant->root().style().login;
        ASSERT_TRUE(form && form->isVisible());
        touch(form->findChild<QAbstractButton *>("Engineer_check"));
        Keyboard *kb = &running.pendant->root().keyboard();
        auto *id = form->findChild<QLineEdit *>("ID_QLine");
        auto *pw = form->findChild<QLineEdit *>("PW_QLine");
        touch(id);
        ASSERT_TRUE(kb->isVisible());
        type(kb, "engineer");
        touch(kb->key("keyboard_pushButton_enter"));
        touch(pw);
        ASSERT_TRUE(kb->isVisible());
        type(kb, "Red5moon");
        keepScreen(mw, {form, kb}, "operator-login-keyboard.png");
        touch(kb->key("keyboard_pushButton_ESC"));
        EXPECT_EQ(id->text(), "engineer");
        EXPECT_EQ(pw->text(), "Red5moon");
        touch(form->findChild<QAbstractButton *>("Login_Button"));
        ASSERT_FALSE(form->isVisible());
        EXPECT_EQ(mw->findChild<QLabel *>("modeName")->text(), "ENGINEER");
        EXPECT_TRUE(waitFor([&] { return QFile::exists(env.path("/tmp/tolvar_teach")); }));

        // Teaching, joint tab: hold J1+ until the robot has moved, then let go.
        touchAction(mw, "actionTeaching");
        ASSERT_EQ(mw->findChild<QStackedWidget *>("pageList")->currentWidget()->objectName(), "teachingPage");
        auto *j1Plus = mw->findChild<QAbstractButton *>("tchJ1HighBtn");
        ASSERT_NE(j1Plus, nullptr);
        const double start = controllerJ1(*rb);
        QTest::mousePress(j1Plus, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(waitFor([&] { return controllerJ1(*rb) > start + 1.0; }, 30))
            << "the held button moves J1";
        QTest::mouseRelease(j1Plus, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Stopped: nothing queued, the permission given back, and the joint at rest.
        EXPECT_TRUE(waitFor(
            [&] { return env.sim->controlOk("buffered") == "0" && env.sim->controlOk("permission") == "0"; },
            30));
        const double stopped = controllerJ1(*rb);
        const QString shown = QString::asprintf("%0.3f", stopped);
        EXPECT_TRUE(waitFor([&] { return mw->findChild<QLabel *>("Tch_Cur_J1")->text() == shown; }, 30))
            << "the pendant shows where the robot stopped";
        EXPECT_DOUBLE_EQ(controllerJ1(*rb), stopped);
        keepScreen(mw, {}, "operator-teaching.png");

        // Home, then the Login entry logs out.
        touchAction(mw, "actionHome");
        touchAction(mw, "actionLogin");
        EXPECT_EQ(mw->findChild<QLabel *>("modeName")->text(), "GUEST");
        EXPECT_FALSE(mw->action("actionTeaching")->isEnabled());
        // Teach mode is left on the teach session's thread.
        EXPECT_TRUE(waitFor([&] { return !QFile::exists(env.path("/tmp/tolvar_teach")); }, 30));
    }
}
