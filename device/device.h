// The pendant's own hardware: servo lamp, vibration motor, buzzer, the DS1307
// clock, load figures, and setting the controller's clock from the pendant.
//
// Two implementations behind one set of operations: the pendant hardware, and
// the development host, where device operations only log what they would do,
// the host clock (plus what was last written to the pendant clock) stands in
// for the pendant clock and the load figures are the host's. Which one applies is decided once, on first
// use (call device::load() at start-up), from whether the pin chip and the
// clock on the I2C bus answer.
#pragma once

#include "platform/hw/ds1307.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace device {

// --- Controller command seam -------------------------------------------------

struct CommandOutput {
    std::vector<std::string> out; // standard output lines without line breaks
    std::vector<std::string> err;
    int exitStatus = 0;
};

// A session on the controller (root account) that runs command lines to their end.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Throws when the session fails; a command that fails still returns its output.
    virtual CommandOutput run(const std::string &commandLine) = 0;
};

// Opens a new session each call; throws when it cannot.
using SessionOpener = std::function<std::unique_ptr<CommandRunner>()>;

// The session `RobotRTC_Set` opens for every clock setting.
void setControllerSession(SessionOpener opener);

// --- Implementations ---------------------------------------------------------

// Date and time texts sent to the controller's `date -s`, and the log prefix
// naming where the time came from.
struct ControllerClock {
    QString date;
    QString time;
    QString source;
};

class Devices {
public:
    virtual ~Devices() = default;
    virtual bool pendantHardware() const = 0;
    // Pins as outputs, sound output at full volume, buzzer list, servo lamp off.
    virtual void setUp() = 0;
    virtual void servo(bool on) = 0;
    virtual void vibration(bool on) = 0;
    virtual void playMusic(const QString &file) = 0;
    virtual void buzzer() = 0;
    virtual void rtcWrite(const platform::hw::RtcTime &t) = 0;
    virtual QString rtcRead() = 0;
    virtual ControllerClock controllerClock() = 0;
    virtual QStringList information() = 0;
};

// The development host: `now` (local time) stands in for the pendant clock;
// a clock write moves the reading by the difference. A figure the host lacks
// (no thermal zone) is "-".
std::unique_ptr<Devices> makeHostDevices(std::function<QDateTime()> now = {});

struct PendantParts {
    std::unique_ptr<platform::hw::I2cRegisters> rtcBus; // the DS1307
    std::string gpioChip;                               // empty: no pins driven
    bool sound = true;                                  // open the sound output at setUp
    std::string thermalZone = "/sys/class/thermal/thermal_zone0/temp";
    QString soundDir = QStringLiteral("."); // where the buzzer files are collected
};
std::unique_ptr<Devices> makePendantDevices(PendantParts parts);

// Pendant hardware when the pin chip is present and the clock answers on
// "/dev/i2c-1"; the development host otherwise.
std::unique_ptr<Devices> detectDevices();

// The implementation in use; detected on the first call.
Devices &devices();
void load();
// Puts `d` in place of the detected implementation.
void setDevices(std::unique_ptr<Devices> d);

// Files in `dir` whose names end with "Buzzer_Sound.mp3", in directory order.
QStringList buzzerSoundList(const QString &dir);
// The clock text of a DS1307 reading: YYYY-MM-DD hh:mm:ss.
QString clockText(const platform::hw::RtcTime &t);
// `value` rounded to `digits` decimals as Python's round() and str() show it.
QString roundedText(double value, int digits);
// Runs the three clock commands on `session` and logs what the controller reports.
void setControllerClock(CommandRunner &session, const ControllerClock &clock);

// --- Operations ----------------------------------------------------------------

void Device_init();
void Servo_ON();
void Servo_OFF();
void Vibration_ON();
void Vibration_OFF();
void play_music(const QString &file);
void Buzzer_Sound();
// Buzzer, vibration on, buzzer, 0.2 s, vibration off, 0.2 s. Returns when done.
void Device_Toggle();
// Throws std::invalid_argument for values out of range, platform::hw::I2cError
// when the clock does not answer.
void RTC1307_TimeWrite(int year, int month, int day, int hour, int minute, int second);
QString RTC1307_TimeRead();
// The pendant clock's text for an event's time stamp; when the clock cannot be
// read, the host's local time in the same form (with a warning), so that the
// event is still recorded.
QString stampText();
// Throws when no session is configured or the session fails.
void RobotRTC_Set();
// Temperature, CPU figure, CPU figure again, memory figure (GiB). Blocks 0.1 s
// on the pendant hardware.
QStringList TP_information();

} // namespace device
