// The main window on the real forms: start state, navigation between pages
// and toolbars, the deferred table fill, the power dialog and the routing of
// touches on editable fields.
#include "composed_window.h"
#include "model/exit_status.h"
#include "stage_dir.h"
#include "ui/mainwindow.h"
#include "ui/style.h"

#include <pendant_version.h>

#include <QMovie>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        enterStageWorkdir();
        QApplication::setQuitOnLastWindowClosed(false);
        MsgBox::clearPreparedAnswers();
        w = ComposedWindow::make();
        w->show();
    }
    void TearDown() override { MsgBox::clearPreparedAnswers(); }

    QAction *act(const char *name) const {
        QAction *a = w->action(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Presses the action's button on whichever bar carries it, as the operator does.
    void press(const char *name) const {
        QAction *a = act(name);
        for (QToolBar *bar :
             {w->findChild<QToolBar *>("menu"), w->findChild<QToolBar *>("homeToolbar"),
              w->findChild<QToolBar *>("tchToolbar"), w->findChild<QToolBar *>("programToolbar")})
            if (auto *button = qobject_cast<QAbstractButton *>(bar->widgetForAction(a))) {
                button->click();
                return;
            }
        ADD_FAILURE() << name << " is on no bar";
    }
    QString icon(const char *name) const { return act(name)->property("iconFile").toString(); }
    QString current(const char *stack) const {
        auto *s = w->findChild<QStackedWidget *>(stack);
        return s && s->currentWidget() ? s->currentWidget()->objectName() : QString("<none>");
    }
    // A login past its form (the login's own tests check the form).
    void logIn() {
        w.root().style().enter(login::USER, "op1");
        w->reset_menuStyle();
    }
    // Runs the event loop until `done` holds; a generous cap keeps a fault from hanging the run.
    template <class F> bool spinUntil(F done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    ComposedWindow w;
};

QString iconPath(const char *word) { return style::menuIcon(word); }

TEST_F(MainWindowTest, StartStateBeforeLogin) {
    EXPECT_EQ(current("pageList"), "mainPage");
    EXPECT_EQ(w->toolbarIndex(), 0);
    EXPECT_TRUE(act("actionHome")->isChecked());
    EXPECT_EQ(icon("actionHome"), iconPath("home_sel"));
    for (const char *name : {"actionTeaching", "actionSetting"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(act(name)->isEnabled());
        press(name); // a disabled action cannot be pressed
    }
    EXPECT_EQ(icon("actionTeaching"), iconPath("teaching_disable"));
    EXPECT_EQ(icon("actionSetting"), iconPath("setting_disable"));
    EXPECT_EQ(current("pageList"), "mainPage");
    EXPECT_FALSE(act("actionProgram")->isVisible());

    EXPECT_TRUE(w->findChild<QToolBar *>("homeToolbar")->isVisible());
    EXPECT_FALSE(w->findChild<QToolBar *>("tchToolbar")->isVisible());
    EXPECT_FALSE(w->findChild<QToolBar *>("programToolbar")->isVisible());
    QStringList homeActions;
    for (QAction *a : w->findChild<QToolBar *>("homeToolbar")->actions())
        homeActions << a->objectName();
    EXPECT_EQ(homeActions, (QStringList{"actionLogin", "actionHelp", "actionPower"}));

    // Top bar: the form's actions, then spacer, status label, spacer, logo.
    QStringList top;
    for (QAction *a : w->findChild<QToolBar *>("menu")->actions())
        top << (a->objectName().isEmpty() ? w->findChild<QToolBar *>("menu")->widgetForAction(a)->objectName()
                                          : a->objectName());
    EXPECT_EQ(top.mid(top.size() - 4), (QStringList{"pastBlankLbl", "statusLbl", "lastBlankLbl", "logoLbl"}));
    EXPECT_EQ(w->findChild<QLabel *>("pastBlankLbl")->width(), 305);
    EXPECT_EQ(w->statusLabel()->size(), QSize(350, 70));
    EXPECT_EQ(w->findChild<QLabel *>("versionNumber")->text(), PENDANT_VERSION_TEXT);
    EXPECT_EQ(w->size(), QSize(1280, 800));
    EXPECT_EQ(w->windowTitle(), "Teaching Pendant");

    QStringList pages;
    for (int i = 0; i < w->findChild<QStackedWidget *>("pageList")->count(); ++i)
        pages << w->findChild<QStackedWidget *>("pageList")->widget(i)->objectName();
    EXPECT_EQ(pages, (QStringList{"mainPage", "teachingPage", "IOPage", "viewerPage", "programPage",
                                  "settingPage"}));
}

TEST_F(MainWindowTest, HomeToTeachingShowsThePanelOfTheMode) {
    const struct {
        const char *mode;
        const char *panel;
    } cases[] = {{"advanced", "page"}, {"normal", "tchPosPage"}};
    logIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        press("actionHome");
        w.root().teachView().setAdvanced(std::string(c.mode) == "advanced");
        press("actionTeaching");
        EXPECT_EQ(current("pageList"), "teachingPage");
        EXPECT_EQ(current("tchPosBox"), c.panel);
        EXPECT_EQ(w->toolbarIndex(), 1);
        EXPECT_TRUE(w->findChild<QToolBar *>("tchToolbar")->isVisible());
        EXPECT_FALSE(w->findChild<QToolBar *>("homeToolbar")->isVisible());
        EXPECT_TRUE(act("actionTeaching")->isChecked());
        EXPECT_FALSE(act("actionHome")->isChecked());
        EXPECT_EQ(icon("actionTeaching"), iconPath("teaching_sel"));
        EXPECT_EQ(icon("actionHome"), iconPath("home"));
        EXPECT_EQ(icon("actionSetting"), iconPath("setting")); // logged in: normal, not disabled
        EXPECT_TRUE(act("actionTch")->isChecked());
        EXPECT_EQ(w.root().teachView().pane(), TeachView::Pane::Jog);
    }
}

TEST_F(MainWindowTest, ViewerThenJogPageFillsAfterTheWaitPanel) {
    logIn();
    int viewerFills = 0, tableFills = 0;
    QString panelDuringViewerFill, panelDuringTableFill;
    w->hooks.buildViewerList = [&] {
        ++viewerFills;
        panelDuringViewerFill = current("viewBox");
    };
    w->hooks.redrawTeachFileTable = [&] {
        ++tableFills;
        panelDuringTableFill = current("tchPosBox");
    };
    press("actionTeaching");
    act("actionViewer")->setEnabled(true); // as opening a teach file does
    press("actionViewer");
    EXPECT_EQ(current("pageList"), "viewerPage");
    EXPECT_EQ(current("viewBox"), "whiteView"); // painted before the slow fill
    EXPECT_EQ(viewerFills, 0);
    EXPECT_FALSE(act("actionViewer")->isEnabled());
    EXPECT_TRUE(act("actionTch")->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return viewerFills > 0; }));
    EXPECT_EQ(panelDuringViewerFill, "view");

    press("actionTch");
    EXPECT_EQ(current("pageList"), "teachingPage");
    EXPECT_EQ(current("tchPosBox"), "waitPage");
    EXPECT_EQ(tableFills, 0);
    ASSERT_TRUE(spinUntil([&] { return tableFills > 0; }));
    EXPECT_EQ(panelDuringTableFill, "tchFilePage");
    EXPECT_FALSE(act("actionTch")->isEnabled());
    EXPECT_TRUE(act("actionViewer")->isEnabled());
    QApplication::processEvents();
    EXPECT_EQ(tableFills, 1); // the timer fires once
    EXPECT_EQ(viewerFills, 1);

    // The I/O page gives the jog page back; the viewer stays usable while flag is false.
    press("actionIO");
    EXPECT_EQ(current("pageList"), "IOPage");
    EXPECT_TRUE(act("actionTch")->isEnabled());
    EXPECT_TRUE(act("actionViewer")->isEnabled());
}

