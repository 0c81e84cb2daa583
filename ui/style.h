// The looks of the main form and the sub-forms the style object keeps (tool
// setting box, login form, loading overlay), and the deferred fill of the
// slow page tables. Model environments, login and tool offsets hang off the
// same object and are added by their own modules.
#pragma once

#include "model/settings.h"
#include "ui/login.h"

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
class MainWindow;
class History;
class JogPage;
namespace environment {
class ModelEnvironment;
}
namespace pyjson {
class Value;
}

namespace style {
// 1 while somebody is logged in; read by the top bar's style reset. Rights
// go by Style_sheet::level(), never by this flag.
extern std::atomic<int> login_check;
// Level ("USER", "ENGINEER", "EXPERT") and account of the last login; kept
// after a logout so that its history line can name them. GUI thread only.
extern QString Authority;
extern QString User_Name;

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

class Style_sheet {
public:
    Style_sheet(QWidget *ow, QLabel *statusLbl, std::function<void()> rollbackTeachTargetWidget,
                MainWindow *mw, JogPage *jogPage, History *history);
    ~Style_sheet();
    Style_sheet(const Style_sheet &) = delete;
    Style_sheet &operator=(const Style_sheet &) = delete;

    // Starts the 5 ms deferred fill: the wait panel paints first, then the
    // teaching page's file table or the viewer's position list is filled.
    void LoadingSet();

    QWidget *ow;
    QLabel *statusLbl;
    std::function<void()> rollbackTeachTargetWidget;
    MainWindow *mw;
    JogPage *jogPage;
    History *history;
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
