// The jog engine: moves the robot by hand from the jog/teaching page.
//
// One object for the life of the application. It owns the motion kind
// (Cartesian or joint), the speed and pitch (inching) settings, and three
// workers: the jog worker, which keeps a held axis moving by streaming short
// absolute segments while fewer than four wait in the controller's queue, the
// path worker and the arming ticker of the path check. `thread_flag` says
// which worker may command motion. A press finds the jog worker asleep and
// makes the stream's first pass itself (permission, queue query, first
// segment) before the worker takes over, so that the press's exchanges
// follow each other on one thread.
//
// Every handler runs on the GUI thread. Workers never touch a widget: label
// texts are queued to the GUI thread.
//
// Hold-to-run: every motion runs only between a press and its release. The
// release sends `abortm` before anything else, and no motion command can
// follow it (the workers decide and send each motion under a lock the
// release takes).
//
// The numbers and decisions live in jogcore (motion/jog_core.h); the window
// that holds the engine is reached only through JogHost.
#pragma once

#include "motion/jog_core.h"
#include "motion/jog_host.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QTableWidget;
class QWidget;
class Style_sheet;
class tempTeachData;
namespace pyjson {
class Value;
}
namespace rblib3 {
class Robot;
}

class jog : public QMainWindow {
    Q_OBJECT

public:
    // --- Module constants ---------------------------------------------------
    static constexpr int MODE_IDLE = 0, MODE_JOG = 1;       // jog_mode
    static constexpr int MODE_JNTMOVE = 0, MODE_CPMOVE = 1; // mode
    static constexpr int MOVETO_HND = 0, MOVETO_LIN = 1, MOVETO_PTP = 2;
    // A joint move-to; `moveto_mode` never holds it (PTP in joint coordinates moves this way).
    static constexpr int MOVETO_JNT = 3;
    static constexpr int JOG_FIRST = 0, JOG_MID = 1; // flag_jog
    static constexpr double MOVE_CP_SPD = 100;       // linear moves, mm/s at 100 %
    static constexpr double JNT_SPD = 6;             // joint speed at 100 %
    static constexpr double JOG_CP_SPD = 50;         // translating Cartesian jog, mm/s at 100 %
    static constexpr double JOG_CP_SPD_ROT = 0.05;   // Cartesian jog with a rotation, at 100 %
    static constexpr double MOVE_POSE_SPD = 50.0;    // slspeed at 100 %
    // Columns of the target list.
    static constexpr int RECORD_NAME_IDX = jogcore::RECORD_NAME_IDX,
                         RECORD_TYPE_IDX = jogcore::RECORD_TYPE_IDX,
                         RECORD_PATH_IDX = jogcore::RECORD_PATH_IDX,
                         RECORD_X_J1_IDX = jogcore::RECORD_X_J1_IDX,
                         RECORD_Y_J2_IDX = jogcore::RECORD_Y_J2_IDX,
                         RECORD_Z_J3_IDX = jogcore::RECORD_Z_J3_IDX,
                         RECORD_RZ_J4_IDX = jogcore::RECORD_RZ_J4_IDX,
                         RECORD_RY_J5_IDX = jogcore::RECORD_RY_J5_IDX,
                         RECORD_RX_J6_IDX = jogcore::RECORD_RX_J6_IDX,
                         RECORD_POSTURE_IDX = jogcore::RECORD_POSTURE_IDX,
                         RECORD_CC_IDX = jogcore::RECORD_CC_IDX;
    // Option words of the inverse kinematics.
    static constexpr long long SOLVER_CC = 0x11111111, SOLVER_NO_CC = 0x11000000, SOLVER_R2J = 0xFF000000;
    static constexpr int kBackStackSize = 100000;

    // Segments a continuous jog keeps waiting in the controller's queue at most.
    static constexpr int kQueueLimit = 4;

    // A Cartesian reading: pose in mm and degrees, posture, coordinate-system
    // number, and the multiturn word when read with mark_mt.
    struct CartPosition {
        bool accepted = false;
        std::array<double, 6> pose{}; // x, y, z, rz, ry, rx
        long long posture = 0;
        long long coord = -1;
        std::optional<long long> multiturn;
    };
    // A joint reading, degrees.
    struct JointPosition {
        bool accepted = false;
        std::array<double, 6> joints{};
    };