TEST_F(MainWindowTest, SettingShowsNoSideToolbarAndHomeBringsItBack) {
    logIn();
    press("actionTeaching");
    press("actionSetting");
    EXPECT_EQ(current("pageList"), "settingPage");
    EXPECT_EQ(w->toolbarIndex(), 3);
    EXPECT_FALSE(w->findChild<QToolBar *>("homeToolbar")->isVisible());
    EXPECT_FALSE(w->findChild<QToolBar *>("tchToolbar")->isVisible());
    EXPECT_TRUE(act("actionSetting")->isChecked());
    EXPECT_EQ(icon("actionSetting"), iconPath("setting_sel"));
    EXPECT_FALSE(act("actionViewer")->isEnabled());
    EXPECT_FALSE(w->findChild<QWidget *>("tchPosSelectBtn")->isEnabled());
    press("actionHome");
    EXPECT_EQ(current("pageList"), "mainPage");
    EXPECT_TRUE(w->findChild<QToolBar *>("homeToolbar")->isVisible());
    EXPECT_FALSE(act("actionSetting")->isChecked());
}

// The bar icons hold their pictures at the size the bar shows, and draw the
// same pixels an icon of the whole file draws there, in every state shown.
TEST_F(MainWindowTest, BarIconsHoldOnlyTheShownSizeAndLookTheSame) {
    struct Case {
        QToolBar *bar;
        const char *action;
    };
    const Case cases[] = {{w->findChild<QToolBar *>("menu"), "actionHome"},
                          {w->findChild<QToolBar *>("menu"), "actionTeaching"},
                          {w->findChild<QToolBar *>("menu"), "actionSetting"},
                          {w->findChild<QToolBar *>("homeToolbar"), "actionLogin"},
                          {w->findChild<QToolBar *>("homeToolbar"), "actionPower"},
                          {w->findChild<QToolBar *>("tchToolbar"), "actionTch"},
                          {w->findChild<QToolBar *>("tchToolbar"), "actionViewer"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        const QSize shown = c.bar->iconSize();
        ASSERT_TRUE(shown.isValid());
        const QIcon held = act(c.action)->icon();
        const QIcon whole(icon(c.action));
        ASSERT_FALSE(held.availableSizes().isEmpty());
        for (const QSize &size : held.availableSizes())
            EXPECT_TRUE(size.width() <= shown.width() && size.height() <= shown.height()) << size.width();
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            if (mode == QIcon::Disabled && !held.availableSizes(QIcon::Disabled).isEmpty()) continue;
            EXPECT_EQ(held.pixmap(shown, mode).toImage(), whole.pixmap(shown, mode).toImage()) << mode;
        }
    }
    // The viewer's own pictures for checked and disabled.
    const QIcon viewer = act("actionViewer")->icon();
    const QSize shown = w->findChild<QToolBar *>("tchToolbar")->iconSize();
    EXPECT_EQ(viewer.pixmap(shown, QIcon::Normal, QIcon::On).toImage(),
              QIcon(iconPath("teaching_viewer_sel")).pixmap(shown).toImage());
    EXPECT_EQ(viewer.pixmap(shown, QIcon::Disabled).toImage(),
              QIcon(iconPath("teaching_viewer_disable")).pixmap(shown).toImage());
}

