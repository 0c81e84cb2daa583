/*
 * Talks to one device on an I2C bus through the kernel's device file. The constructor opens the
 * bus and ties the descriptor to the device address; reads and writes share that descriptor until
 * the destructor closes it. Failures surface as I2cError with the system's error text.
 */
#include "platform/hw/i2c.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace platform::hw {

namespace {
std::string errnoText() { return std::strerror(errno); }
} // namespace

LinuxI2cDevice::LinuxI2cDevice(const std::string &bus, int address) {
    char addr[8];
    std::snprintf(addr, sizeof addr, "0x%02x", address);
    name_ = bus + " " + addr;
    fd_ = ::open(bus.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw I2cError("cannot open I2C bus " + bus + ": " + errnoText());
    if (::ioctl(fd_, I2C_SLAVE, address) < 0) {
        // No destructor runs after a throwing constructor, so the descriptor is closed here; the
        // text is taken first because close() may change errno.
        const std::string why = errnoText();
        ::close(fd_);
        fd_ = -1;
        throw I2cError("cannot select I2C device " + name_ + ": " + why);
    }
}

LinuxI2cDevice::~LinuxI2cDevice() {
    if (fd_ >= 0) ::close(fd_);
}

void LinuxI2cDevice::read(std::uint8_t reg, std::uint8_t *data, std::size_t len) {
    // Sends the register number alone, so that the read() below starts from it.
    if (::write(fd_, &reg, 1) != 1)
        throw I2cError("I2C device " + name_ + " does not answer: " + errnoText());
    if (::read(fd_, data, len) != static_cast<ssize_t>(len))
        throw I2cError("I2C read from " + name_ + " failed: " + errnoText());
}

void LinuxI2cDevice::write(std::uint8_t reg, const std::uint8_t *data, std::size_t len) {
    // Register and data share one buffer because i2c-dev makes each write() call a transfer of its
    // own.
    std::vector<std::uint8_t> buf(len + 1);
    buf[0] = reg;
    std::memcpy(buf.data() + 1, data, len);
    if (::write(fd_, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size()))
        throw I2cError("I2C write to " + name_ + " failed: " + errnoText());
}

} // namespace platform::hw
