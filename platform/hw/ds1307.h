// The DS1307 battery-backed real-time clock: seven BCD registers from address 0
// (seconds, minutes, hours, weekday, day, month, year of the century).
#pragma once

#include "platform/hw/i2c.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace platform::hw {

constexpr int kDs1307Address = 0x68;

struct RtcTime {
    int year = 2000; // 2000 ... 2099
    int month = 1;
    int day = 1;
    int hour = 0; // 24-hour clock
    int minute = 0;
    int second = 0;
    int weekday = 0; // kept as given; the pendant writes 0
    bool operator==(const RtcTime &o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second && weekday == o.weekday;
    }
};

std::uint8_t toBcd(int value); // 0 ... 99
int fromBcd(std::uint8_t bcd);

// Register images. encode throws std::invalid_argument for a field out of the
// clock's range; the clock is written running (halt bit clear), 24-hour mode.
std::array<std::uint8_t, 7> encodeDs1307(const RtcTime &t);
// Reads either hour mode and ignores the halt bit.
RtcTime decodeDs1307(const std::array<std::uint8_t, 7> &regs);

class Ds1307 {
public:
    explicit Ds1307(I2cRegisters &bus) : bus_(bus) {}
    RtcTime read();
    void write(const RtcTime &t);

private:
    I2cRegisters &bus_;
};

} // namespace platform::hw
