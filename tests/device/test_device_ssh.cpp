// Setting the clock of the virtual controller over a real secure-shell session
// on loopback, as the root account with its host key checked.
#include "device/controller_session.h"
#include "device/device.h"
#include "log_capture.h"
#include "services_fixture.h"
#include "sim/services/controller_clock.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

namespace {

QString controllerDate(std::time_t t) {
    return QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd HH:mm");
}

// The session opener and the device set are process-wide, and each test here replaces both.
// TearDown puts back an empty opener and the host devices, so no fixed clock or register bank
// leaks into the next test.
class ControllerClockTest : public testsupport::ServicesTest {
protected:
    void TearDown() override {
        device::setControllerSession({});
        device::setDevices(device::makeHostDevices());
    }
    // Gives the first matching log line, or an empty string when there is none, so a missing line
    // fails the startsWith checks below.
    QString robotLine() const {
        for (const QString &l : log.lines())
            if (l.startsWith("Robot ")) return l;
        return {};
    }
    LogCapture log;
};

TEST_F(ControllerClockTest, HostClockSetsTheControllerClock) {
    const QDateTime fixed(QDate(2024, 3, 7), QTime(9, 5, 1));
    device::setDevices(device::makeHostDevices([fixed] { return fixed; }));
    device::setControllerSession(device::sshSessionOpener(rootSettings()));
    device::RobotRTC_Set();

    // Compared only to the minute, because the controller clock runs on once set: from 09:05:01
    // there are 59 seconds left before this text would change.
    EXPECT_EQ(controllerDate(services().clock().now()), "2024-03-07 09:05");
    EXPECT_TRUE(robotLine().startsWith("Robot 2024-03-07-09:05:")) << log.lines().join('|').toStdString();
    // hwclock -w kept the offset: a controller restarted on the same folder has the same time.
    sim::services::ControllerClock restarted(root() + "/etc/hwclock_offset");
    EXPECT_EQ(controllerDate(restarted.now()), "2024-03-07 09:05");
}

TEST_F(ControllerClockTest, PendantClockTextIsUnpaddedAndAccepted) {
    // Plain memory in place of the clock chip. Nothing checks the index, so reg + n has to stay
    // within the 64 bytes.
    struct Bank : platform::hw::I2cRegisters {
        void read(std::uint8_t reg, std::uint8_t *d, std::size_t n) override {
            for (std::size_t i = 0; i < n; ++i)
                d[i] = r[reg + i];
        }
        void write(std::uint8_t reg, const std::uint8_t *d, std::size_t n) override {
            for (std::size_t i = 0; i < n; ++i)
                r[reg + i] = d[i];
        }
        std::uint8_t r[64] = {};
    };
    device::PendantParts parts;
    parts.rtcBus = std::make_unique<Bank>();
    parts.sound = false;
    device::setDevices(device::makePendantDevices(std::move(parts)));
    device::RTC1307_TimeWrite(2031, 1, 2, 3, 4, 5);
    device::setControllerSession(device::sshSessionOpener(rootSettings()));
    device::RobotRTC_Set();

    // The fields carry no leading zeros here, yet the controller still has to end up at 2031-01-02
    // 03:04.
    EXPECT_TRUE(log.lines().contains("Linux [2031.1.2-3:4:5]"));
    EXPECT_EQ(controllerDate(services().clock().now()), "2031-01-02 03:04");
    EXPECT_TRUE(robotLine().startsWith("Robot 2031-01-02-03:04:")) << log.lines().join('|').toStdString();
}

TEST_F(ControllerClockTest, UntrustedControllerIsRefused) {
    const std::time_t before = services().clock().now();
    auto settings = rootSettings();
    // No host key can match an empty list, so the session has to be refused before the clock is
    // touched.
    settings.knownHostsFile = scratch() + "/empty_known_hosts";
    testsupport::writeText(settings.knownHostsFile, "");
    // A set that slipped through would show as a jump back to 2020. The last check uses
    // greater-or-equal because the clock keeps running between the two readings.
    device::setDevices(device::makeHostDevices([] { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); }));
    device::setControllerSession(device::sshSessionOpener(settings));
    EXPECT_THROW(device::RobotRTC_Set(), platform::ssh::HostKeyError);
    EXPECT_GE(services().clock().now(), before); // not moved back to 2020
}

} // namespace
