/*
 * Replaces a whole file by way of a temporary one in the target's own directory, so that the final
 * rename stays within one directory. Each save first sweeps that directory for leftovers with the
 * same base name. Sweep and save share one name pattern: the process number the save writes into
 * the name is the one a later sweep reads back.
 */
#include "platform/save_file.h"

#include <cerrno>
#include <csignal>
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

Parts split(const std::string &path) {
    const auto slash = path.find_last_of('/');
    // "notes" gives "." and "notes", "/etc/a" gives "/etc" and "a", and "/a" keeps "/" because the
    // text before its slash is empty.
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Temporary files are named ".BASE.tmp-PID-XXXXXX": hidden, never mistaken for
// a file of the user's, and telling which process wrote them.
std::string tempPrefix(const std::string &base) { return "." + base + ".tmp-"; }

void removeStaleTemps(const Parts &p) {
    const std::string prefix = tempPrefix(p.base);
    DIR *d = ::opendir(p.dir.c_str());
    if (!d) return;
    // Names are gathered first and unlinked after the scan, so the directory does not change under
    // readdir.
    std::vector<std::string> stale;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // strtol stops at the dash behind the number: "123-AbCdEf" gives 123.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Only a dead writer's file is stale; a live one may be mid-save.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    ::closedir(d);
    for (const auto &name : stale)
        ::unlink((p.dir + "/" + name).c_str());
}

} // namespace

void saveFile(const std::string &path, const std::string &data, unsigned mode, bool keepMode) {
    const Parts p = split(path);
    removeStaleTemps(p);
    struct stat old {};
    if (keepMode && ::stat(path.c_str(), &old) == 0) mode = old.st_mode & 0777;

    std::string tmpl = p.dir + "/" + tempPrefix(p.base) + std::to_string(::getpid()) + "-XXXXXX";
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
    // The mode is set on the descriptor, since mkostemp creates the file owner-only.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fdatasync(fd) == 0;
    // Kept now because close may overwrite errno.
    int err = errno;
    // close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(err ? err : EIO));
    }
}

} // namespace platform
