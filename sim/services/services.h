// The virtual controller's secure shell and FTP services, served on loopback
// from a controller root folder of their own:
//   ROOT/opt/qx90, ROOT/home/<user>, ROOT/root, ROOT/tmp and
//   ROOT/usr/lib/python2.7/site-packages stand for the controller's folders;
//   ROOT/etc keeps the host key and the saved clock offset.
#pragma once

#include "link/controller_paths.h"
#include "link/ports.h"

#include <memory>
#include <mutex>
#include <string>

namespace sim::services {

class ControllerClock;
class SshServer;
class FtpServer;

struct ServicesConfig {
    std::string root;                      // controller root folder (made when missing)
    std::string bindAddress = "127.0.0.1"; // loopback only
    int sshPort = ports::kVirtualSsh;      // 0: any free port (see Services::sshPort())
    int ftpPort = ports::kVirtualFtp;      // 0: any free port; -1: no FTP
    std::string userName = controller_paths::kDefaultUser;
    std::string userPassword;          // empty: the account cannot log in
    std::string rootPassword;          // empty: the account cannot log in
    std::string shmName;               // status segment name handed to scripts (QX90_SHM)
    int commandPort = ports::kCommand; // command server port handed to scripts (QX90_CMD_PORT)
    std::string python = "/usr/bin/python3";
};

// Reads the settings file (JSON object) into `config`, keeping the fields it
// does not name:
//   {"user_name": "qx90usr", "user_password": "...", "root_password": "...", "shm_name": "/qx90shm",
//    "command_port": 12345, "ssh_port": 2222, "ftp_port": 2121, "root": "DIR"}
// Throws std::runtime_error with the file name on a missing or bad file.
void loadServicesConfig(const std::string &file, ServicesConfig &config);

class Services {
public:
    explicit Services(ServicesConfig config);
    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    // Prepares the root folder and host key, then starts both servers.
    // Throws std::runtime_error when either cannot start.
    void start();
    void stop();

    int sshPort() const;
    int ftpPort() const;
    // "[127.0.0.1]:PORT ssh-ed25519 AAAA..." - the line a known_hosts file
    // needs to trust this controller.
    std::string knownHostsLine() const;
    ControllerClock &clock();

    // Faults for tests and demonstrations; each returns "" or what went wrong.
    // `what`: "refuse-store", "refuse-retrieve", "hang" (with `on`), "drop", "stop", "start".
    std::string ftpFault(const std::string &what, bool on = true);
    // Ends the secure-shell sessions running no command (`all`: every one);
    // the number ended.
    int dropSshSessions(bool all);
    // While on, the secure shell accepts connections and answers nothing on
    // any of them, as a wedged service does.
    void hangSsh(bool on);
    const ServicesConfig &config() const { return config_; }

private:
    ServicesConfig config_;
    std::unique_ptr<ControllerClock> clock_;
    std::unique_ptr<SshServer> ssh_;
    std::unique_ptr<FtpServer> ftp_;
    std::mutex faultMutex_; // one FTP fault (stop, start, ...) at a time
};

} // namespace sim::services
