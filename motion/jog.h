// The jog engine: moves the robot by hand from the jog/teaching page.
//
// One object for the life of the application. It owns the motion kind
// (Cartesian or joint), the speed and pitch (inching) settings, and three
// workers: the jog worker, which keeps a held axis moving by streaming short
// absolute segments while fewer than four wait in the controller's queue, the
// path worker and the arming ticker of the path check. `thread_flag` says
// which worker may command motion.
//
// Every handler runs on the GUI thread. Workers never touch a widget: label
// texts are queued to the GUI thread.
//
// Hold-to-run: a continuous jog streams only between a press and its release.
// The release stops the stream first and sends `abortm` before anything else,
// and no segment can follow that `abortm` (the worker sends each segment under
// a lock the release takes).
#pragma once

#include "motion/jog_state.h"
#include "ui/msgbox.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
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
class QWidget;
class MainWindow;
class Style_sheet;
class tempTeachData;

class jog : public QMainWindow {
    Q_OBJECT

public:
    // --- Module constants ---------------------------------------------------
    static constexpr int MODE_IDLE = 0, MODE_JOG = 1;       // jog_mode
    static constexpr int MODE_JNTMOVE = 0, MODE_CPMOVE = 1; // mode
    static constexpr int MOVETO_HND = 0, MOVETO_LIN = 1, MOVETO_PTP = 2;
    static constexpr int JOG_FIRST = 0, JOG_MID = 1; // flag_jog
    static constexpr double MOVE_CP_SPD = 100;       // linear moves, mm/s at 100 %
    static constexpr double JNT_SPD = 6;             // joint speed at 100 %
    static constexpr double JOG_CP_SPD = 50;         // translating Cartesian jog, mm/s at 100 %
    static constexpr double JOG_CP_SPD_ROT = 0.05;   // Cartesian jog with a rotation, at 100 %
    static constexpr double MOVE_POSE_SPD = 50.0;    // slspeed at 100 %
    // Columns of the target list.
    static constexpr int RECORD_NAME_IDX = 0, RECORD_TYPE_IDX = 1, RECORD_PATH_IDX = 2, RECORD_X_J1_IDX = 3,
                         RECORD_Y_J2_IDX = 4, RECORD_Z_J3_IDX = 5, RECORD_RZ_J4_IDX = 6, RECORD_RY_J5_IDX = 7,
                         RECORD_RX_J6_IDX = 8, RECORD_POSTURE_IDX = 9, RECORD_CC_IDX = 10;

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

    // `ui` is the main form's widget tree (the main window itself in the
    // program). Acquires the robot permission (retrying once a second until
    // granted), sets the controller up and starts the three workers. Needs
    // the shared command client jog_state::rb().
    jog(QWidget *ui, QLabel *statusLbl, std::function<void()> rollbackTeachTargetWidget, MainWindow *mw,
        tempTeachData *td);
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

    // `value` rounded to `digits` decimals from its exact stored value, ties
    // to the even digit (2.675 -> 2.67, 0.125 -> 0.12).
    static double roundTo(double value, int digits);
    // The pitch as its label shows it: shortest decimal, at least one decimal digit.
    static QString pitchText(double pitch);

    // --- Fields ---------------------------------------------------------------
    QPointer<QWidget> ui;
    QPointer<QLabel> statusLbl;
    std::function<void()> rollbackTeachTargetWidget;
    MainWindow *mw;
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
    ::MsgBox MsgBox;

    // Fields of move to target and back, special positions and path check.
    int cnt_before_pos = 0;
    int cnt_before_jnt = 0;
    std::vector<std::vector<double>> before_pos = std::vector<std::vector<double>>(100000);
    std::vector<std::vector<double>> before_jnt = std::vector<std::vector<double>>(100000);
    std::array<double, 6> target_pos{};
    std::array<double, 6> target_jnt{};
    std::optional<bool> ret_moveto;
    std::vector<std::vector<double>> target_pos_list = std::vector<std::vector<double>>(1000);
    std::vector<std::vector<double>> target_jnt_list = std::vector<std::vector<double>>(1000);
    std::atomic<int> path_index{0};
    std::atomic<int> last_path_index{0};
    std::atomic<bool> path_flag{false};
    std::atomic<bool> step_flag{false};
    std::atomic<bool> errcheck{false};
    std::atomic<int> start_cnt{-1};
    std::atomic<int> wait_flag{0};
    std::array<std::atomic<int>, 5> button_cnt{};
    std::array<double, 6> encreset_position{};

    // The value label's look for speed (false) or pitch (true) mode; the
    // style object may set it. Unset, the label gets its plain look here.
    std::function<void(bool pitch)> valueLabelLook;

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
    // Status text after an accepted pitch move: the first alarm gate that is
    // down, or "MOVE" (then the moving flags are set).
    void showPitchStatus(const QString &singularText, bool jointMotion);
    void applyValueLabelLook(bool pitch);

    void thread_jog();
    void thread_pathcheck();
    void thread_button_reset();
    // One pass of the path worker / arming ticker (the path check fills them in).
    void pathcheckPass();
    void buttonResetPass();
    // platform::sleep in short slices, so that destruction need not wait long.
    bool pause(double seconds);

    mutable std::map<std::string, QPointer<QObject>> widgets_;
    std::mutex segmentMutex_; // a segment is decided and sent under it; the release takes it before abortm
    JogPlan plan_;            // guarded by segmentMutex_
    std::condition_variable wake_; // an idle jog worker waits here for the next press
    std::atomic<bool> quit_{false};
    std::thread jogThread_, pathThread_, buttonThread_;
};
