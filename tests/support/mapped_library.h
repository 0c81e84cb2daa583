// Whether this process has a shared library loaded, by the start of its file
// name ("libcurl.so"): for tests of libraries opened on first use.
#pragma once

#include <fstream>
#include <string>

namespace testsupport {

inline bool libraryMapped(const std::string &prefix) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

} // namespace testsupport
