// The jog engine: moves the robot by hand, to taught targets and along a
// checked path, free of any widget.
//
// One object for the life of the application. It owns the motion kind
// (Cartesian or joint), the speed and pitch (inching) settings, the robot
// permission its workers hold, the stream plan of a continuous jog, the back
// stack of move-to, the target store of the path check, the arming of the
// five two-stage hold buttons and three workers: the jog worker, which keeps
// a held axis moving by streaming short absolute segments while fewer than
// four wait in the controller's queue, the path worker and the arming ticker.
// A press finds the jog worker asleep and makes the stream's first pass
// itself (permission, queue query, first segment) before the worker takes
// over, so that the press's exchanges follow each other on one thread.
//
// Inputs are plain values handed in by the jog page on the GUI thread; the
// outputs are signals (status text, history events, messages, the armed
// state of the hold buttons, the selected target row). Signals raised by a
// worker reach the page queued; the one YES/NO question goes through the
// callback set with setQuestion.
//
// Hold-to-run: every motion runs only between a press and its release, and
// only while the screen keeps confirming that its button is held (confirmHold):
// the hold guard's own thread stops a motion whose confirmations have gone
// stale exactly as its release would, so a screen too busy to deliver the
// release cannot leave the robot moving. The release's `abortm` comes before
// anything else it does; the client lets a
// stop go ahead of any exchange not yet started, so a stop waits for the
// exchange in flight and no longer. No motion command can follow it: a jog
// segment decided before the release is dropped by the client when the stop
// overtook it (rblib3::CancelIf), and a path target that went out after the
// stop is stopped by a second one.
//
// Lifecycle: construct, then activate() takes the permission, sets the
// controller up and starts the workers; deactivate() (and the destructor)
// stops them. The shared command client belongs to the program; the engine
// never closes it.
#pragma once

#include "motion/hold_guard.h"
#include "motion/jog_core.h"
#include "motion/motion_state.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pyjson {
class Value;
}
namespace rblib3 {
class Robot;
}

class JogEngine : public QObject {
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
    // Option words of the inverse kinematics.
    static constexpr long long SOLVER_CC = 0x11111111, SOLVER_NO_CC = 0x11000000, SOLVER_R2J = 0xFF000000;
    static constexpr int kBackStackSize = 100000;
    // Segments a continuous jog keeps waiting in the controller's queue at most.
    static constexpr int kQueueLimit = 4;
    // Wait flags of the two-stage hold buttons.
    static constexpr int kHome = 1, kEncReset = 2, kCycle = 3, kStep = 4, kHandAlign = 5;
    // Jog axes in press order: +X, -X, +Y ... -Rx, then +J1, -J1 ... -J6.
    static constexpr int kAxes = 24;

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
    // The target fields as the operator left them, and the crossover-counter switch.
    struct TargetInput {
        std::array<QString, 12> numbers; // X, Y, Z, Rz, Ry, Rx, J1 ... J6
        QString posture;
        QString multiturn = QStringLiteral("0x000000");
        bool useCC = false;
    };
    // A YES/NO question; true for YES.
    using Question = std::function<bool(const QString &title, const QString &text)>;

    // The command client to use at each exchange (it may be replaced or
    // emptied while the program runs).
    using Client = std::function<std::shared_ptr<rblib3::Robot>()>;
    explicit JogEngine(Client client, QObject *parent = nullptr);
    ~JogEngine() override;
    JogEngine(const JogEngine &) = delete;
    JogEngine &operator=(const JogEngine &) = delete;

    // Takes the robot permission (asking again once a second until it is
    // granted, or until deactivate()), sets the controller up (asynchronous
    // motion, pass mode, tool 0, the speed) and starts the workers. Once.
    void activate();
    // Stops and joins the workers; segments still queued by a held jog are
    // aborted. The command client stays open.
    void deactivate();
    void setQuestion(Question ask);

    // --- Settings (GUI thread) ------------------------------------------------
    int motionKind() const { return mode; }
    void setMotionKind(int kind);
    // Linear or point-to-point for move to and back; MOVETO_HND until chosen.
    void setMoveKind(int movetoMode);
    int moveKind() const { return moveto_mode; }
    bool pitchMode() const { return pitch_mode; }
    // The mode last chosen on a jog tab.
    bool lastPitchMode() const { return last_pitch_mode; }
    // Pitch (true) or speed mode; chosen on a jog tab (`jogTab`) it is remembered.
    void setPitchMode(bool pitch, bool jogTab);
    int speedPercent() const { return speed_percent; }
    double pitch(bool cartesian) const { return cartesian ? pitch_cp : pitch_jnt; }
    // The speed slider's value: in speed mode the speeds (and `slspeed`), in
    // pitch mode the pitch of the motion kind. Emits valueText.
    void Change_Jog_Speed(int sliderValue);
    // The slider's value without applying it (the page's start-up state).
    void setSliderValue(int value) { slider_ = value; }
    // A tool is selected: a Cartesian jog moves in the tool frame.
    void setToolFrame(bool tool) { toolFrame_ = tool; }
    // The model's encoder-reset posture; none for a model without one.
    void setEncoderResetPosition(const std::optional<std::array<double, 6>> &joints);
    void activateAsyncm();

