// The teaching page of the main window: the program list and the fixed
// "teach_data" list, loading a teach file into a new working copy, the
// position table, opening a record into the target fields, the Cartesian /
// joint switch and replacing a record by the live position. The rules live in
// teach/teach_page; this class reads and writes the widgets.
#pragma once

#include "teach/teach_page.h"
#include "teach/teach_session.h"
#include "teach/teach_versions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Frame;
class History;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTableWidget;
class QTreeWidget;
class TeachView;
class WorkingCopy;

class TeachingPage : public QObject {
    Q_OBJECT

public:
    // What the page drives on its neighbours (the jog page, the looks, the
    // viewer); each is optional.
    struct Neighbours {
        History *history = nullptr;
        // The jog engine's asynchronous mode, taken before a coordinate change.
        std::function<void()> activateAsync;
        // The jog page: the pitch mode last chosen, the speed and dial radio
        // handlers, and the coordinate system of the target fields.
        std::function<bool()> lastPitchMode;
        std::function<void()> speedChosen;
        std::function<void()> dialChosen;
        std::function<void(bool cartesian)> coordinateChanged;
        // The looks: the tool box for tool `n` (0 none), the move-to radio
        // buttons (cartesian, first pair or not), the teaching page's look refresh.
        std::function<void(int tool)> showTool;
        std::function<void(bool cartesian, bool first)> coordinateLook;
        std::function<void()> refreshLook;
        // The viewer's list of the new working copy.
        std::function<void()> buildViewerList;
        // Whether a hold-to-run motion runs: the retries that come by
        // themselves wait for it to end, since their question would stop it.
        std::function<bool()> holdRunning;
    };

    TeachingPage(Frame &frame, TeachView &view, WorkingCopy &copy, TeachSession &session, Neighbours n,
                 QObject *parent = nullptr);
    ~TeachingPage() override;

    // Name of the teach file loaded last: the name saves are uploaded under.
    const QString &loadedFile() const { return getfname; }
    // Display name of the record clicked last (read by the add-target dialog).
    const QString &selectedRecord() const { return selectedRecord_; }
    // A transfer asked for by this page has not answered yet.
    bool busy() const { return jobs_ > 0; }
    // Running number while the program list is filled.
    int count = 0;

    // Draws the table from the current working copy, wires the page's widgets
    // and sets their first states. Called once by the window's construction.
    void Teaching_init();

    void updateFile(const QStringList &lines);
    void DispTchFileTblWgt_whitescreen();
    void DispTchFileTblWgt();
    void _changeDisplayOrder();
    void Teach_Set_TargetPosition();
    void updateTeachTargetWidget();
    void rollbackTeachTargetWidget();
    void Teach_enable_tchfile_file();
    void Teach_enable_tchfile_pos();
    void Teach_disable_tchfile_pos();

    // Uploads the saved file `name`: a failure is shown in an "ERR!" box and
    // the file stays pending, to be sent again by retryPending().
    void sendSaved(const QString &name);
    // Asks for the kept versions of the loaded file and opens `show` with them.
    void
    withVersions(std::function<void(const QString &file, const std::vector<TeachVersions::Version> &)> show);
    // Sends the pending files again (asking before one replaces a controller
    // copy that changed meanwhile); each that arrives is told once in the
    // status label. Runs at start, before each upload and every
    // retryIntervalMs while files are pending.
    void retryPending();
    // Shows or hides the "not sent" mark beside the file name.
    void updatePendingMark();
    // Asks, then makes kept version `v` of the loaded file the working copy,
    // saves and uploads it and records a history line. True when the operator
    // chose to restore; the outcome follows when the transfer answers.
    bool restoreVersion(const TeachVersions::Version &v);
    int retryIntervalMs = 15000;
    // A hold ended: the retry it held back runs now.
    void holdEnded();

public slots:
    void Teach_file_select();
    void Teach_FileNameSel();
    void Teach_FileNameSel_2();
    void Teach_FileNameClicked();
    void Teach_FileNameClicked_2();
    void tchNormalMode();
    void tchAdvanceMode();
    void Teach_position_select();
    void Teach_FileShowOpt_changed();
    void Teach_PositionNameClicked(int row, int column);
    void Teach_PositionNameDoubleClicked();
    void Teach_coordinate_changed(int index, int kind);
    void Teach_coordinate_changed_2(int index, int kind);
    void Teach_change_title();
    void Replace_select();

private:
    // Loads `entry` of a list; the two lists differ in texts and boxes only.
    void loadFile(const QString &entry, teachpage::List list);
    void listed(const QStringList &lines);
    void loaded(const TeachSession::Loaded &r, teachpage::List list);
    // Applies what a retry did: a kept controller copy of the loaded file
    // becomes the working copy; what was sent is told in the status line.
    void retriedAgain(const TeachSession::Retries &results);
    // Around every transfer: the controls that would start a second one are
    // off, and a transfer longer than half a second shows the busy overlay.
    void jobStarted(bool overlayAtOnce = false);
    void jobEnded();
    void showLoadMessage(const QString &text, teachpage::List list);
    // Installs a new working copy in the window (and in the jog engine).
    void adopt(std::shared_ptr<tempTeachData> td);
    // Fills the target fields of the system the radio pairs select, or with
    // `selectedSystem` false those of the other one, from the record's snapshot.
    void fillFromSnapshot(bool selectedSystem);
    void showTargetTexts(const teachpage::TargetTexts &t, bool cartesian, bool joints);
    void setPositionTitle(const QString &text);
    void applyCoordinate(int option, bool pitchHandling);
    bool checked(const char *name) const;
    void check(const char *name) const;
    void show(const char *stack, const char *page) const;
    template <class T> T *w(const char *name) const;

    Frame &frame_;
    TeachView &view_;
    WorkingCopy &copy_;
    TeachSession &session_;
    Neighbours n_;
    QString getfname;
    QString selectedRecord_;
    bool posclickChk = false;
    int jobs_ = 0;
    QTimer *busyTimer = nullptr;
    // Enabled states of the transfer controls before the first running job.
    std::vector<std::pair<QPointer<QWidget>, bool>> heldControls_;
    QTableWidget *table = nullptr;
    QTreeWidget *programs = nullptr;
    QTreeWidget *fixed = nullptr;
    QComboBox *order = nullptr;
    QLineEdit *fileName = nullptr;
    QLineEdit *posName = nullptr;
    QTabWidget *jogTabs = nullptr;
    // The box the fixed list reports in.
    std::unique_ptr<QMessageBox> fileMsgBox;
    QLabel *pendingMark = nullptr;
    QTimer *retryTimer = nullptr;

private:
    // A retry that came by itself, unless a hold runs (then it is held back until holdEnded).
    void retryUnlessHeld();
    bool retryHeldBack_ = false;
    // A retry was asked for and has not answered: the timer asks no second one.
    bool retrying = false;
};
