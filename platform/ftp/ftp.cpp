#include "platform/ftp/ftp.h"

#include "platform/shared_library.h"
#include "platform/thread_name.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::ftp {

// libcurl, opened by the first login and closed again when no session is
// logged in: with its TLS, LDAP and HTTP/2 libraries it takes megabytes, and
// the pendant's transfers are few and far between.
struct FtpSession::Library {
    // Members are destroyed after the destructor body, so global_cleanup() still runs while this
    // object holds the library.
    SharedLibrary library{CURL_SONAME};
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL *(*easy_init)();
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_perform)(CURL *);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    const char *(*easy_strerror)(CURLcode);
    char *(*easy_escape)(CURL *, const char *, int);
    void (*free)(void *);
    void (*easy_cleanup)(CURL *);

    Library() {
        library.bind(global_init, "curl_global_init");
        library.bind(global_cleanup, "curl_global_cleanup");
        library.bind(easy_init, "curl_easy_init");
        library.bind(easy_setopt, "curl_easy_setopt");
        library.bind(easy_perform, "curl_easy_perform");
        library.bind(easy_getinfo, "curl_easy_getinfo");
        library.bind(easy_strerror, "curl_easy_strerror");
        library.bind(easy_escape, "curl_easy_escape");
        library.bind(free, "curl_free");
        library.bind(easy_cleanup, "curl_easy_cleanup");
        // Must follow the binds, since it is called through one of the pointers they fill.
        global_init(CURL_GLOBAL_DEFAULT);
    }
    ~Library() { global_cleanup(); }

    // The library for one more session, loaded when no session holds it.
    static std::shared_ptr<const Library> acquire() {
        // Held during loading too, so that two sessions logging in together share one copy instead
        // of each loading their own.
        static std::mutex mutex;
        // A weak pointer does not keep the library loaded: it goes when the last session resets
        // its curl_, and the next acquire() loads it again.
        static std::weak_ptr<const Library> current;
        std::lock_guard<std::mutex> lock(mutex);
        if (auto loaded = current.lock()) return loaded;
        try {
            auto loaded = std::make_shared<const Library>();
            current = loaded;
            return loaded;
        } catch (const SharedLibraryError &e) {
            throw FtpError(std::string("ftp: ") + e.what());
        }
    }
};

