/*
 * Runs commands and copies files over one password login, using libssh. SshSession owns the libssh
 * session, and each SshCommand owns one channel on it; the session lists its live commands so that
 * disconnect() can end their channels before it frees the session. connect() checks the host key
 * before it sends the password, and start() logs in again once when the connection has dropped.
 * upload() and download() speak the scp protocol through an ordinary command, whose reads all pass
 * through the per-stream buffers that fill() feeds.
 */
#include "platform/ssh/ssh.h"

#include "platform/log.h"
#include "platform/save_file.h"

#include <QtGlobal>

#include <libssh/libssh.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform::ssh {

namespace {

// The classes hold their libssh handles as void pointers; these two casts turn them back.
ssh_session S(void *p) { return static_cast<ssh_session>(p); }
ssh_channel C(void *p) { return static_cast<ssh_channel>(p); }

// Yields a placeholder text rather than throwing, because connect() needs the result for a message
// about a refusal that must be raised in any case.
std::string serverFingerprint(ssh_session s) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) != SSH_OK) return "(no key)";
    unsigned char *hash = nullptr;
    size_t hlen = 0;
    std::string text = "(no fingerprint)";
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == 0) {
        char *fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        if (fp) {
            text = fp;
            ssh_string_free_char(fp);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);
    return text;
}

std::string baseName(const std::string &path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The temporary of a download must lie in the target's own folder, as rename() cannot cross file
// systems; "/a" gives "/" and a bare name gives ".".
std::string dirName(const std::string &path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    return pos == 0 ? "/" : path.substr(0, pos);
}

// A session with the options every connection uses: only the configured
// store decides which key is trusted; no user or system configuration may
// widen that.
ssh_session newSession(const SshSettings &settings) {
    ssh_session s = ssh_new();
    if (!s) throw SshError("ssh: out of memory");
    // ssh_options_set takes an untyped pointer and reads through it the type that the option calls
    // for: unsigned int for the port, long for the timeout in seconds. These copies must keep
    // their types.
    unsigned int port = static_cast<unsigned int>(settings.port);
    long timeout = settings.timeout();
    bool no = false;
    ssh_options_set(s, SSH_OPTIONS_HOST, settings.host.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, settings.user.c_str());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, settings.knownHostsFile.c_str());
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    return s;
}

} // namespace

// Connects far enough to see the server's key but never logs in, so no password is sent. An
// unknown or changed key is a result here, not an error as in connect(); only a failed check
// throws.
HostKeyOffer offeredHostKey(const SshSettings &settings) {
    const std::string where = settings.host + ":" + std::to_string(settings.port);
    if (settings.knownHostsFile.empty()) throw SshError("ssh " + where + ": no known-hosts file configured");
    ssh_session s = newSession(settings);
    // Ends the session on every way out, the throws below included.
    struct Free {
        ssh_session s;
        ~Free() {
            ssh_disconnect(s);
            ssh_free(s);
        }
    } holder{s};
    if (ssh_connect(s) != SSH_OK) throw SshError("ssh " + where + ": connect failed: " + ssh_get_error(s));
    HostKeyOffer offer;
    switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK: offer.standing = HostKeyOffer::Standing::Known; break;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: offer.standing = HostKeyOffer::Standing::Unknown; break;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: offer.standing = HostKeyOffer::Standing::Changed; break;
    default: throw SshError("ssh " + where + ": host key check failed: " + ssh_get_error(s));
    }
    offer.fingerprint = serverFingerprint(s);
    char *entry = nullptr;
    if (ssh_session_export_known_hosts_entry(s, &entry) != SSH_OK || !entry)
        throw SshError("ssh " + where + ": cannot read the host key: " + ssh_get_error(s));
    offer.knownHostsLine = entry;
    ssh_string_free_char(entry);
    // trustHostKey() adds the line end itself, so the entry is kept without one.
    while (!offer.knownHostsLine.empty() && offer.knownHostsLine.back() == '\n')
        offer.knownHostsLine.pop_back();
    return offer;
}