    // One entry of the back stack: where the robot stood before a move-to.
    struct BackEntry {
        CartPosition pos;
        std::array<double, 6> joints{};
    };

    // `ui` is the main form's widget tree (the main window itself in the
    // program); `mw` the window's history, boxes and looks (may be null).
    // Acquires the robot permission (retrying once a second until granted),
    // sets the controller up and starts the three workers. Needs the shared
    // command client rblib3::rb().
    jog(QWidget *ui, QLabel *statusLbl, std::function<void()> rollbackTeachTargetWidget, JogHost *mw,
        tempTeachData *td);
    // Whether the shared command client is open, so that an engine can be made.
    static bool linkReady();
    // Stops and joins the workers, then closes the command client.
    ~jog() override;

    // Wires the jog page's widgets to the engine. `style` is the style object
    // (may be null).
    void JOG_init(Style_sheet *style);

    // curpos = mark_mt (mark when refused), curjnt = jmark. False when either
    // reading was refused or there is no controller.
    bool get_position();
    // One operation-history line: the three words joined by blanks, stamped
    // with the pendant clock.
    void set_jog_History(const QString &keyword1, const QString &keyword2, const QString &keyword3);

    // Worker-side pass of the continuous jog (one status query, at most one segment).
    void rbmotion();

    static double roundTo(double value, int digits) { return jogcore::roundTo(value, digits); }
    static QString pitchText(double pitch) { return jogcore::pitchText(pitch); }
    static int align_val(double val) { return jogcore::align_val(val); }

    // Move to target and back.
    bool format_check();
    bool format_target();
    bool cal_target();
    void record();
    void check_arrived_target();
    void check_arrived_back();
    // Special positions.
    bool check_arrived_home();
    bool check_arrived_encreset();
    bool check_arrived_handalign();
    void hand_align();
    void check_align_complete();
    // Path check: arrival at release (1 cycle, 2 step) and the worker's passes.
    void check_arrived_path(int mode);
    void Teach_path_check_motion_cycle();
    void Teach_path_check_motion_step();
    // Rows of the target list (every row, eleven texts each). GUI thread.
    QVector<QStringList> targetRows() const;
    // Appends a row to the target list, every cell centred; false when the
    // list is full.
    static bool appendTargetRow(QTableWidget *table, const QStringList &cells);

    // --- Fields ---------------------------------------------------------------
    QPointer<QWidget> ui;
    QPointer<QLabel> statusLbl;
    std::function<void()> rollbackTeachTargetWidget;
    JogHost *mw;
    tempTeachData *td;

    double move_cp_spd = MOVE_CP_SPD * 0.4;
    double move_pose_spd = MOVE_POSE_SPD * 0.4;
    std::atomic<double> jnt_spd{JNT_SPD * 0.4};
    std::atomic<double> jog_cp_spd{JOG_CP_SPD * 0.4};
    std::atomic<double> jog_cp_spd_rot{JOG_CP_SPD_ROT * 0.4};
    // Speed percentage in force (the slider's meaning in speed mode).
    int speed_percent = 40;
    std::atomic<int> jog_cnt{0};
    std::atomic<int> flag_jog{JOG_FIRST};
    bool pitch_mode = false;
    bool last_pitch_mode = false;
    double pitch_jnt = 0.1;
    double pitch_jnt_spd = 10;
    double pitch_cp = 0.1;
    double pitch_cp_spd = 40;
    double pitch_cp_spd_rot = 0.002;
    CartPosition curpos;
    JointPosition curjnt;
    std::array<double, 6> jogpos{};
    std::array<double, 6> jogjnt{};
    int jog_mode = MODE_IDLE;
    std::atomic<int> mode{MODE_CPMOVE};
    int last_mode = MODE_CPMOVE;
    int moveto_mode = MOVETO_HND;
    std::atomic<bool> STOP{true};
    std::atomic<int> permission_flag{1};
    std::atomic<int> thread_flag{-1};
    std::array<std::array<double, 6>, 9> tool_offset{};

    // Move to target and back. The back stack keeps the latest
    // kBackStackSize entries; a push onto a full stack drops the oldest.
    int cnt_before_pos = 0;
    int cnt_before_jnt = 0;
    std::deque<BackEntry> before;
    std::array<double, 6> target_pos{};
    int target_posture = 0;
    long long target_multiturn = 0;
    std::array<double, 6> target_jnt{};
    std::optional<bool> ret_moveto;