    // --- Jog --------------------------------------------------------------------
    // A jog button pressed: a continuous jog (speed mode) or one pitch move.
    void pressAxis(int axis);
    void Teach_jog_released();

    // --- Move to and back ----------------------------------------------------------
    void Teach_movetobutton_pressed(const TargetInput &in);
    void Teach_movetobutton_released(const TargetInput &in);
    void Teach_movebacktobutton_pressed(bool useCC);
    void Teach_movebacktobutton_released(bool useCC);
    // Positions the back stack holds.
    int backDepth() const { return static_cast<int>(before.size()); }

    // --- Special positions ---------------------------------------------------------
    void Teach_MoveToHome_pressed();
    void Teach_MoveToHome_released();
    void Teach_MoveToEncReset_pressed();
    void Teach_MoveToEncReset_released();
    void Teach_MoveToHandAlign_pressed();
    void Teach_MoveToHandAlign_released();

    // --- Path check ----------------------------------------------------------------
    // `rows`: the target list as shown (eleven texts a row); `currentRow`:
    // the row the operator selected, -1 for none.
    void Teach_run_target_Cycle_pressed(const QVector<QStringList> &rows);
    void Teach_run_target_Cycle_released(int rowCount);
    void Teach_run_target_Step_pressed(const QVector<QStringList> &rows, int currentRow);
    void Teach_run_target_Step_released(int rowCount);
    // The list was edited: the next Cycle starts at its first row.
    void resetPath();
    // Whether a path worker is selected (Cycle or Step running or waiting).
    bool pathRunning() const { return thread_flag == 1 || thread_flag == 2; }

    // --- Hold-to-run ------------------------------------------------------------------
    // The status texts of a motion stopped without its release.
    static const QString kStaleHoldText, kInterruptedHoldText;
    // The button of the running hold is still held. Any thread; cheap.
    void confirmHold() { guard_.confirm(); }
    // Whether a hold-to-run motion runs now (pressed, not released, not stopped).
    bool holdRunning() const { return guard_.running(); }
    // Something takes the touch away from the held button (a modal box opens):
    // a running hold stops now, on this thread, as a stale one would.
    void interruptHold();
    // HoldGuard::kLimit unless set: a board far slower than the pendant's (an
    // emulated one) and tests on loaded machines allow more.
    void setHoldLimit(std::chrono::milliseconds limit) { guard_.setLimit(limit); }

    // The motion state the watch threads share with the engine.
    motion::MotionState &motionState() { return state_; }

    // Whether the two-stage button of `waitFlag` is armed. GUI thread.
    bool isArmed(int waitFlag) const;

    // curpos = mark_mt (mark when refused), curjnt = jmark. False when either
    // reading was refused or there is no controller.
    bool get_position();
    // The last readings. GUI thread.
    const CartPosition &currentPosition() const { return curpos; }
    const JointPosition &currentJoints() const { return curjnt; }

signals:
    // One line for the status label. Connect it queued, so texts keep their order.
    void statusText(const QString &text);
    // The value label's text after the slider moved.
    void valueText(const QString &text);
    // One operation-history line (the three words joined by blanks), to be stamped.
    void historyEvent(const QString &text);
    // An OK box.
    void messageRequested(const QString &title, const QString &text);
    // The vibration and buzzer alert of an unreachable target; raised on the
    // thread that sent the target (a worker, or the GUI thread for a press).
    void alert();
    // A two-stage button armed or back to idle.
    void armedChanged(int waitFlag, bool armed);
    // A row of the target list to select.
    void rowSelected(int row);
    // Move-to converted the target: the other set of fields takes these
    // texts (joints: J1 ... J6; else X ... Rx).
    void targetFieldsComputed(bool joints, const QStringList &texts);
    // A target could not be converted: the fields go back to the record.
    void targetRollback();
    // A hold-to-run button was released, or its motion stopped without the
    // release: work held back during the hold may run now.
    void holdEnded();

private:
    std::shared_ptr<rblib3::Robot> client() const { return client_ ? client_() : nullptr; }
    Client client_;
    // What the worker streams: fixed at the press.
    struct JogPlan {
        int kind = MODE_CPMOVE;
        CartPosition base;
        JointPosition baseJoints;
        std::array<double, 6> offset{};
        bool tool = false;
    };
    // One entry of the back stack: where the robot stood before a move-to.
    struct BackEntry {
        CartPosition pos;
        std::array<double, 6> joints{};
    };

    void set_jog_History(const QString &keyword1, const QString &keyword2, const QString &keyword3);
    void history(const char *keyword1, const char *keyword2, const char *keyword3);
    void showStatus(const QString &text) { emit statusText(text); }
    void message(const QString &title, const QString &text) { emit messageRequested(title, text); }
    bool ask(const QString &title, const QString &text) { return ask_ && ask_(title, text); }

