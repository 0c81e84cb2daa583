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
    // While on, connections are accepted and nothing is answered on any of
    // them (no greeting to a new one, no reply on an open one), as a wedged
    // service does; off, each goes on where it stood.
    void hang(bool on) { hung_ = on; }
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
    // Returns once the service is not hanging; false when it is stopping.
    bool waitWhileHung();

    SshServerConfig config_;
    void *bind_ = nullptr;
    int port_ = 0;
    std::string publicKey_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hung_{false};
    std::thread acceptThread_;
    std::mutex connMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace sim::services
