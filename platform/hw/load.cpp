/*
 * Reads load figures from kernel text files, converts them to degrees, seconds and bytes, and
 * throws LoadError when a file cannot be read or parsed.
 */
#include "platform/hw/load.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform::hw {

double readTemperature(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) throw LoadError("cannot read temperature from " + path);
    std::size_t used = 0;
    long long milli = 0;
    try {
        // No digits and overflow both throw here and end in the same error as used == 0.
        milli = std::stoll(line, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    // Only blanks or a carriage return may follow the number: "45123" gives 45.123, while "45.1"
    // stops at the dot and is refused.
    if (used == 0 || line.find_first_not_of(" \t\r", used) != std::string::npos)
        throw LoadError("temperature file " + path + " holds \"" + line + "\", not a number");
    return static_cast<double>(milli) / 1000.0;
}

double processCpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string all;
    if (!in || !std::getline(in, all)) throw LoadError("cannot read /proc/self/stat");
    // The command name in parentheses may hold blanks; fields count from after it.
    const auto close = all.rfind(')');
    if (close == std::string::npos) throw LoadError("unexpected /proc/self/stat");
    // Steps over the parenthesis and the blank after it, so the first token is field 3.
    std::istringstream fields(all.substr(close + 2));
    std::string skip;
    // Fields 3 ... 13 (state ... cmajflt), then utime and stime.
    for (int i = 3; i <= 13; ++i)
        fields >> skip;
    unsigned long long utime = 0, stime = 0;
    // A line that ends early has already failed the stream in the skipping loop, so this one test
    // covers it too.
    if (!(fields >> utime >> stime)) throw LoadError("unexpected /proc/self/stat");
    // Both times are in clock ticks: 250 ticks at 100 per second give 2.5.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::int64_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(in >> size >> resident)) throw LoadError("cannot read /proc/self/statm");
    // The file counts pages: 2500 pages of 4096 bytes are 10240000 bytes.
    return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

} // namespace platform::hw
