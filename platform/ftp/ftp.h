// FTP session to the controller for teach files: one login kept while
// commands follow each other (one libcurl handle, so its control connection is
// reused), passive data connections, binary transfers. Nothing outside this
// folder sees libcurl. It is loaded by connect(), which throws FtpError when
// the library is missing, and unloaded again while the session sits idle: the
// next command then logs in afresh, as the server would want by then anyway.
// A command that fails because the server closed the session (a restart, its
// own idle limit) logs in again once, at once, and is tried again; a definite
// refusal (a 5xx reply) is not.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace platform::ftp {

class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A retrieve stopped because the file is larger than its limit.
class FtpTooLarge : public FtpError {
public:
    using FtpError::FtpError;
};

struct FtpSettings {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    // Connect limit and the longest a transfer may stall. 0 or less: the default.
    static constexpr int kDefaultTimeoutSeconds = 30;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    int timeout() const { return timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds; }
};

// Not for use by more than one thread at a time (its own idle watch aside).
class FtpSession {
public:
    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Connects and logs in; the current folder is then the one the server
    // starts the account in. Throws FtpError.
    void connect(const FtpSettings &settings);
    // True from a successful connect() to disconnect(), idle spells included.
    bool isConnected() const { return connected_; }
    void disconnect();

    // Changes the current remote folder (absolute, or relative to the
    // current one); throws FtpError when the server refuses it.
    void cd(const std::string &folder);
    const std::string &currentFolder() const { return folder_; }

    // Binary "RETR name" in the current folder into `localPath`. The data go
    // to a temporary file beside it that replaces `localPath` only when the
    // whole file has arrived; on failure the old file is left as it was.
    // With a `limit` (bytes), a larger file is stopped as soon as it passes
    // it and FtpTooLarge is thrown.
    void retrieve(const std::string &name, const std::string &localPath, std::uint64_t limit = 0);
    // Binary "STOR name" of `localPath` into the current folder; the remote
    // file is replaced whole.
    void store(const std::string &localPath, const std::string &name);

    // Control connections opened so far (1 while the login is kept).
    long connectionsOpened() const { return connections_; }
    // Commands tried again on a fresh login after the server had closed the session.
    long reopenings() const { return reopenings_; }

    struct Library;

private:
    using Time = std::chrono::steady_clock::time_point;

    std::string urlFor(const std::string &folder, const std::string &name) const;
    // Runs the transfer set up on the handle; throws FtpError with `what`.
    void perform(const std::string &what);
    // Runs `op` (a command under the mutex); when it failed without a definite
    // refusal from the server, once more on a fresh login.
    template <class Op> void withReopen(Op op);
    void cdLocked(const std::string &folder);
    void retrieveLocked(const std::string &name, const std::string &localPath, std::uint64_t limit);
    void storeLocked(const std::string &localPath, const std::string &name);
    // Loads the library, makes the handle and logs in; starts the idle watch.
    void logIn();
    // The handle, logged in again when the idle watch had closed it; throws
    // FtpError when the session is not connected or the login fails.
    void *loggedIn();
    void closeHandle();
    // When the control connection counts as idle: a while after its last use.
    Time idleUntil() const;
    // Closes the handle and lets the library go once the session is idle.
    void watchIdle();

    // Guards everything below against the idle watch.
    std::mutex mutex_;
    std::condition_variable idleWake_;
    std::thread idleWatch_;
    std::atomic<bool> connected_{false};
    std::shared_ptr<const Library> curl_;
    void *handle_ = nullptr;
    FtpSettings settings_;
    std::string base_;   // "ftp://host:port/"
    std::string folder_; // absolute current folder
    long connections_ = 0;
    long reopenings_ = 0;
    int controlPort_ = -1;
    // The last perform() failed in a way a fresh login may cure.
    bool reopenable_ = false;
    // The next perform() opens a new control connection.
    bool fresh_ = false;
    // When the control connection last carried a command.
    Time lastUse_{};
    char errorBuffer_[256] = {};
};

} // namespace platform::ftp
