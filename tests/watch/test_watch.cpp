// The watch threads against the virtual controller: the alarm watch's motion
// gates from the live status record, its buffered-motion reset and its end on
// a bad answer; the link watch's controller script, probe and termination;
// the I/O watch waiting for the first record.
#include "app/command_link.h"
#include "app/vexo.h"
#include "app/watch.h"
#include "link/command_ids.h"
#include "model/exit_status.h"
#include "model/io_words.h"
#include "motion/motion_state.h"
#include "tests/ident/sim_controller.h"
#include "tests/sim/sim_test_util.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/wait.h>

using Id = rblib3::CommandIds;

namespace {

QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type == QtWarningMsg) warnings << msg;
}

class WatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        controller = std::make_unique<simtest::SimController>();
        VEXO::Hooks hooks;
        hooks.ioWords = &words;
        reader = std::make_unique<VEXO>(controller->userSettings(), hooks);
        reader->connect();
        reader->start();
        auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", controller->sim->commandPort());
        ASSERT_TRUE(rb->open());
        commandlink::setClient(rb);
    }
    static void TearDownTestSuite() {
        commandlink::setClient(nullptr);
        reader.reset();
        controller.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(reader->running());
        ASSERT_TRUE(simtest::waitFor([] { return reader->firstRecordSeen.load(); }));
    }
    void TearDown() override {
        sim().control("faults clear");
        for (const char *a : {"singular", "speed", "angle"})
            sim().control(std::string("alarm ") + a + " auto");
        sim().control("servo on");
        motion.motionEnded();
        motion.setText(QString());
    }
    static simtest::SimProcess &sim() { return *controller->sim; }
    // Waits until the status reader shows these flags and servo state.
    static bool published(std::array<int, 3> flags, int servo) {
        return simtest::waitFor([&] {
            return reader->check_list[0] == flags[0] && reader->check_list[1] == flags[1] &&
                   reader->check_list[2] == flags[2] && reader->svon == servo;
        });
    }

    static std::unique_ptr<simtest::SimController> controller;
    static IoWords words; // the reader's
    static std::unique_ptr<VEXO> reader;
    motion::MotionState motion; // as the jog engine's
};
std::unique_ptr<simtest::SimController> WatchTest::controller;
IoWords WatchTest::words;
std::unique_ptr<VEXO> WatchTest::reader;

TEST_F(WatchTest, AlarmFlagsBecomeMotionGatesOnlyWhileTheRobotMoves) {
    struct Case {
        const char *name;
        const char *alarm; // forced flag
        bool servoOn, moving, jointMotion;
        bool singular, nearSingular, speed, angle;
        QString message;
    } cases[] = {
        {"singular in a Cartesian jog", "singular", true, true, false, false, false, true, true,
         "Singular Point"},
        {"singular standing still", "singular", true, false, false, true, false, true, true, ""},
        {"singular in a joint jog", "singular", true, true, true, true, false, true, true, ""},
        {"speed limit while moving", "speed", true, true, false, true, true, false, true, "Err:Speed Limit"},
        {"speed limit with the servo off", "speed", false, true, false, true, true, true, true, ""},
        {"angle limit while moving", "angle", true, true, true, true, true, true, false, "Err:Angle Limit"},
        {"no alarm", nullptr, true, true, false, true, true, true, true, ""},
    };
    Alarm_Checker alarm(*reader, motion);
    int alerts = 0;
    alarm.alert = [&alerts] { ++alerts; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        std::array<int, 3> flags{0, 0, 0};
        if (c.alarm) {
            sim().controlOk(std::string("alarm ") + c.alarm + " on");
            flags[c.alarm == std::string("singular") ? 0 : c.alarm == std::string("speed") ? 1 : 2] = 1;
        }
        if (!c.servoOn) sim().controlOk("servo off");
        ASSERT_TRUE(published(flags, c.servoOn ? 1 : 0));
        alerts = 0;
        if (c.moving) motion.setMoving(c.jointMotion);

        alarm.round();

        const motion::MotionState::Gates g = motion.gates();
        EXPECT_EQ(g.singular, c.singular);
        EXPECT_EQ(g.nearSingular, c.nearSingular);
        EXPECT_EQ(g.speed, c.speed);
        EXPECT_EQ(g.angle, c.angle);
        EXPECT_EQ(motion.text(), c.message);
        EXPECT_EQ(alerts, c.message.isEmpty() ? 0 : 1);
    }
}

