// The virtual controller's clock: the host's time plus an offset. "date -s"
// moves it, "hwclock -w" keeps the offset in a file so that it survives a
// restart of the virtual controller (as a battery-backed clock would). The
// host's own clock is never touched.
#pragma once

#include <atomic>
#include <ctime>
#include <string>

namespace sim::services {

class ControllerClock {
public:
    // `hardwareFile`: where "hwclock -w" keeps the offset; read at construction.
    explicit ControllerClock(std::string hardwareFile = {});

    std::time_t now() const;
    void set(std::time_t t);
    long long offsetSeconds() const { return offset_.load(); }
    // Saves the current offset to the hardware file (whole-file replace).
    void saveHardware();
    // Sets the clock from the hardware file, if it has a saved offset.
    void loadHardware();

private:
    std::atomic<long long> offset_{0};
    std::string file_;
};

} // namespace sim::services
