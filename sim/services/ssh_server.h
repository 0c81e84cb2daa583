// Secure-shell server of the virtual controller (libssh server API): password
// logins for the controller's accounts, one thread per connection, the served
// commands of commands.h on exec channels, one after the other.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssh_session_struct; // libssh's session

namespace sim::services {

class ControllerClock;

struct SshAccount {
    std::string name;
    std::string password; // empty: cannot log in
    std::string home;     // controller path of its home folder
};

struct SshServerConfig {
    std::string bindAddress = "127.0.0.1";
    int port = 0;
    std::string hostKeyFile; // made (ed25519) when missing, with a ".pub" beside it
    std::string root;        // controller root folder
    std::vector<SshAccount> accounts;
    std::string python = "/usr/bin/python3";
    std::vector<std::string> scriptEnv; // environment of scripts, HOME/USER added per account
    ControllerClock *clock = nullptr;
};

class SshServer {
public:
    // Sessions served at once; more are disconnected at once.
    static constexpr int kMaxConnections = 16;

    explicit SshServer(SshServerConfig config);
    ~SshServer();
    void start(); // throws std::runtime_error
    void stop();
    int port() const { return port_; }
    // Ends sessions at once (the client sees its connection closed); new
    // logins are served as before. Without `all` only sessions running no
    // command go, as under an idle limit. Returns how many were ended.
    int dropSessions(bool all);
    // "ssh-ed25519 AAAA..." of the host key.
    const std::string &publicKey() const { return publicKey_; }

private:
    struct Connection;
    void acceptLoop();
    void serve(Connection &c);
    const SshAccount *login(ssh_session_struct *s);
    void serveCommands(ssh_session_struct *s, const SshAccount &account, std::atomic<bool> &busy);
    void reapFinished(bool all);
    int openConnections();

    SshServerConfig config_;
    void *bind_ = nullptr;
    int port_ = 0;
    std::string publicKey_;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex connMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace sim::services
