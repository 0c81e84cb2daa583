/*
 * Converts between calendar fields and the clock chip's seven BCD registers, and moves them over
 * the bus as one block from register 0. Writing checks the fields before anything is sent, while
 * reading masks off control bits and takes the digits as they come.
 */
#include "platform/hw/ds1307.h"

#include <string>

namespace platform::hw {

std::uint8_t toBcd(int value) {
    if (value < 0 || value > 99)
        throw std::invalid_argument("BCD value out of range: " + std::to_string(value));
    // Tens go into the high four bits and units into the low four: 59 becomes 0x59.
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

int fromBcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0f); }

namespace {
void check(const char *what, int value, int lo, int hi) {
    if (value < lo || value > hi)
        throw std::invalid_argument(std::string("clock ") + what + " " + std::to_string(value) +
                                    " is not in " + std::to_string(lo) + " ... " + std::to_string(hi));
}
} // namespace

// The year check also keeps year - 2000 within toBcd()'s range. Hours up to 23 leave bit 6 clear,
// which selects 24-hour mode.
std::array<std::uint8_t, 7> encodeDs1307(const RtcTime &t) {
    check("year", t.year, 2000, 2099);
    check("month", t.month, 1, 12);
    check("day", t.day, 1, 31);
    check("hour", t.hour, 0, 23);
    check("minute", t.minute, 0, 59);
    check("second", t.second, 0, 59);
    check("weekday", t.weekday, 0, 7);
    return {toBcd(t.second), toBcd(t.minute), toBcd(t.hour),       toBcd(t.weekday),
            toBcd(t.day),    toBcd(t.month),  toBcd(t.year - 2000)};
}

RtcTime decodeDs1307(const std::array<std::uint8_t, 7> &r) {
    RtcTime t;
    t.second = fromBcd(r[0] & 0x7f); // bit 7 halts the oscillator
    t.minute = fromBcd(r[1] & 0x7f);
    if (r[2] & 0x40) { // 12-hour mode: bit 5 is PM, hours 1 ... 12
        const int h12 = fromBcd(r[2] & 0x1f);
        // The remainder turns 12 into 0 before PM adds 12: 12 AM gives 0, 12 PM gives 12 and 11 PM
        // gives 23.
        t.hour = h12 % 12 + ((r[2] & 0x20) ? 12 : 0);
    } else {
        t.hour = fromBcd(r[2] & 0x3f);
    }
    t.weekday = fromBcd(r[3] & 0x07);
    t.day = fromBcd(r[4] & 0x3f);
    t.month = fromBcd(r[5] & 0x1f);
    t.year = 2000 + fromBcd(r[6]);
    return t;
}

RtcTime Ds1307::read() {
    std::array<std::uint8_t, 7> regs{};
    bus_.read(0, regs.data(), regs.size());
    return decodeDs1307(regs);
}

void Ds1307::write(const RtcTime &t) {
    const auto regs = encodeDs1307(t);
    bus_.write(0, regs.data(), regs.size());
}

} // namespace platform::hw
