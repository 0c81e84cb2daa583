/*
 * Carries out one command line of the virtual controller: the line is split into words, the first
 * word picks a handler, and the handler writes to the channel through CommandIo and returns a
 * shell-style exit status. The handlers here turn controller paths into host paths with
 * RootFs::resolve before they touch a file, and report a refused path as denied or not found. File
 * and clock commands work inside this process, while scripts and the processor query go through
 * runChild, which relays a child's output until both its streams have ended. The handlers keep no
 * state between calls; what lasts is in the files and in the clock that CommandEnv points to.
 */
#include "sim/services/commands.h"

#include "sim/services/controller_clock.h"
#include "sim/services/files.h"
#include "sim/services/scp.h"
#include "sim/services/spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::services {

// ---------------------------------------------------------------------------
// Words of a command line

std::optional<std::vector<std::string>> shellSplit(const std::string &line) {
    std::vector<std::string> words;
    std::string cur;
    // Tells an empty quoted word from no word at all: a '' b gives three words, the middle one
    // empty, while two blanks in a row add none.
    bool inWord = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(cur);
            cur.clear();
            inWord = false;
        } else if (c == '\'') {
            const auto end = line.find('\'', i + 1);
            if (end == std::string::npos) return std::nullopt;
            // Quoted text joins whatever already stands in `cur`, so a'b c'd becomes the single
            // word "ab cd". Nothing between single quotes is special, not even a backslash.
            cur.append(line, i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= n) return std::nullopt;
                const char d = line[i];
                if (d == '"') break;
                // $ and ` still start a substitution inside double quotes, so they are refused
                // here just as outside; only single quotes or a backslash make them plain
                // characters.
                if (d == '$' || d == '`') return std::nullopt;
                // Between double quotes a backslash escapes only these characters and otherwise
                // stays in the word: "\$x" gives $x, but "\d" keeps both characters. A backslash
                // before a line break removes both.
                if (d == '\\' && i + 1 < n && std::strchr("$`\"\\\n", line[i + 1])) {
                    ++i;
                    if (line[i] != '\n') cur += line[i];
                } else {
                    cur += d;
                }
            }
        } else if (c == '\\') {
            if (i + 1 >= n) return std::nullopt;
            ++i;
            // An escaped line break joins two lines and adds nothing; it must not set `inWord`, or
            // a continuation between two blanks would produce an empty word.
            if (line[i] != '\n') {
                cur += line[i];
                inWord = true;
            }
        } else if (std::strchr(";&|<>()`$", c)) {
            // Reached only for characters outside quotes and without a backslash, so 'a;b' in
            // quotes is still an ordinary word. strchr also matches the terminating zero, so a
            // zero byte in the line is refused too.
            return std::nullopt;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(cur);
    return words;
}

// ---------------------------------------------------------------------------
// Paths

