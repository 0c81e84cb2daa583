// The pendant's one top-level window: the main form, the top bar with the
// status label, the three side toolbars, page navigation, the power dialog
// and the routing of touches on editable fields to the input widgets.
#pragma once

#include "ui/frame.h"
#include "ui/login.h"
#include "ui/msgbox.h"
#include "ui/teach_view.h"
#include "ui/window_hooks.h"
#include "update/self_update.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QAction;
class QLabel;
class QMovie;
class QStackedWidget;
class QTableWidgetItem;
class QToolBar;
class History;
class Style_sheet;

class MainWindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MainWindow : public QMainWindow, public Frame {
    Q_OBJECT

public:
    using Hooks = WindowHooks;
    // The frame alone: the main form, the top bar and its status line. The
    // composition root builds the pages on it, then hands them over (attach)
    // and finishes the window (finish). `view` (what navigation and the
    // teaching pages tell each other) outlives the window.
    explicit MainWindow(TeachView &view, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What the window's own handlers use of what the root built: the history
    // (the setting page's lines), the style object (rights, looks, login form)
    // and the loading overlay; each may be missing.
    struct Parts {
        History *history = nullptr;
        Style_sheet *style = nullptr;
        // The loading overlay the busy state shows.
        QWidget *busyOverlay = nullptr;
    };
    // Takes the parts, then sets up the pages list, the loading picture and the bars.
    void attach(const Parts &parts);
    // Once the pages are wired: the home page, the setting page, the title.
    void finish();

    // Frame
    QWidget *form() const override { return const_cast<MainWindow *>(this); }
    QAction *action(const QString &name) const override;
    MsgBox &messages() override { return msgbox; }
    void showStatus(const QString &text) override;
    // The status line itself, for the I/O pages that set and restore it.
    QLabel *statusLabel() const { return statusLbl; }
    void showBusy(bool on) override;
    void routeTouches(QWidget *field) override;
    void setTarget(QWidget *field) override;
    void setTarget(QTableWidgetItem *cell) override;
    QWidget *targetField() const override { return obj_target; }
    QTableWidgetItem *targetCell() const override { return obj_target_item; }

    // The fill of a teaching pane (the file table or the viewer's list, through the hooks).
    void fillPane(TeachView::Pane pane);
    // After a login: the side bars' looks and the top bar's spacing.
    void loginShown();

    Hooks hooks;

    // The reboot of the power dialog, run as program and arguments (no shell).
    QStringList rebootCommand{QStringLiteral("sudo"), QStringLiteral("reboot")};
    // The software update's installer (its commands are settings for tests).
    SelfUpdate selfUpdate;
    // Asks for the package file; the plain file-open dialog unless replaced.
    std::function<QString()> chooseUpdateFile;
    // Software update
    void set_updateDirectory();
    void clicked_startUpdate_Btn();
    // At start: an update that did not start and was rolled back, in a box
    // and the history.
    void reportRestoredUpdate();
    // Which side toolbar is showing: 0 home, 1 teaching, 2 program, 3 none
    // (setting page); 100 until the first navigation.
    int toolbarIndex() const { return toolbarIndex_; }
    void reset_menuStyle();
    // Choosers, loaded anew on every touch; null while none is open.
    QPointer<QWidget> posture_ui;
    QPointer<QWidget> tool_ui;
    QPointer<QWidget> cc_ui;

public slots:
    void Action_home();
    void Action_teaching();
    void Action_tchPage();
    void Action_IOPage();
    void Action_viewerPage();
    void Action_setting();
    void Action_program();
    void Action_runPage();
    void Action_power();
    // What Power -> Yes does, without the question: leave teach mode, close.
    void closeOrderly();

    // Home and setting pages
    void save_memoFile();
    void clear_memoFile();
    // The memo keyboard's OK: replaces the memo in one step and stores it once.
    void setMemoText(const QString &text);
    void set_asInfo();
    void set_asTime();
    void pressed_speaker_Btn();
    void released_speaker_Btn();
    void pressed_vibration_Btn();
    void released_vibration_Btn();
    void pressed_ledRight_Btn();
    void released_ledRight_Btn();
    // The add button of the teaching page: the add-target dialog on the
    // position table, the target fields on the record editing page.
    void Teach_add_target();

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

    // Whether the login in force may run `op`; when not, says so in the
    // status label and the log. Every privileged handler asks first, so a
    // control reached some other way than its page meant still does nothing.
    bool mayRun(login::Operation op);

private:
    void buildFrame();
    void leaveTeachMode();
    void loadMainForm();
    void addPages();
    void openPostureChooser();
    void openToolChooser();
    void openCrossoverForm();
    void checkWithIcon(const char *actionName, const QString &iconWord);
    void setEnabledOf(const QString &name, bool on);
    void runReboot();
    void setTestButton(const char *name, bool on, const QString &status);
    void closeLoading();
    void updateFailed(const QString &title, const QString &message);
    void recordHistory(const QString &event);

    void ToolBar_init();
    void Main_init();
    void Setting_init();
    // Home page: the memo and the service-contact card from their files.
    void set_memoFile();
    void get_asInfo();
    void check_toolbar();
    void reset_toolbarStyle();

    // Set by Home and Setting, cleared by the viewer: the next jog page
    // shows its file list at once, without the wait panel.
    bool flag = false;
    // Widgets the window made or took from the form
    QStackedWidget *pageList = nullptr;
    QToolBar *menu = nullptr;
    QToolBar *homeToolbar = nullptr;
    QToolBar *tchToolbar = nullptr;
    QToolBar *programToolbar = nullptr;
    QLabel *pastBlankLbl = nullptr;
    QLabel *lastBlankLbl = nullptr;
    QLabel *logoLbl = nullptr;
    // A plain box outside the pendant's look, for the link-loss and update notices.
    std::unique_ptr<QMessageBox> plainMsgBox;
    // The power dialog while it is open
    QPointer<QMessageBox> powerBox;
    // The package chosen on the setting page in this run; none until then
    // (an empty path when the dialog was cancelled).
    std::optional<QString> updatePath;
    int toolbarIndex_ = 100;
    QPointer<QWidget> busyOverlay_;
    void placeBusyOverlay();
    bool busyWanted_ = false;
    bool busyShown_ = false;

    TeachView &view_;
    // The field an input widget writes into: a widget, or a viewer table cell.
    // Set them through setTarget, which clears the other one.
    QPointer<QWidget> obj_target;
    QTableWidgetItem *obj_target_item = nullptr;
    QLabel *statusLbl = nullptr;
    QMovie *loadingMovie = nullptr;
    MsgBox msgbox;
    // What the root built, reached by the window's own handlers.
    History *history = nullptr;
    Style_sheet *style = nullptr;
    // Sets the clocks off the screen's thread; last, so that it ends first
    // (waiting for a clock being set), while everything it reaches is still there.
    QThreadPool clockWorker_;
};
