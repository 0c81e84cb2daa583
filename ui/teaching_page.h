// The teaching page of the main window: the program list and the fixed
// "teach_data" list, loading a teach file into a new working copy, the
// position table, opening a record into the target fields, the Cartesian /
// joint switch and replacing a record by the live position. The rules live in
// teach/teach_page; this class reads and writes the widgets.
#pragma once

#include "teach/teach_page.h"
#include "teach/teach_versions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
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

// Display name of the record clicked last (read by the add-target dialog).
extern QString FILE_NAME;

class TeachingPage : public QObject {
    Q_OBJECT

public:
    explicit TeachingPage(MainWindow *mw);
    ~TeachingPage() override;

    // Name of the teach file loaded last: the name saves are uploaded under.
    QString getfname;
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
    // Sends the pending files again (asking before one replaces a controller
    // copy that changed meanwhile); each that arrives is told once in the
    // status label. Runs at start, before each upload and every
    // retryIntervalMs while files are pending.
    void retryPending();
    // Shows or hides the "not sent" mark beside the file name.
    void updatePendingMark();
    // Asks, then makes kept version `v` of the loaded file the working copy,
    // saves and uploads it and records a history line. True when restored
    // (its upload may still be pending).
    bool restoreVersion(const TeachVersions::Version &v);
    int retryIntervalMs = 15000;
    // Whether a hold-to-run motion runs: the retries that come by themselves
    // (at start, by the timer) wait for it to end, since a transfer holds the
    // screen. None set: nothing is held back.
    void setHoldRunning(std::function<bool()> running) { holdRunning_ = std::move(running); }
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

    MainWindow *mw;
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
    bool retrying = false;

private:
    // A retry that came by itself, unless a hold runs (then it is held back until holdEnded).
    void retryUnlessHeld();
    std::function<bool()> holdRunning_;
    bool retryHeldBack_ = false;
};
