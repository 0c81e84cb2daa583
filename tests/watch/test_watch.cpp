// The watch threads against the virtual controller: the alarm watch's motion
// gates from the live status record, its buffered-motion reset and its end on
// a bad answer; the link watch's controller script, probe and termination;
// the I/O watch waiting for the first record.
#include "app/io_words.h"
#include "app/vexo.h"
#include "app/watch.h"
#include "motion/jog_state.h"
#include "tests/ident/sim_controller.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>

namespace {

QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type == QtWarningMsg) warnings << msg;
}

class WatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        controller = std::make_unique<simtest::SimController>();
        reader = std::make_unique<VEXO>(controller->userSettings(), VEXO::Hooks{});
        reader->connect();
        reader->start();
        auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", controller->sim->commandPort());
        ASSERT_TRUE(rb->open());
        jog_state::set_rb(rb);
    }
    static void TearDownTestSuite() {
        jog_state::set_rb(nullptr);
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
        jog_state::ret_moving = false;
        jog_state::ret_jnt_moving = false;
        jog_state::set_stsmsg(QString());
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
    static std::unique_ptr<VEXO> reader;
};
std::unique_ptr<simtest::SimController> WatchTest::controller;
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
    Alarm_Checker alarm(*reader);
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
        jog_state::ret_moving = c.moving;
        jog_state::ret_jnt_moving = c.jointMotion;

        alarm.round();

        EXPECT_EQ(jog_state::ret_singular.load(), c.singular);
        EXPECT_EQ(jog_state::near_singular.load(), c.nearSingular);
        EXPECT_EQ(jog_state::ret_spdlimit.load(), c.speed);
        EXPECT_EQ(jog_state::ret_anglimit.load(), c.angle);
        EXPECT_EQ(jog_state::stsmsg(), c.message);
        EXPECT_EQ(alerts, c.message.isEmpty() ? 0 : 1);
    }
}

TEST_F(WatchTest, NoBufferedMotionEndsTheMovingFlags) {
    Alarm_Checker alarm(*reader);
    alarm.alert = nullptr;
    jog_state::ret_moving = true;
    jog_state::ret_jnt_moving = true;
    alarm.round(); // the arm stands: the controller answers [true, 0]
    EXPECT_FALSE(jog_state::ret_moving.load());
    EXPECT_FALSE(jog_state::ret_jnt_moving.load());
}

TEST_F(WatchTest, AlarmWatchWaitsForTheFirstRecordAndLogsTheErrorThatEndsIt) {
    VEXO idle(controller->userSettings(), VEXO::Hooks{}); // never started: no record yet
    {
        Alarm_Checker waiting(idle);
        waiting.alert = nullptr;
        jog_state::ret_moving = true;
        waiting.start();
        simtest::waitFor([] { return false; }, 0.5);
        EXPECT_TRUE(waiting.running());
        EXPECT_TRUE(jog_state::ret_moving.load()) << "a round ran before the first record";
    }

    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(collect);
    // A refusal is not [success, count]: the watch ends and says why.
    sim().controlOk("refuse 3 1 cmd=" + std::to_string(int(rblib3::Robot::_SYSSTS)));
    Alarm_Checker alarm(*reader);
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

TEST_F(WatchTest, LinkLossShowsTheTerminationMessageAndClosesTheWindow) {
    QApplication::setQuitOnLastWindowClosed(false);
    QMainWindow window;
    window.show();
    const std::string answering = controller->dir + "/controller-answers";
    std::ofstream(answering) << "1";

    Socket_Checker socket(controller->rootSettings(), "127.0.0.1", &window);
    // Stands for the echo request: answered while the file is there.
    socket.probeCommand = {"test", "-e", answering};
    socket.probePeriod = 0.05;
    socket.connect();
    MsgBox::clearRecords();
    MsgBox::prepareAnswer("OK");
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
    EXPECT_NE(jog_state::rb(), nullptr);
    const auto client = jog_state::rb();

    std::remove(answering.c_str()); // the controller stops answering
    ASSERT_TRUE(simtest::waitFor([&] { return !window.isVisible(); }));
    ASSERT_FALSE(MsgBox::records().isEmpty());
    EXPECT_EQ(MsgBox::records().back().title, "Vexo Teaching Pendant");
    EXPECT_EQ(MsgBox::records().back().text,
              "Program is terminated with error.\nPlease reboot if you want to restart Program");
    EXPECT_EQ(jog_state::rb(), nullptr);
    EXPECT_FALSE(socket.running());
    EXPECT_TRUE(socket.disconnect());

    jog_state::set_rb(client);
    if (watcher > 0) ::kill(watcher, SIGTERM);
}

TEST_F(WatchTest, FailureToStartTheLinkWatcherEndsTheProgramToo) {
    const std::string script = controller->root + "/opt/qx90/tools/socket_checker.sh";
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
        IO_Checker waiting(idle, m);
        waiting.start();
        simtest::waitFor([] { return false; }, 0.3);
        EXPECT_EQ(rounds.load(), 0);
    }
    sim().controlOk("io 0 165");
    ASSERT_TRUE(simtest::waitFor([] { return io_words::DIO_Arr == 165; }));
    IO_Checker io(*reader, m);
    io.period = 0.05;
    io.start();
    ASSERT_TRUE(simtest::waitFor([&] { return rounds >= 2; }));
    io.stop();
    EXPECT_EQ(model, "QMH");
    EXPECT_EQ(dio, 165);
}

} // namespace