    // Jog.
    void Teach_jog_ready(const std::array<double, 6> &offset, int kind);
    void startContinuous(const std::array<double, 6> &offset, int kind);
    void setPlan(const std::array<double, 6> &offset, int kind); // under segmentMutex_
    void pitchMove(const std::array<double, 6> &offset, int kind);
    void stopContinuous(const std::shared_ptr<rblib3::Robot> &rb);
    void rbmotion();
    // The continuous jog's pass after its STOP test: the permission when the
    // jog holds none yet, the queue query, at most one segment. False when
    // the queue had no room or gave no count.
    bool streamPass(rblib3::Robot &rb);
    jogcore::Gates gates() const;
    // The status text after an accepted motion; with no gate down the moving
    // flags are set (`setMoving`). Returns whether no gate was down.
    bool showAcceptedStatus(jogcore::Motion m, bool jointMotion, bool setMoving = true);

    // Move to and back.
    bool format_check(const TargetInput &in);
    bool format_target(const TargetInput &in);
    bool cal_target(TargetInput &in);
    // Shows a converted set in the target fields and in `in`.
    void showConverted(TargetInput &in, bool joints, const std::array<double, 6> &values);
    void record();
    void check_arrived_target(const TargetInput &in);
    void check_arrived_back(bool useCC);
    // A motion command from the GUI thread, bracketed by the permission.
    // Refused: abortm and the "ERR!" box. Returns the result.
    pyjson::Value sendMove(const std::function<pyjson::Value(rblib3::Robot &)> &move);
    // The move kind in force: MOVETO_JNT for point-to-point in joint coordinates.
    int effectiveMoveKind() const;
    // The move of `kind` to a pose (LIN, PTP) or joints (JNT), through sendMove.
    pyjson::Value sendMoveOf(int kind, const std::array<double, 6> &pose, long long posture,
                             long long multiturn, const std::array<double, 6> &joints, bool useCC);
    // The release's stop, first of all it does: a bare abortm, then one
    // inside the permission for a controller that stops only so.
    void releaseStop();

    // Hold-to-run. What a hold moves decides how the guard stops it.
    enum class Hold { Jog, Single, Path };
    // A motion is about to start: watched from here. `word` begins the history line of its release.
    void beginHold(Hold kind, const char *word);
    // The release: true when it is to stop the motion, false when the guard did already.
    bool endHold() { return guard_.finish(); }
    // The motion ended by itself (refused): not watched any more.
    void settleHold() { guard_.settle(); }
    void holdDone() { emit holdEnded(); }
    // The guard's stop: the stop of the hold's release, its history line and why.
    void guardStop(motion::HoldGuard::Reason why);
    // The stop of a Cycle or Step release.
    void pathStop();

    // Special positions and arming.
    bool check_arrived_home();
    bool check_arrived_encreset();
    bool check_arrived_handalign();
    // `word` begins the history line of the hold's release.
    void hand_align(const char *word);
    void check_align_complete();
    bool armed(int waitFlag) const { return isArmed(waitFlag); }
    bool arm(int waitFlag, const QString &title, const QString &question);
    void setArmed(int waitFlag, bool on);
    void disarm(int waitFlag) { setArmed(waitFlag, false); }
    void holdReleased(int waitFlag);
    void specialPressed(int waitFlag);
    void specialReleased(int waitFlag);

    // Path check.
    void pathPressed(bool cycle, const QVector<QStringList> &rows, int currentRow);
    void pathReleased(bool cycle, int rowCount);
    void selectRow(int row) { emit rowSelected(row); }
    // Sends row `row`'s target unless released meanwhile (`sent` says which).
    // False when the row was refused or cannot be read.
    bool sendRow(int row, bool step, bool *sent);
    void abortIfMoving(const std::shared_ptr<rblib3::Robot> &rb);
    void pathPass(bool step);
    void check_arrived_path(int mode);
    std::optional<jogcore::TargetRow> storedTarget(int row) const;

    // Workers.
    void thread_jog();
    void thread_pathcheck();
    void thread_button_reset();
    void buttonResetPass();
    // platform::sleep in short slices, so that deactivation need not wait long.
    bool pause(double seconds);

    Question ask_;
    int slider_ = 40;
    std::atomic<bool> toolFrame_{false};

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

    // Move to target and back. The back stack keeps the latest
    // kBackStackSize entries; a push onto a full stack drops the oldest.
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
    // Armed two-stage buttons by wait flag 1 ... 5; GUI thread.
    std::array<bool, 5> armed_{};
    std::optional<std::array<double, 6>> encreset_position;

    // A worker decides and sends each motion under it, so that a release can
    // tell whether a path target went out after its abortm.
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
    bool active_ = false;
    std::atomic<bool> quit_{false};
    std::thread jogThread_, pathThread_, buttonThread_;
    motion::MotionState state_;
    std::atomic<Hold> holdKind_{Hold::Jog};
    std::atomic<const char *> holdWord_{"jog"};
    // Last, so that its thread has ended before anything it stops is destroyed.
    motion::HoldGuard guard_{[this](motion::HoldGuard::Reason why) { guardStop(why); }};
};
