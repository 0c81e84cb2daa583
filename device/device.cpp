/*
 * Runs one set of device operations against either the pendant's pins, sound output and DS1307
 * clock or a development host that mostly logs. The operations at the end fetch the current object
 * through devices(), which detects it on first use and keeps it until setDevices replaces it.
 * Setting the controller's clock goes further: RobotRTC_Set opens a session with the stored
 * opener, takes date and time from the current object and hands both to setControllerClock.
 * Device_init includes that step, so setControllerSession has to come before it; on pendant
 * hardware the buzzer has files to play only after setUp.
 */
#include "device/device.h"

#include "platform/clock.h"
#include "platform/hw/gpio.h"
#include "platform/hw/load.h"
#include "platform/hw/sound.h"
#include "platform/log.h"
#include "platform/pyjson.h"

#include <QDir>
#include <QtDebug>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace device {

namespace {

constexpr unsigned kServoPin = 22;
constexpr unsigned kVibrationPin = 10;
const char *kI2cBus = "/dev/i2c-1";

// Guards sessionOpener, which is copied under the lock and called outside it.
std::mutex sessionMutex;
SessionOpener sessionOpener;

// The date and time texts are built from numbers here, so they never need
// quoting; anything else is single-quoted so it stays one shell word.
std::string quoteIfNeeded(const std::string &text) {
    // Empty text counts as unsafe and comes out as '', since an unquoted empty word would vanish
    // from the command line.
    bool safe = !text.empty();
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) ||
              std::string("@%+=:,./-_").find(c) != std::string::npos))
            safe = false;
    if (safe) return text;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so the text is closed, the quote added in
    // double quotes, and the text reopened: a'b becomes 'a'"'"'b'.
    for (char c : text)
        out += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return out + "'";
}

// CPU use of this process over 0.1 s in percent of one core, and its resident
// memory in GiB, as texts.
QStringList measureLoad() {
    // The wall time is measured rather than taken as 0.1 s because a sleep may overrun. With 0.05
    // s of CPU time in 0.1 s the figure is 50.0; several busy threads can bring it above 100.
    const double cpuBefore = platform::hw::processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    platform::sleep(0.1);
    const double cpuAfter = platform::hw::processCpuSeconds();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpuPercent = wall > 0 ? (cpuAfter - cpuBefore) / wall * 100.0 : 0.0;
    const double gib = static_cast<double>(platform::hw::residentBytes()) / 1073741824.0;
    return {roundedText(cpuPercent, 1), roundedText(gib, 2)};
}

// --- Development host ---------------------------------------------------------