// The I/O illustrations are decoded only while on screen: each tab's picture
// while its tab shows, none once the page is left; drawn over the whole label.
TEST_F(MainWindowTest, IoIllustrationsAreHeldOnlyWhileShown) {
    auto *dio = w->findChild<QLabel *>("DIOImgLbl");
    auto *aio = w->findChild<QLabel *>("AIOImgLbl");
    auto *tabs = w->findChild<QTabWidget *>("IOTabWidget");
    ASSERT_TRUE(dio && aio && tabs);
    auto held = [](QLabel *l) { return !l->pixmap(Qt::ReturnByValue).isNull(); };
    EXPECT_FALSE(held(dio) || held(aio));

    logIn();
    press("actionTeaching");
    press("actionIO");
    ASSERT_EQ(current("pageList"), "IOPage");
    tabs->setCurrentWidget(dio->parentWidget());
    EXPECT_TRUE(held(dio));
    EXPECT_FALSE(held(aio));
    // The whole picture over the whole label, as the form's border-image drew it.
    auto argb = [](const QImage &i) { return i.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    EXPECT_EQ(argb(dio->pixmap(Qt::ReturnByValue).toImage()), argb(QImage("../image/IO/DIO_img.png")));
    EXPECT_EQ(dio->contentsRect(), dio->rect());

    tabs->setCurrentWidget(aio->parentWidget());
    EXPECT_TRUE(held(aio));
    EXPECT_FALSE(held(dio));

    press("actionHome");
    EXPECT_FALSE(held(dio) || held(aio));
}

// Icons of one picture file, as style sheets make one per rule, share its
// pixels, and draw what an icon of the decoded picture draws.
TEST(PictureIcons, ShareThePictureAndLookAsBefore) {
    enterStageWorkdir();
    const QString file = "../image/IO/IO_Toggle_On.png";
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    const QIcon a(file), b(file);
    EXPECT_EQ(a.pixmap(picture.size()).cacheKey(), b.pixmap(picture.size()).cacheKey());
    EXPECT_EQ(a.availableSizes(), QList<QSize>{picture.size()});

    QIcon plain;
    plain.addPixmap(QPixmap::fromImage(picture));
    for (const QSize size : {picture.size(), QSize(36, 18), QSize(20, 20), QSize(100, 100)})
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            EXPECT_EQ(a.actualSize(size, mode), plain.actualSize(size, mode)) << size.width() << " " << mode;
            EXPECT_EQ(a.pixmap(size, mode).toImage(), plain.pixmap(size, mode).toImage())
                << size.width() << " " << mode;
        }
    // Painted the same into a rect of another shape.
    QImage painted(50, 30, QImage::Format_ARGB32_Premultiplied), reference = painted;
    painted.fill(Qt::white);
    reference.fill(Qt::white);
    {
        QPainter p(&painted), r(&reference);
        a.paint(&p, painted.rect());
        plain.paint(&r, reference.rect());
    }
    EXPECT_EQ(painted, reference);
    EXPECT_TRUE(QIcon("../image/IO/no_such_picture.png").isNull());
    // A picture for one mode only, as a style rule may name it.
    QIcon disabled;
    disabled.addFile(file, QSize(), QIcon::Disabled);
    EXPECT_EQ(disabled.availableSizes(QIcon::Normal), QList<QSize>{});
    EXPECT_EQ(disabled.availableSizes(QIcon::Disabled), QList<QSize>{picture.size()});
    // Added with a size, as Qt's own icons are.
    QIcon sized;
    sized.addFile(file, picture.size());
    EXPECT_EQ(sized.pixmap(picture.size()).toImage(), plain.pixmap(picture.size()).toImage());
}

