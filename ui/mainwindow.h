// The pendant's one top-level window: the main form, the top bar with the
// status label, the three side toolbars, page navigation, the power dialog
// and the routing of touches on editable fields to the input widgets.
#pragma once

#include "teach/working_copy.h"
#include "ui/frame.h"
#include "ui/login.h"
#include "ui/msgbox.h"
#include "ui/teach_view.h"
#include "update/self_update.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>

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
class Help;
class History;
class IOSet;
class IoPage;
class KeyPad;
class Keyboard;
class Keyboard_qline;
class Memo_Keyboard;
class Style_sheet;
class TeachFileLink;
class TeachOutputs;
class TeachSession;
class TeachViewer;
class TeachingPage;
class JogEngine;
class JogPage;
class tempTeachData;

class MainWindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which side toolbar is showing: 0 home, 1 teaching, 2 program, 3 none
// (setting page); 100 until the first navigation.
extern int TOOLBAR_INDEX;

class MainWindow : public QMainWindow, public Frame {
    Q_OBJECT

public:
    // What the window asks of subsystems built elsewhere. Every member is
    // optional: an unset one does nothing, so the shell runs on its own.
    struct Hooks {
        // Controller link
        std::function<void()> teachModeOn;
        std::function<void()> teachModeOff;
        // Teaching page and viewer
        std::function<void()> redrawTeachFileTable;
        std::function<void()> reloadSelectedTarget;
        std::function<void()> buildViewerList;
        std::function<void()> rollbackTeachTargetWidget;
        // Login and help
        std::function<void()> loginOpen;
        std::function<void()> loginCheck;
        std::function<void()> loginCancel;
        std::function<void()> openHelp;
        // Input widgets; `field` is also stored in obj_target beforehand.
        std::function<void(QWidget *field, QPoint topLeft)> openKeypad;
        std::function<void(QWidget *field)> openLineKeyboard;
        std::function<void(QWidget *field)> openPlainKeyboard;
        std::function<void(const QString &text)> openMemoKeyboard;
        // Choosers of the teaching page (their forms are loaded by the window)
        std::function<void(int posture)> selectPosture;
        std::function<void(int tool)> selectTool;
        std::function<void(const QString &buttonName)> crossoverButton;
        std::function<void()> crossoverApply;
        std::function<void()> showCrossoverForm;
        // Add-target dialog for the record selected in the position table
        std::function<void()> addTargetFromFile;
    };

    // Builds the teach file link the window keeps; it throws when the link
    // cannot be opened.
    using TeachLinkFactory = std::function<std::unique_ptr<TeachFileLink>()>;

    explicit MainWindow(QWidget *parent = nullptr);
    // With a link factory the window cannot do without its teach file link:
    // when the factory throws, construction ends with MainWindowError after
    // logging why.
    explicit MainWindow(TeachLinkFactory makeTeachData, QWidget *parent = nullptr);
    ~MainWindow() override;

    Hooks hooks;

    // The working teach data, made from the template file "org" before
    // anything else and replaced on every file choice.
    WorkingCopy copy;
    // What navigation and the teaching pages tell each other.
    TeachView view;

    // Navigation state
    bool flag = false;
    // The field an input widget writes into: a widget, or a viewer table cell.
    // Set them through setTarget, which clears the other one.
    QPointer<QWidget> obj_target;
    QTableWidgetItem *obj_target_item = nullptr;
    void setTarget(QWidget *field) override;
    void setTarget(QTableWidgetItem *cell) override;

    // The frame pages see
    QWidget *form() const override { return const_cast<MainWindow *>(this); }
    MsgBox &messages() override { return msgbox; }
    void showStatus(const QString &text) override;
    void showBusy(bool on) override;
    void routeTouches(QWidget *field) override;

    // The reboot of the power dialog, run as program and arguments (no shell).
    QStringList rebootCommand{QStringLiteral("sudo"), QStringLiteral("reboot")};

    // Widgets the window made or took from the form
    QStackedWidget *pageList = nullptr;
    QToolBar *menu = nullptr;
    QToolBar *homeToolbar = nullptr;
    QToolBar *tchToolbar = nullptr;
    QToolBar *programToolbar = nullptr;
    QLabel *statusLbl = nullptr;
    QLabel *pastBlankLbl = nullptr;
    QLabel *lastBlankLbl = nullptr;
    QLabel *logoLbl = nullptr;
    QMovie *loadingMovie = nullptr;
    std::unique_ptr<History> history;
    // The jog engine, made only when the command link is open, and the jog
    // page that holds its widgets.
    std::unique_ptr<JogEngine> jog_;
    std::unique_ptr<JogPage> jogPage;
    std::unique_ptr<Style_sheet> style;
    // The controller's I/O, the I/O page and the jog/teaching page's output group.
    std::unique_ptr<IOSet> io;
    std::unique_ptr<IoPage> ioPage;
    std::unique_ptr<TeachOutputs> teachOutputs;
    // The teach file link (secure shell and FTP) and the uploads that are
    // never lost, on the session's own thread, kept for the window's life.
    std::unique_ptr<TeachSession> teachSession;
    // The teaching page, made by Teaching_init, and the viewer page.
    std::unique_ptr<TeachingPage> teaching;
    std::unique_ptr<TeachViewer> viewer;
    MsgBox msgbox;
    // Help viewer and input widgets, made once and kept for the run
    std::unique_ptr<Help> help;
    std::unique_ptr<KeyPad> keypad;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Keyboard_qline> keyboard_qline;
    std::unique_ptr<Memo_Keyboard> memo_keyboard;
    // A plain box outside the pendant's look, for the link-loss and update notices.
    std::unique_ptr<QMessageBox> plainMsgBox;
    // Choosers, loaded anew on every touch
    QPointer<QWidget> posture_ui;
    QPointer<QWidget> tool_ui;
    QPointer<QWidget> cc_ui;
    // The power dialog while it is open
    QPointer<QMessageBox> powerBox;

    // The form's action of that name (nullptr when absent).
    QAction *action(const QString &name) const override;

    // The software update's installer (its commands are settings for tests).
    SelfUpdate selfUpdate;
    // The package chosen on the setting page in this run; none until then
    // (an empty path when the dialog was cancelled).
    std::optional<QString> updatePath;
    // Asks for the package file; the plain file-open dialog unless replaced.
    std::function<QString()> chooseUpdateFile;

    void ToolBar_init();
    void Teaching_init();
    void Main_init();
    void Setting_init();
    // Home page: the memo and the service-contact card from their files.
    void set_memoFile();
    void get_asInfo();
    // Software update
    void set_updateDirectory();
    void clicked_startUpdate_Btn();
    // At start: an update that did not start and was rolled back, in a box
    // and the history.
    void reportRestoredUpdate();
    void check_toolbar();
    // I/O page and the jog/teaching page's output group.
    void IO_init();
    void reset_menuStyle();
    void reset_toolbarStyle();
    bool get_AdvanceMode() const;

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
    void leaveTeachMode();
    TeachLinkFactory makeTeachData_;
    void loadMainForm();
    void createControllers();
    void createInputWidgets();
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
    void placeBusyOverlay();
    bool busyWanted_ = false;
    bool busyShown_ = false;
};
