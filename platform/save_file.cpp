/*
 * Replaces a file as a whole: saveFile() writes the data to a temporary in the target's own
 * folder, sets its mode, flushes it, renames it over the target and then flushes the folder. The
 * data must reach the disk before the rename, or a power cut could leave the final name on a
 * partial file. The temporary's name carries a hash of the target's name and the writer's pid, by
 * which a later save of the same target finds what a dead process left.
 */
#include "platform/save_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct Parts {
    std::string dir, base;
};

// A bare name belongs to "."; "/a" gives "/" and "a", where cutting at the slash would leave an
// empty folder.
Parts split(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void removeStaleTemps(const Parts &p) {
    const std::string prefix = saveTempPrefix(p.base);
    DIR *d = ::opendir(p.dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // strtol stops at the "-" after the pid, so "123-abcdef" gives 123; a name without a
        // number gives 0 and is left alone.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Only a dead writer's file is stale; a live one may be mid-save.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    ::closedir(d);
    for (const auto &name : stale)
        ::unlink((p.dir + "/" + name).c_str());
}

// Makes a rename in `dir` last through a power cut.
void flushFolder(const std::string &dir, const std::string &path) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot flush the folder of " + path + ": " + std::strerror(errno));
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // a file system that cannot: nothing to flush
    // Kept now because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot flush the folder of " + path + ": " + std::strerror(err));
}

} // namespace

std::string saveTempPrefix(const std::string &base) {
    // FNV-1a: stable from run to run, so a later run finds a dead one's files.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : base)
        h = (h ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
    return std::string(".tmp-") + hex + "-";
}

void saveFile(const std::string &path, const std::string &data, unsigned mode, bool keepMode) {
    const Parts p = split(path);
    removeStaleTemps(p);
    struct stat old {};
    if (keepMode && ::stat(path.c_str(), &old) == 0) mode = old.st_mode & 0777;

    std::string tmpl = p.dir + "/" + saveTempPrefix(p.base) + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file with mode 0600, so the wanted mode is set here; the chain stops at
    // the first failure, which leaves its errno for the message.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fdatasync(fd) == 0;
    int err = errno;
    // close() stands first so that the descriptor is released even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        // A write that returns 0 may set no errno; EIO then stands in.
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(err ? err : EIO));
    }
    flushFolder(p.dir, path);
}

} // namespace platform