TEST_F(WatchTest, NoBufferedMotionEndsTheMovingFlags) {
    Alarm_Checker alarm(*reader, motion);
    alarm.alert = nullptr;
    motion.setMoving(true);
    alarm.round(); // the arm stands: the controller answers [true, 0]
    EXPECT_FALSE(motion.moving());
    EXPECT_FALSE(motion.jointMoving());
}

TEST_F(WatchTest, AlarmWatchWaitsForTheFirstRecordAndLogsTheErrorThatEndsIt) {
    VEXO idle(controller->userSettings(), VEXO::Hooks{}); // never started: no record yet
    {
        Alarm_Checker waiting(idle, motion);
        waiting.alert = nullptr;
        motion.setMoving(false);
        waiting.start();
        simtest::waitFor([] { return false; }, 0.5);
        EXPECT_TRUE(waiting.running());
        EXPECT_TRUE(motion.moving()) << "a round ran before the first record";
    }

    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(collect);
    // A refusal is not [success, count]: the watch ends and says why.
    sim().controlOk("refuse 3 1 cmd=" + std::to_string(int(rblib3::Robot::_SYSSTS)));
    Alarm_Checker alarm(*reader, motion);
    alarm.alert = nullptr;
    alarm.start();
    const bool ended = simtest::waitFor([&] { return !alarm.running(); });
    qInstallMessageHandler(old);
    ASSERT_TRUE(ended);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Alarm_Checker ")) << warnings[0].toStdString();
}

TEST_F(WatchTest, ProbeRunsWithoutAShell) {
    Socket_Checker socket(controller->rootSettings(), "127.0.0.1", nullptr);
    EXPECT_TRUE(socket.probe()); // the system's ping of the loopback controller
    socket.probeCommand = {"false"};
    EXPECT_FALSE(socket.probe());
    socket.probeCommand = {"/nonexistent/ping", "127.0.0.1"};
    EXPECT_FALSE(socket.probe());
    // One argument stays one argument: a shell would run "|| true" and succeed.
    socket.probeCommand = {"test", "-e", controller->dir + "/services.json || true"};
    EXPECT_FALSE(socket.probe());
}

// Nobody answers the message: it closes by itself, takes a keypad left open
// with it and ends the program with the lost-link status, so that the
// start-up unit brings the pendant back.
TEST_F(WatchTest, LinkLossShowsTheTerminationMessageAndClosesTheWindow) {
    QApplication::setQuitOnLastWindowClosed(false);
    QMainWindow window;
    window.show();
    QDialog keypad(&window);
    keypad.show();
    exitstatus::resetEnding();
    const std::string answering = controller->dir + "/controller-answers";
    std::ofstream(answering) << "1";

    Socket_Checker socket(controller->rootSettings(), "127.0.0.1", &window);
    // Stands for the echo request: answered while the file is there.
    socket.probeCommand = {"test", "-e", answering};
    socket.probePeriod = 0.05;
    socket.noticeSeconds = 0.5;
    socket.connect();
    MsgBox::clearRecords();
    socket.start();

    // The controller's link watcher was started for this pendant.
    const std::string pidFile = controller->root + "/tmp/socket_checker.pid";
    ASSERT_TRUE(simtest::waitFor([&] { return QFile::exists(QString::fromStdString(pidFile)); }));
    std::ifstream in(pidFile);
    pid_t watcher = 0;
    in >> watcher;
    EXPECT_GT(watcher, 0);

    simtest::waitFor([] { return false; }, 0.3);
    EXPECT_TRUE(socket.running());
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(commandlink::client(), nullptr);
    const auto client = commandlink::client();

    std::remove(answering.c_str()); // the controller stops answering
    ASSERT_TRUE(simtest::waitFor([&] { return !window.isVisible(); }));
    ASSERT_FALSE(MsgBox::records().isEmpty());
    EXPECT_EQ(MsgBox::records().back().title, "Vexo Teaching Pendant");
    EXPECT_EQ(MsgBox::records().back().text,
              "Program is terminated with error.\nIt restarts and waits for the controller.");
    EXPECT_FALSE(keypad.isVisible());
    EXPECT_EQ(exitstatus::ending(), exitstatus::kLinkLost);
    exitstatus::resetEnding();
    EXPECT_EQ(commandlink::client(), nullptr);
    EXPECT_FALSE(socket.running());
    EXPECT_TRUE(socket.disconnect());

    commandlink::setClient(client);
    if (watcher > 0) ::kill(watcher, SIGTERM);
}

