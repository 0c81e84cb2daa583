// Which jog-page buttons a robot model offers and when they can be pressed:
// the model environment applied once after identification, the availability
// refresh that follows the servo state, and the move-kind radio functions the
// teaching page calls when the coordinate system changes.
//
// Every widget change is carried out on the GUI thread: callers on other
// threads (identification on the status reader, the refresh thread) have
// their changes queued to it.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace environment {

// Object names of the 24 jog buttons: X, Y, Z, Rz, Ry, Rx high/low pairs, then
// J1..J6 high/low pairs.
QStringList jogButtons();
// The four covers over the jog, joint, move-to and path-check panels.
QStringList coverLabels();
// Buttons the refresh enables (servo on) or disables (servo off) for a model
// code; empty for a model without an environment.
QStringList servoSet(const QString &model);

// Runs `fn` on `ctx`'s thread: at once when already there, queued otherwise.
// Dropped when `ctx` is destroyed first.
void onGui(QObject *ctx, std::function<void()> fn);

class ModelEnvironment {
public:
    // `ow` is the main form holding the jog page and the I/O page.
    explicit ModelEnvironment(QWidget *ow);
    ~ModelEnvironment();
    ModelEnvironment(const ModelEnvironment &) = delete;
    ModelEnvironment &operator=(const ModelEnvironment &) = delete;

    // Logs the code, keeps it as model() and applies the model's environment.
    void Activate_JogBtn(const QString &model);

    // What the status feed tells the refresh; safe from any thread.
    // Servo power as the feed last reported it.
    void setServo(bool on) { servoOn_ = on; }
    bool servoOn() const { return servoOn_; }
    // -1 until the feed has handled its first record, then 0.
    void setFirstRecordDone() { servoFlag_ = 0; }
    int servoFlag() const { return servoFlag_; }
    // The code given to Activate_JogBtn; empty until then.
    QString model() const;
    // One per model family; all apply the model's row of the same table.
    void set_VEXO_Environment();
    void set_Scara_Delta_Environment(const QString &model);
    void set_TWU_Environment();
    void set_QMN_Environment();

    // Starts the availability refresh on its own thread; stopServoRefresh()
    // (and the destructor) ends and joins it.
    void thread_check_servo();
    void stopServoRefresh();

    void set_opacity_tchbtn(double opacity);
    // Applies the servo-on or servo-off set of `model` (nothing before the
    // first status record, nothing for a model without an environment).
    void update_tchBtnEnable(bool servoOn, int servoFlag, const QString &model);

    // Seconds between refresh passes and between the waits' polls.
    double refreshPeriod = 0.1;
    double waitPoll = 0.3;

private:
    // Applies the model's row of the environment table.
    void apply(const QString &model);
    void refreshLoop();
    bool waitFor(const std::function<bool()> &ready);

    QPointer<QWidget> ow_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> servoOn_{false};
    std::atomic<int> servoFlag_{-1};
    mutable std::mutex modelMutex_;
    QString model_;
    std::thread refresh_;
};

// Move-kind radio functions; `last_radiobtn` is the style object's memory of
// the Cartesian move kind (0 Linear, 1 PTP). GUI thread only.
void Teach_Activate_Spd_RadioBtn(QWidget *ow);
void Teach_Activate_Pch_RadioBtn(QWidget *ow);
void Teach_Activate_Moveto_RadioBtn(QWidget *ow, int last_radiobtn);
void Teach_Deactivate_RadioBtn(QWidget *ow, int &last_radiobtn);
void Teach_Deactivate_RadioBtn_2(QWidget *ow, int &last_radiobtn);

} // namespace environment
