// The looks of the main form and the sub-forms the style object keeps (tool
// setting box, login form, loading overlay), and the deferred fill of the
// slow page tables. Model environments, login and tool offsets hang off the
// same object and are added by their own modules.
#pragma once

#include "model/settings.h"
#include "teach/tool_offsets.h"
#include "ui/login.h"
#include "ui/teach_view.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QWidget;
class Frame;
class History;
class WorkingCopy;
namespace rblib3 {
class Robot;
}
namespace environment {
class ModelEnvironment;
}
namespace pyjson {
class Value;
}

namespace style {
// Style sheets shared by the main window's bars.
QString menuBarSheet();
QString homeToolbarSheet();
QString tchToolbarSheet();
QString statusLabelSheet();
// "../image/Button_icon/button_icon_menu_<word>.png"
QString menuIcon(const QString &word);
// The size an action's icon is shown at: the largest icon size of the tool
// bars it is on; invalid while it is on none.
QSize shownIconSize(const QAction *action);
// The picture in `file` decoded at the size an icon shown at `shown` draws it
// (full size when `shown` is invalid), so that the icon keeps no larger copy.
QPixmap iconPicture(const QString &file, QSize shown);
// Sets an action's icon from a file, decoded at the size its bar shows, and
// keeps the file name in the action's "iconFile" property, so that the icon
// a state shows can be read back.
void setActionIcon(QAction *action, const QString &file);
void setActionIcon(QAction *action, const QIcon &icon, const QString &label);
} // namespace style

// The login in force: who is logged in, for the history and the uploads'
// records. Owned by the composition root; written by the login form only.
// GUI thread only.
class LoginState {
public:
    bool loggedIn() const { return loggedIn_; }
    // Level ("USER", "ENGINEER", "EXPERT") and account of the last login;
    // kept after a logout so that its history line can name them.
    const QString &levelName() const { return levelName_; }
    const QString &account() const { return account_; }
    // "LEVEL account" while logged in, "no login" otherwise.
    QString who() const;

    void enter(const QString &levelName, const QString &account);
    void leave() { loggedIn_ = false; }

private:
    bool loggedIn_ = false;
    QString levelName_;
    QString account_;
};

class Style_sheet {
public:
    // What the style object asks of others; each optional.
    struct Hooks {
        std::function<void()> rollbackTeachTargetWidget;
        // The teaching pane shown last, and its deferred fill.
        std::function<TeachView::Pane()> pane;
        std::function<void(TeachView::Pane)> fillPane;
        // A login was entered: the window's bars follow.
        std::function<void()> loginShown;
        std::function<void()> teachModeOn;
        std::function<void()> teachModeOff;
        // The working file was saved with new tool offsets: send it.
        std::function<void()> fileSaved;
        // The command client in force (null without a link).
        std::function<std::shared_ptr<rblib3::Robot>()> client;
    };

    // `frame` holds the main form; `toolOffsets` are the jog page's, which
    // the tool dialog edits; `history` and `workingCopy` may be null.
    Style_sheet(Frame &frame, LoginState &loginState, tooloffsets::Offsets &toolOffsets, History *history,
                WorkingCopy *workingCopy, Hooks hooks = {});
    ~Style_sheet();
    Style_sheet(const Style_sheet &) = delete;
    Style_sheet &operator=(const Style_sheet &) = delete;

    // Starts the 5 ms deferred fill: the wait panel paints first, then the
    // teaching page's file table or the viewer's position list is filled.
    void LoadingSet();

    Frame &frame;
    QWidget *ow;
    LoginState &loginState;
    tooloffsets::Offsets &toolOffsets;
    History *history;
    WorkingCopy *workingCopy;
    Hooks hooks;
    int last_radiobtn = 1;
    QIcon viewerIcon;
    QPointer<QWidget> toolw;
    QPointer<QWidget> login;
    QPointer<QMessageBox> MsgBoxLogin;
    QPointer<QWidget> Loading;
    QTimer timer;

    // The icons of the bars' entries, at the sizes the bars show them: set once
    // the entries are on their bars.
    void setMenuIcons();

    // Model environments and the servo-state availability refresh.
    std::unique_ptr<environment::ModelEnvironment> modelEnv;
    void Teach_Activate_Spd_RadioBtn();
    void Teach_Activate_Pch_RadioBtn();
    void Teach_Activate_Moveto_RadioBtn();
    void Teach_Deactivate_RadioBtn();
    void Teach_Deactivate_RadioBtn_2();

    // Login and logout. The accounts of the levels USER, ENGINEER and EXPERT
    // come from the settings; there are no built-in ones.
    LoginAccount loginAccounts[3];
    // The Login entry: opens the login form, or logs out when logged in.
    void Login_Open();
    // The form's Login button: checks the chosen level's ID and password.
    void Login_Check();
    void Login_Cancel();
    void check_logout();
    // The login itself, once the account has been checked: level, labels,
    // top bar, rights, history line (stamped `time`) and teach mode.
    void enter(login::Level level, const QString &account);
    // login::kGuest, or the level of the login in force.
    int level() const { return level_; }
    // Whether the login in force may run `op`; the robot gate's lock aside,
    // as login::allows() says.
    bool allowed(login::Operation op) const;
    // Enables each privileged control for the login in force only.
    void applyRights();
    // The compatibility gate refused the robot: the teaching page stays shut
    // for every level until the program ends.
    void lockTeaching();
    bool teachingLocked() const { return teachingLocked_; }

    // Tool offsets. The tool dialog `toolw` edits tool `toolNo`; the offsets
    // live on the jog page (`toolOffsets`), loaded from the working copy's
    // tool offset table every time a tool is loaded or opened.
    int toolNo = 0;
    // A record with tool n (1 ... 8) opened: the file's offsets, and tool n
    // defined and made active on the controller.
    void Teach_Tool_Set_Load(int n);
    // Tool n picked: 0 makes the controller use no tool; 1 ... 8 opens the
    // tool dialog with the file's offsets of that tool.
    void Teach_Tool_Set_Open(int n);
    // The dialog's OK: the controller gets the new definition, the file the
    // new offsets (saved, then uploaded). A field that is no number stops it.
    void TchToolSetOK_clicked();
    void TchToolSetCancel_clicked();
    // The controller back to tool 0, and "No Tool" shown.
    void Teach_Tool_Set_None();

private:
    int level_ = login::kGuest;
    bool teachingLocked_ = false;
    void setLabel(const char *name, const QString &text);
    // Teaching and Setting enabled with their normal icons, or disabled with
    // the disabled ones; the Login entry as Logout or Login.
    void setTopEntries(bool loggedIn);
    void record(const QString &event);
    void teachMode(bool on);
    void setRecordTableColumns();
    void loadSubForms();
    void applyPageStyles();
    void applyTeachingStyles();
    void applyIOStyles();
    void setMotionButtonIcons();
    void setInitialIndexes();
    void deferredFill();
    void loadToolDialog();
    bool loadToolOffsets();
    bool toolInRange(int n);
    // The tool definition sequence for tool n; returns settool's result.
    pyjson::Value defineTool(int n);
    void saveToolOffsets();
    void setToolText(int n);
};