    // Path check. The target stores belong to the path worker; read them under
    // the motion lock (storedTarget).
    std::vector<std::optional<jogcore::TargetRow>> target_pos_list =
        std::vector<std::optional<jogcore::TargetRow>>(jogcore::kMaxTargets);
    std::vector<std::optional<jogcore::TargetRow>> target_jnt_list =
        std::vector<std::optional<jogcore::TargetRow>>(jogcore::kMaxTargets);
    std::atomic<int> path_index{0};
    std::atomic<int> last_path_index{0};
    std::atomic<bool> path_flag{false};
    std::atomic<bool> step_flag{false};
    std::atomic<bool> errcheck{false};
    std::atomic<int> start_cnt{-1};
    // -1 unset, 0 false (a target was refused), 1 true (the list was finished)
    std::atomic<int> ret_path_check{-1};
    std::atomic<int> wait_flag{0};
    std::array<std::atomic<int>, 5> button_cnt{};
    // Set by robot identification; empty for models without one.
    std::optional<std::array<double, 6>> encreset_position;

public slots:
    void Change_Jog_Speed();
    void Teach_spdradiobutton_clicked(Style_sheet *style = nullptr);
    void Teach_dialradiobutton_clicked();
    void Teach_dialradiobutton_clicked_2();
    void activateAsyncm();
    // Starts a continuous jog (speed mode) or makes one pitch move.
    void Teach_jog_ready(const std::array<double, 6> &offset, int kind);
    void Teach_jog_released();

    void Teach_x_high_pressed();
    void Teach_x_low_pressed();
    void Teach_y_high_pressed();
    void Teach_y_low_pressed();
    void Teach_z_high_pressed();
    void Teach_z_low_pressed();
    void Teach_rz_high_pressed();
    void Teach_rz_low_pressed();
    void Teach_ry_high_pressed();
    void Teach_ry_low_pressed();
    void Teach_rx_high_pressed();
    void Teach_rx_low_pressed();
    void Teach_j1_high_pressed();
    void Teach_j1_low_pressed();
    void Teach_j2_high_pressed();
    void Teach_j2_low_pressed();
    void Teach_j3_high_pressed();
    void Teach_j3_low_pressed();
    void Teach_j4_high_pressed();
    void Teach_j4_low_pressed();
    void Teach_j5_high_pressed();
    void Teach_j5_low_pressed();
    void Teach_j6_high_pressed();
    void Teach_j6_low_pressed();

    void Teach_movetobutton_pressed();
    void Teach_movetobutton_released();
    void Teach_movebacktobutton_pressed();
    void Teach_movebacktobutton_released();

    void Teach_MoveToHome_pressed();
    void Teach_MoveToHome_released();
    void Teach_MoveToEncReset_pressed();
    void Teach_MoveToEncReset_released();
    void Teach_MoveToHandAlign_pressed();
    void Teach_MoveToHandAlign_released();

    // Posture, tool and crossover-counter choosers of the teaching page.
    void Sel_Posture_clicked(int mode);
    void Sel_Tool_clicked(int mode);
    void Teach_UseCC_changed();
    // Presets, places and shows the crossover-counter dialog the window loaded.
    void Show_CC();
    // `mode` names a button such as "J3_F"; its joint's three act as one group.
    void CC_Btn_clicked(const QString &mode);
    void Apply_CC();

    void Teach_add_target_tchReplacePage();
    void Teach_up_target();
    void Teach_down_target();
    void Teach_remove_target();
    void Teach_target_list_clear();
    void Teach_run_target_Cycle_pressed();
    void Teach_run_target_Cycle_released();
    void Teach_run_target_Step_pressed();
    void Teach_run_target_Step_released();

private:
    // What the worker streams: fixed at the press.
    struct JogPlan {
        int kind = MODE_CPMOVE;
        CartPosition base;
        JointPosition baseJoints;
        std::array<double, 6> offset{};
        bool tool = false;
    };