// The controller's host still answers, but its programs stand still: the
// status feed goes quiet, and the pendant takes the lost-link path instead of
// showing a frozen position as live.
TEST_F(WatchTest, StalledControllerEndsTheProgramLikeALostLink) {
    QApplication::setQuitOnLastWindowClosed(false);
    QMainWindow window;
    window.show();
    Socket_Checker socket(controller->rootSettings(), "127.0.0.1", &window);
    // The host answers; the probe's file also shows that the watch is past its
    // secure-shell start and probing.
    const std::string probed = controller->dir + "/probed";
    socket.probeCommand = {"touch", probed};
    socket.probePeriod = 0.05;
    socket.feedAge = [] { return reader->secondsSinceRecord(); };
    socket.stallLimit = 2.0;
    const std::string pidFile = controller->root + "/tmp/socket_checker.pid";
    std::remove(pidFile.c_str());
    socket.connect();
    MsgBox::clearRecords();
    MsgBox::prepareAnswer("OK");
    const auto client = commandlink::client();
    const QtMessageHandler old = qInstallMessageHandler(collect);
    warnings.clear();
    socket.start();
    ASSERT_TRUE(simtest::waitFor([&] { return QFile::exists(QString::fromStdString(probed)); }));

    ::kill(sim().pid(), SIGSTOP);
    const bool closed = simtest::waitFor([&] { return !window.isVisible(); });
    ::kill(sim().pid(), SIGCONT);
    qInstallMessageHandler(old);
    ASSERT_TRUE(closed);
    EXPECT_EQ(commandlink::client(), nullptr);
    ASSERT_FALSE(MsgBox::records().isEmpty());
    EXPECT_EQ(MsgBox::records().back().title, "Vexo Teaching Pendant");
    EXPECT_TRUE(warnings.filter("controller not answering").size() == 1) << warnings.join("\n").toStdString();
    commandlink::setClient(client);
    pid_t watcher = 0;
    if (std::ifstream(pidFile) >> watcher) ::kill(watcher, SIGTERM);
    ASSERT_TRUE(simtest::waitFor([] { return reader->secondsSinceRecord() < 2.0; }));
}

TEST_F(WatchTest, FailureToStartTheLinkWatcherEndsTheProgramToo) {
    const std::string script = controller->root + controller_paths::socketChecker();
    std::rename(script.c_str(), (script + ".away").c_str());
    Socket_Checker socket(controller->rootSettings(), "127.0.0.1", nullptr);
    std::atomic<int> terminated{0};
    socket.onTerminate = [&terminated] { ++terminated; };
    socket.connect();
    socket.start();
    const bool ended = simtest::waitFor([&] { return terminated == 1; });
    std::rename((script + ".away").c_str(), script.c_str());
    EXPECT_TRUE(ended);
    socket.stop();
    EXPECT_EQ(terminated.load(), 1);
}