// Nothing to switch or play here, so every operation says in the log what the
// pendant would have done; the clock keeps what was written to it as an offset
// from the host clock, and the load figures are the host's own where it has them.
class HostDevices : public Devices {
public:
    explicit HostDevices(std::function<QDateTime()> now) : now_(std::move(now)) {
        if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
    }
    bool pendantHardware() const override { return false; }
    void setUp() override {}
    void servo(bool on) override {
        qCInfo(lcDevice, on ? "Servo_ON (development host)" : "Servo_OFF (development host)");
    }
    void vibration(bool on) override {
        qCInfo(lcDevice, on ? "Vibration_ON (development host)" : "Vibration_OFF (development host)");
    }
    void playMusic(const QString &file) override {
        qCInfo(lcDevice, "play_music %s (development host)", qUtf8Printable(file));
    }
    void buzzer() override { qCInfo(lcDevice, "Buzzer_Sound (development host)"); }
    void rtcWrite(const platform::hw::RtcTime &t) override {
        const QDateTime wanted(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
        if (!wanted.isValid()) throw std::invalid_argument("not a valid date and time");
        // In milliseconds: whole seconds would drop the host clock's fraction
        // and read a second short of the time set.
        offsetMs_ = now_().msecsTo(wanted);
        qCInfo(lcDevice, "RTC1307_TimeWrite %s (development host)", qUtf8Printable(rtcRead()));
    }
    QString rtcRead() override { return clock().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    ControllerClock controllerClock() override {
        const QDateTime t = clock();
        return {t.toString(QStringLiteral("yyyy.MM.dd")), t.toString(QStringLiteral("HH:mm:ss")),
                QStringLiteral("Window")};
    }
    QStringList information() override {
        QString temperature = QStringLiteral("-");
        try {
            temperature = roundedText(platform::hw::readTemperature(), 2);
        } catch (const platform::hw::LoadError &) {
            // A host without a thermal zone has no figure to show.
        }
        const QStringList load = measureLoad();
        return {temperature, load[0], load[0], load[1]};
    }

private:
    // Both the clock text and the controller's date and time come through here, so a written
    // offset shows in both.
    QDateTime clock() const { return now_().addMSecs(offsetMs_); }

    std::function<QDateTime()> now_;
    std::atomic<qint64> offsetMs_{0};
};

// --- Pendant hardware -----------------------------------------------------------

class PendantDevices : public Devices {
public:
    // rtc_ is built from the bus inside parts_, so parts_ must stay declared before rtc_, and the
    // bus must not be null; makePendantDevices checks that. An empty chip name leaves chip_ null.
    explicit PendantDevices(PendantParts parts) : parts_(std::move(parts)), rtc_(*parts_.rtcBus) {
        if (!parts_.gpioChip.empty()) chip_ = std::make_unique<platform::hw::GpioChip>(parts_.gpioChip);
    }
    bool pendantHardware() const override { return true; }

    void setUp() override {
        if (chip_) {
            chip_->requestOutput(kServoPin, false);
            chip_->requestOutput(kVibrationPin, false);
        }
        // A missing sound output costs a warning and no more, so the pins and the controller clock
        // are still set up.
        if (parts_.sound && !sound_.open(1.0))
            qCWarning(lcDevice, "Sound output not available: %s", sound_.error().c_str());
        {
            std::lock_guard<std::mutex> lock(buzzerMutex_);
            buzzerFiles_ = buzzerSoundList(parts_.soundDir);
        }
        servo(false);
    }

    void servo(bool on) override {
        setPin(kServoPin, on);
        qCInfo(lcDevice, on ? "Servo_ON" : "Servo_OFF");
    }

    void vibration(bool on) override {
        setPin(kVibrationPin, on);
        qCInfo(lcDevice, on ? "Vibration_ON" : "Vibration_OFF");
    }

    void playMusic(const QString &file) override {
        // A file that cannot be played is logged, not thrown, so buzzer() goes on to its next
        // file.
        if (!sound_.play(file.toStdString()))
            qCInfo(lcDevice, "play_music: %s cannot be played: %s", qUtf8Printable(file),
                   sound_.error().c_str());
    }

    void buzzer() override {
        QStringList files;
        {
            // Works on a copy so that the lock is not held through the playing and the pauses;
            // setUp can put in a new list meanwhile.
            std::lock_guard<std::mutex> lock(buzzerMutex_);
            files = buzzerFiles_;
        }
        for (const QString &f : files) {
            playMusic(f);
            platform::sleep(0.1);
        }
        qCInfo(lcDevice, "Buzzer_Sound");
    }

    void rtcWrite(const platform::hw::RtcTime &t) override {
        // One lock covers the write and the reading back, so the logged time belongs to this
        // write. It calls rtc_.read() directly because readClock() would lock the same
        // non-recursive mutex again.
        std::lock_guard<std::mutex> lock(rtcMutex_);
        rtc_.write(t);
        qCInfo(lcDevice, "RTC1307_TimeWrite %s", qUtf8Printable(clockText(rtc_.read())));
    }

    QString rtcRead() override { return clockText(readClock()); }

    ControllerClock controllerClock() override {
        const platform::hw::RtcTime t = readClock();
        // The numbers are not padded, unlike the host's: 4 March 2021, 09:05:07 gives 2021.3.4 and
        // 9:5:7.
        return {QStringLiteral("%1.%2.%3").arg(t.year).arg(t.month).arg(t.day),
                QStringLiteral("%1:%2:%3").arg(t.hour).arg(t.minute).arg(t.second), QStringLiteral("Linux")};
    }

    QStringList information() override {
        // No catch here: a failed temperature reading reaches the caller, where the development
        // host shows "-" instead.
        const double temperature = platform::hw::readTemperature(parts_.thermalZone);
        const QStringList load = measureLoad();
        return {roundedText(temperature, 2), load[0], load[0], load[1]};
    }

private:
    platform::hw::RtcTime readClock() {
        std::lock_guard<std::mutex> lock(rtcMutex_);
        return rtc_.read();
    }

    void setPin(unsigned pin, bool on) {
        // Without a chip the pin change is skipped, though servo() and vibration() still log it.
        if (!chip_) return;
        std::lock_guard<std::mutex> lock(pinMutex_);
        // A pin used before set-up is claimed on the spot rather than failing
        // the caller's loop.
        try {
            chip_->set(pin, on);
        } catch (const platform::hw::GpioError &) {
            // The wanted level goes along with the request, so no second set() is needed. If this
            // fails too, the error reaches the caller.
            chip_->requestOutput(pin, on);
        }
    }

    PendantParts parts_;
    platform::hw::Ds1307 rtc_;
    std::mutex rtcMutex_; // one register transaction at a time on the bus
    std::unique_ptr<platform::hw::GpioChip> chip_;
    std::mutex pinMutex_;
    platform::hw::SoundOutput sound_;
    std::mutex buzzerMutex_;
    QStringList buzzerFiles_;
};

// Covers the pointer, not the use of the object behind it: a reference from devices() is good only
// until setDevices replaces that object.
std::mutex devicesMutex;
std::unique_ptr<Devices> current;

} // namespace

// --- Helpers ------------------------------------------------------------------

QStringList buzzerSoundList(const QString &dir) {
    QStringList out;
    const QDir d(dir);
    // The match is case-sensitive and on the end of the name, so 1_Buzzer_Sound.mp3 is taken and
    // buzzer_sound.mp3 is not.
    for (const QString &name : d.entryList(QDir::Files, QDir::Unsorted))
        if (name.endsWith(QLatin1String("Buzzer_Sound.mp3"))) out << d.filePath(name);
    return out;
}

QString clockText(const platform::hw::RtcTime &t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return QString::fromLatin1(buf);
}

QString roundedText(double value, int digits) {
    // printf rounds the exact binary value half-to-even, as Python's round() does.
    char buf[64];
    // Rounding happens in the text, and parsing it back drops padding zeros. 2.675 to two digits
    // gives 2.67, as its binary value lies just below 2.675; 21.50 is shown as 21.5.
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return QString::fromStdString(pyjson::formatReal(std::strtod(buf, nullptr)));
}

void setControllerClock(CommandRunner &session, const ControllerClock &clock) {
    qCInfo(lcDevice, "%s [%s-%s]", qUtf8Printable(clock.source), qUtf8Printable(clock.date),
           qUtf8Printable(clock.time));
    // The order matters: date sets the system clock, hwclock -w copies that to the hardware clock,
    // and the last command reads the result back. The first reads, for example, date
    // -s2021.03.04-09:05:07.
    const std::string commands[] = {
        "date -s" + quoteIfNeeded((clock.date + QLatin1Char('-') + clock.time).toStdString()),
        "/sbin/hwclock -w",
        "date +%Y-%m-%d-%T",
    };
    // Declared outside the loop so that the last command's output is left for the closing log
    // line.
    CommandOutput result;
    for (const std::string &cmd : commands) {
        result = session.run(cmd);
        // The controller refusing a command does not end the session; say so in the log.
        if (result.exitStatus != 0)
            qCWarning(lcDevice, "Controller clock command \"%s\" failed (%d): %s", cmd.c_str(),
                      result.exitStatus, result.err.empty() ? "" : result.err.front().c_str());
    }
    qCInfo(lcDevice, "Robot %s", result.out.empty() ? "" : result.out.front().c_str());
}

void setControllerSession(SessionOpener opener) {
    std::lock_guard<std::mutex> lock(sessionMutex);
    sessionOpener = std::move(opener);
}

std::unique_ptr<Devices> makeHostDevices(std::function<QDateTime()> now) {
    return std::make_unique<HostDevices>(std::move(now));
}

std::unique_ptr<Devices> makePendantDevices(PendantParts parts) {
    if (!parts.rtcBus) throw std::invalid_argument("pendant devices need the clock's I2C bus");
    return std::make_unique<PendantDevices>(std::move(parts));
}

std::unique_ptr<Devices> detectDevices() {
    const std::string chip = platform::hw::findPinChip();
    // With no pin chip the I2C bus is not tried at all.
    if (chip.empty()) {
        qCInfo(lcDevice, "Pendant devices: no GPIO pin controller, running as development host");
        return makeHostDevices();
    }
    try {
        auto bus = std::make_unique<platform::hw::LinuxI2cDevice>(kI2cBus, platform::hw::kDs1307Address);
        std::uint8_t probe = 0;
        // The byte's value is not used; the read is there to throw when no clock answers. That,
        // like a failure to open the bus or the chip, leads to the development host below.
        bus->read(0, &probe, 1);
        PendantParts parts;
        parts.rtcBus = std::move(bus);
        parts.gpioChip = chip;
        auto d = makePendantDevices(std::move(parts));
        qCInfo(lcDevice, "Pendant devices: pendant hardware (%s, DS1307 on %s)", chip.c_str(), kI2cBus);
        return d;
    } catch (const std::exception &e) {
        qCInfo(lcDevice, "Pendant devices: %s, running as development host", e.what());
        return makeHostDevices();
    }
}

Devices &devices() {
    std::lock_guard<std::mutex> lock(devicesMutex);
    // Detection runs under the lock, so threads arriving together wait for one result. An object
    // set beforehand with setDevices skips detection, and setting null makes the next call detect
    // again.
    if (!current) current = detectDevices();
    return *current;
}

void load() { devices(); }

void setDevices(std::unique_ptr<Devices> d) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    current = std::move(d);
}