namespace {

CURL *H(void *p) { return static_cast<CURL *>(p); }

// "/a/b/../c" -> "/a/c"; a folder always starts with "/" and has no trailing one.
std::string normalizeFolder(const std::string &path) {
    // Empty and "." steps are dropped, and ".." removes the step before it or does nothing at the
    // root, so "/../a" gives "/a". An empty path gives "/".
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        auto next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Takes a single path step, because a "/" inside it is escaped as well. The result is copied
// before curl's own buffer is freed.
std::string escapeSegment(const FtpSession::Library &curl, CURL *h, const std::string &s) {
    char *e = curl.easy_escape(h, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl.free(e);
    return out;
}

// Where a retrieve's data go, and how much of it may come.
struct Sink {
    int fd = -1;
    std::uint64_t written = 0;
    std::uint64_t limit = 0; // 0: no limit
    bool over = false;
};

size_t writeToFd(char *data, size_t size, size_t n, void *user) {
    Sink &sink = *static_cast<Sink *>(user);
    const int fd = sink.fd;
    const size_t len = size * n;
    if (sink.limit && sink.written + len > sink.limit) {
        sink.over = true;
        return 0; // makes curl stop with a write error
    }
    sink.written += len;
    size_t done = 0;
    while (done < len) {
        const ssize_t w = ::write(fd, data + done, len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0; // makes curl stop with a write error
        done += static_cast<size_t>(w);
    }
    return len;
}

// A short read is fine, as curl calls again for more; 0 at the end of the file finishes the
// upload.
size_t readFromFd(char *data, size_t size, size_t n, void *user) {
    const int fd = *static_cast<int *>(user);
    for (;;) {
        const ssize_t r = ::read(fd, data, size * n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return CURL_READFUNC_ABORT;
        return static_cast<size_t>(r);
    }
}

// Replaces writeToFd between retrieves. It ignores its last argument, which by then may point to a
// descriptor variable that no longer exists.
size_t discard(char *, size_t size, size_t n, void *) { return size * n; }

} // namespace

FtpSession::FtpSession() = default;

FtpSession::~FtpSession() { disconnect(); }

// Clearing handle_ under the lock is what ends the watch loop. The join has to come after the lock
// is released, because the watch needs the mutex to wake up and see the change. Calling this on a
// session that is not connected does no harm.
void FtpSession::disconnect() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = false;
        closeHandle();
    }
    idleWake_.notify_all();
    if (idleWatch_.joinable()) idleWatch_.join();
}

// Called with mutex_ held. The handle is cleaned up first, since dropping curl_ may unload the
// very code that does it. A second call finds nothing to do.
void FtpSession::closeHandle() {
    if (handle_) curl_->easy_cleanup(H(handle_));
    handle_ = nullptr;
    curl_.reset();
}

void FtpSession::connect(const FtpSettings &settings) {
    // Comes before the lock because disconnect() takes the same non-recursive mutex.
    disconnect();
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
    // A colon in the host means an IPv6 literal, which a URL needs in brackets to tell its colons
    // from the one before the port.
    const std::string host =
        settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
    base_ = "ftp://" + host + ":" + std::to_string(settings.port) + "/";
    logIn();
    char *entry = nullptr;
    curl_->easy_getinfo(H(handle_), CURLINFO_FTP_ENTRY_PATH, &entry);
    // The entry path belongs to the handle, so it is copied here; a server that reports none gives
    // "/".
    folder_ = normalizeFolder(entry ? entry : "/");
    // Set last, so that a failed login leaves the session not connected.
    connected_ = true;
}

void FtpSession::logIn() {
    curl_ = Library::acquire();
    const Library &curl = *curl_;
    CURL *h = curl.easy_init();
    if (!h) {
        curl_.reset();
        throw FtpError("ftp: cannot create a session");
    }
    handle_ = h;
    const long timeout = settings_.timeout();
    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Credentials as options, never inside a URL that may end up in a log.
    curl.easy_setopt(h, CURLOPT_USERNAME, settings_.user.c_str());
    curl.easy_setopt(h, CURLOPT_PASSWORD, settings_.password.c_str());
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl.easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive data connections
    curl.easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
    curl.easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl.easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
    curl.easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout);

    // Log in without a transfer; the server's starting folder is the entry path.
    curl.easy_setopt(h, CURLOPT_URL, base_.c_str());
    curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
    try {
        perform("login as " + settings_.user + " at " + settings_.host + ":" +
                std::to_string(settings_.port));
    } catch (...) {
        closeHandle();
        throw;
    }
    if (idleWatch_.joinable()) idleWatch_.join(); // the last watch ended when it closed the handle
    idleWatch_ = std::thread([this] { watchIdle(); });
}

// Being connected and having a handle are separate: after an idle spell connected_ is still true
// while handle_ is null, and only then is a new login made.
CURL *FtpSession::loggedIn() {
    if (!connected_) throw FtpError("ftp: session is not connected");
    if (!handle_) logIn();
    return H(handle_);
}

FtpSession::Time FtpSession::idleUntil() const {
    const double timeout = settings_.timeout();
    return lastUse_ + std::chrono::duration_cast<Time::duration>(
                          std::chrono::duration<double>(std::min(10.0, timeout / 2)));
}

// Holds the mutex except while waiting, so it cannot close the handle in the middle of a command.
// The due time is worked out anew after each wake-up, since a command may have moved lastUse_ on;
// an early wake-up therefore only costs another round.
void FtpSession::watchIdle() {
    nameThisThread("ftp idle");
    std::unique_lock<std::mutex> lock(mutex_);
    while (handle_) {
        const Time due = idleUntil();
        if (std::chrono::steady_clock::now() >= due) {
            // The server would want a fresh login by now anyway.
            closeHandle();
            return;
        }
        idleWake_.wait_until(lock, due);
    }
}

// Needs a live handle_ for the escaping and a folder in normalizeFolder()'s form, whose leading
// "/" is skipped. Folder "/home/a b" with name "x" gives base_ followed by "%2Fhome/a%20b/x".
std::string FtpSession::urlFor(const std::string &folder, const std::string &name) const {
    // "%2F" makes the first step of the path absolute ("CWD /home/...").
    std::string url = base_ + "%2F";
    std::size_t pos = 1;
    bool first = true;
    while (pos < folder.size()) {
        auto next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        url += (first ? "" : "/") + escapeSegment(*curl_, H(handle_), folder.substr(pos, next - pos));
        first = false;
        pos = next + 1;
    }
    url += "/";
    return url + escapeSegment(*curl_, H(handle_), name);
}

void FtpSession::perform(const std::string &what) {
    // Curl does not fill the buffer for every error; when it is still empty, the message below
    // uses curl's general text instead of one left from an earlier command.
    errorBuffer_[0] = '\0';
    // libcurl counts its server-response time-out on a kept control connection
    // from the last reply, so the first command after a long idle spell fails
    // with "server response timeout" at once. After a pause the session logs
    // in afresh instead; the working folder is ours, so nothing is lost.
    // (The idle watch closes such a session; this covers a command that
    // comes just before it does.)
    const bool idle = lastUse_ != Time() && std::chrono::steady_clock::now() > idleUntil();
    curl_->easy_setopt(H(handle_), CURLOPT_FRESH_CONNECT, idle || fresh_ ? 1L : 0L);
    // Good for one command only; the ones after it reuse the new connection.
    fresh_ = false;
    reopenable_ = false;
    const CURLcode rc = curl_->easy_perform(H(handle_));
    lastUse_ = std::chrono::steady_clock::now();
    // The control connection is the handle's active socket; a new local port
    // means curl had to log in again.
    curl_socket_t sock = CURL_SOCKET_BAD;
    // Done before the result is looked at, so that a connection opened by a failing command is
    // counted too.
    if (curl_->easy_getinfo(H(handle_), CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK &&
        sock != CURL_SOCKET_BAD) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
            const int port = addr.ss_family == AF_INET6
                                 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port)
                                 : ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
            // controlPort_ starts at -1, which no real port equals, so the first connection counts
            // as 1.
            if (port != controlPort_) ++connections_;
            controlPort_ = port;
        }
    }
    if (rc == CURLE_OK) return;
    // Stays 0 when the server sent no reply, which falls on the side that may be tried again; a
    // 550 does not.
    long reply = 0;
    curl_->easy_getinfo(H(handle_), CURLINFO_RESPONSE_CODE, &reply);
    // A 5xx reply is the server's considered answer; anything else (a closed
    // connection, "421", no answer) may be a session the server dropped.
    reopenable_ = !(reply >= 500 && reply < 600);
    std::string text =
        "ftp: " + what + " failed: " + (errorBuffer_[0] ? errorBuffer_ : curl_->easy_strerror(rc));
    if (reply > 0) text += " (server reply " + std::to_string(reply) + ")";
    throw FtpError(text);
}

