// FTP service of the virtual controller: pyftpdlib run by the system's Python
// as a child process. The account's password reaches it through its standard
// input, never its command line; the child ends when that input closes, so it
// cannot outlive the virtual controller.
#pragma once

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sim::services {

struct FtpServerConfig {
    std::string bindAddress = "127.0.0.1";
    int port = 0;
    std::string python = "/usr/bin/python3";
    std::string root; // controller root folder; FTP paths are controller paths
    std::string user;
    std::string password;
    std::string home;                  // controller path the session starts in
    std::vector<std::string> writable; // controller paths the account may change
};

class FtpServer {
public:
    explicit FtpServer(FtpServerConfig config);
    ~FtpServer();
    // Starts the server; once started, again on the same port. Throws
    // std::runtime_error.
    void start();
    void stop();
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }

    // Faults for tests, in force when the call returns; a restart clears them.
    // `command` is "STOR" or "RETR": answered 550 while refused.
    void refuse(const std::string &command, bool on);
    // Closes every client's control connection, as an idle limit would.
    void dropSessions();
    // While on, the service is frozen: connections are taken (by the
    // system's listen queue) and nothing is answered on any of them, the
    // greeting included, as with a wedged controller. Other faults wait for off.
    void hang(bool on);

private:
    // One fault line to the server process and its "OK"; throws when the
    // process does not answer.
    void tell(const std::string &line);

    FtpServerConfig config_;
    std::mutex mutex_; // one fault line at a time
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
    bool hung_ = false; // guarded by mutex_
};

} // namespace sim::services