// --- Operations -----------------------------------------------------------------

void Device_init() {
    Devices &d = devices();
    d.setUp();
    // Runs on the development host too. If it throws, the devices are already set up but the
    // half-second vibration that marks the end is left out.
    RobotRTC_Set();
    if (d.pendantHardware()) {
        Vibration_ON();
        platform::sleep(0.5);
        Vibration_OFF();
    }
}

void Servo_ON() { devices().servo(true); }
void Servo_OFF() { devices().servo(false); }
void Vibration_ON() { devices().vibration(true); }
void Vibration_OFF() { devices().vibration(false); }
void play_music(const QString &file) { devices().playMusic(file); }
void Buzzer_Sound() { devices().buzzer(); }

void Device_Toggle() {
    Devices &d = devices();
    if (!d.pendantHardware()) {
        qCInfo(lcDevice, "Device_Toggle (development host)");
        return;
    }
    d.buzzer();
    d.vibration(true);
    d.buzzer();
    platform::sleep(0.2);
    d.vibration(false);
    platform::sleep(0.2);
    qCInfo(lcDevice, "Device_Toggle");
}

void RTC1307_TimeWrite(int year, int month, int day, int hour, int minute, int second) {
    devices().rtcWrite({year, month, day, hour, minute, second, 0});
}

QString RTC1307_TimeRead() { return devices().rtcRead(); }

void RobotRTC_Set() {
    SessionOpener opener;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        opener = sessionOpener;
    }
    // Checked here because calling an empty std::function would throw std::bad_function_call,
    // which says nothing about the cause.
    if (!opener)
        throw std::runtime_error("no controller session configured for setting the controller clock");
    // The session is opened before the clock is read, so the time spent connecting does not make
    // the time sent out of date.
    std::unique_ptr<CommandRunner> session = opener();
    setControllerClock(*session, devices().controllerClock());
}

QString stampText() {
    try {
        return RTC1307_TimeRead();
    } catch (const std::exception &e) {
        qCWarning(lcDevice, "pendant clock unreadable: %s", e.what());
        // Same form as clockText(), so readers of the stamp need not tell the two sources apart.
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
}

QStringList TP_information() { return devices().information(); }

} // namespace device