// The operation may run twice, so it has to set up everything it uses from the start, as the
// Locked methods do. The second call is outside the try block, so its failure goes to the caller
// and there is no third attempt.
template <class Op> void FtpSession::withReopen(Op op) {
    // Clears what an earlier command left, so that an error raised before perform(), such as an
    // empty file name, is not tried again.
    reopenable_ = false;
    try {
        op();
    } catch (const FtpError &) {
        if (!reopenable_ || !connected_) throw;
        ++reopenings_;
        // Makes curl open a new control connection instead of picking up the one that just failed.
        fresh_ = true;
        op();
    }
}

// The lock covers both attempts, so the idle watch cannot step in between them.
void FtpSession::cd(const std::string &folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    withReopen([&] { cdLocked(folder); });
}

void FtpSession::retrieve(const std::string &name, const std::string &localPath, std::uint64_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    withReopen([&] { retrieveLocked(name, localPath, limit); });
}

void FtpSession::store(const std::string &localPath, const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    withReopen([&] { storeLocked(localPath, name); });
}

void FtpSession::cdLocked(const std::string &folder) {
    CURL *h = loggedIn();
    // From "/home/a", "../b" leads to "/home/b", while "/b" ignores the current folder.
    const std::string target =
        normalizeFolder(!folder.empty() && folder[0] == '/' ? folder : folder_ + "/" + folder);
    const std::string url = urlFor(target, "");
    curl_->easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_->easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_->easy_setopt(h, CURLOPT_UPLOAD, 0L);
    perform("change of folder to " + target);
    // Only reached when the server accepted the change; after a refusal the old folder still
    // holds.
    folder_ = target;
}

