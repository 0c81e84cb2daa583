// Output pins of the pendant board through the GPIO character device (libgpiod).
// Offsets are the processor's own pin numbers (BCM) on its pin-controller chip.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

struct gpiod_chip;
struct gpiod_line;

namespace platform::hw {

class GpioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Path of the processor's pin-controller chip ("/dev/gpiochip0" on the
// pendant board), or empty when this machine has none.
std::string findPinChip();

class GpioChip {
public:
    // Throws GpioError when the chip cannot be opened.
    explicit GpioChip(const std::string &path);
    ~GpioChip();
    GpioChip(const GpioChip &) = delete;
    GpioChip &operator=(const GpioChip &) = delete;

    // Claims `offset` as an output at `initial` level. Throws GpioError.
    void requestOutput(unsigned offset, bool initial);
    // Sets a claimed output; throws GpioError when it is not claimed or the
    // write fails.
    void set(unsigned offset, bool high);

private:
    gpiod_chip *chip_ = nullptr;
    std::map<unsigned, gpiod_line *> lines_;
};

} // namespace platform::hw
