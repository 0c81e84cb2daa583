// The device module on both implementations. The pendant implementation runs
// here with the DS1307 replaced by an in-memory register bank (the board's I2C
// bus is not on this machine), no pins, and real files for the thermal zone.
#include "device/device.h"
#include "platform/clock.h"
#include "platform/hw/load.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>

namespace {

// The DS1307's register file: reads and writes run on from the register address.
class RegisterBank : public platform::hw::I2cRegisters {
public:
    // Addresses wrap at the end of the 64 registers: two bytes read from register 63 come from 63
    // and then 0.
    void read(std::uint8_t reg, std::uint8_t *data, std::size_t len) override {
        for (std::size_t i = 0; i < len; ++i)
            data[i] = regs[(reg + i) % regs.size()];
    }
    void write(std::uint8_t reg, const std::uint8_t *data, std::size_t len) override {
        for (std::size_t i = 0; i < len; ++i)
            regs[(reg + i) % regs.size()] = data[i];
    }
    std::array<std::uint8_t, 64> regs{};
};

// Records the command lines of each session it opens.
struct Recorder {
    std::vector<std::string> commands;
    int sessionsOpened = 0, sessionsClosed = 0;
    // A fixed reply, independent of any date set before. The "Robot ..." log line therefore shows
    // what was read back from the controller, not an echo of what was sent.
    std::string robotClock = "2024-03-07-09:05:01";
};

class RecordingRunner : public device::CommandRunner {
public:
    // Constructor and destructor count the session's life, so equal counts show that the device
    // module let go of the runner after use.
    explicit RecordingRunner(Recorder &r) : r_(r) { ++r_.sessionsOpened; }
    ~RecordingRunner() override { ++r_.sessionsClosed; }
    // Every command is recorded, but only the exact date query gets a text back; the rest get an
    // empty reply.
    device::CommandOutput run(const std::string &commandLine) override {
        r_.commands.push_back(commandLine);
        if (commandLine == "date +%Y-%m-%d-%T") return {{r_.robotClock}, {}, 0};
        return {};
    }

private:
    Recorder &r_;
};

// Collects the log messages of the test.
std::mutex logMutex;
QStringList logged;
// Takes the place of Qt's own message output while a test runs. The message type is dropped, so
// tests can check the wording and order of messages but not whether one was a warning.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) {
    std::lock_guard<std::mutex> lock(logMutex);
    logged << msg;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        platform::setClock(&fast);
        qInstallMessageHandler(capture);
        device::setControllerSession([this] { return std::make_unique<RecordingRunner>(recorder); });
    }
    // The session maker, devices, message handler and clock are process-wide and are all put back
    // here. The session maker captures this and the clock is a member of the fixture, so leaving
    // either installed would point into a destroyed object.
    void TearDown() override {
        device::setControllerSession({});
        device::setDevices(device::makeHostDevices());
        qInstallMessageHandler(nullptr);
        platform::setClock(nullptr);
    }

    // Pendant implementation over a register bank; the bank stays reachable.
    RegisterBank *usePendant(const QString &soundDir = ".") {
        auto bank = std::make_unique<RegisterBank>();
        // Taken before ownership moves into parts. The pointer is good as long as these devices
        // stay installed; the next setDevices call may destroy the bank.
        RegisterBank *raw = bank.get();
        device::PendantParts parts;
        parts.rtcBus = std::move(bank);
        parts.sound = false;
        // No file is made here: a test that wants a temperature has to write "temp" first, as
        // TP_information throws without it.
        parts.thermalZone = dir.filePath("temp").toStdString();
        parts.soundDir = soundDir;
        device::setDevices(device::makePendantDevices(std::move(parts)));
        return raw;
    }
    void writeFile(const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QTemporaryDir dir;
    Recorder recorder;
    platform::ScaledClock fast{0.01};
};

