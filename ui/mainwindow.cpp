/*
 * Builds the pendant's main window from its form and steers the operator between pages, toolbars
 * and input windows. The constructor loads the form, attach() then stores the other parts and
 * makes the toolbars, and finish() fills the pages and ends at home; they must run in that order.
 * Toolbar actions switch pages and keep flag, toolbarIndex_ and the teaching view in step. Touches
 * on watched fields arrive in one event filter, which sets the input target and opens a suitable
 * keyboard or chooser. Work outside the window goes through hooks, which are tested before each
 * call.
 */
#include "ui/mainwindow.h"

#include "device/device.h"
#include "model/exit_status.h"
#include "model/history.h"
#include "platform/log.h"
#include "teach/teach_file_link.h"
#include "teach/working_copy.h"
#include "ui/forms.h"
#include "ui/style.h"

#include <pendant_version.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>

#include <exception>
#include <stdexcept>

namespace {

// Actions the window works with; any the form lacks is made here so that
// navigation never meets a missing action.
const char *const kTopActions[] = {"actionHome", "actionTeaching", "actionProgram", "actionSetting"};
// ToolBar_init() relies on action() finding the names it uses, so each of them has to stand in
// this list or in kTopActions.
const char *const kSideActions[] = {"actionLogin", "actionHelp",   "actionPower", "actionTch",
                                    "actionIO",    "actionViewer", "actionRun"};
const char *const kPages[] = {"mainPage",   "teachingPage", "IOPage",
                              "viewerPage", "programPage",  "settingPage"};

QString defaultText(const QString &actionName) {
    QString text = actionName.mid(6); // strip "action"
    if (text == QLatin1String("Tch")) return QStringLiteral("Jog");
    if (text == QLatin1String("IO")) return QStringLiteral("I/O");
    return text;
}

} // namespace

MainWindow::MainWindow(TeachView &view, QWidget *parent) : QMainWindow(parent), view_(view) { buildFrame(); }

void MainWindow::buildFrame() {
    setFixedSize(1280, 800);
    move(0, 0);
    // One thread at most, so jobs given to this pool run one after another.
    clockWorker_.setMaxThreadCount(1);
    // A failed load must not escape the constructor: pageList then stays unset, and attach() and
    // finish() return early on it.
    try {
        loadMainForm();
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "Error From mainwindow :" << e.what();
    }
    // Made even when the form is absent, so showStatus() has a label; ToolBar_init() later moves
    // it into the menu bar.
    statusLbl = new QLabel(this);
    statusLbl->setObjectName(QStringLiteral("statusLbl"));
    statusLbl->setFixedSize(350, 70);
    statusLbl->setWordWrap(true);
    statusLbl->setAlignment(Qt::AlignCenter);
    statusLbl->setStyleSheet(style::statusLabelSheet());
    reset_menuStyle();
}

MainWindow::~MainWindow() = default;

// Runs after the constructor and before finish(): it makes the toolbars and labels that finish()
// reaches through Main_init(). The parts are stored before the pageList check, so they are kept
// even without a form.
void MainWindow::attach(const Parts &parts) {
    history = parts.history;
    style = parts.style;
    busyOverlay_ = parts.busyOverlay;
    if (!pageList) return; // the main form did not load: already logged
    plainMsgBox = std::make_unique<QMessageBox>();
    plainMsgBox->setGeometry(490, 250, 100, 100);
    // The login fields type through the plain keyboard.
    if (style && style->login)
        for (const char *name : {"ID_QLine", "PW_QLine"})
            if (auto *field = style->login->findChild<QWidget *>(QLatin1String(name))) routeTouches(field);
    addPages();
    loadingMovie = new QMovie(QStringLiteral("../image/Etc/Blackloading.gif"), QByteArray(), this);
    if (busyOverlay_)
        if (auto *wait = busyOverlay_->findChild<QLabel *>(QStringLiteral("tchNameWait")))
            wait->setMovie(loadingMovie);
    // Connected after addPages(), whose removing and adding of pages could otherwise fire it
    // repeatedly.
    connect(pageList, &QStackedWidget::currentChanged, this, [this] { placeBusyOverlay(); });
    ToolBar_init();
}