void FtpSession::retrieveLocked(const std::string &name, const std::string &localPath, std::uint64_t limit) {
    if (!connected_) throw FtpError("ftp: session is not connected");
    if (name.empty()) throw FtpError("ftp: retrieve without a file name");
    CURL *h = loggedIn();
    const auto slash = localPath.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : localPath.substr(0, slash));
    // A fixed-length name: one that grew with the file's could pass the
    // folder's name limit for a name the folder itself takes.
    std::string tmpl = dir + "/.ftp-part-XXXXXX";
    std::vector<char> tmpName(tmpl.begin(), tmpl.end());
    tmpName.push_back('\0');
    int fd = mkstemp(tmpName.data());
    if (fd < 0) throw FtpError("ftp: cannot create a file beside " + localPath + ": " + std::strerror(errno));

    const std::string url = urlFor(folder_, name);
    curl_->easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_->easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_->easy_setopt(h, CURLOPT_UPLOAD, 0L);
    Sink sink;
    sink.fd = fd;
    sink.limit = limit;
    curl_->easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFd);
    curl_->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    try {
        try {
            perform("retrieve of " + name + " from " + folder_);
        } catch (const FtpError &) {
            if (!sink.over) throw;
            reopenable_ = false; // the same file would be too large again
            throw FtpTooLarge("ftp: " + name + " is larger than " + std::to_string(limit) + " bytes");
        }
        if (::fsync(fd) != 0) throw FtpError("ftp: cannot flush " + localPath + ": " + std::strerror(errno));
        // Same permissions as a newly created file would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        fd = -1;
        if (std::rename(tmpName.data(), localPath.c_str()) != 0)
            throw FtpError("ftp: cannot replace " + localPath + ": " + std::strerror(errno));
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmpName.data());
        curl_->easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        throw;
    }
    curl_->easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
}

void FtpSession::storeLocked(const std::string &localPath, const std::string &name) {
    if (!connected_) throw FtpError("ftp: session is not connected");
    if (name.empty()) throw FtpError("ftp: store without a file name");
    CURL *h = loggedIn();
    // Opened anew on each attempt, so a repeated store starts again from the first byte.
    int fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FtpError("ftp: cannot open " + localPath + ": " + std::strerror(errno));
    struct stat st {};
    // A folder can be opened for reading too, and only a regular file has a size that can be
    // announced to curl.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FtpError("ftp: " + localPath + " is not a regular file");
    }
    const std::string url = urlFor(folder_, name);
    curl_->easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_->easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_->easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_->easy_setopt(h, CURLOPT_READFUNCTION, readFromFd);
    curl_->easy_setopt(h, CURLOPT_READDATA, &fd);
    curl_->easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    try {
        perform("store of " + name + " into " + folder_);
    } catch (...) {
        ::close(fd);
        curl_->easy_setopt(h, CURLOPT_UPLOAD, 0L);
        throw;
    }
    ::close(fd);
    // Puts the handle back to downloading, so a later command does not try to read from the closed
    // descriptor.
    curl_->easy_setopt(h, CURLOPT_UPLOAD, 0L);
}

} // namespace platform::ftp
