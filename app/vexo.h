// The status reader: the pendant's only source of the robot's live state. One
// kept secure-shell session as the controller user; each round runs the
// controller's status script, parses its record, publishes flags and I/O words
// and hands every widget change to the GUI thread through signals.
#pragma once

#include "model/status_edges.h"
#include "model/status_record.h"
#include "platform/ssh/ssh.h"

#include <QObject>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace motion {
class MotionState;
}
class IoWords;

class VEXO : public QObject {
    Q_OBJECT
public:
    // What the reader drives in other subsystems. Each hook is optional and is
    // called on the reader's thread; hooks that touch widgets must queue.
    struct Hooks {
        std::function<void(bool on)> servoLamp;                           // pendant lamp
        std::function<void(bool on)> setServo;                            // shared servo state
        std::function<void(const StatusRecord &)> identify;               // first record only
        std::function<void()> firstRecordDone;                            // lets the servo-state thread begin
        std::function<void()> printDateTime;                              // date and time label
        std::function<std::array<QString, 4>()> loadFigures;              // temperature, CPU, CPU, memory
        std::function<void(const std::array<double, 14> &)> livePosition; // working teach data
        // One-second notice; the round waits until it has been shown.
        std::function<void(const QString &title, const QString &text)> notice;
        // The status line's text and whether a motion's own text stands in it.
        motion::MotionState *motion = nullptr;
        // The I/O words each round publishes.
        IoWords *ioWords = nullptr;
    };

    VEXO(platform::ssh::SshSettings session, Hooks hooks, QObject *parent = nullptr);
    ~VEXO() override;

    // Opens the session, lists the home folder and publishes the program list.
    // Throws platform::ssh::SshError when the session cannot be opened.
    void connect();
    bool disconnect();
    // Starts the polling loop on its own thread.
    void start();
    // Ends the loop after the current round (used at shutdown and by tests).
    void stop();
    bool running() const { return running_; }

    // One round without the pause; throws on an unreadable record or a lost
    // session (the loop then ends).
    void round();

    // Published state, read by other threads without waiting for the reader.
    std::array<std::atomic<int>, 3> check_list{};
    std::atomic<int> svon{0}, emo{0};
    std::atomic<bool> firstRecordSeen{false};
    // Seconds since the last record was read, or since start() before the
    // first: a controller that stalls shows here, not as a frozen position.
    double secondsSinceRecord() const;
    // A notice that must stay in view (an unidentified robot): the periodic
    // clearing shows it again instead of an empty label.
    void setStandingMessage(const QString &text);
    QString modelname() const;
    QString mcsVersion() const;
    IoBits ioBits() const;

signals:
    void programList(const QList<QStringList> &rows);
    void teachDataList(const QStringList &row);
    // X, Y, Z, RZ, RY, RX, posture, multiturn, J1..J6 as the labels show them.
    void positionTexts(const QStringList &texts);
    void statusText(const QString &text);
    void loadTexts(const QString &temperature, const QString &cpu, const QString &memory);
    void stopped(const QString &reason);

private:
    void loop();

    platform::ssh::SshSettings settings_;
    platform::ssh::SshSession session_;
    Hooks hooks_;
    StatusEdges edges_;
    int clearCounter_ = 0;
    int loadCounter_ = 0;
    mutable std::mutex textMutex_;
    QString modelname_, mcsVersion_, standing_;
    IoBits bits_;
    std::atomic<bool> stop_{false}, running_{false};
    std::atomic<double> lastRecord_{0.0}; // platform clock, monotonic seconds
    std::thread thread_;
};
