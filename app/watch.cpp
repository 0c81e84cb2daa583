/*
 * Runs three background watches on a common thread base: one turns the reader's alarm flags into
 * motion gates, one notices a lost controller link, and one passes the published I/O words to the
 * I/O checks. WatchThread supplies start, stop and stoppable waiting; each watch supplies its
 * loop(). The alarm and I/O watches first wait for the reader's first record. An exception ends
 * the watch it occurs in, and for the link watch it also counts as a lost link. Losing the link
 * clears the shared command client, which the alarm watch asks for in each round.
 */
#include "app/watch.h"

#include "app/command_link.h"
#include "app/vexo.h"
#include "device/device.h"
#include "io/IO_Control.h"
#include "link/controller_paths.h"
#include "model/exit_status.h"
#include "model/io_words.h"
#include "model/robot_models.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/thread_name.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QMessageBox>
#include <QMetaObject>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <netdb.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; probe() passes it on so that the child inherits
// the environment.
extern char **environ;

// --- WatchThread -----------------------------------------------------------------

WatchThread::~WatchThread() { stop(); }

// Does nothing while a thread is still unjoined, even one whose loop has already ended, so a
// restart needs stop() first. running_ is set before the thread exists and is therefore true as
// soon as this returns.
void WatchThread::start() {
    if (thread_.joinable()) return;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] {
        loop();
        running_ = false;
    });
}

void WatchThread::stop() {
    stop_ = true;
    // A callback running on the watch's own thread may end up here; joining itself would fail, so
    // it only leaves the request set.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool WatchThread::pause(double seconds) {
    const double slice = 0.05;
    for (double left = seconds; left > 0 && !stop_; left -= slice)
        platform::sleep(left < slice ? left : slice);
    return !stop_;
}

bool WatchThread::waitUntil(const std::function<bool()> &ready, double poll) {
    while (!stop_) {
        if (ready()) return true;
        platform::sleep(poll);
    }
    return false;
}

// --- Alarm_Checker -----------------------------------------------------------------

Alarm_Checker::Alarm_Checker(const VEXO &reader, motion::MotionState &motion)
    : alert(device::Device_Toggle), reader_(reader), motion_(motion) {}

// Stopped here and not left to the base destructor: by then this class's members would be gone
// while loop() might still be using them. The other watches do the same.
Alarm_Checker::~Alarm_Checker() { stop(); }

// Returns the singular and near-singular gates, true meaning no objection. A raised flag closes
// both, with text and alert, only when the servo is on and a motion other than a joint motion
// runs. In other cases, such as a joint motion or standstill, it closes just the near-singular
// one.
std::pair<bool, bool> Alarm_Checker::check_singular(int flag) {
    if (flag == 0) return {true, true};
    if (reader_.svon == 1 && motion_.moving() && !motion_.jointMoving()) {
        motion_.setText("Singular Point");
        if (alert) alert();
        return {false, false};
    }
    return {true, false};
}

// The flag counts only while the servo is on and something moves; at rest the gate stays true.
// Text and alert repeat each round for as long as the condition lasts.
bool Alarm_Checker::limitCheck(int flag, const char *message) {
    if (flag != 0 && reader_.svon == 1 && motion_.moving()) {
        motion_.setText(message);
        if (alert) alert();
        return false;
    }
    return true;
}

bool Alarm_Checker::check_spdLimit(int flag) { return limitCheck(flag, "Err:Speed Limit"); }

bool Alarm_Checker::check_JntAngleLimit(int flag) { return limitCheck(flag, "Err:Angle Limit"); }

void Alarm_Checker::round() {
    const auto singular = check_singular(reader_.check_list[0]);
    motion::MotionState::Gates g;
    g.singular = singular.first;
    g.nearSingular = singular.second;
    g.speed = check_spdLimit(reader_.check_list[1]);
    g.angle = check_JntAngleLimit(reader_.check_list[2]);
    // Published before the link is queried, so this round's gates take effect even when the query
    // below throws.
    motion_.setGates(g);

    const auto rb = commandlink::client();
    // The client is null once Socket_Checker::terminate() has cleared it; throwing ends this watch
    // through the handler in loop().
    if (!rb) throw std::runtime_error("no command client");
    const pyjson::Value answer = rb->syssts(5);
    if (!answer.isArray() || answer.size() != 2 || !answer[1].isNumber())
        throw std::runtime_error("buffered-motion status answered " + pyjson::dumps(answer));
    // The second element is the buffered-motion state: an answer such as [1, 0] reports the end of
    // motion. This repeats each round while it stays 0, not only on the change.
    if (answer[1].asInt() == 0) motion_.motionEnded();
}