TEST_F(DeviceTest, PendantClockWriteReadAndControllerClock) {
    RegisterBank *bank = usePendant();
    device::RTC1307_TimeWrite(2024, 3, 7, 9, 5, 1);
    EXPECT_EQ(bank->regs[3], 0x00); // weekday written as 0
    EXPECT_EQ(device::RTC1307_TimeRead(), "2024-03-07 09:05:01");
    EXPECT_TRUE(logged.contains("RTC1307_TimeWrite 2024-03-07 09:05:01")) << logged.join('|').toStdString();

    device::RobotRTC_Set();
    // One call sends three commands over one session: set the date, store it in the hardware
    // clock, read it back. The pendant sends numbers without leading zeros, 2024.3.7-9:5:1,
    // although its own clock text is padded; the host sends 2024.03.07-09:05:01.
    const std::vector<std::string> expected = {"date -s2024.3.7-9:5:1", "/sbin/hwclock -w",
                                               "date +%Y-%m-%d-%T"};
    EXPECT_EQ(recorder.commands, expected);
    EXPECT_EQ(recorder.sessionsOpened, 1);
    EXPECT_EQ(recorder.sessionsClosed, 1);
    EXPECT_TRUE(logged.contains("Linux [2024.3.7-9:5:1]"));
    EXPECT_TRUE(logged.contains("Robot 2024-03-07-09:05:01"));

    // Two-digit fields go out as they are.
    device::RTC1307_TimeWrite(2031, 12, 25, 23, 59, 58);
    device::RobotRTC_Set();
    // Each call adds three commands, so index 3 is the first command of the second call.
    EXPECT_EQ(recorder.commands[3], "date -s2031.12.25-23:59:58");
    EXPECT_EQ(recorder.sessionsOpened, 2);

    // Day 32 is refused before any register changes, which is why the next read still gives the
    // 2031 time.
    EXPECT_THROW(device::RTC1307_TimeWrite(2024, 2, 32, 0, 0, 0), std::invalid_argument);
    EXPECT_EQ(device::RTC1307_TimeRead(), "2031-12-25 23:59:58");
}

TEST_F(DeviceTest, HostClockStandsInPadded) {
    const QDateTime fixed(QDate(2024, 3, 7), QTime(9, 5, 1));
    device::setDevices(device::makeHostDevices([fixed] { return fixed; }));
    EXPECT_EQ(device::RTC1307_TimeRead(), "2024-03-07 09:05:01");

    device::Device_init(); // on the host: the controller clock only
    const std::vector<std::string> expected = {"date -s2024.03.07-09:05:01", "/sbin/hwclock -w",
                                               "date +%Y-%m-%d-%T"};
    EXPECT_EQ(recorder.commands, expected);
    EXPECT_TRUE(logged.contains("Window [2024.03.07-09:05:01]"));
    EXPECT_TRUE(logged.contains("Robot 2024-03-07-09:05:01"));

    // A clock write moves the host clock's reading, and the controller follows it.
    device::RTC1307_TimeWrite(2030, 1, 1, 0, 0, 0);
    EXPECT_EQ(device::RTC1307_TimeRead(), "2030-01-01 00:00:00");
    device::RobotRTC_Set();
    EXPECT_EQ(recorder.commands[3], "date -s2030.01.01-00:00:00");
    // 30 February has each number in its usual range, so the refusal shows that the date is
    // checked against the calendar.
    EXPECT_THROW(device::RTC1307_TimeWrite(2030, 2, 30, 0, 0, 0), std::invalid_argument);

    // The host clock's fraction of a second is kept: the time set is the time typed.
    device::setDevices(
        device::makeHostDevices([] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 1, 600)); }));
    // The base clock stands at 09:05:01.600, which is 1:15:28.4 before the time typed. A shift cut
    // to whole seconds, 1:15:28, would read 10:20:29, one second short.
    device::RTC1307_TimeWrite(2030, 1, 1, 10, 20, 30);
    EXPECT_EQ(device::RTC1307_TimeRead(), "2030-01-01 10:20:30");
    device::RobotRTC_Set();
    EXPECT_EQ(recorder.commands.back(), "date +%Y-%m-%d-%T");
    EXPECT_EQ(recorder.commands[recorder.commands.size() - 3], "date -s2030.01.01-10:20:30");
}

