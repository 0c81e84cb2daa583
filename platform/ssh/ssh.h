// Secure shell to the controller: one kept session per owner, a new channel for
// every command, secure copy both ways, and the quoting every remote command
// line needs. Built on libssh; nothing outside this folder sees libssh types.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ssh {

// Any failure of the session, a channel, a command or a copy.
class SshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The controller's host key is not in the known-hosts file, or differs from it.
class HostKeyError : public SshError {
public:
    HostKeyError(const std::string &what, std::string fingerprint)
        : SshError(what), fingerprint_(std::move(fingerprint)) {}
    // "SHA256:..." of the key the server offered.
    const std::string &fingerprint() const { return fingerprint_; }

private:
    std::string fingerprint_;
};

// A download stopped because the file is larger than its limit.
class SshTooLarge : public SshError {
public:
    using SshError::SshError;
};

struct SshSettings {
    std::string host;
    int port = 22;
    std::string user;
    std::string password;
    // OpenSSH-format known_hosts; the only store consulted. Entries for a port
    // other than 22 are written "[host]:port".
    std::string knownHostsFile;
    // Connect and per-read limit. A command that prints nothing for this long
    // fails instead of hanging its thread. 0 or less: the default.
    static constexpr int kDefaultTimeoutSeconds = 30;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    int timeout() const { return timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds; }
    // A command that cannot start because the server closed the session (a
    // restart, its idle limit) connects again once, at once, host key checked
    // as at first, and starts again; a second failure is thrown.
    bool reopenClosed = false;
};

// The host key a server offers, and how it stands against the known-hosts file.
struct HostKeyOffer {
    enum class Standing { Known, Unknown, Changed };
    Standing standing = Standing::Unknown;
    std::string fingerprint;    // "SHA256:..."
    std::string knownHostsLine; // the entry that lists this key for the host and port
};

// Connects without logging in and reads the key the server offers. Throws
// SshError when the server cannot be reached.
HostKeyOffer offeredHostKey(const SshSettings &settings);
// Adds the offer's entry to settings.knownHostsFile (written whole, a new file
// owner-only). Only for a key someone has confirmed: nothing here checks it.
void trustHostKey(const SshSettings &settings, const HostKeyOffer &offer);

// POSIX single-quote form: the text becomes exactly one shell word, whatever it
// holds ("it's" -> 'it'\''s'). Every text placed into a remote command line
// goes through here.
std::string shellQuote(const std::string &text);

struct CommandResult {
    std::vector<std::string> out; // standard output lines, line breaks removed
    std::vector<std::string> err; // standard error lines, line breaks removed
    int exitStatus = -1;
};

class SshSession;

// One running remote command on its own channel. Lines come without their
// trailing "\n". Destroying it closes the channel (the remote side sees EOF);
// closing its session ends it as well (reads then report the end).
class SshCommand {
public:
    ~SshCommand();
    SshCommand(const SshCommand &) = delete;
    SshCommand &operator=(const SshCommand &) = delete;

    // Next line of standard output / error; false once the stream has ended.
    // A last line without a line break is still returned.
    bool readLine(std::string &line);
    bool readErrorLine(std::string &line);
    // Reads both streams to their end.
    void readAll(std::vector<std::string> &out, std::vector<std::string> &err);
    // Waits for the command to end; -1 when the server sent no status.
    // Output not read by then is dropped.
    int exitStatus();

    // Raw byte access for protocols spoken over the channel (secure copy).
    void write(const void *data, std::size_t len);
    void sendEof();
    // Reads exactly len bytes of standard output or throws.
    void readExact(void *data, std::size_t len);
    void close();

private:
    friend class SshSession;
    SshCommand(SshSession &session, void *channel);
    // The session is closing: the channel goes with it.
    void detach();
    bool readLineFrom(int stream, std::string &line);
    // Reads what is there of one stream into its buffer; false at end of stream.
    bool fill(int stream);

    SshSession *session_; // null once the session has closed
    void *channel_;
    std::string buf_[2];
};

// Not for use by more than one thread at a time. Close it (or let it go out of
// scope) before the program's exit handlers run: the crypto library beneath is
// torn down by one of them.
class SshSession {
public:
    SshSession();
    ~SshSession();
    SshSession(const SshSession &) = delete;
    SshSession &operator=(const SshSession &) = delete;

    // Connects, verifies the host key against settings.knownHostsFile and logs
    // in with the password. Throws HostKeyError / SshError; the session is then
    // closed.
    void connect(const SshSettings &settings);
    bool isConnected() const;
    // Harmless when already closed.
    void disconnect();

    // Starts `commandLine` on a new channel. Quote every inserted text with
    // shellQuote(). Finish or drop one command before starting the next: a
    // server may serve a session's channels one after the other.
    std::unique_ptr<SshCommand> start(const std::string &commandLine);
    // Runs `commandLine` to its end and collects its output.
    CommandResult run(const std::string &commandLine);

    // Secure copy. Both keep the file's modification time; a download is
    // written to a temporary file beside `localPath` and renamed into place
    // only when complete, so a failed copy leaves the old file untouched.
    // A download of a file larger than `limit` bytes (0: no limit) is
    // refused before its data are read, with SshTooLarge.
    void upload(const std::string &localPath, const std::string &remotePath);
    void download(const std::string &remotePath, const std::string &localPath, std::uint64_t limit = 0);

    const SshSettings &settings() const { return settings_; }
    // Sessions opened again after the server had closed them.
    long reopenings() const { return reopenings_; }

private:
    std::unique_ptr<SshCommand> startOnce(const std::string &commandLine);
    friend class SshCommand;
    std::string lastError() const;
    void forget(SshCommand *cmd);

    void *session_ = nullptr;
    SshSettings settings_;
    int timeoutMs_ = SshSettings::kDefaultTimeoutSeconds * 1000;
    std::vector<SshCommand *> commands_; // running commands, closed with the session
    bool wanted_ = false;                // connected by the owner and not yet disconnected by it
    long reopenings_ = 0;
};

} // namespace platform::ssh
