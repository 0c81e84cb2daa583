/*
 * Speaks the served side of the scp wire protocol for one command. serveScp() reads the options
 * and picks a direction: scpSink() receives into the controller's folders, scpSource() sends one
 * file from them. Both move in step with the client: records and file data are answered by a zero
 * byte for success, or by 1 or 2 and a message line for failure. Client bytes go through a single
 * Input per command, because it reads ahead and a second reader would miss what it holds.
 */
#include "sim/services/scp.h"

#include "sim/services/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::services {

namespace {

bool isDir(const std::string &p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// -- secure copy ------------------------------------------------------------

class Input {
public:
    explicit Input(CommandIo &io) : io_(io) {}
    // -1 at the end of input.
    int byte() {
        if (pos_ == len_) {
            len_ = io_.in(buf_, sizeof buf_);
            pos_ = 0;
            if (len_ == 0) return -1;
        }
        // The cast keeps byte 0xFF at 255, apart from the -1 that means end of input.
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    // Leaves the newline out. Fails at the end of input or once the line passes 4096 characters,
    // which bounds the memory one line can take.
    bool line(std::string &out) {
        out.clear();
        for (;;) {
            const int c = byte();
            if (c < 0) return false;
            if (c == '\n') return true;
            out += static_cast<char>(c);
            if (out.size() > 4096) return false;
        }
    }
    // Copies `n` bytes to `sink`; false when the input ends first.
    template <typename Sink> bool copy(long long n, Sink sink) {
        while (n > 0) {
            if (pos_ == len_) {
                len_ = io_.in(buf_, sizeof buf_);
                pos_ = 0;
                if (len_ == 0) return false;
            }
            // Takes no more than the file still needs, so the status byte after the data stays
            // buffered for byte(). With 100 bytes buffered, n = 150 takes 100, refills, then takes
            // 50.
            const std::size_t k =
                static_cast<std::size_t>(std::min<long long>(n, static_cast<long long>(len_ - pos_)));
            sink(buf_ + pos_, k);
            pos_ += k;
            n -= static_cast<long long>(k);
        }
        return true;
    }

private:
    CommandIo &io_;
    char buf_[32768];
    std::size_t pos_ = 0, len_ = 0;
};

// Built by count, as a "\0" literal would convert to an empty string.
const std::string kOk(1, '\0');

// Reports on both the protocol channel and standard error, and returns 1 for the caller to pass on
// as the exit status. The leading byte is 2 for a fatal error and 1 otherwise.
int scpFail(CommandIo &io, const std::string &msg, bool fatal) {
    io.out(std::string(1, fatal ? '\2' : '\1') + "scp: " + msg + "\n");
    io.err("scp: " + msg + "\n");
    return 1;
}

bool readAck(Input &in, CommandIo &io) {
    const int c = in.byte();
    if (c == 0) return true;
    if (c == 1 || c == 2) {
        std::string msg;
        in.line(msg);
        io.err(msg + "\n");
    }
    return false;
}

int scpSink(const RootFs &fs, const std::string &target, bool keepTimes, CommandIo &io) {
    const auto host = fs.resolve(target);
    if (!host) return scpFail(io, target + ": Permission denied", true);
    const bool toDir = isDir(*host);
    Input in(io);
    io.out(kOk);
    long long mtime = -1, atime = -1;
    std::string line;
    for (;;) {
        const int c = in.byte();
        // Input that ends between records is the normal end of a transfer.
        if (c < 0) return 0;
        if (!in.line(line)) return scpFail(io, "lost connection", true);
        if (c == 1 || c == 2) {
            io.err(line + "\n");
            if (c == 2) return 1;
            continue;
        }
        if (c == 'T') {
            long long ms = 0, as = 0;
            if (std::sscanf(line.c_str(), "%lld %lld %lld %lld", &mtime, &ms, &atime, &as) != 4)
                return scpFail(io, "protocol error: bad time line", true);
            io.out(kOk);
            continue;
        }
        if (c != 'C') return scpFail(io, "directories are not served", true);
        unsigned mode = 0;
        long long size = -1;
        int used = 0;
        // %n stores how far parsing got without counting as a match, hence 2. "0644 12 a.txt"
        // gives mode 0644, size 12 and used 8, where the name begins.
        if (std::sscanf(line.c_str(), "%o %lld %n", &mode, &size, &used) != 2 || size < 0)
            return scpFail(io, "protocol error: bad file line", true);
        const std::string name = line.substr(static_cast<std::size_t>(used));
        // The name may be joined to a folder, so it must be a single component that cannot lead
        // out of it.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return scpFail(io, "error: unexpected filename: " + name, true);
        const std::string dest = toDir ? *host + "/" + name : *host;
        const std::string shown = toDir ? target + "/" + name : target;
        const auto slash = dest.find_last_of('/');
        // A temporary file in the destination's folder keeps the rename within one file system,
        // where it replaces the old file in one step: a.txt is received as .a.txt.XXXXXX, with the
        // X's filled in by mkstemp().
        std::string tmpl = dest.substr(0, slash) + "/." + dest.substr(slash + 1) + ".XXXXXX";
        std::vector<char> tmpName(tmpl.begin(), tmpl.end());
        tmpName.push_back('\0');
        const int fd = mkstemp(tmpName.data());
        if (fd < 0) return scpFail(io, shown + ": " + std::strerror(errno), true);
        io.out(kOk);
        bool writeOk = true;
        const bool complete = in.copy(size, [&](const char *p, std::size_t k) {
            // After a failed write the rest is still read and dropped, so the client's status byte
            // is found where it belongs.
            while (writeOk && k > 0) {
                const ssize_t n = ::write(fd, p, k);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    writeOk = false;
                    break;
                }
                p += n;
                k -= static_cast<std::size_t>(n);
            }
        });
        const bool acked = complete && in.byte() == 0;
        // mkstemp() gives access to the owner only, so the client's mode is applied here, limited
        // to the permission bits. Flushing before the rename keeps the final name from pointing at
        // unwritten data after a crash.
        writeOk = writeOk && ::fchmod(fd, mode & 0777) == 0 && ::fsync(fd) == 0;
        // Set after the last write, which would change the modification time again. futimens()
        // takes the access time first, while the T line gives it second.
        if (writeOk && keepTimes && mtime >= 0) {
            struct timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
            ::futimens(fd, times);
        }
        ::close(fd);
        if (!acked || !writeOk || std::rename(tmpName.data(), dest.c_str()) != 0) {
            ::unlink(tmpName.data());
            if (!acked) return 1; // the client gave up; nothing was stored
            return scpFail(io, shown + ": write failed", false);
        }
        io.out(kOk);
        // A time line applies only to the file that follows it.
        mtime = atime = -1;
    }
}

int scpSource(const RootFs &fs, const std::string &path, bool keepTimes, CommandIo &io) {
    Input in(io);
    if (in.byte() != 0) return 1;
    const auto host = fs.resolve(path);
    if (!host) return scpFail(io, path + ": Permission denied", false);
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return scpFail(io, path + ": No such file or directory", false);
    if (!S_ISREG(st.st_mode)) return scpFail(io, path + ": not a regular file", false);
    std::string data;
    try {
        data = readFile(*host);
    } catch (const std::exception &e) {
        return scpFail(io, path + ": " + e.what(), false);
    }
    char head[128];
    if (keepTimes) {
        std::snprintf(head, sizeof head, "T%lld 0 %lld 0\n", static_cast<long long>(st.st_mtim.tv_sec),
                      static_cast<long long>(st.st_atim.tv_sec));
        io.out(head);
        if (!readAck(in, io)) return 1;
    }
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The size comes from the bytes read rather than from stat(), so it matches what is sent even
    // if the file changed in between. Twelve bytes of a.txt with mode 0644 give "C0644 12 a.txt".
    std::snprintf(head, sizeof head, "C%04o %zu ", static_cast<unsigned>(st.st_mode & 0777), data.size());
    io.out(head + base + "\n");
    if (!readAck(in, io)) return 1;
    io.out(data);
    io.out(kOk);
    return readAck(in, io) ? 0 : 1;
}

} // namespace

int serveScp(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    std::string opts;
    const auto ops = operandsAfterOptions(w, 1, opts);
    const bool sink = opts.find('t') != std::string::npos;
    const bool source = opts.find('f') != std::string::npos;
    // Equal flags mean that neither or both directions were given.
    if (sink == source || ops.size() != 1) {
        io.err("scp: only one file to (-t) or from (-f) this controller is served\n");
        return 1;
    }
    // d and v are accepted but change nothing here; r, for whole folders, is refused.
    if (opts.find_first_not_of("tfpdv") != std::string::npos) {
        io.out("\2scp: option not served: -" + opts + "\n");
        return 1;
    }
    const bool keepTimes = opts.find('p') != std::string::npos;
    return sink ? scpSink(*env.fs, ops[0], keepTimes, io) : scpSource(*env.fs, ops[0], keepTimes, io);
}

} // namespace sim::services