namespace {

// Follows every symbolic link and returns an empty string when any part of the path does not exist
// or cannot be reached; callers use the empty result as "no such path". The buffer comes from
// realpath's own malloc, hence the free.
std::string realPath(const std::string &p) {
    char *r = ::realpath(p.c_str(), nullptr);
    if (!r) return {};
    std::string s(r);
    std::free(r);
    return s;
}

// Compares whole path components: /tmp/a lies within /tmp, but /tmpx does not, because the
// character after the prefix must be a slash. Both paths must already be normalised, as ".." is
// not interpreted here.
bool within(const std::string &path, const std::string &folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

} // namespace

// Controller paths begin with a slash and are appended to the root as they are, so trailing
// slashes of the root are cut off here. `home` has to be an absolute path as well: it is appended
// in the same way, and isMappedFolder shortens it slash by slash.
RootFs::RootFs(std::string root, std::string home) : root_(std::move(root)), home_(std::move(home)) {
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

// The one list behind both resolve and isMappedFolder: a folder added here becomes reachable for
// commands and at the same time protected from chmod.
std::vector<std::string> RootFs::mappedFolders() const {
    return {"/opt/qx90", home_, "/root", "/tmp", "/usr/lib/python2.7/site-packages"};
}

// Compares real paths, so another spelling of a folder or a link to it is recognised too. For
// /opt/qx90 the loop tests that folder, then /opt, and stops at the empty string. A path that does
// not exist is never a mapped folder.
bool RootFs::isMappedFolder(const std::string &host) const {
    const std::string real = realPath(host);
    if (real.empty()) return false;
    if (real == realPath(root_)) return true;
    for (const auto &m : mappedFolders()) {
        // Every folder on the way to a mapped one belongs to the simulator too.
        for (std::string f = m; !f.empty(); f.resize(f.find_last_of('/')))
            if (real == realPath(root_ + f)) return true;
    }
    return false;
}

// Works in two stages: the path is first normalised as text and checked against the mapped
// folders, then its existing part is checked on disk for links. /tmp/a/../b becomes /tmp/b and
// passes, while /tmp/../etc/x becomes /etc/x and is refused.
std::optional<std::string> RootFs::resolve(const std::string &path) const {
    const std::string full = !path.empty() && path[0] == '/' ? path : home_ + "/" + path;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= full.size()) {
        auto next = full.find('/', pos);
        if (next == std::string::npos) next = full.size();
        const std::string part = full.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Climbing above the controller's root is an error here, whereas a POSIX system would
            // simply stay at the root.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string norm;
    for (const auto &p : parts)
        norm += "/" + p;
    if (norm.empty()) norm = "/";
    const auto mapped = mappedFolders();
    if (std::none_of(mapped.begin(), mapped.end(), [&](const std::string &m) { return within(norm, m); }))
        return std::nullopt;

    // A symbolic link inside the root must not lead out of it: check the
    // deepest part of the path that exists.
    const std::string host = root_ + norm;
    // An unresolvable root leaves this empty, and the loop below then refuses the path.
    const std::string realRoot = realPath(root_);
    std::string probe = host;
    for (;;) {
        // realpath fails for a file that is yet to be created, so the last component is cut off
        // until something resolves. For a new /tmp/x/y with no folder x, the test is made on the
        // host's tmp folder.
        const std::string r = realPath(probe);
        if (!r.empty()) {
            if (realRoot.empty() || !within(r, realRoot)) return std::nullopt;
            break;
        }
        const auto slash = probe.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return std::nullopt;
        probe.resize(slash);
    }
    // The result is the path as normalised, not its link-free form, so commands such as rm act on
    // a link itself rather than on its target.
    return host;
}

// Options may also follow operands, and a lone "-" counts as an operand. The words rm -f a -- -b,
// read from index 1, give the options "f" and the operands a and -b. A long option keeps its
// second dash in `options`, which makes the callers' letter checks reject it.
std::vector<std::string> operandsAfterOptions(const std::vector<std::string> &w, std::size_t from,
                                              std::string &options) {
    std::vector<std::string> ops;
    bool endOfOptions = false;
    for (std::size_t i = from; i < w.size(); ++i) {
        if (!endOfOptions && w[i] == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && w[i].size() > 1 && w[i][0] == '-') {
            options += w[i].substr(1);
        } else {
            ops.push_back(w[i]);
        }
    }
    return ops;
}

// ---------------------------------------------------------------------------
// Served commands

namespace {

int notFound(CommandIo &io, const std::string &name) {
    io.err("sh: " + name + ": command not found\n");
    return 127;
}

// Follows symbolic links, so a link to a folder counts as a folder.
bool isDir(const std::string &p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the entry itself without following it, so ls still lists a link whose target is
// missing.
bool exists(const std::string &p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A folder that cannot be opened gives an empty list, not an error. readdir returns names in no
// fixed order; the sort is bytewise, so capitals come before small letters.
std::vector<std::string> listDir(const std::string &dir, bool all) {
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            if (all) names.push_back(name);
            continue;
        }
        if (!all && name[0] == '.') continue;
        names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Files are printed before folders, whatever the order of the operands, and a folder gets a
// heading only when there is more than one operand. A bad operand sets the status to 2 but the
// others are still listed.
int cmdLs(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    std::string opts;
    auto ops = operandsAfterOptions(w, 1, opts);
    // The output has one name per line anyway, so "1" is accepted and changes nothing.
    if (opts.find_first_not_of("1a") != std::string::npos) {
        io.err("ls: option not supported: -" + opts + "\n");
        return 2;
    }
    const bool all = opts.find('a') != std::string::npos;
    if (ops.empty()) ops.push_back(".");
    int status = 0;
    std::string files, dirs;
    std::vector<std::string> dirOps;
    for (const auto &op : ops) {
        const auto host = env.fs->resolve(op);
        if (!host || !exists(*host)) {
            io.err("ls: cannot access '" + op +
                   "': " + (host ? "No such file or directory" : "Permission denied") + "\n");
            status = 2;
        } else if (isDir(*host)) {
            dirOps.push_back(op);
        } else {
            files += op + "\n";
        }
    }
    io.out(files);
    bool printed = !files.empty();
    for (const auto &op : dirOps) {
        std::string text;
        if (ops.size() > 1) text += (printed ? "\n" : "") + op + ":\n";
        for (const auto &name : listDir(*env.fs->resolve(op), all))
            text += name + "\n";
        io.out(text);
        printed = true;
    }
    return status;
}

// Every word after the command is taken as a file, even one that begins with a dash. A failing
// file is reported and the rest are still printed, with status 1 at the end.
int cmdCat(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    int status = 0;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const auto host = env.fs->resolve(w[i]);
        if (!host) {
            io.err("cat: " + w[i] + ": Permission denied\n");
            status = 1;
            continue;
        }
        if (isDir(*host)) {
            io.err("cat: " + w[i] + ": Is a directory\n");
            status = 1;
            continue;
        }
        try {
            io.out(readFile(*host));
        } catch (const std::exception &) {
            io.err("cat: " + w[i] + ": No such file or directory\n");
            status = 1;
        }
    }
    return status;
}

int cmdTouch(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    std::string opts;
    const auto ops = operandsAfterOptions(w, 1, opts);
    if (!opts.empty() || ops.empty()) {
        io.err("touch: only file operands are served\n");
        return 1;
    }
    int status = 0;
    for (const auto &op : ops) {
        const auto host = env.fs->resolve(op);
        // Opening without O_TRUNC keeps the content of an existing file; only its times change,
        // and they are set from the host's time, not the controller's clock.
        int fd = host ? ::open(host->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644) : -1;
        if (fd < 0) {
            io.err("touch: cannot touch '" + op + "': " +
                   (host ? std::string(std::strerror(errno)) : std::string("Permission denied")) + "\n");
            status = 1;
            continue;
        }
        ::futimens(fd, nullptr);
        ::close(fd);
    }
    return status;
}

int cmdRm(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    std::string opts;
    const auto ops = operandsAfterOptions(w, 1, opts);
    if (opts.find_first_not_of("f") != std::string::npos) {
        io.err("rm: only -f is served\n");
        return 1;
    }
    const bool force = !opts.empty();
    int status = 0;
    for (const auto &op : ops) {
        const auto host = env.fs->resolve(op);
        if (!host) {
            io.err("rm: cannot remove '" + op + "': Permission denied\n");
            status = 1;
        } else if (isDir(*host)) {
            io.err("rm: cannot remove '" + op + "': Is a directory\n");
            // -f forgives only a file that is already gone; any other failure of unlink is still
            // reported and sets the status.
            status = 1;
        } else if (::unlink(host->c_str()) != 0 && !(force && errno == ENOENT)) {
            io.err("rm: cannot remove '" + op + "': " + std::strerror(errno) + "\n");
            status = 1;
        }
    }
    return status;
}

int cmdChmod(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    // At most four octal digits keep the value at or below 07777, so the conversion that follows
    // can neither fail nor overflow.
    if (w.size() < 3 || w[1].empty() || w[1].find_first_not_of("01234567") != std::string::npos ||
        w[1].size() > 4) {
        io.err("chmod: only an octal mode and file operands are served\n");
        return 1;
    }
    const unsigned mode = static_cast<unsigned>(std::stoul(w[1], nullptr, 8));
    // The simulator runs as whoever started it, perhaps root: a set-user-ID
    // file made here would hand that account to anyone who can run it.
    if (mode & 07000) {
        io.err("chmod: setuid, setgid and sticky bits are not served\n");
        return 1;
    }
    int status = 0;
    for (std::size_t i = 2; i < w.size(); ++i) {
        const auto host = env.fs->resolve(w[i]);
        // Without this test a client could take away access to the folders the simulator itself
        // works in. The refusal covers one operand; the others are still processed.
        if (host && env.fs->isMappedFolder(*host)) {
            io.err("chmod: changing permissions of '" + w[i] + "': Operation not permitted\n");
            status = 1;
            continue;
        }
        if (!host || ::chmod(host->c_str(), mode) != 0) {
            io.err("chmod: cannot access '" + w[i] + "': " +
                   (host ? std::string(std::strerror(errno)) : std::string("Permission denied")) + "\n");
            status = 1;
        }
    }
    return status;
}

int cmdDos2unix(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    int status = 0;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const auto host = env.fs->resolve(w[i]);
        try {
            if (!host) throw std::runtime_error("Permission denied");
            struct stat st {};
            if (::stat(host->c_str(), &st) != 0) throw std::runtime_error(std::strerror(errno));
            std::string text = readFile(*host);
            std::string out;
            out.reserve(text.size());
            for (std::size_t k = 0; k < text.size(); ++k) {
                // Drops a carriage return only directly before a line feed, so a lone one stays,
                // and of two in a row before a line feed just the second goes.
                if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
                out += text[k];
            }
            // The old permission bits are handed on for the rewritten file, so that an executable
            // script can stay executable after conversion.
            writeFileAtomically(*host, out, st.st_mode & 0777);
            io.err("dos2unix: converting file " + w[i] + " to Unix format...\n");
        } catch (const std::exception &e) {
            io.err("dos2unix: " + w[i] + ": " + e.what() + "\n");
            status = 2;
        }
    }
    return status;
}

std::string formatTime(std::time_t t, const char *fmt) {
    struct tm tmv {};
    ::localtime_r(&t, &tmv);
    char buf[512];
    // strftime returns 0 when the text does not fit into the buffer, so a format with too long a
    // result yields an empty string.
    const std::size_t n = std::strftime(buf, sizeof buf, fmt, &tmv);
    return std::string(buf, n);
}

// Accepts 2024.12.31-10:30:00 and 2024-12-31 10:30:00, each also without seconds, read as local
// time. %n records how far the scan came, and comparing it with the length rejects trailing text
// such as "10:30:00x".
std::optional<std::time_t> parseDate(const std::string &text) {
    int y, mo, d, h, mi, s = 0, used = 0;
    const char *p = text.c_str();
    bool ok = (std::sscanf(p, "%d.%d.%d-%d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 ||
               std::sscanf(p, "%d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6) &&
              used == static_cast<int>(text.size());
    if (!ok) {
        s = 0;
        used = 0;
        ok = (std::sscanf(p, "%d.%d.%d-%d:%d%n", &y, &mo, &d, &h, &mi, &used) == 5 ||
              std::sscanf(p, "%d-%d-%d %d:%d%n", &y, &mo, &d, &h, &mi, &used) == 5) &&
             used == static_cast<int>(text.size());
    }
    // `ok` has to be tested first, since a failed scan may leave the fields unset.
    if (!ok || y < 1970 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    struct tm tmv {};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    // Lets mktime work out whether daylight saving applies on that date.
    tmv.tm_isdst = -1;
    const std::time_t t = std::mktime(&tmv);
    // mktime turns an impossible date into a later one: 2023-02-30 comes back as 2 March, so a
    // changed day of the month reveals it.
    if (t == static_cast<std::time_t>(-1) || tmv.tm_mday != d) return std::nullopt;
    return t;
}

const char *const kDefaultDate = "%a %b %e %H:%M:%S %Z %Y";

int cmdDate(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    ControllerClock &clock = *env.clock;
    if (w.size() == 1) {
        io.out(formatTime(clock.now(), kDefaultDate) + "\n");
        return 0;
    }
    if (w.size() == 2 && w[1].size() > 1 && w[1][0] == '+') {
        io.out(formatTime(clock.now(), w[1].c_str() + 1) + "\n");
        return 0;
    }
    std::string text;
    // The date may be attached to the option or follow as a word of its own. Since it contains a
    // blank in one of its forms, the client has to quote it there, or the word count no longer
    // fits.
    if (w.size() == 2 && w[1].rfind("-s", 0) == 0 && w[1].size() > 2)
        text = w[1].substr(2);
    else if (w.size() == 2 && w[1].rfind("--set=", 0) == 0)
        text = w[1].substr(6);
    else if (w.size() == 3 && (w[1] == "-s" || w[1] == "--set"))
        text = w[2];
    else {
        io.err("date: only +FORMAT and -s DATE are served\n");
        return 1;
    }
    const auto t = parseDate(text);
    if (!t) {
        io.err("date: invalid date '" + text + "'\n");
        return 1;
    }
    // Moves only the controller's clock; the line printed next reads it back, so it shows the new
    // time.
    clock.set(*t);
    io.out(formatTime(clock.now(), kDefaultDate) + "\n");
    return 0;
}

int cmdHwclock(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    const std::string op = w.size() > 1 ? w[1] : "-r";
    if (w.size() > 2) {
        io.err("hwclock: one option at a time\n");
        return 1;
    }
    // A failure to save or load that is thrown by the clock becomes a message and status 1.
    try {
        if (op == "-w" || op == "--systohc") {
            env.clock->saveHardware();
        } else if (op == "-s" || op == "--hctosys") {
            env.clock->loadHardware();
        } else if (op == "-r" || op == "--show") {
            io.out(formatTime(env.clock->now(), "%Y-%m-%d %H:%M:%S") + "\n");
        } else {
            io.err("hwclock: unrecognized option '" + op + "'\n");
            return 1;
        }
    } catch (const std::exception &e) {
        io.err(std::string("hwclock: ") + e.what() + "\n");
        return 1;
    }
    return 0;
}

// Runs a program with its output passed through to the channel, until it ends
// or the client goes away.
int runChild(const std::vector<std::string> &argv, const CommandEnv &env, CommandIo &io) {
    SpawnOptions o;
    o.argv = argv;
    o.env = env.scriptEnv;
    o.cwd = env.fs->hostHome();
    // Both streams are watched together: reading one to its end first could block the child for
    // good once the pipe of the other is full.
    Child c;
    try {
        c = spawnChild(o);
    } catch (const std::exception &e) {
        io.err(std::string("sh: ") + e.what() + "\n");
        return 126;
    }
    int fds[2] = {c.out, c.err};
    bool open[2] = {true, true};
    bool killed = false;
    char buf[16384];
    while (open[0] || open[1]) {
        pollfd p[2];
        int np = 0;
        // Maps the poll entries back to the streams, as ended streams are left out. Once standard
        // output has ended, entry 0 is standard error and which[0] is 1.
        int which[2];
        for (int k = 0; k < 2; ++k)
            if (open[k]) {
                p[np] = {fds[k], POLLIN, 0};
                which[np++] = k;
            }
        // The 100 ms limit makes the loop look at the client and the stop flag even while the
        // child prints nothing.
        const int r = ::poll(p, static_cast<nfds_t>(np), 100);
        if (r < 0 && errno != EINTR) break;
        for (int k = 0; k < np && r > 0; ++k) {
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p[k].fd, buf, sizeof buf);
            if (n > 0) {
                const std::string data(buf, static_cast<std::size_t>(n));
                if (which[k] == 0)
                    io.out(data);
                else
                    io.err(data);
            } else if (n == 0 || errno != EINTR) {
                open[which[k]] = false;
            }
        }
        // The signal goes to the process group, so programs started by a script get it too; this
        // relies on the child leading a group of its own. It is sent once, and the loop then goes
        // on until both streams end, so a child that ignores it holds the loop up.
        if (!killed && (io.clientGone() || (env.stopping && env.stopping->load()))) {
            ::kill(-c.pid, SIGTERM);
            killed = true;
        }
    }
    ::close(c.out);
    ::close(c.err);
    return waitChild(c.pid);
}

// The controller's processor is the one its scripts run on: that of the
// Python it runs them with (this machine's, also when the virtual controller
// itself runs under an emulator).
int cmdUname(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    if (w.size() == 1) {
        io.out("Linux\n");
        return 0;
    }
    if (w.size() != 2 || w[1] != "-m") {
        io.err("uname: only -m is served\n");
        return 1;
    }
    // Index 4 of os.uname() is the machine name, and this spelling works in Python 2 and 3 alike.
    return runChild({env.python, "-c", "import os; print(os.uname()[4])"}, env, io);
}

int cmdPython(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    // Refusing a leading dash keeps out the interpreter's own options, such as -c or -m; after the
    // script name dashes are allowed.
    if (w.size() < 2 || w[1].empty() || w[1][0] == '-') {
        io.err("python: only a script file and its arguments are served\n");
        return 2;
    }
    const auto script = env.fs->resolve(w[1]);
    if (!script || !exists(*script) || isDir(*script)) {
        io.err("python: can't open file '" + w[1] + "': [Errno 2] No such file or directory\n");
        return 2;
    }
    // Only the script's name is translated to a host path. Its arguments are passed on as typed,
    // so a controller path among them reaches the script unchanged.
    std::vector<std::string> argv = {env.python, *script};
    argv.insert(argv.end(), w.begin() + 2, w.end());
    return runChild(argv, env, io);
}

// "/opt/qx90/tools/x.sh ARGS": an installed script started by its path.
int cmdScript(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io) {
    const auto host = env.fs->resolve(w[0]);
    struct stat st {};
    // Follows the shell's convention: 127 when the file is not found, 126 when it is there but
    // cannot be executed.
    if (!host || ::stat(host->c_str(), &st) != 0) return notFound(io, w[0]);
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
        io.err("sh: " + w[0] + ": Permission denied\n");
        return 126;
    }
    std::string first;
    try {
        first = readFile(*host).substr(0, 128);
    } catch (const std::exception &) {
    }
    const bool pyName = w[0].size() > 3 && w[0].compare(w[0].size() - 3, 3, ".py") == 0;
    // The word must stand in the first line: in "#!/bin/sh" followed by "# python" it is at 12,
    // after the line break at 9, so the shell is chosen. If these 128 bytes hold no line break,
    // find returns the largest value and any match counts.
    const bool pyLine = first.rfind("#!", 0) == 0 && first.find("python") < first.find('\n');
    const bool python = pyName || pyLine;
    // The interpreter is named outright, so a "#!" line only helps to choose between Python and
    // /bin/sh; the program it names is not the one started. If the file could not be read, the
    // name alone decides.
    std::vector<std::string> argv = {python ? env.python : std::string("/bin/sh"), *host};
    argv.insert(argv.end(), w.begin() + 1, w.end());
    return runChild(argv, env, io);
}

} // namespace

int runCommand(const std::string &line, const CommandEnv &env, CommandIo &io) {
    const auto words = shellSplit(line);
    // A line with unserved syntax is refused as a whole, before any part of it has run.
    if (!words) return notFound(io, line);
    const auto &w = *words;
    if (w.empty()) return 0;
    const std::string &cmd = w[0];
    try {
        if (cmd == "ls") return cmdLs(w, env, io);
        if (cmd == "cat") return cmdCat(w, env, io);
        if (cmd == "touch") return cmdTouch(w, env, io);
        if (cmd == "rm") return cmdRm(w, env, io);
        if (cmd == "chmod") return cmdChmod(w, env, io);
        if (cmd == "dos2unix") return cmdDos2unix(w, env, io);
        if (cmd == "date") return cmdDate(w, env, io);
        if (cmd == "/sbin/hwclock" || cmd == "hwclock") return cmdHwclock(w, env, io);
        if (cmd == "python") return cmdPython(w, env, io);
        if (cmd == "uname") return cmdUname(w, env, io);
        if (cmd == "scp") return serveScp(w, env, io);
        // Comes last, so that /sbin/hwclock is served above and not looked up as a file. A path
        // outside the mapped folders, such as /bin/ls, ends there as "command not found".
        if (cmd.find('/') != std::string::npos) return cmdScript(w, env, io);
    } catch (const std::exception &e) {
        // Whatever a handler did not catch itself ends here as a message and status 1, so that one
        // failing command does not end the caller with an exception.
        io.err(cmd + ": " + e.what() + "\n");
        return 1;
    }
    return notFound(io, cmd);
}

} // namespace sim::services
