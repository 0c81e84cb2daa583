// FTP session to the controller for teach files: one login kept for the life
// of the link (one libcurl handle, so its control connection is reused),
// passive data connections, binary transfers. Nothing outside this folder
// sees libcurl; it is loaded by the first connect(), which throws FtpError
// when the library is missing.
#pragma once

#include <stdexcept>
#include <string>

namespace platform::ftp {

class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FtpSettings {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    // Connect limit and the longest a transfer may stall.
    int timeoutSeconds = 30;
};

// Not for use by more than one thread at a time.
class FtpSession {
public:
    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Connects and logs in; the current folder is then the one the server
    // starts the account in. Throws FtpError.
    void connect(const FtpSettings &settings);
    bool isConnected() const { return handle_ != nullptr; }
    void disconnect();

    // Changes the current remote folder (absolute, or relative to the
    // current one); throws FtpError when the server refuses it.
    void cd(const std::string &folder);
    const std::string &currentFolder() const { return folder_; }

    // Binary "RETR name" in the current folder into `localPath`. The data go
    // to a temporary file beside it that replaces `localPath` only when the
    // whole file has arrived; on failure the old file is left as it was.
    void retrieve(const std::string &name, const std::string &localPath);
    // Binary "STOR name" of `localPath` into the current folder; the remote
    // file is replaced whole.
    void store(const std::string &localPath, const std::string &name);

    // Control connections opened so far (1 while the login is kept).
    long connectionsOpened() const { return connections_; }

private:
    std::string urlFor(const std::string &folder, const std::string &name) const;
    // Runs the transfer set up on the handle; throws FtpError with `what`.
    void perform(const std::string &what);

    void *handle_ = nullptr;
    FtpSettings settings_;
    std::string base_;   // "ftp://host:port/"
    std::string folder_; // absolute current folder
    long connections_ = 0;
    int controlPort_ = -1;
    // When the control connection last carried a command (steady clock, s).
    double lastUse_ = 0;
    char errorBuffer_[256] = {};
};

} // namespace platform::ftp