// Rewrites the whole store with the offered line added at the end; a store that does not exist yet
// starts empty. Mode 0600 counts only for a new file, since saveFile() keeps the permissions of an
// existing one.
void trustHostKey(const SshSettings &settings, const HostKeyOffer &offer) {
    std::string data;
    if (FILE *f = std::fopen(settings.knownHostsFile.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        std::fclose(f);
    }
    // Without this a last line lacking its line end would run into the new entry.
    if (!data.empty() && data.back() != '\n') data += '\n';
    data += offer.knownHostsLine + "\n";
    platform::saveFile(settings.knownHostsFile, data, 0600);
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// gives '', still one argument.
std::string shellQuote(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// ---------------------------------------------------------------------------

SshSession::SshSession() = default;

SshSession::~SshSession() { disconnect(); }

std::string SshSession::lastError() const {
    return session_ ? std::string(ssh_get_error(session_)) : std::string("not connected");
}

// The handle can outlive the connection: after the server hangs up session_ is still set, and only
// libssh's own state tells that the link is gone.
bool SshSession::isConnected() const { return session_ && ssh_is_connected(S(session_)); }

// Called as a command is destroyed, so that disconnect() never reaches a dead pointer.
void SshSession::forget(SshCommand *cmd) {
    commands_.erase(std::remove(commands_.begin(), commands_.end(), cmd), commands_.end());
}

// Can be called again, or before any connect(). It clears wanted_, so after it start() does not
// log in again by itself.
void SshSession::disconnect() {
    wanted_ = false;
    // Channels belong to the session: end them first so no command is left
    // holding a freed one.
    for (SshCommand *cmd : std::vector<SshCommand *>(commands_))
        cmd->detach();
    commands_.clear();
    if (!session_) return;
    ssh_disconnect(S(session_));
    ssh_free(S(session_));
    session_ = nullptr;
}

void SshSession::connect(const SshSettings &settings) {
    disconnect();
    // Kept for start(), which logs in again with the same settings.
    settings_ = settings;
    timeoutMs_ = settings.timeout() * 1000;
    const std::string where = settings.user + "@" + settings.host + ":" + std::to_string(settings.port);
    if (settings.knownHostsFile.empty())
        throw SshError("ssh " + where + ": no known-hosts file configured; refusing to connect");

    ssh_session s = newSession(settings);
    // Stored before the first step that can fail, so that disconnect() inside fail() frees it.
    session_ = s;
    auto fail = [&](const std::string &msg) {
        // The message is complete before disconnect(), because the error text that callers pass in
        // comes from the session about to be freed.
        std::string text = "ssh " + where + ": " + msg;
        disconnect();
        throw SshError(text);
    };

    if (ssh_connect(s) != SSH_OK) fail(std::string("connect failed: ") + ssh_get_error(s));

    const ssh_known_hosts_e known = ssh_session_is_known_server(s);
    // This must stay ahead of the authentication: the password goes only to a server whose key the
    // store already lists.
    if (known != SSH_KNOWN_HOSTS_OK) {
        const std::string fp = serverFingerprint(s);
        std::string why;
        switch (known) {
        case SSH_KNOWN_HOSTS_CHANGED:
        case SSH_KNOWN_HOSTS_OTHER: why = "host key CHANGED"; break;
        case SSH_KNOWN_HOSTS_NOT_FOUND: why = "known-hosts file missing"; break;
        case SSH_KNOWN_HOSTS_UNKNOWN: why = "host key not listed"; break;
        default: why = std::string("host key check failed: ") + ssh_get_error(s); break;
        }
        const std::string text = "ssh " + where + ": " + why + " in " + settings.knownHostsFile +
                                 "; server key fingerprint " + fp + "; connection refused";
        qCWarning(lcPlatform, "%s", text.c_str());
        disconnect();
        throw HostKeyError(text, fp);
    }

    // The null user name makes libssh use the one set in the session's options.
    const int rc = ssh_userauth_password(s, nullptr, settings.password.c_str());
    if (rc != SSH_AUTH_SUCCESS)
        fail(rc == SSH_AUTH_DENIED ? "password authentication refused"
                                   : std::string("authentication failed: ") + ssh_get_error(s));
    // Set only after a full login, so a first connect() that fails is not repeated by start().
    wanted_ = true;
}

// Opens a command and, if that fails on a dropped connection, logs in again and tries once more; a
// second failure goes to the caller. The new login passes through disconnect(), so commands still
// held from the old session are detached: their reads then end and their writes throw.
std::unique_ptr<SshCommand> SshSession::start(const std::string &commandLine) {
    try {
        return startOnce(commandLine);
    } catch (const SshError &) {
        // Only a session the server closed under us is opened again; a
        // channel refused on a live session is the server's answer.
        if (!settings_.reopenClosed || !wanted_ || isConnected()) throw;
    }
    qCInfo(lcPlatform, "ssh %s@%s: the controller closed the session; connecting again",
           settings_.user.c_str(), settings_.host.c_str());
    ++reopenings_;
    // connect() assigns its argument to settings_, so it gets a copy and not the member itself.
    const SshSettings settings = settings_;
    try {
        connect(settings);
    } catch (...) {
        // The next call tries once again: the controller may be back by then.
        wanted_ = true;
        throw;
    }
    return startOnce(commandLine);
}

// The caller owns the returned command; the session keeps a bare pointer to it until forget() or
// disconnect().
std::unique_ptr<SshCommand> SshSession::startOnce(const std::string &commandLine) {
    if (!isConnected()) throw SshError("ssh: session is not connected");
    ssh_channel ch = ssh_channel_new(S(session_));
    if (!ch) throw SshError("ssh: cannot create channel: " + lastError());
    if (ssh_channel_open_session(ch) != SSH_OK) {
        // Read before the channel is freed, as the cleanup calls could change the session's last
        // error.
        std::string err = lastError();
        ssh_channel_free(ch);
        throw SshError("ssh: cannot open channel: " + err);
    }
    if (ssh_channel_request_exec(ch, commandLine.c_str()) != SSH_OK) {
        std::string err = lastError();
        ssh_channel_close(ch);
        ssh_channel_free(ch);
        throw SshError("ssh: cannot start command: " + err);
    }
    std::unique_ptr<SshCommand> cmd(new SshCommand(*this, ch));
    commands_.push_back(cmd.get());
    return cmd;
}

CommandResult SshSession::run(const std::string &commandLine) {
    auto cmd = start(commandLine);
    CommandResult r;
    // Must come before exitStatus(), which throws away any output not yet read.
    cmd->readAll(r.out, r.err);
    r.exitStatus = cmd->exitStatus();
    return r;
}

namespace {

// Reads the one-byte answer of the other end of a copy: 0 is fine, 1 and 2
// carry a message line.
void readAck(SshCommand &cmd, const std::string &what) {
    // A copy uses the same byte stream for answers and data, so exactly one byte is taken here and
    // whatever follows stays buffered for the next read.
    char c = 0;
    cmd.readExact(&c, 1);
    if (c == 0) return;
    std::string msg;
    for (;;) {
        char d;
        cmd.readExact(&d, 1);
        if (d == '\n') break;
        msg += d;
    }
    throw SshError("scp " + what + ": " + (msg.empty() ? "refused" : msg));
}

void sendAck(SshCommand &cmd) {
    const char zero = 0;
    cmd.write(&zero, 1);
}

std::string readProtocolLine(SshCommand &cmd) {
    std::string line;
    for (;;) {
        char c;
        cmd.readExact(&c, 1);
        if (c == '\n') return line;
        line += c;
        // Bounds the memory that a peer sending no line end could take up.
        if (line.size() > 4096) throw SshError("scp: protocol line too long");
    }
}

// Closes the descriptor at the end of the scope, also when a copy throws; -1 means there is
// nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

// Acts as the sending side of scp, with "scp -t" as the receiver at the other end. Each step waits
// for the receiver's answer: its greeting, the time line, the file line and finally the data. A
// refusal at any of them throws with the receiver's own message.
void SshSession::upload(const std::string &localPath, const std::string &remotePath) {
    Fd in;
    in.fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) throw SshError("scp upload: cannot open " + localPath + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw SshError("scp upload: " + localPath + " is not a regular file");

    auto cmd = start("scp -p -t " + shellQuote(remotePath));
    const std::string what = localPath + " -> " + remotePath;
    readAck(*cmd, what);
    char line[128];
    // Modification time comes first, then access time, each followed by microseconds, sent as 0.
    std::snprintf(line, sizeof line, "T%lld 0 %lld 0\n", static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long long>(st.st_atim.tv_sec));
    cmd->write(line, std::strlen(line));
    readAck(*cmd, what);
    // A file a.txt of 1234 bytes with mode 0644 is announced as "C0644 1234 a.txt".
    std::snprintf(line, sizeof line, "C%04o %lld ", static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<long long>(st.st_size));
    std::string header = line + baseName(localPath) + "\n";
    cmd->write(header.data(), header.size());
    readAck(*cmd, what);
    char buf[32768];
    long long left = st.st_size;
    while (left > 0) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes also lands here: the file shrank after its size was announced, and the
        // receiver would wait for the rest.
        if (n <= 0) throw SshError("scp upload: read error on " + localPath);
        // A file that grew meanwhile is cut at the announced size, as the receiver would take
        // further bytes for protocol.
        if (n > left) n = static_cast<ssize_t>(left);
        cmd->write(buf, static_cast<std::size_t>(n));
        left -= n;
    }
    // The zero byte after the data tells the receiver that the sender read the file without error.
    sendAck(*cmd);
    readAck(*cmd, what);
    cmd->sendEof();
    std::vector<std::string> out, err;
    cmd->readAll(out, err);
    const int status = cmd->exitStatus();
    // A status of -1 means that none was received; it is let pass because the receiver has already
    // confirmed the data above.
    if (status > 0)
        throw SshError("scp " + what + ": remote end failed" + (err.empty() ? "" : ": " + err.front()));
}

// Acts as the receiving side, with "scp -f" as the sender, which waits for a zero byte before each
// step. An optional time line comes first, then the file line with mode and size, then the data.
// The target is touched only by the final rename.
void SshSession::download(const std::string &remotePath, const std::string &localPath, std::uint64_t limit) {
    const std::string what = remotePath + " -> " + localPath;
    auto cmd = start("scp -p -f " + shellQuote(remotePath));
    sendAck(*cmd);
    long long mtime = -1, atime = -1;
    std::string header;
    for (;;) {
        // The first byte is either an error code or the first letter of a line, so it is read
        // alone and put back in front of the rest below.
        char c = 0;
        cmd->readExact(&c, 1);
        if (c == 1 || c == 2) throw SshError("scp " + what + ": " + readProtocolLine(*cmd));
        std::string line = c + readProtocolLine(*cmd);
        if (line[0] == 'T') {
            long long ms = 0, as = 0;
            // The fourth field, the microseconds of the access time, is left unread, hence 3
            // conversions.
            if (std::sscanf(line.c_str(), "T%lld %lld %lld", &mtime, &ms, &atime) != 3)
                throw SshError("scp " + what + ": bad time line");
            (void)as;
            sendAck(*cmd);
            continue;
        }
        if (line[0] == 'C') {
            header = line;
            break;
        }
        throw SshError("scp " + what + ": unexpected \"" + line + "\"");
    }
    unsigned mode = 0;
    long long size = -1;
    int consumed = 0;
    if (std::sscanf(header.c_str(), "C%o %lld %n", &mode, &size, &consumed) != 2 || size < 0)
        throw SshError("scp " + what + ": bad file line");
    // Checked on the announced size, before the temporary exists and before the answer that starts
    // the data. A limit of 0 means none, and a file of exactly the limit passes.
    if (limit && static_cast<unsigned long long>(size) > limit)
        throw SshTooLarge("scp " + what + ": larger than " + std::to_string(limit) + " bytes");

    // Whole file to a temporary beside the target, renamed into place at the end.
    // A fixed-length name, so that any name the folder takes can be copied in.
    std::string tmpl = dirName(localPath) + "/.scp-part-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd out;
    out.fd = mkstemp(name.data());
    if (out.fd < 0)
        throw SshError("scp download: cannot create file beside " + localPath + ": " + std::strerror(errno));
    const std::string tmpPath(name.data());
    try {
        // This answer to the file line makes the sender start with the data.
        sendAck(*cmd);
        char buf[32768];
        long long left = size;
        while (left > 0) {
            // Never asks for more than is left of the file, so the sender's closing status byte
            // stays for readAck(). A size of 70000 is read as 32768, 32768 and 4464.
            const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, sizeof buf));
            cmd->readExact(buf, n);
            std::size_t done = 0;
            while (done < n) {
                ssize_t w = ::write(out.fd, buf + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0)
                    throw SshError("scp download: write error on " + tmpPath + ": " + std::strerror(errno));
                done += static_cast<std::size_t>(w);
            }
            left -= static_cast<long long>(n);
        }
        readAck(*cmd, what);
        sendAck(*cmd);
        if (::fsync(out.fd) != 0) throw SshError("scp download: cannot flush " + tmpPath);
        fchmod(out.fd, mode & 0777);
        // Still -1 when the sender gave no time line; the file then keeps the time of its writing.
        if (mtime >= 0) {
            // futimens expects the access time first, the reverse of the protocol line.
            struct timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
            futimens(out.fd, times);
        }
        ::close(out.fd);
        // Keeps Fd from closing the same number again, which by then could belong to another file.
        out.fd = -1;
        if (std::rename(tmpPath.c_str(), localPath.c_str()) != 0)
            throw SshError("scp download: cannot replace " + localPath + ": " + std::strerror(errno));
    } catch (...) {
        ::unlink(tmpPath.c_str());
        throw;
    }
    cmd->close();
}

// ---------------------------------------------------------------------------

SshCommand::SshCommand(SshSession &session, void *channel) : session_(&session), channel_(channel) {}

// After detach() session_ is null, so a command that outlives its session does not reach back into
// it.
SshCommand::~SshCommand() {
    close();
    if (session_) session_->forget(this);
}

// Leaves the session's list alone, because disconnect() clears it once all commands are detached.
void SshCommand::detach() {
    close();
    session_ = nullptr;
}

// Safe to repeat: a null channel_ marks the command as ended, which fill(), write(), sendEof() and
// exitStatus() test before they use it.
void SshCommand::close() {
    if (!channel_) return;
    ssh_channel ch = C(channel_);
    if (ssh_channel_is_open(ch)) {
        ssh_channel_send_eof(ch);
        ssh_channel_close(ch);
    }
    ssh_channel_free(ch);
    channel_ = nullptr;
}

// Waits until the wanted stream (0 output, 1 errors) has new data and appends it to that stream's
// buffer. Returns false once the channel has ended, and throws on a read error or when the time
// runs out. Data for the other stream are buffered on the way and do not count as success.
bool SshCommand::fill(int stream) {
    if (!channel_) return false;
    ssh_channel ch = C(channel_);
    char buf[16384];
    const int other = 1 - stream;
    const int timeoutMs = session_ ? session_->timeoutMs_ : 0;
    // The limit starts afresh with every call, so it bounds the silence on the wanted stream and
    // not the whole run: with 20 s a command may run for hours if it prints something every 10 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Drain the other stream as well, so its data never holds up the window.
        for (;;) {
            int n = ssh_channel_read_nonblocking(ch, buf, sizeof buf, other);
            if (n <= 0) break;
            buf_[other].append(buf, static_cast<std::size_t>(n));
        }
        // Waits in slices of 100 ms, so that the other stream is drained and the deadline checked
        // even while this one is silent.
        int n = ssh_channel_read_timeout(ch, buf, sizeof buf, stream, 100);
        if (n > 0) {
            buf_[stream].append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n == SSH_ERROR)
            throw SshError("ssh: channel read failed: " +
                           (session_ ? session_->lastError() : std::string("session closed")));
        if (ssh_channel_is_eof(ch) || ssh_channel_is_closed(ch)) {
            // Pick up whatever the other stream still had.
            for (;;) {
                int m = ssh_channel_read_nonblocking(ch, buf, sizeof buf, other);
                if (m <= 0) break;
                buf_[other].append(buf, static_cast<std::size_t>(m));
            }
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw SshError("ssh: no output from the command for " + std::to_string(timeoutMs / 1000) + " s");
    }
}

// Takes lines from the buffer first and calls fill() only when no full line is there. A last line
// without a line end still counts: "ab\ncd" gives "ab", then "cd", then false.
bool SshCommand::readLineFrom(int stream, std::string &line) {
    for (;;) {
        auto pos = buf_[stream].find('\n');
        if (pos != std::string::npos) {
            line = buf_[stream].substr(0, pos);
            buf_[stream].erase(0, pos + 1);
            return true;
        }
        if (!fill(stream)) {
            if (buf_[stream].empty()) return false;
            line.swap(buf_[stream]);
            buf_[stream].clear();
            return true;
        }
    }
}

bool SshCommand::readLine(std::string &line) { return readLineFrom(0, line); }
bool SshCommand::readErrorLine(std::string &line) { return readLineFrom(1, line); }

// Reading one stream to its end before the other cannot block the command, since fill() collects
// the error stream in its own buffer meanwhile.
void SshCommand::readAll(std::vector<std::string> &out, std::vector<std::string> &err) {
    std::string line;
    while (readLineFrom(0, line))
        out.push_back(line);
    while (readLineFrom(1, line))
        err.push_back(line);
}

// Waits for the command to end and drops the output that arrives until then, so read what is
// needed first. Returns -1 when the channel is already closed, and throws like fill() if the
// command stays silent too long.
int SshCommand::exitStatus() {
    if (!channel_) return -1;
    // The status follows the output; consume it so the channel can finish.
    while (fill(0))
        buf_[0].clear();
    return ssh_channel_get_exit_status(C(channel_));
}

void SshCommand::write(const void *data, std::size_t len) {
    if (!channel_) throw SshError("ssh: channel closed");
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        // libssh may accept fewer bytes than offered, so the loop advances by what it reports and
        // sends the rest in the next round.
        const uint32_t chunk = static_cast<uint32_t>(std::min<std::size_t>(len, 32768));
        int n = ssh_channel_write(C(channel_), p, chunk);
        if (n == SSH_ERROR || n <= 0)
            throw SshError("ssh: channel write failed: " +
                           (session_ ? session_->lastError() : std::string("session closed")));
        p += n;
        len -= static_cast<std::size_t>(n);
    }
}

// Ends only the sending direction; output and exit status can still be read afterwards.
void SshCommand::sendEof() {
    if (channel_) ssh_channel_send_eof(C(channel_));
}

// Shares the output buffer with the line readers, so protocol lines and raw data can follow each
// other even when they arrive together. For 5 bytes with 3 buffered it copies 3, calls fill(),
// copies 2 and leaves the rest for the next read.
void SshCommand::readExact(void *data, std::size_t len) {
    char *p = static_cast<char *>(data);
    while (len > 0) {
        if (buf_[0].empty() && !fill(0)) throw SshError("ssh: channel ended in the middle of a transfer");
        const std::size_t n = std::min(len, buf_[0].size());
        std::memcpy(p, buf_[0].data(), n);
        buf_[0].erase(0, n);
        p += n;
        len -= n;
    }
}

} // namespace platform::ssh