TEST_F(DeviceTest, HostDeviceOperationsSayWhatThePendantWouldDo) {
    device::setDevices(device::makeHostDevices());
    EXPECT_FALSE(device::devices().pendantHardware());
    device::Servo_ON();
    device::Servo_OFF();
    device::Vibration_ON();
    device::Vibration_OFF();
    device::Buzzer_Sound();
    device::Device_Toggle();
    // The whole log is compared, so on the host each operation writes one line and nothing more;
    // Device_Toggle does not log the steps it stands for.
    EXPECT_EQ(logged, QStringList({"Servo_ON (development host)", "Servo_OFF (development host)",
                                   "Vibration_ON (development host)", "Vibration_OFF (development host)",
                                   "Buzzer_Sound (development host)", "Device_Toggle (development host)"}));

    // The host's own figures, never made-up zeros: a temperature where the host
    // has a readable thermal zone, else "-"; CPU and memory of this process.
    const QStringList info = device::TP_information();
    ASSERT_EQ(info.size(), 4);
    EXPECT_EQ(info[1], info[2]);
    auto isNumber = [](const QString &t) {
        bool ok = false;
        t.toDouble(&ok);
        return ok;
    };
    EXPECT_TRUE(info[0] == "-" || isNumber(info[0])) << info[0].toStdString();
    EXPECT_TRUE(isNumber(info[1]) && isNumber(info[3])) << info.join(' ').toStdString();
}

TEST_F(DeviceTest, ClockSettingFailuresReachTheCaller) {
    device::setDevices(device::makeHostDevices());
    // An empty session maker counts as a failure to reach the controller, just like the maker
    // below that throws.
    device::setControllerSession({});
    EXPECT_THROW(device::RobotRTC_Set(), std::runtime_error);
    device::setControllerSession(
        []() -> std::unique_ptr<device::CommandRunner> { throw std::runtime_error("host key mismatch"); });
    EXPECT_THROW(device::RobotRTC_Set(), std::runtime_error);

    // The pendant clock not answering.
    struct DeadBus : platform::hw::I2cRegisters {
        void read(std::uint8_t, std::uint8_t *, std::size_t) override {
            throw platform::hw::I2cError("no ack");
        }
        void write(std::uint8_t, const std::uint8_t *, std::size_t) override {
            throw platform::hw::I2cError("no ack");
        }
    };
    device::PendantParts parts;
    parts.rtcBus = std::make_unique<DeadBus>();
    parts.sound = false;
    // Installing the devices is outside any EXPECT_THROW, so a dead clock must not stop set-up;
    // the error appears at the first read or write, with its I2cError type kept.
    device::setDevices(device::makePendantDevices(std::move(parts)));
    EXPECT_THROW(device::RTC1307_TimeRead(), platform::hw::I2cError);
    EXPECT_THROW(device::RTC1307_TimeWrite(2024, 3, 7, 9, 5, 1), platform::hw::I2cError);
}

TEST_F(DeviceTest, ControllerRefusingACommandIsLoggedNotHidden) {
    struct Refusing : device::CommandRunner {
        device::CommandOutput run(const std::string &cmd) override {
            // Matches by prefix, as the date text varies. Only the setting is refused; the other
            // commands get a normal reply.
            if (cmd.rfind("date -s", 0) == 0)
                return {{}, {"date: cannot set date: Operation not permitted"}, 1};
            return {{"2020-01-01-00:00:00"}, {}, 0};
        }
    };
    device::setDevices(device::makeHostDevices());
    device::setControllerSession([] { return std::make_unique<Refusing>(); });
    // Must return without throwing: a command refused by the controller ends up in the log, unlike
    // a session that cannot be opened, which throws.
    device::RobotRTC_Set();
    bool warned = false;
    for (const QString &l : logged)
        warned = warned || l.contains("Operation not permitted");
    EXPECT_TRUE(warned) << logged.join('|').toStdString();
}

