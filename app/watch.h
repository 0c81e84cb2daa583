// The watch threads: the alarm watch turns the status record's alarm flags
// into the jog engine's motion gates, the link watch ends the program when the
// controller stops answering, and the I/O watch refreshes the I/O page's
// indicators. Each runs on its own thread until stop() (or its destructor),
// or until an error ends its loop; that error is logged.
#pragma once

#include "motion/motion_state.h"
#include "platform/ssh/ssh.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class IOSet;
class IoWords;
class VEXO;

// Start, stop and join of one loop thread with a stop flag.
class WatchThread {
public:
    virtual ~WatchThread();
    void start();
    // Asks the loop to end and joins it.
    void stop();
    bool running() const { return running_; }
    bool stopRequested() const { return stop_; }

protected:
    virtual void loop() = 0;
    // Sleeps `seconds` in short slices so that stop() is not held up; false
    // when a stop was requested.
    bool pause(double seconds);
    // Polls until `ready` or a stop; false on a stop.
    bool waitUntil(const std::function<bool()> &ready, double poll = 0.1);

private:
    std::atomic<bool> stop_{false}, running_{false};
    std::thread thread_;
};

class Alarm_Checker : public WatchThread {
public:
    // `motion`: the gates it sets and the motion flags it reads and clears.
    Alarm_Checker(const VEXO &reader, motion::MotionState &motion);
    ~Alarm_Checker() override;

    // The pendant alert; returns when it has sounded.
    std::function<void()> alert;

    // One round: the three alarm flags, then the buffered-motion count.
    // Throws when there is no command client or its answer is not
    // [success, count].
    void round();

    // Given the flag, with the servo state and the motion flags read now.
    std::pair<bool, bool> check_singular(int flag); // (ret_singular, near_singular)
    bool check_spdLimit(int flag);
    bool check_JntAngleLimit(int flag);

protected:
    void loop() override;

private:
    bool limitCheck(int flag, const char *message);
    const VEXO &reader_;
    motion::MotionState &motion_;
};

class Socket_Checker : public WatchThread {
public:
    // Makes the watcher script runnable, then starts it with the pendant's address.
    static std::string chmodCommand();
    static std::string scriptCommand(const QString &pendantAddress);

    // `mainWindow` is closed after the termination message.
    Socket_Checker(platform::ssh::SshSettings root, QString pendantAddress, QWidget *mainWindow);
    ~Socket_Checker() override;

    // Opens the root session (host key checked). Throws platform::ssh::SshError.
    void connect();
    // Closes the session; harmless when already closed.
    bool disconnect();

    // The echo probe, run as program and arguments without a shell: one
    // request, at most one second's wait. Exit status 0 counts as an answer.
    std::vector<std::string> probeCommand;
    // Seconds between probes.
    double probePeriod = 1.0;
    // Seconds since the status feed last read a record (unset: not watched).
    // A controller whose host still answers the probe but whose programs are
    // stalled shows here; beyond `stallLimit` the link counts as lost.
    std::function<double()> feedAge;
    double stallLimit = 5.0;
    // What happens when the link is lost. The default clears the command
    // client, shows the termination message on the GUI thread, dismisses what
    // else is open and closes the main window with the lost-link exit status.
    std::function<void()> onTerminate;

    // Runs the probe once; true when the controller answered.
    bool probe() const;
    // True while the status feed is younger than stallLimit (or not watched).
    bool feedAlive() const;
    // The address this computer's host name resolves to (IPv4 first);
    // "127.0.0.1" when it does not resolve.
    static QString hostAddress();

    static constexpr const char *kTitle = "Vexo Teaching Pendant";
    static constexpr const char *kMessage =
        "Program is terminated with error.\nIt restarts and waits for the controller.";
    // The message closes by itself after this long: the pendant must come
    // back without anyone at it.
    double noticeSeconds = 5.0;

protected:
    void loop() override;

private:
    void startWatcherScript();
    void terminate();

    platform::ssh::SshSettings settings_;
    QString pendantAddress_;
    QPointer<QWidget> mainWindow_;
    std::mutex sessionMutex_;
    platform::ssh::SshSession session_;
};

class IO_Checker : public WatchThread {
public:
    // The I/O page controller's refresh calls; each optional. check_DI
    // returns whether the inputs were read.
    struct Monitor {
        std::function<bool()> check_DI;
        std::function<void(long long aio)> check_AI;
        std::function<void(const QString &code)> setModel;
        std::function<void(long long dio)> check_DO;
        std::function<void(long long aio)> check_AO;
    };

    // `words` are those `reader` publishes.
    IO_Checker(const VEXO &reader, const IoWords &words, Monitor monitor = {});
    ~IO_Checker() override;

    void round();
    double period = 1.0;

protected:
    void loop() override;

private:
    const VEXO &reader_;
    const IoWords &words_;
    Monitor monitor_;
};

// The monitor calls of the controller's I/O, `pause` seconds between
// repainted inputs.
IO_Checker::Monitor ioMonitor(IOSet &io, double pause = 0.01);