    // A widget of the form by name, found once (the form is large and a
    // press must not walk it). GUI thread only.
    template <class T> T *widget(const char *name) const {
        QPointer<QObject> &slot = widgets_[name];
        if (!slot && ui) slot = ui->findChild<T *>(QLatin1String(name));
        return qobject_cast<T *>(slot.data());
    }
    void pressAxis(int index);
    void startContinuous(const std::array<double, 6> &offset, int kind);
    void setPlan(const std::array<double, 6> &offset, int kind); // under segmentMutex_
    void pitchMove(const std::array<double, 6> &offset, int kind);
    void stopContinuous(const std::shared_ptr<rblib3::Robot> &rb);
    bool toolSelected() const;
    void showStatus(const QString &text);
    // The status text after an accepted motion; with no gate down the moving
    // flags are set (`setMoving`). Returns whether no gate was down.
    bool showAcceptedStatus(jogcore::Motion m, bool jointMotion, bool setMoving = true);
    static jogcore::Gates gates();
    void applyValueLabelLook(bool pitch);
    void history(const char *keyword1, const char *keyword2, const char *keyword3);
    // Boxes: on the GUI thread at once; from a worker queued, never waited for.
    void message(const QString &title, const QString &text);
    bool ask(const QString &title, const QString &text);
    // A motion command from the GUI thread, bracketed by the permission.
    // Refused: abortm and the "ERR!" box. Returns the result.
    pyjson::Value sendMove(const std::function<pyjson::Value(rblib3::Robot &)> &move);
    // The move kind in force: MOVETO_JNT for point-to-point in joint coordinates.
    int moveKind() const;
    // The move of `kind` to a pose (LIN, PTP) or joints (JNT), through sendMove.
    pyjson::Value sendMoveOf(int kind, const std::array<double, 6> &pose, long long posture,
                             long long multiturn, const std::array<double, 6> &joints);
    // The release's abortm, first of all it does.
    void releaseStop();
    std::array<QString, 12> targetFieldTexts() const;
    bool useCC() const;

    // Hold buttons (wait flag 1 ... 5).
    QAbstractButton *holdButton(int waitFlag) const;
    bool armed(int waitFlag) const;
    bool arm(int waitFlag, const QString &title, const QString &question);
    void disarm(int waitFlag);
    void holdReleased(int waitFlag);
    void specialPressed(int waitFlag);
    void specialReleased(int waitFlag);
    // Path check.
    void pathPressed(bool cycle);
    void pathReleased(bool cycle);
    void selectRow(int row);
    // Sends row `row`'s target unless released meanwhile (`sent` says which).
    // False when the row was refused or cannot be read.
    bool sendRow(int row, bool step, bool *sent);
    void abortIfMoving(const std::shared_ptr<rblib3::Robot> &rb);
    void pathPass(bool step);
    std::optional<jogcore::TargetRow> storedTarget(int row) const;

    void thread_jog();
    // The continuous jog's pass after its STOP test: the permission when the
    // jog holds none yet, the queue query, at most one segment. False when
    // the queue had no room or gave no count.
    bool streamPass(rblib3::Robot &rb);
    void thread_pathcheck();
    void thread_button_reset();
    // One pass of the path worker / arming ticker (the path check fills them in).
    void pathcheckPass();
    void buttonResetPass();
    // platform::sleep in short slices, so that destruction need not wait long.
    bool pause(double seconds);

    mutable std::map<std::string, QPointer<QObject>> widgets_;
    // A worker decides and sends each motion under it; a release takes it
    // before its abortm, so that nothing follows that abortm.
    mutable std::mutex segmentMutex_;
    JogPlan plan_; // guarded by segmentMutex_
    // The target list as the last Cycle or Step press saw it; guarded by segmentMutex_.
    QVector<QStringList> pathRows_;
    // Targets the path worker has sent; counted under segmentMutex_.
    std::atomic<unsigned> pathSends_{0};
    // Cycle and Step releases whose abortm has gone out; a path worker that
    // finds the button released after its move waits here for that abortm
    // before it gives the permission back.
    std::atomic<unsigned> pathStops_{0};
    std::condition_variable pathStopped_; // with segmentMutex_
    jogcore::ArmingTicker ticker_;
    std::condition_variable wake_; // an idle jog worker waits here for the next press
    // Guarded by segmentMutex_: the jog worker waits on wake_ with nothing to
    // do; a press is making the continuous jog's first pass on the GUI thread
    // (only while the worker is parked, which keeps it parked meanwhile).
    bool parked_ = false;
    bool firstPass_ = false;
    std::atomic<bool> quit_{false};
    std::thread jogThread_, pathThread_, buttonThread_;
};
