// Register access to a device on an I2C bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform::hw {

class I2cError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A device whose registers are read and written from a register address on.
class I2cRegisters {
public:
    virtual ~I2cRegisters() = default;
    virtual void read(std::uint8_t reg, std::uint8_t *data, std::size_t len) = 0;
    virtual void write(std::uint8_t reg, const std::uint8_t *data, std::size_t len) = 0;
};

// One device on a Linux i2c-dev bus ("/dev/i2c-1" on the pendant board).
class LinuxI2cDevice : public I2cRegisters {
public:
    // Throws I2cError when the bus cannot be opened or the address not selected.
    LinuxI2cDevice(const std::string &bus, int address);
    ~LinuxI2cDevice() override;
    LinuxI2cDevice(const LinuxI2cDevice &) = delete;
    LinuxI2cDevice &operator=(const LinuxI2cDevice &) = delete;

    void read(std::uint8_t reg, std::uint8_t *data, std::size_t len) override;
    void write(std::uint8_t reg, const std::uint8_t *data, std::size_t len) override;

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace platform::hw