TEST_F(DeviceTest, PendantLoadFigures) {
    usePendant();
    // Readings are thousandths of a degree, shown with at most two decimals and at least one.
    // 47125 is exactly 47.125, a tie that goes to the even digit, 47.12; 99999 rounds up to 100.0.
    const std::pair<const char *, const char *> temps[] = {
        {"47250\n", "47.25"}, {"47000\n", "47.0"},  {"47200", "47.2"},    {"73000\n", "73.0"},
        {"47255\n", "47.26"}, {"47125\n", "47.12"}, {"99999\n", "100.0"}, {"-5000\n", "-5.0"},
    };
    for (const auto &t : temps) {
        writeFile("temp", t.first);
        const QStringList info = device::TP_information();
        ASSERT_EQ(info.size(), 4);
        EXPECT_EQ(info[0], t.second) << t.first;
        EXPECT_EQ(info[1], info[2]);
        bool ok = false;
        EXPECT_GE(info[1].toDouble(&ok), 0.0);
        EXPECT_TRUE(ok) << info[1].toStdString();
        EXPECT_GT(info[3].toDouble(&ok), 0.0); // this test program holds some memory
        EXPECT_TRUE(ok) << info[3].toStdString();
    }
    // A missing thermal file is an error on the pendant, where the host would show "-".
    QFile::remove(dir.filePath("temp"));
    EXPECT_THROW(device::TP_information(), std::runtime_error);
}

TEST_F(DeviceTest, PendantLampAndVibrationLogAndToggleCompletes) {
    writeFile("aBuzzer_Sound.mp3", "not really sound");
    usePendant(dir.path());
    // Device_init copies the pendant clock to the controller, so the zero-filled register bank
    // needs a real time first; the expected "Linux" line repeats it.
    device::RTC1307_TimeWrite(2024, 3, 7, 9, 5, 1);
    device::Device_init();
    device::Servo_ON();
    device::Vibration_ON();
    device::Vibration_OFF();
    // Pulses the vibration before logging its own name, which is why Device_Toggle closes the
    // expected list.
    device::Device_Toggle();
    // Set-up switches the lamp off; the pulse after the clock setting; the
    // undecodable buzzer file is reported and skipped.
    const QStringList order = {"Servo_OFF",     "Linux [2024.3.7-9:5:1]", "Vibration_ON",  "Vibration_OFF",
                               "Servo_ON",      "Vibration_ON",           "Vibration_OFF", "Vibration_ON",
                               "Vibration_OFF", "Device_Toggle"};
    QStringList seen;
    for (const QString &l : logged)
        if (order.contains(l)) seen << l;
    EXPECT_EQ(seen, order) << logged.join('|').toStdString();
    EXPECT_EQ(logged.count("Buzzer_Sound"), 2);
    int skipped = 0;
    for (const QString &l : logged)
        skipped += l.startsWith("play_music: ") && l.contains("aBuzzer_Sound.mp3");
    EXPECT_EQ(skipped, 2);
}

TEST(DeviceHelpers, BuzzerListTakesOnlyTheNameEnding) {
    QTemporaryDir dir;
    // The match is on the end of the name and on case: a prefix such as "1" is allowed, while a
    // further ending, lower case or another type is not.
    for (const char *name : {"1Buzzer_Sound.mp3", "Buzzer_Sound.mp3", "2Buzzer_Sound.mp3.bak",
                             "buzzer_sound.mp3", "Buzzer_Sound.wav", "memo.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("xBuzzer_Sound.mp3")); // a folder is no sound file
    QStringList names;
    for (const QString &p : device::buzzerSoundList(dir.path()))
        names << QFileInfo(p).fileName();
    names.sort();
    EXPECT_EQ(names, QStringList({"1Buzzer_Sound.mp3", "Buzzer_Sound.mp3"}));
    EXPECT_TRUE(device::buzzerSoundList(dir.filePath("missing")).isEmpty());
}

TEST(DeviceHelpers, RoundedTextMatchesPython) {
    // Rounding works on the stored binary value. 0.125 is exact, so the tie goes to the even
    // digit, 0.12; 1.005 is stored slightly below and gives 1.0; 99.95 is stored slightly above
    // and gives 100.0. Trailing zeros go, but one decimal stays, as in 47.0.
    const std::tuple<double, int, const char *> cases[] = {
        {47.25, 2, "47.25"}, {47.0, 2, "47.0"},  {0.0, 1, "0.0"},    {12.345, 1, "12.3"},
        {99.95, 1, "100.0"}, {0.125, 2, "0.12"}, {0.0049, 2, "0.0"}, {1.005, 2, "1.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(device::roundedText(std::get<0>(c), std::get<1>(c)), std::get<2>(c));
}

} // namespace
