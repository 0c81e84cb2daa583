// Load figures of the pendant: CPU temperature and the process's own CPU time
// and resident memory, read from the kernel's files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform::hw {

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char *kThermalZone = "/sys/class/thermal/thermal_zone0/temp";

// The first line of a thermal zone file in degrees Celsius (it holds
// millidegrees). Throws LoadError when unreadable or not a number.
double readTemperature(const std::string &path = kThermalZone);

// CPU time (user + system) this process has used, in seconds.
double processCpuSeconds();

// Resident memory of this process in bytes.
std::int64_t residentBytes();

} // namespace platform::hw