void Alarm_Checker::loop() {
    platform::nameThisThread("alarm-watch");
    try {
        // Until the first record the flags hold their initial 0, which would read as no alarm.
        if (!waitUntil([this] { return reader_.firstRecordSeen.load(); })) return;
        while (!stopRequested()) {
            round();
            platform::sleep(0.1);
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << "Alarm_Checker " + QString::fromUtf8(e.what());
    }
}

// --- Socket_Checker ----------------------------------------------------------------

Socket_Checker::Socket_Checker(platform::ssh::SshSettings root, QString pendantAddress, QWidget *mainWindow)
    : settings_(std::move(root)), pendantAddress_(std::move(pendantAddress)), mainWindow_(mainWindow) {
    probeCommand = {"ping", "-c", "1", "-W", "1", settings_.host};
}

Socket_Checker::~Socket_Checker() {
    // The loop must be over before the session is closed, as startWatcherScript() may still be
    // using it.
    stop();
    disconnect();
}

// Must come before start(): the loop runs its commands on this session and does not open it
// itself.
void Socket_Checker::connect() {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    session_.connect(settings_);
}

bool Socket_Checker::disconnect() {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    session_.disconnect();
    return true;
}

QString Socket_Checker::hostAddress() {
    char name[256] = {};
    // One byte is held back because a truncated host name may come without a terminator; the
    // zeroed last byte supplies it.
    if (gethostname(name, sizeof name - 1) != 0) return QStringLiteral("127.0.0.1");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *res = nullptr;
    // Takes the first IPv4 address the host name resolves to, which can be a loopback address if
    // the hosts file says so.
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return QStringLiteral("127.0.0.1");
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    return QString::fromLatin1(text);
}

// True only when the command ran and exited with 0. An empty command, a failed spawn or death by a
// signal all count as no answer.
bool Socket_Checker::probe() const {
    if (probeCommand.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers borrow from probeCommand's strings, so it must stay unchanged until the spawn
    // returns.
    std::vector<char *> argv;
    for (const std::string &a : probeCommand)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // Reaps the child so that no zombie is left per probe; a wait interrupted by a signal is
    // resumed.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Catches a controller that still answers the probe but delivers no records. An age equal to the
// limit still passes, and without a feedAge callback this check is skipped.
bool Socket_Checker::feedAlive() const {
    if (!feedAge) return true;
    const double age = feedAge();
    if (age <= stallLimit) return true;
    qCWarning(lcApp).noquote() << QString::asprintf("controller not answering: no status record for %.1f s",
                                                    age);
    return false;
}

std::string Socket_Checker::chmodCommand() { return "chmod 755 " + controller_paths::socketChecker(); }

std::string Socket_Checker::scriptCommand(const QString &pendantAddress) {
    return controller_paths::socketChecker() + " " + platform::ssh::shellQuote(pendantAddress.toStdString());
}

void Socket_Checker::startWatcherScript() {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    const auto chmod = session_.run(chmodCommand());
    if (chmod.exitStatus != 0)
        throw platform::ssh::SshError(chmod.err.empty() ? chmodCommand() + " failed" : chmod.err.front());
    qCInfo(lcApp) << "change the Permisision of 'socket_checker.sh'";
    auto cmd = session_.start(scriptCommand(pendantAddress_));
    std::string line;
    // The script's first output line is the sign that it runs. If the output ends without one, its
    // first error line explains the failure.
    if (!cmd->readLine(line)) {
        std::string err;
        cmd->readErrorLine(err);
        throw platform::ssh::SshError("link watcher did not start" +
                                      (err.empty() ? std::string() : ": " + err));
    }
    platform::sleep(0.1);
    // The command runs on the session, so it is released before the session closes. Later probes
    // start a local process and need no session.
    cmd.reset();
    session_.disconnect();
}

void Socket_Checker::loop() {
    platform::nameThisThread("link-watch");
    try {
        startWatcherScript();
        // A single failed probe or a stalled feed ends the loop; there is no second try.
        while (!stopRequested() && probe() && feedAlive())
            if (!pause(probePeriod)) break;
    } catch (const std::exception &e) {
        std::cout << e.what() << std::endl;
        qCWarning(lcApp).noquote() << "Socket_Checker " + QString::fromUtf8(e.what());
    }
    // A requested stop is not a lost link, so shutdown does not bring up the message.
    if (!stopRequested()) terminate();
}

void Socket_Checker::terminate() {
    qCWarning(lcApp) << "controller link lost";
    // A callback replaces everything below, including the clearing of the command client.
    if (onTerminate) {
        onTerminate();
        return;
    }
    // No motion command may go out while the operator reads the message, and
    // shutdown must not send the permission release over a dead link.
    commandlink::setClient(nullptr);
    QPointer<QWidget> window = mainWindow_;
    if (!window) return;
    const double notice = noticeSeconds;
    // Queued because widgets belong to the GUI thread. Not waiting for it lets this thread finish,
    // so closing the window can join it. The lambda holds copies only and does not touch the
    // watch, which may be gone by then.
    QMetaObject::invokeMethod(
        window,
        [window, notice] {
            QMessageBox box(QMessageBox::NoIcon, kTitle, kMessage, QMessageBox::Ok);
            MsgBox::run(box, notice);
            // Recorded before the window closes: runPendant() reads it after the event loop and
            // returns it as the exit status.
            exitstatus::setEnding(exitstatus::kLinkLost);
            // A keypad or question left open would hold the event loop, and
            // with it the restart.
            MsgBox::dismissOpenWindows(window);
            // Checked again because the message box runs its own event loop, during which the
            // window may have been destroyed.
            if (window) window->close();
        },
        Qt::QueuedConnection);
}

// --- IO_Checker --------------------------------------------------------------------

IO_Checker::IO_Checker(const VEXO &reader, const IoWords &words, Monitor monitor)
    : reader_(reader), words_(words), monitor_(std::move(monitor)) {}

IO_Checker::~IO_Checker() { stop(); }

// A false from check_DI skips the rest of the round, while a check that is not set is passed over.
// The arm word is read once, so the AI and AO checks see the same value. setModel must precede
// check_DO, which depends on the model.
void IO_Checker::round() {
    const bool ok = monitor_.check_DI ? monitor_.check_DI() : true;
    if (!ok) return;
    const long long aio = words_.arm();
    if (monitor_.check_AI) monitor_.check_AI(aio);
    if (monitor_.setModel) monitor_.setModel(reader_.modelname().left(3));
    if (monitor_.check_DO) monitor_.check_DO(words_.digital());
    if (monitor_.check_AO) monitor_.check_AO(aio);
}

void IO_Checker::loop() {
    platform::nameThisThread("io-watch");
    try {
        if (!waitUntil([this] { return reader_.firstRecordSeen.load(); })) return;
        while (!stopRequested()) {
            round();
            if (!pause(period)) break;
        }
    } catch (const std::exception &e) {
        std::cout << "IO_Checker " << e.what() << std::endl;
        qCWarning(lcApp).noquote() << "IO_Checker " + QString::fromUtf8(e.what());
    }
}

// The callbacks hold `io` by reference, so it must outlive the monitor. The model name is shared
// by pointer, so that copies of the monitor keep setModel and check_DO on the same string.
IO_Checker::Monitor ioMonitor(IOSet &io, double pause) {
    IO_Checker::Monitor m;
    // The outputs are read by the model the feed last named, which this watch
    // sets before each output check (identification sets the I/O's own).
    auto model = std::make_shared<QString>();
    m.check_DI = [&io, pause] { return io.check_DI(pause); };
    m.check_AI = [&io](long long aio) { io.check_AI(aio); };
    m.setModel = [model](const QString &code) { *model = code; };
    m.check_DO = [&io, model](long long dio) { io.check_DO(dio, robot_models::hasExternalIo(*model)); };
    m.check_AO = [&io](long long aio) { io.check_AO(aio); };
    return m;
}