// Belongs before the window is first shown, since setWindowFlags() hides a visible window.
void MainWindow::finish() {
    if (!pageList) return;
    if (auto *add = findChild<QAbstractButton *>(QStringLiteral("tchAddTarget")))
        connect(add, &QAbstractButton::pressed, this, &MainWindow::Teach_add_target);
    Main_init();
    Setting_init();
    setWindowTitle(QStringLiteral("Teaching Pendant"));
    // The pendant's screen is the whole window; a development PC keeps its frame.
    if (device::devices().pendantHardware()) setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui::showPanel(this, QStringLiteral("pageList"), QStringLiteral("mainPage"));
    if (QAction *program = action(QStringLiteral("actionProgram"))) program->setVisible(false);
}

void MainWindow::showStatus(const QString &text) {
    if (statusLbl) statusLbl->setText(text);
}

void MainWindow::showBusy(bool on) {
    // The wish is kept apart from what is visible, so a page change can apply it later: busy
    // switched on at the home page shows the overlay once the teaching page opens.
    busyWanted_ = on;
    placeBusyOverlay();
}

void MainWindow::placeBusyOverlay() {
    if (!busyOverlay_) return;
    // The overlay is the teaching pages' own: it does not cover the others.
    const QString page =
        pageList && pageList->currentWidget() ? pageList->currentWidget()->objectName() : QString();
    const bool on =
        busyWanted_ && (page == QLatin1String("teachingPage") || page == QLatin1String("viewerPage"));
    // Only what it showed itself: the software update shows the same overlay.
    if (on == busyShown_) return;
    busyShown_ = on;
    if (on) {
        // The centre falls on x = 550 + 90 = 640 and y = 310 + 90 = 400, the middle of 1280 by
        // 800.
        busyOverlay_->setGeometry(550, 310, 180, 180);
        busyOverlay_->show();
        busyOverlay_->raise();
        if (loadingMovie) loadingMovie->start();
    } else {
        if (loadingMovie) loadingMovie->stop();
        busyOverlay_->hide();
    }
}

void MainWindow::routeTouches(QWidget *field) {
    if (field) field->installEventFilter(this);
}

void MainWindow::fillPane(TeachView::Pane p) {
    // Any pane but Jog selects the viewer's hook here, so the test for None below is what keeps an
    // empty pane from building the viewer list.
    const auto &hook = p == TeachView::Pane::Jog ? hooks.redrawTeachFileTable : hooks.buildViewerList;
    if (p != TeachView::Pane::None && hook) hook();
}

void MainWindow::loginShown() {
    reset_toolbarStyle();
    if (pastBlankLbl) pastBlankLbl->setFixedWidth(305);
}

QAction *MainWindow::action(const QString &name) const { return findChild<QAction *>(name); }