TEST_F(WatchTest, IoWatchWaitsForTheFirstRecordThenRefreshes) {
    std::atomic<int> rounds{0};
    QString model;
    long long dio = -1;
    VEXO idle(controller->userSettings(), VEXO::Hooks{});
    IO_Checker::Monitor m;
    m.check_DI = [&rounds] {
        ++rounds;
        return true;
    };
    m.setModel = [&model](const QString &code) { model = code; };
    m.check_DO = [&dio](long long word) { dio = word; };
    {
        IO_Checker waiting(idle, words, m);
        waiting.start();
        simtest::waitFor([] { return false; }, 0.3);
        EXPECT_EQ(rounds.load(), 0);
    }
    sim().controlOk("io 0 165");
    ASSERT_TRUE(simtest::waitFor([] { return words.digital() == 165; }));
    IO_Checker io(*reader, words, m);
    io.period = 0.05;
    io.start();
    ASSERT_TRUE(simtest::waitFor([&] { return rounds >= 2; }));
    io.stop();
    EXPECT_EQ(model, "QMH");
    EXPECT_EQ(dio, 165);
}

// A stand-in for the pendant program in a process of its own: it takes the
// permission, starts a long asynchronous joint move and then asks for the queue
// length every 0.1 s, as the pendant's alarm watch does.
class PendantProcess {
public:
    // `j1`: the joint-1 goal of its move, radians.
    PendantProcess(int port, double j1) {
        auto request = [](int cmd, const std::string &params) {
            return "{\"cmd\": " + std::to_string(cmd) + ", \"params\": " + params + "}";
        };
        // Built before fork(): the child only sends, reads and sleeps.
        const std::vector<std::string> opening = {
            request(24, "[]"), request(10, "[1]"),
            request(5, "[[" + std::to_string(j1) +
                           ", 0.0, 1.5707963267948966, 0.0, 1.5707963267948966, 0.0], 5.0, 0.0, 0.0]")};
        const std::string poll = request(19, "[5]");
        const int fd = simtest::connectLoopback(port);
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) == 0)
            localPort_ = ntohs(local.sin_port);
        pid_ = fork();
        if (pid_ == 0) {
            char buf[1024];
            for (const auto &r : opening) {
                if (::send(fd, r.data(), r.size(), MSG_NOSIGNAL) <= 0 || ::recv(fd, buf, sizeof buf, 0) <= 0)
                    _exit(1);
            }
            for (;;) {
                if (::send(fd, poll.data(), poll.size(), MSG_NOSIGNAL) <= 0 ||
                    ::recv(fd, buf, sizeof buf, 0) <= 0)
                    _exit(1);
                const timespec pause{0, 100 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
        ::close(fd);
    }
    ~PendantProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    int localPort() const { return localPort_; }

private:
    pid_t pid_ = -1;
    int localPort_ = 0;
};

// Drops every packet to and from one local TCP port with nftables, as a cut
// cable would: nothing arrives and nothing is acknowledged. Needs root and nft;
// without them there is no cut (`active()` false).
class TrafficCut {
public:
    explicit TrafficCut(int port) {
        const std::string p = std::to_string(port);
        // One nft call, so both directions are cut at the same moment.
        active_ = port > 0 &&
                  std::system(("nft 'add table inet qx90cut; add chain inet qx90cut in { type filter "
                               "hook input priority 0; }; add rule inet qx90cut in tcp sport " +
                               p + " drop; add rule inet qx90cut in tcp dport " + p + " drop' 2>/dev/null")
                                  .c_str()) == 0;
    }
    ~TrafficCut() {
        if (std::system("nft delete table inet qx90cut 2>/dev/null") != 0) {
            // nothing was added
        }
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// A command connection from another loopback address: not the pendant's.
int connectFrom(const char *source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
        throw std::runtime_error(std::string("cannot connect from ") + source);
    return fd;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The controller's link watcher, started as the pendant starts it.
pid_t startControllerWatcher(const platform::ssh::SshSettings &root, const std::string &pidFile) {
    std::remove(pidFile.c_str());
    platform::ssh::SshSession session;
    session.connect(root);
    EXPECT_EQ(session.run(Socket_Checker::chmodCommand()).exitStatus, 0);
    auto cmd = session.start(Socket_Checker::scriptCommand("127.0.0.1"));
    std::string line;
    EXPECT_TRUE(cmd->readLine(line));
    pid_t watcher = 0;
    simtest::waitFor([&] { return (std::ifstream(pidFile) >> watcher) && watcher > 0; });
    return watcher;
}

// The pendant dies or goes silent mid-move: the controller's watcher stops the
// arm, keeps it stopped while the pendant is away, and lets a pendant that is
// back move again.
TEST_F(WatchTest, ControllerWatcherStopsTheArmWhenThePendantDiesOrFallsSilent) {
    const std::string pidFile = controller->root + "/tmp/socket_checker.pid";
    auto moving = [] { return sim().controlOk("buffered") != "0"; };
    simtest::SimConnection elsewhere(
        simtest::SimConnection::Adopt{connectFrom("127.0.0.2", sim().commandPort())});
    // SIGKILL: the pendant dies; SIGSTOP: it falls silent; 0: its traffic is cut
    // on the way (measured only where nftables may be used).
    for (const int sig : {SIGKILL, SIGSTOP, 0}) {
        const char *what = sig == SIGKILL ? "killed" : sig == SIGSTOP ? "stopped" : "cut off";
        SCOPED_TRACE(what);
        // Each round's goal lies the other way, so that a move the last round
        // finished before its stop cannot leave this one nothing to do.
        PendantProcess pendant(sim().commandPort(), sig == SIGSTOP ? -1.5 : 1.5);
        ASSERT_TRUE(simtest::waitFor(moving));
        const pid_t watcher = startControllerWatcher(controller->rootSettings(), pidFile);
        ASSERT_GT(watcher, 0);
        simtest::waitFor([] { return false; }, 1.0);
        ASSERT_TRUE(moving()) << "a talking pendant keeps its motion";

        auto cut = std::chrono::steady_clock::now();
        std::unique_ptr<TrafficCut> cable;
        if (sig) {
            ::kill(pendant.pid(), sig);
        } else {
            cable = std::make_unique<TrafficCut>(pendant.localPort());
            cut = std::chrono::steady_clock::now(); // the rules take effect as nft ends
            if (!cable->active()) {
                std::printf("traffic cut not measured: needs root and nft\n");
                ::kill(watcher, SIGTERM);
                continue;
            }
        }
        ASSERT_TRUE(simtest::waitFor([&] { return !moving(); }, 20));
        std::printf("arm stopped %.2f s after the pendant was %s (target <= 1 s)\n", secondsSince(cut), what);

        if (sig == SIGKILL) {
            // Held off while the pendant is away: a move from elsewhere is stopped
            // long before it could end (12 s).
            ASSERT_EQ(elsewhere.call(Id::_ACQ_PERMISSION), simtest::arr({true}));
            ASSERT_EQ(elsewhere.call(Id::_ASYNCM, simtest::arr({1})), simtest::arr({true}));
            ASSERT_EQ(elsewhere.call(Id::_JNTMOVE, simtest::jointMove({-60, 0, 90, 0, 90, 0}, 5.0)),
                      simtest::arr({true}));
            EXPECT_TRUE(simtest::waitFor([&] { return !moving(); }, 8));
            elsewhere.call(Id::_REL_PERMISSION);

            // A pendant back at its address talks and keeps its motion. Until the
            // watcher's next look it may still count as away, so a move cut at
            // once is tried again; one kept while talking for 1.5 s shows it back.
            simtest::SimConnection back(sim().commandPort());
            ASSERT_EQ(back.call(Id::_ACQ_PERMISSION), simtest::arr({true}));
            ASSERT_EQ(back.call(Id::_ASYNCM, simtest::arr({1})), simtest::arr({true}));
            bool kept = false;
            for (int attempt = 0; attempt < 5 && !kept; ++attempt) {
                const double j1 = attempt % 2 ? 60 : -60;
                ASSERT_EQ(back.call(Id::_JNTMOVE, simtest::jointMove({j1, 0, 90, 0, 90, 0}, 5.0)),
                          simtest::arr({true}));
                const auto start = std::chrono::steady_clock::now();
                kept = true;
                while (secondsSince(start) < 1.5 && kept) {
                    back.call(Id::_SYSSTS, simtest::arr({5}));
                    kept = moving();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            EXPECT_TRUE(kept);
            back.call(Id::_ABORTM);
            back.call(Id::_REL_PERMISSION);
        }
        ::kill(watcher, SIGTERM);
    }
}

} // namespace
