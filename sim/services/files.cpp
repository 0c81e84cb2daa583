/*
 * Hands whole-file writes to the platform's save routine and reads whole files into memory with
 * plain POSIX calls, turning read failures into exceptions that name the path.
 */
#include "sim/services/files.h"

#include "platform/save_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim::services {

void writeFileAtomically(const std::string &path, const std::string &data, unsigned mode) {
    platform::saveFile(path, data, mode, false);
}

std::string readFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::string out;
    char buf[65536];
    for (;;) {
        // A read may return less than the buffer holds, so the loop goes on until read() gives 0.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may change errno, so the read's error is kept first for the message.
            const int e = errno;
            ::close(fd);
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(e));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace sim::services