// Moves the content, toolbar and actions of the loaded form into this window and discards the
// shell. Throws when the form or its pageList is missing.
void MainWindow::loadMainForm() {
    // The robot pictures (vexoImage ...) are decoded only for the model shown.
    QWidget *form = ui::loadForm(QStringLiteral("TP_9.ui"), nullptr,
                                 [](const QString &name) { return name.endsWith(QLatin1String("Image")); });
    if (!form) throw std::runtime_error("main form TP_9.ui could not be loaded");

    QWidget *central = nullptr;
    // A QMainWindow form gives up its central widget through takeCentralWidget(), which passes
    // ownership to the caller. Any other form is searched for "centralwidget", and if it has none,
    // the form itself becomes the content.
    if (auto *formWindow = qobject_cast<QMainWindow *>(form)) {
        central = formWindow->takeCentralWidget();
        menu = formWindow->findChild<QToolBar *>(QStringLiteral("menu"));
    } else {
        central = form->findChild<QWidget *>(QStringLiteral("centralwidget"));
        if (!central) central = form;
        menu = form->findChild<QToolBar *>(QStringLiteral("menu"));
    }
    // The actions outlive the form's shell.
    for (QAction *a : form->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        a->setParent(this);
    // The form's own sheet carries the common looks of every page.
    setStyleSheet(form->styleSheet());
    if (central == form) central->setParent(nullptr);
    setCentralWidget(central);

    if (!menu) {
        menu = new QToolBar(this);
        menu->setObjectName(QStringLiteral("menu"));
    }
    menu->setMovable(false);
    addToolBar(Qt::TopToolBarArea, menu);
    // Has to follow the moves: setCentralWidget() and addToolBar() have given the content and the
    // bar a new parent, and the actions got theirs above. Deleting earlier would take them along.
    // When the form itself is the content it must live on.
    if (form != central) delete form;

    // A replacement goes into the menu bar at once, while the side actions below are placed by
    // ToolBar_init(). The object name matters, because action() finds them by it.
    for (const char *name : kTopActions) {
        if (action(QLatin1String(name))) continue;
        auto *a = new QAction(defaultText(QLatin1String(name)), this);
        a->setObjectName(QLatin1String(name));
        menu->addAction(a);
    }
    for (const char *name : kSideActions) {
        if (action(QLatin1String(name))) continue;
        auto *a = new QAction(defaultText(QLatin1String(name)), this);
        a->setObjectName(QLatin1String(name));
    }
    pageList = findChild<QStackedWidget *>(QStringLiteral("pageList"));
    if (!pageList) throw std::runtime_error("main form has no pageList");
}

// A field and a cell are never both set by these two overloads. keypad::writeTarget() prefers a
// cell to a field, so an old cell left in place would take the text meant for the new field.
void MainWindow::setTarget(QWidget *field) {
    obj_target = field;
    obj_target_item = nullptr;
}

void MainWindow::setTarget(QTableWidgetItem *cell) {
    obj_target = nullptr;
    obj_target_item = cell;
}

// The page shown in tchPosBox decides the source: index 0 runs the file hook and index 3 the hook
// for the fields. On other pages the press does nothing.
void MainWindow::Teach_add_target() {
    auto *box = findChild<QStackedWidget *>(QStringLiteral("tchPosBox"));
    if (!box) return;
    if (box->currentIndex() == 0) {
        if (hooks.addTargetFromFile) hooks.addTargetFromFile();
    } else if (box->currentIndex() == 3) {
        if (hooks.addTargetFromFields) hooks.addTargetFromFields();
    }
}

void MainWindow::addPages() {
    QList<QWidget *> pages;
    for (const char *name : kPages) {
        QWidget *page = pageList->findChild<QWidget *>(QLatin1String(name));
        if (!page) {
            page = new QWidget;
            page->setObjectName(QLatin1String(name));
        }
        pages << page;
    }
    const int current = pageList->currentIndex();
    // removeWidget() does not delete the page. Taking them all out before adding them again gives
    // the order of kPages, whatever the form's order was.
    for (QWidget *page : pages)
        pageList->removeWidget(page);
    for (QWidget *page : pages)
        pageList->addWidget(page);
    // The old number is restored, not the old page; an empty stack had -1 and starts at 0.
    pageList->setCurrentIndex(current < 0 ? 0 : current);
}

void MainWindow::ToolBar_init() {
    menu->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The widgets line up after the menu entries: 305 + 350 + 20 + 300 = 975 px, which leaves 305
    // of the 1280 px for the entries, margins and spacing.
    pastBlankLbl = new QLabel(menu);
    pastBlankLbl->setObjectName(QStringLiteral("pastBlankLbl"));
    pastBlankLbl->setFixedWidth(305);
    menu->addWidget(pastBlankLbl);
    menu->addWidget(statusLbl);
    lastBlankLbl = new QLabel(menu);
    lastBlankLbl->setObjectName(QStringLiteral("lastBlankLbl"));
    lastBlankLbl->setFixedWidth(20);
    menu->addWidget(lastBlankLbl);
    logoLbl = new QLabel(menu);
    logoLbl->setObjectName(QStringLiteral("logoLbl"));
    logoLbl->setFixedWidth(300);
    logoLbl->setPixmap(QPixmap(QStringLiteral("../image/Main/logo.png")));
    logoLbl->setStyleSheet(QStringLiteral("border: 0px; margin: 0px;"));
    menu->addWidget(logoLbl);

    // Bars start hidden. The page actions show the one they need, and check_toolbar() hides it
    // again by toolbarIndex_.
    auto makeToolbar = [this](const char *name, std::initializer_list<const char *> actions, bool fixed) {
        auto *bar = new QToolBar(QStringLiteral("Exit"), this);
        bar->setObjectName(QLatin1String(name));
        addToolBar(Qt::LeftToolBarArea, bar);
        for (const char *a : actions)
            if (QAction *act = action(QLatin1String(a))) bar->addAction(act);
        bar->setIconSize(QSize(65, 65));
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        if (fixed) bar->setMovable(false);
        // Polished now, so that its style sheet's margins and spacing reach the
        // bar's layout at once; otherwise the bar starts 8 px wider than it
        // is after the first restyling (a login), and the page shifts.
        bar->ensurePolished();
        bar->hide();
        return bar;
    };
    homeToolbar = makeToolbar("homeToolbar", {"actionLogin", "actionHelp", "actionPower"}, true);
    programToolbar = makeToolbar("programToolbar", {"actionRun"}, false);
    tchToolbar = makeToolbar("tchToolbar", {"actionTch", "actionIO", "actionViewer"}, true);
    if (style) style->setMenuIcons();

    for (const char *name : {"actionHome", "actionTeaching", "actionSetting", "actionLogin", "actionHelp",
                             "actionPower", "actionTch", "actionIO", "actionViewer", "actionRun"})
        action(QLatin1String(name))->setCheckable(true);

    auto connectAction = [this](const char *name, void (MainWindow::*slot)()) {
        connect(action(QLatin1String(name)), &QAction::triggered, this, slot);
    };
    // Takes the hook as a pointer to member and reads it at each trigger, so a hook may be set or
    // replaced after the toolbars are built; an unset one does nothing.
    auto connectHook = [this](const char *name, std::function<void()> Hooks::*hook) {
        connect(action(QLatin1String(name)), &QAction::triggered, this, [this, hook] {
            if (hooks.*hook) (hooks.*hook)();
        });
    };
    connectAction("actionHome", &MainWindow::Action_home);
    connectAction("actionTeaching", &MainWindow::Action_teaching);
    connectAction("actionProgram", &MainWindow::Action_program);
    connectAction("actionSetting", &MainWindow::Action_setting);
    connectHook("actionLogin", &Hooks::loginOpen);
    connectHook("actionHelp", &Hooks::openHelp);
    connectAction("actionPower", &MainWindow::Action_power);
    connectAction("actionTch", &MainWindow::Action_tchPage);
    connectAction("actionIO", &MainWindow::Action_IOPage);
    connectAction("actionViewer", &MainWindow::Action_viewerPage);
    connectAction("actionRun", &MainWindow::Action_runPage);

    if (style && style->login) {
        if (auto *b = style->login->findChild<QAbstractButton *>(QStringLiteral("Login_Button")))
            connect(b, &QAbstractButton::clicked, this, [this] {
                if (hooks.loginCheck) hooks.loginCheck();
            });
        if (auto *b = style->login->findChild<QAbstractButton *>(QStringLiteral("Login_Cancel")))
            connect(b, &QAbstractButton::clicked, this, [this] {
                if (hooks.loginCancel) hooks.loginCancel();
            });
    }
}

void MainWindow::Main_init() {
    get_asInfo();
    set_memoFile();
    if (auto *memoClear = findChild<QAbstractButton *>(QStringLiteral("memoClearBtn")))
        connect(memoClear, &QAbstractButton::clicked, this, &MainWindow::clear_memoFile);
    if (auto *clear = findChild<QAbstractButton *>(QStringLiteral("historyClearBtn")))
        connect(clear, &QAbstractButton::clicked, this, [this] {
            if (history && mayRun(login::Operation::ClearHistory)) history->clear_historyFile();
        });
    ui::showPanel(this, QStringLiteral("modelWidget"), QStringLiteral("NonePage"));
    // The memo is stored on every change from here on, not while it is loaded.
    if (auto *memo = findChild<QTextEdit *>(QStringLiteral("memoEdit"))) {
        // Mouse presses on a scroll area arrive at its viewport, so the filter goes there;
        // eventFilter() compares against the same viewport.
        memo->viewport()->installEventFilter(this);
        connect(memo, &QTextEdit::textChanged, this, &MainWindow::save_memoFile);
    }

    // Both entries start disabled. applyRights() comes after this so that its result stands, and
    // Action_home() follows, because it picks the icons from the enabled state.
    QAction *teaching = action(QStringLiteral("actionTeaching"));
    style::setActionIcon(teaching, style::menuIcon(QStringLiteral("teaching_disable")));
    teaching->setEnabled(false);
    action(QStringLiteral("actionProgram"))->setVisible(false);
    QAction *setting = action(QStringLiteral("actionSetting"));
    setting->setEnabled(false);
    style::setActionIcon(setting, style::menuIcon(QStringLiteral("setting_disable")));

    if (style) style->applyRights();
    pastBlankLbl->setFixedWidth(305);
    Action_home();
    if (auto *version = findChild<QLabel *>(QStringLiteral("versionNumber")))
        version->setText(QLatin1String(PENDANT_VERSION_TEXT));
}

// Must run before toolbarIndex_ is changed, as it hides the bar of the page being left. Index 3,
// the setting page, has no bar.
void MainWindow::check_toolbar() {
    switch (toolbarIndex_) {
    case 0: homeToolbar->hide(); break;
    case 1: tchToolbar->hide(); break;
    case 2: programToolbar->hide(); break;
    default: break;
    }
}

// Runs already from the constructor, where the form may be absent, hence the tests for a missing
// menu and missing actions.
void MainWindow::reset_menuStyle() {
    if (!menu) return;
    menu->setStyleSheet(style::menuBarSheet());
    for (const char *name : {"actionHome", "actionTeaching", "actionSetting"})
        if (QAction *a = action(QLatin1String(name))) a->setChecked(false);
    if (QAction *home = action(QStringLiteral("actionHome")))
        style::setActionIcon(home, style::menuIcon("home"));
    // The entries look as usable exactly when the login in force may use them.
    if (QAction *a = action(QStringLiteral("actionTeaching")))
        style::setActionIcon(a, style::menuIcon(a->isEnabled() ? "teaching" : "teaching_disable"));
    if (QAction *a = action(QStringLiteral("actionSetting")))
        style::setActionIcon(a, style::menuIcon(a->isEnabled() ? "setting" : "setting_disable"));
}

// Needs the bars from ToolBar_init(), so it cannot run before attach() has made them. It clears
// the side checkmarks; the caller then checks its own entry, and the reverse order would wipe that
// mark.
void MainWindow::reset_toolbarStyle() {
    homeToolbar->setStyleSheet(style::homeToolbarSheet());
    tchToolbar->setStyleSheet(style::tchToolbarSheet());
    for (const char *name :
         {"actionLogin", "actionHelp", "actionPower", "actionTch", "actionIO", "actionViewer", "actionRun"})
        action(QLatin1String(name))->setChecked(false);
    style::setActionIcon(action(QStringLiteral("actionTch")), style::menuIcon("teaching_jog"));
    style::setActionIcon(action(QStringLiteral("actionIO")), style::menuIcon("teaching_IO"));
}

void MainWindow::checkWithIcon(const char *actionName, const QString &iconWord) {
    QAction *a = action(QLatin1String(actionName));
    a->setChecked(true);
    style::setActionIcon(a, style::menuIcon(iconWord));
}

void MainWindow::setEnabledOf(const QString &name, bool on) {
    // A name can be an action or a widget; the action wins, and an unknown name is ignored.
    if (QAction *a = action(name)) {
        a->setEnabled(on);
        return;
    }
    if (auto *w = findChild<QWidget *>(name)) w->setEnabled(on);
}

void MainWindow::Action_home() {
    // flag is set here and on the setting page and cleared by the viewer page. While it is clear,
    // Action_tchPage() puts up the waiting page.
    flag = true;
    setEnabledOf(QStringLiteral("actionViewer"), false);
    setEnabledOf(QStringLiteral("tchPosSelectBtn"), false);
    check_toolbar();
    reset_menuStyle();
    reset_toolbarStyle();
    checkWithIcon("actionHome", QStringLiteral("home_sel"));
    toolbarIndex_ = 0;
    ui::showPanel(this, QStringLiteral("pageList"), QStringLiteral("mainPage"));
    homeToolbar->show();
    // With no file marked as open, a later Action_tchPage() skips the redraw of the file table.
    view_.setFileOpened(false);
}

bool MainWindow::mayRun(login::Operation op) {
    // Without the style part no right can be confirmed, so the operation is refused and logged at
    // the guest level, -1.
    if (style && style->allowed(op)) return true;
    qCWarning(lcUi) << "refused at login level" << (style ? style->level() : login::kGuest) << "operation"
                    << static_cast<int>(op);
    if (statusLbl) statusLbl->setText(QStringLiteral("Not allowed at this login level"));
    return false;
}

void MainWindow::Action_teaching() {
    // Asked before the pages change, so a refusal leaves the bar, the page and toolbarIndex_ as
    // they were.
    if (!mayRun(login::Operation::Teaching)) return;
    check_toolbar();
    reset_menuStyle();
    checkWithIcon("actionTeaching", QStringLiteral("teaching_sel"));
    toolbarIndex_ = 1;
    tchToolbar->show();
    Action_tchPage();
    // With flag clear, Action_tchPage() has just put up the waiting page, and this must not
    // replace it.
    if (flag)
        ui::showPanel(this, QStringLiteral("tchPosBox"),
                      view_.advanced() ? QStringLiteral("page") : QStringLiteral("tchPosPage"));
}

void MainWindow::Action_tchPage() {
    reset_toolbarStyle();
    checkWithIcon("actionTch", QStringLiteral("teaching_jog_sel"));
    ui::showPanel(this, QStringLiteral("pageList"), QStringLiteral("teachingPage"));
    view_.setPane(TeachView::Pane::Jog);
    // Reached after the viewer, possibly by way of the I/O page. The Jog entry is disabled so that
    // it cannot run this branch twice in a row; Action_IOPage() and Action_viewerPage() enable it
    // again.
    if (!flag) {
        ui::showPanel(this, QStringLiteral("tchPosBox"), QStringLiteral("waitPage"));
        style->LoadingSet();
        setEnabledOf(QStringLiteral("actionViewer"), true);
        setEnabledOf(QStringLiteral("actionTch"), false);
    }
    if (view_.fileOpened() && hooks.redrawTeachFileTable) hooks.redrawTeachFileTable();
    if (view_.recordOpened() && hooks.reloadSelectedTarget) hooks.reloadSelectedTarget();
}

void MainWindow::Action_IOPage() {
    reset_toolbarStyle();
    checkWithIcon("actionIO", QStringLiteral("teaching_IO_sel"));
    ui::showPanel(this, QStringLiteral("pageList"), QStringLiteral("IOPage"));
    setEnabledOf(QStringLiteral("actionTch"), true);
    // Home and setting disable the viewer entry; here it comes back only if the viewer was opened
    // since.
    if (!flag) setEnabledOf(QStringLiteral("actionViewer"), true);
}

void MainWindow::Action_viewerPage() {
    flag = false;
    view_.setFileOpened(false);
    reset_toolbarStyle();
    action(QStringLiteral("actionViewer"))->setChecked(true);
    ui::showPanel(this, QStringLiteral("pageList"), QStringLiteral("viewerPage"));
    ui::showPanel(this, QStringLiteral("viewBox"), QStringLiteral("whiteView"));
    view_.setPane(TeachView::Pane::Viewer);
    style->LoadingSet();
    setEnabledOf(QStringLiteral("actionViewer"), false);
    setEnabledOf(QStringLiteral("actionTch"), true);
}

void MainWindow::Action_setting() {
    if (!mayRun(login::Operation::Setting)) return;
    flag = true;
    setEnabledOf(QStringLiteral("actionViewer"), false);
    setEnabledOf(QStringLiteral("tchPosSelectBtn"), false);
    check_toolbar();
    reset_menuStyle();
    checkWithIcon("actionSetting", QStringLiteral("setting_sel"));
    toolbarIndex_ = 3;
    ui::showPanel(this, QStringLiteral("pageList"), QStringLiteral("settingPage"));
    view_.setFileOpened(false);
}

void MainWindow::Action_program() {
    check_toolbar();
    reset_menuStyle();
    action(QStringLiteral("actionProgram"))->setChecked(true);
    toolbarIndex_ = 2;
    programToolbar->show();
}

void MainWindow::Action_runPage() {
    reset_toolbarStyle();
    action(QStringLiteral("actionRun"))->setChecked(true);
}

void MainWindow::Action_power() {
    QAction *power = action(QStringLiteral("actionPower"));
    power->setChecked(true);

    QMessageBox box;
    powerBox = &box;
    box.setText(QStringLiteral("Do you want to turn off?"));
    QAbstractButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QAbstractButton *reboot = box.addButton(QStringLiteral("&Reboot"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    MsgBox::applyLook(box, 300, 100, 160);
    box.setWindowModality(Qt::ApplicationModal);
    // Yes and Reboot both close the window; any other answer falls through to unchecking the
    // entry.
    QAbstractButton *answer = MsgBox::run(box);

    if (answer == yes || answer == reboot) {
        leaveTeachMode();
        if (answer == reboot) {
            // The ending is recorded before close(), so it is in place when the program ends. An
            // empty reboot command is logged, and the window closes all the same.
            exitstatus::setEnding(exitstatus::kReboot);
            if (rebootCommand.isEmpty()) {
                qCWarning(lcUi) << "no reboot command set";
            } else {
                qCInfo(lcUi) << "reboot:" << rebootCommand;
                // The first entry is the program and the rest are its arguments. Started detached,
                // it does not depend on this process, which is about to end.
                QProcess::startDetached(rebootCommand.first(), rebootCommand.mid(1));
            }
        } else {
            // The start-up unit powers the board off on this status.
            exitstatus::setEnding(exitstatus::kPowerOff);
            qCInfo(lcUi) << "power off";
        }
        close();
    }
    power->setChecked(false);
}

void MainWindow::leaveTeachMode() {
    // The controller must leave teach mode before the pendant goes away;
    // a failure there must not keep the operator from switching off.
    try {
        if (hooks.teachModeOff) hooks.teachModeOff();
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "teach mode off failed:" << e.what();
    }
}

void MainWindow::closeOrderly() {
    // A question or notice still open would hold the program.
    MsgBox::dismissOpenWindows(this);
    leaveTeachMode();
    close();
}

bool MainWindow::eventFilter(QObject *obj, QEvent *event) {
    // Other events pass straight through. A press opens the input window and is then handed to the
    // base class rather than swallowed, so the field still gets it.
    if (event->type() != QEvent::MouseButtonPress) return QMainWindow::eventFilter(obj, event);

    auto *memo = findChild<QAbstractScrollArea *>(QStringLiteral("memoEdit"));
    // Names are tested by part and the first match wins, so the order matters: "ID_QLine" reaches
    // the plain keyboard, and a name with none of the parts gets the keypad.
    const QString name = obj->objectName();
    auto *field = qobject_cast<QWidget *>(obj);
    if (memo && obj == memo->viewport()) {
        if (hooks.openMemoKeyboard) hooks.openMemoKeyboard(memo->property("plainText").toString());
    } else if (name.contains(QLatin1String("Tch_Target_Posture_1"))) {
        openPostureChooser();
    } else if (name.contains(QLatin1String("Tch_Target_Mt_1"))) {
        openCrossoverForm();
    } else if (name.contains(QLatin1String("Tch_Select_Tool"))) {
        openToolChooser();
    } else if (name.contains(QLatin1String("Editor"))) {
        setTarget(field);
        if (hooks.openLineKeyboard) hooks.openLineKeyboard(field);
    } else if (name.contains(QLatin1String("QLine"))) {
        setTarget(field);
        if (hooks.openPlainKeyboard) hooks.openPlainKeyboard(field);
    } else {
        // The target is set before the hook runs, because KeyPad::openAt() fills its line from it.
        setTarget(field);
        const QPoint at = name.contains(QLatin1String("TchTool")) ? QPoint(766, 193) : QPoint(420, 193);
        if (hooks.openKeypad) hooks.openKeypad(field, at);
    }
    return QMainWindow::eventFilter(obj, event);
}

namespace {

// A chooser form as a frameless modal window on top of the pendant.
QWidget *loadChooser(const QString &fileName, QWidget *owner) {
    QWidget *form = ui::loadForm(fileName, owner);
    if (!form) return nullptr;
    // The form has an owner, so Qt::Window is needed to make it a window of its own instead of a
    // child inside the pendant.
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::FramelessWindowHint |
                         Qt::WindowStaysOnTopHint);
    form->setWindowModality(Qt::ApplicationModal);
    // Deletion on close also clears the QPointer that holds the form, so the later tests for null
    // work.
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (auto *cancel = form->findChild<QAbstractButton *>(QStringLiteral("CancelBtn")))
        QObject::connect(cancel, &QAbstractButton::clicked, form, &QWidget::close);
    return form;
}

void replace(QPointer<QWidget> &slot, QWidget *form) {
    // The new form is already loaded when this runs, as it is the argument. If loading failed, the
    // slot becomes null and the opener returns, with the old chooser closed.
    if (slot) slot->close();
    slot = form;
}

} // namespace

void MainWindow::openPostureChooser() {
    replace(posture_ui, loadChooser(QStringLiteral("setPosture.ui"), this));
    if (!posture_ui) return;
    for (int i = 0; i <= 7; ++i)
        if (auto *b = posture_ui->findChild<QAbstractButton *>(QStringLiteral("Sel_Posture_%1").arg(i)))
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                // Without the hook the choice has nowhere to go, so the chooser stays open.
                if (!hooks.selectPosture) return;
                hooks.selectPosture(i);
                // Tested again, since the hook may have closed the form itself.
                if (posture_ui) posture_ui->close();
            });
    posture_ui->setGeometry(515, 314, 249, 217);
    posture_ui->show();
}

