// The pendant's one top-level window: the main form, the top bar with the
// status label, the three side toolbars, page navigation, the power dialog
// and the routing of touches on editable fields to the input widgets.
#pragma once

#include "ui/msgbox.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMovie;
class QStackedWidget;
class QTableWidgetItem;
class QToolBar;
class History;
class Style_sheet;
class jog;
class JogHost;
class tempTeachData;

// Which side toolbar is showing: 0 home, 1 teaching, 2 program, 3 none
// (setting page); 100 until the first navigation.
extern int TOOLBAR_INDEX;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // What the window asks of subsystems built elsewhere. Every member is
    // optional: an unset one does nothing, so the shell runs on its own.
    struct Hooks {
        // Controller link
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

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Hooks hooks;

    // The working teach data, made from the template file "org" before
    // anything else and replaced on every file choice. The status reader
    // writes the live position into it from its own thread, so replace and
    // read it with std::atomic_store / std::atomic_load.
    std::shared_ptr<tempTeachData> td;

    // Navigation state
    bool flag = false;
    QString mode = QStringLiteral("advanced");
    QString check_jog_view;
    int changeJustOneTime = 0;
    bool posclickChk = false;
    int fileClickedAtLeastOnce = 0;
    int posClickedAtLeastOnce = 0;
    // The field an input widget writes into: a widget, or a viewer table cell.
    QPointer<QWidget> obj_target;
    QTableWidgetItem *obj_target_item = nullptr;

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
    // The jog engine; made only when the command link is open. It reaches the
    // window through jogHost.
    std::unique_ptr<JogHost> jogHost;
    std::unique_ptr<jog> jog_;
    std::unique_ptr<Style_sheet> style;
    MsgBox msgbox;
    // Choosers, loaded anew on every touch
    QPointer<QWidget> posture_ui;
    QPointer<QWidget> tool_ui;
    QPointer<QWidget> cc_ui;
    // The power dialog while it is open
    QPointer<QMessageBox> powerBox;

    // The form's action of that name (nullptr when absent).
    QAction *action(const QString &name) const;

    void ToolBar_init();
    void Main_init();
    void check_toolbar();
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
    // The add button of the teaching page: the add-target dialog on the
    // position table, the target fields on the record editing page.
    void Teach_add_target();

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    void loadMainForm();
    void createControllers();
    void addPages();
    void openPostureChooser();
    void openToolChooser();
    void openCrossoverForm();
    void checkWithIcon(const char *actionName, const QString &iconWord);
    void setEnabledOf(const QString &name, bool on);
};
