// CPU time a process has used so far, for the benchmarks that watch a process
// of their own from outside.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace benchpendant {

// User plus system time of every thread of `pid` so far, in seconds.
inline double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold blanks; the fields follow it.
    const auto close = line.rfind(')');
    if (close == std::string::npos) throw std::runtime_error("no /proc stat for a child");
    std::istringstream fields(line.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) // fields 3 (state) ... 13
        fields >> skip;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace benchpendant