TEST_F(MainWindowTest, PowerNoLeavesEverythingAsItWas) {
    int teachModeOff = 0;
    w->hooks.teachModeOff = [&] { ++teachModeOff; };
    w->rebootCommand.clear();
    exitstatus::resetEnding();
    for (const QString &answer : {QString("No"), MsgBox::Escape}) {
        SCOPED_TRACE(answer.toStdString());
        MsgBox::prepareAnswer(answer);
        press("actionPower");
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(act("actionPower")->isChecked());
        EXPECT_EQ(current("pageList"), "mainPage");
        EXPECT_EQ(teachModeOff, 0);
        EXPECT_EQ(exitstatus::ending(), exitstatus::kStopped);
    }
}

TEST_F(MainWindowTest, PowerYesSwitchesTeachModeOffBeforeClosing) {
    QStringList events;
    w->hooks.teachModeOff = [&] { events << (w->isVisible() ? "teach mode off, window open" : "too late"); };
    w->rebootCommand.clear();
    exitstatus::resetEnding();
    MsgBox::prepareAnswer("Yes");
    MsgBox::clearRecords();
    press("actionPower");
    EXPECT_EQ(events, QStringList{"teach mode off, window open"});
    EXPECT_FALSE(w->isVisible());
    // The start-up unit powers the board off on this status instead of restarting.
    EXPECT_EQ(exitstatus::ending(), exitstatus::kPowerOff);
    ASSERT_EQ(MsgBox::records().size(), 1);
    EXPECT_EQ(MsgBox::records()[0].text, "Do you want to turn off?");
}