void MainWindow::openToolChooser() {
    replace(tool_ui, loadChooser(QStringLiteral("setTool.ui"), this));
    if (!tool_ui) return;
    for (int i = 0; i <= 8; ++i)
        if (auto *b = tool_ui->findChild<QAbstractButton *>(QStringLiteral("Sel_Tool_%1").arg(i)))
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                if (!hooks.selectTool) return;
                hooks.selectTool(i);
                if (tool_ui) tool_ui->close();
            });
    tool_ui->setGeometry(514, 280, 252, 278);
    tool_ui->show();
}

void MainWindow::openCrossoverForm() {
    replace(cc_ui, loadChooser(QStringLiteral("setCrossoverCounter.ui"), this));
    if (!cc_ui) return;
    for (int j = 1; j <= 6; ++j)
        for (const char *digit : {"F", "0", "1"}) {
            // Names such as "J3_F": six joints with three buttons give 18, and one hook handles
            // them all by name.
            const QString name = QStringLiteral("J%1_%2").arg(j).arg(QLatin1String(digit));
            if (auto *b = cc_ui->findChild<QAbstractButton *>(name))
                connect(b, &QAbstractButton::clicked, this, [this, name] {
                    if (hooks.crossoverButton) hooks.crossoverButton(cc_ui, name);
                });
        }
    if (auto *ok = cc_ui->findChild<QAbstractButton *>(QStringLiteral("OKBtn")))
        connect(ok, &QAbstractButton::clicked, this, [this] {
            // The form is not closed here; that is left to the hook, which receives it.
            if (hooks.crossoverApply) hooks.crossoverApply(cc_ui);
        });
    // The crossover-counter handler presets, places and shows the dialog.
    if (hooks.showCrossoverForm)
        hooks.showCrossoverForm(cc_ui);
    else
        cc_ui->show();
}
