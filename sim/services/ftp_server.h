// FTP service of the virtual controller: pyftpdlib run by the system's Python
// as a child process. The account's password reaches it through its standard
// input, never its command line; the child ends when that input closes, so it
// cannot outlive the virtual controller.
#pragma once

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
    void start(); // throws std::runtime_error
    void stop();
    int port() const { return port_; }

private:
    FtpServerConfig config_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

} // namespace sim::services
