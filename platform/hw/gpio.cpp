/*
 * Finds the processor's pin controller and drives its output lines through libgpiod. A line has to
 * be claimed with requestOutput() before set() accepts it; lines_ records the claimed ones until
 * the destructor releases them.
 */
#include "platform/hw/gpio.h"

#include <cerrno>
#include <cstring>
#include <gpiod.h>

namespace platform::hw {

namespace {
const char *kConsumer = "qx90-pendant";

bool isPinController(gpiod_chip *chip) {
    const std::string label = gpiod_chip_label(chip);
    // Raspberry Pi boards: bcm2835 / bcm2711 pin controllers, rp1 on the Pi 5.
    return label.rfind("pinctrl-bcm", 0) == 0 || label.rfind("pinctrl-rp1", 0) == 0;
}
} // namespace

std::string findPinChip() {
    // Gaps in the numbering are skipped, and the first match wins. More than 22 lines means that
    // offset 22 exists.
    for (unsigned n = 0; n < 16; ++n) {
        gpiod_chip *chip = gpiod_chip_open_by_number(n);
        if (!chip) continue;
        const bool match = isPinController(chip) && gpiod_chip_num_lines(chip) > 22;
        gpiod_chip_close(chip);
        if (match) return "/dev/gpiochip" + std::to_string(n);
    }
    return {};
}

GpioChip::GpioChip(const std::string &path) {
    chip_ = gpiod_chip_open(path.c_str());
    if (!chip_) throw GpioError("cannot open GPIO chip " + path + ": " + std::strerror(errno));
}

GpioChip::~GpioChip() {
    // Released lines keep their last level, so the lamp stays as it was.
    for (auto &l : lines_)
        gpiod_line_release(l.second);
    // Comes last, because the line pointers belong to the chip and are invalid once it is closed.
    gpiod_chip_close(chip_);
}

void GpioChip::requestOutput(unsigned offset, bool initial) {
    // A line already held cannot be claimed again, so a repeated request only sets the level.
    if (lines_.count(offset)) {
        set(offset, initial);
        return;
    }
    gpiod_line *line = gpiod_chip_get_line(chip_, offset);
    if (!line) throw GpioError("no GPIO line " + std::to_string(offset) + ": " + std::strerror(errno));
    // The level goes in with the claim, so the pin does not first show another one.
    if (gpiod_line_request_output(line, kConsumer, initial ? 1 : 0) < 0)
        throw GpioError("cannot claim GPIO " + std::to_string(offset) +
                        " as output: " + std::strerror(errno));
    // Stored only after a successful claim, so set() and the destructor see no unclaimed line.
    lines_[offset] = line;
}

void GpioChip::set(unsigned offset, bool high) {
    auto it = lines_.find(offset);
    if (it == lines_.end()) throw GpioError("GPIO " + std::to_string(offset) + " is not set up as output");
    if (gpiod_line_set_value(it->second, high ? 1 : 0) < 0)
        throw GpioError("cannot set GPIO " + std::to_string(offset) + ": " + std::strerror(errno));
}

} // namespace platform::hw