// A stop request while the operator is being asked something (the power
// question) and a notice is up: both go away, the question counts as
// unanswered, and the window closes after teach mode is switched off.
TEST_F(MainWindowTest, StopWhileAQuestionIsOpenClosesEverything) {
    QStringList events;
    w->hooks.teachModeOff = [&] { events << "teach mode off"; };
    w->rebootCommand.clear();
    MsgBox notices;
    notices.Popup_MsgBox_show("Message", "notice");
    ASSERT_TRUE(spinUntil([] { return QApplication::topLevelWidgets().size() > 1; }));
    // Stop once the question is really up.
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!QApplication::activeModalWidget()) return;
        stopper.stop();
        events << "stop";
        w->closeOrderly();
    });
    stopper.start();
    // Without a working stop the question would wait for ever: fail instead.
    QTimer::singleShot(30000, w.get(), [&] {
        if (auto *left = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            events << "question left open";
            left->reject();
        }
    });
    press("actionPower"); // returns only once the question is gone
    EXPECT_EQ(events, (QStringList{"stop", "teach mode off"}));
    EXPECT_FALSE(act("actionPower")->isChecked());
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible())
            << top->metaObject()->className() << " " << top->windowTitle().toStdString();
}

// The reboot runs as a program with arguments: a file name a shell would
// split or expand reaches the program unchanged.
TEST_F(MainWindowTest, PowerRebootRunsTheCommandWithoutAShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("re boot $(echo x) 'q'; ls");
    QStringList events;
    w->hooks.teachModeOff = [&] { events << "teach mode off"; };
    w->rebootCommand = QStringList{"touch", target};
    exitstatus::resetEnding();
    MsgBox::prepareAnswer("Reboot");
    press("actionPower");
    EXPECT_EQ(events, QStringList{"teach mode off"});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(exitstatus::ending(), exitstatus::kReboot);
    EXPECT_TRUE(spinUntil([&] { return QFile::exists(target); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
}

// The style object's sub-forms come from the stage, frameless, with their
// buttons reaching the modules that own them.
TEST_F(MainWindowTest, SubFormsAreLoadedAndWired) {
    Style_sheet &st = w.root().style();
    ASSERT_TRUE(st.toolw && st.login && st.Loading && st.MsgBoxLogin);
    for (QWidget *form : {st.toolw.data(), st.login.data(), st.Loading.data(),
                          static_cast<QWidget *>(st.MsgBoxLogin.data())}) {
        SCOPED_TRACE(form->objectName().toStdString());
        EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_TRUE(st.Loading->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(st.Loading->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(st.Loading->findChild<QLabel *>("tchNameWait")->movie(), w->findChild<QMovie *>());

    QStringList calls;
    w->hooks.loginCheck = [&] { calls << "login check"; };
    w->hooks.loginCancel = [&] { calls << "login cancel"; };
    w->hooks.loginOpen = [&] { calls << "login open"; };
    w->hooks.openHelp = [&] { calls << "help"; };
    for (const char *button : {"Login_Button", "Login_Cancel"})
        st.login->findChild<QAbstractButton *>(button)->click();
    press("actionLogin");
    press("actionHelp");
    EXPECT_EQ(calls, (QStringList{"login check", "login cancel", "login open", "help"}));

    // The teaching page starts on the panels the later navigation expects.
    EXPECT_EQ(w->findChild<QTabWidget *>("tabWidget_3")->currentIndex(), 1);
    EXPECT_EQ(w->findChild<QAbstractButton *>("tchMoveToEncReset")->text(), "\n\n\nEncoder\nReset Position");
}

// A press on an editable field opens the input widget its name calls for.
TEST_F(MainWindowTest, PressesAreRoutedByFieldName) {
    QStringList opened;
    QPoint keypadAt;
    int posture = -1;
    w->hooks.openKeypad = [&](QWidget *f, QPoint at) {
        opened << "keypad " + f->objectName();
        keypadAt = at;
    };
    w->hooks.openLineKeyboard = [&](QWidget *f) { opened << "line " + f->objectName(); };
    w->hooks.openPlainKeyboard = [&](QWidget *f) { opened << "plain " + f->objectName(); };
    w->hooks.openMemoKeyboard = [&](const QString &text) { opened << "memo " + text; };
    w->hooks.selectPosture = [&](int p) { posture = p; };

    QWidget *toolBox = w.root().style().toolw;
    QWidget *login = w.root().style().login;
    ASSERT_TRUE(toolBox && login);
    auto press = [&](QWidget *field) {
        field->installEventFilter(w.get());
        opened.clear();
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(field, &e);
    };
    const struct {
        QWidget *root;
        const char *field;
        QString opens;
        QPoint at;
    } cases[] = {
        {w.get(), "Tch_Target_X", "keypad Tch_Target_X", {420, 193}},
        {w.get(), "Tch_Target_J6", "keypad Tch_Target_J6", {420, 193}},
        {w.get(), "yearEdit", "keypad yearEdit", {420, 193}},
        {toolBox, "TchToolRz", "keypad TchToolRz", {766, 193}},
        {w.get(), "companyEditor", "line companyEditor", {}},
        {login, "ID_QLine", "plain ID_QLine", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto *field = c.root->findChild<QWidget *>(c.field);
        ASSERT_NE(field, nullptr);
        keypadAt = {};
        press(field);
        EXPECT_EQ(opened, QStringList{c.opens});
        EXPECT_EQ(keypadAt, c.at);
        EXPECT_EQ(w->targetField(), field);
    }

    auto *memo = w->findChild<QTextEdit *>("memoEdit");
    memo->setPlainText("oil the gripper");
    opened.clear();
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &e);
    EXPECT_EQ(opened, QStringList{"memo oil the gripper"});

    // Choosers are loaded anew on every press and report the button pressed.
    press(w->findChild<QWidget *>("Tch_Target_Posture_1"));
    ASSERT_TRUE(w->posture_ui);
    EXPECT_EQ(w->posture_ui->geometry(), QRect(515, 314, 249, 217));
    EXPECT_TRUE(w->posture_ui->isVisible());
    w->posture_ui->findChild<QAbstractButton *>("Sel_Posture_5")->click();
    EXPECT_EQ(posture, 5);
    w->posture_ui->findChild<QAbstractButton *>("CancelBtn")->click();
    EXPECT_FALSE(w->posture_ui && w->posture_ui->isVisible());

    QStringList ccButtons;
    w->hooks.crossoverButton = [&](QWidget *, const QString &name) { ccButtons << name; };
    press(w->findChild<QWidget *>("Tch_Target_Mt_1"));
    ASSERT_TRUE(w->cc_ui);
    w->cc_ui->findChild<QAbstractButton *>("J3_F")->click();
    w->cc_ui->findChild<QAbstractButton *>("J6_1")->click();
    EXPECT_EQ(ccButtons, (QStringList{"J3_F", "J6_1"}));

    press(w->findChild<QWidget *>("Tch_Select_Tool"));
    ASSERT_TRUE(w->tool_ui);
    EXPECT_EQ(w->tool_ui->geometry(), QRect(514, 280, 252, 278));
    EXPECT_TRUE(opened.isEmpty()); // no keypad for a chooser field
}

} // namespace
