#include "sim/services/services.h"

#include "sim/services/commands.h"
#include "sim/services/controller_clock.h"
#include "sim/services/files.h"
#include "sim/services/ftp_server.h"
#include "sim/services/ssh_server.h"

#include "platform/pyjson.h"

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::services {

// Settings are stored one by one as they are checked, so when a later one has the wrong type and
// this throws, the earlier ones have already changed.
void loadServicesConfig(const std::string &file, ServicesConfig &config) {
    pyjson::Value v;
    try {
        v = pyjson::loads(readFile(file));
    } catch (const std::exception &e) {
        throw std::runtime_error("services settings " + file + ": " + e.what());
    }
    if (!v.isObject()) throw std::runtime_error("services settings " + file + ": not a JSON object");
    // An absent key leaves the field as it was; a present key of the wrong type is an error.
    auto text = [&](const char *key, std::string &out) {
        if (const auto *f = v.find(key)) {
            if (!f->isString())
                throw std::runtime_error("services settings " + file + ": \"" + key + "\" must be text");
            out = f->asString();
        }
    };
    auto number = [&](const char *key, int &out) {
        if (const auto *f = v.find(key)) {
            if (!f->isInt())
                throw std::runtime_error("services settings " + file + ": \"" + key + "\" must be a number");
            out = static_cast<int>(f->asInt());
        }
    };
    text("user_name", config.userName);
    text("user_password", config.userPassword);
    text("root_password", config.rootPassword);
    text("shm_name", config.shmName);
    text("root", config.root);
    number("command_port", config.commandPort);
    number("ssh_port", config.sshPort);
    number("ftp_port", config.ftpPort);
}

Services::Services(ServicesConfig config) : config_(std::move(config)) {}

Services::~Services() { stop(); }

void Services::start() {
    if (config_.root.empty()) throw std::runtime_error("services: no controller root folder given");
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error is not looked at here, because a root that cannot be made also fails in the loop
    // below, which names the folder.
    fs::create_directories(config_.root, ec);
    // An absolute path does not depend on the working directory, which child processes may not
    // share. Normalising can leave a trailing slash; it is cut off because paths are formed as
    // root + "/etc".
    config_.root = fs::absolute(config_.root).lexically_normal().string();
    while (config_.root.size() > 1 && config_.root.back() == '/')
        config_.root.pop_back();
    const std::string userHome = controller_paths::home(config_.userName);
    for (const std::string &sub : {std::string("/etc"), std::string(controller_paths::kToolsDir),
                                   std::string(controller_paths::kLibDir), userHome, std::string("/root"),
                                   std::string("/tmp"), std::string(controller_paths::kSiteDir)}) {
        fs::create_directories(config_.root + sub, ec);
        if (ec) throw std::runtime_error("services: cannot make " + config_.root + sub + ": " + ec.message());
    }
    // Only the account that runs the simulator may read its controller's files:
    // they hold the host key and whatever the pendant uploads.
    fs::permissions(config_.root, fs::perms::owner_all, ec);
    if (ec) throw std::runtime_error("services: cannot restrict " + config_.root + ": " + ec.message());
    // A client that goes away mid-write must not end the whole controller.
    std::signal(SIGPIPE, SIG_IGN);

    // The SSH server gets a plain pointer to the clock, so the clock is built first. It is also
    // declared before the server in the class and therefore destroyed after it.
    clock_ = std::make_unique<ControllerClock>(config_.root + "/etc/hwclock_offset");

    SshServerConfig sc;
    sc.bindAddress = config_.bindAddress;
    sc.port = config_.sshPort;
    sc.hostKeyFile = config_.root + "/etc/ssh_host_ed25519_key";
    sc.root = config_.root;
    sc.accounts = {{config_.userName, config_.userPassword, userHome},
                   {"root", config_.rootPassword, "/root"}};
    sc.python = config_.python;
    sc.clock = clock_.get();
    sc.scriptEnv = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "QX90_ROOT=" + config_.root,
                    "QX90_SHM=" + config_.shmName, "QX90_CMD_PORT=" + std::to_string(config_.commandPort),
                    "QX90_PYTHON=" + config_.python,
                    "PYTHONPATH=" + config_.root + "/usr/lib/python2.7/site-packages",
                    "PYTHONDONTWRITEBYTECODE=1",
                    // Lets detached scripts (the link watcher) end with the simulator.
                    "QX90_SIM_PID=" + std::to_string(::getpid())};
    ssh_ = std::make_unique<SshServer>(sc);
    ssh_->start();

    if (config_.ftpPort >= 0) {
        FtpServerConfig fc;
        fc.bindAddress = config_.bindAddress;
        fc.port = config_.ftpPort;
        fc.python = config_.python;
        fc.root = config_.root;
        fc.user = config_.userName;
        fc.password = config_.userPassword;
        fc.home = userHome;
        // Elsewhere under the root the script lets the account only change folder and list.
        fc.writable = {userHome, "/tmp"};
        ftp_ = std::make_unique<FtpServer>(fc);
        try {
            ftp_->start();
        } catch (...) {
            // The caller gets both servers or neither, so SSH is taken down again before the error
            // goes on.
            ftp_.reset();
            ssh_->stop();
            throw;
        }
    }
}

void Services::stop() {
    if (ftp_) ftp_->stop();
    if (ssh_) ssh_->stop();
}

int Services::sshPort() const { return ssh_ ? ssh_->port() : 0; }
int Services::ftpPort() const { return ftp_ ? ftp_->port() : 0; }

std::string Services::knownHostsLine() const {
    if (!ssh_) return {};
    const std::string &host = config_.bindAddress;
    // A known_hosts entry has the bare host for port 22 and otherwise brackets and the port, as in
    // [host]:2222.
    const std::string name = sshPort() == 22 ? host : "[" + host + "]:" + std::to_string(sshPort());
    return name + " " + ssh_->publicKey();
}

// Valid only once start() has created the clock.
ControllerClock &Services::clock() { return *clock_; }

std::string Services::ftpFault(const std::string &what, bool on) {
    if (!ftp_) return "no ftp service";
    std::lock_guard<std::mutex> lock(faultMutex_);
    try {
        if (what == "refuse-store")
            ftp_->refuse("STOR", on);
        else if (what == "refuse-retrieve")
            ftp_->refuse("RETR", on);
        else if (what == "drop")
            ftp_->dropSessions();
        else if (what == "stop")
            ftp_->stop();
        else if (what == "start")
            ftp_->start();
        else if (what == "hang")
            ftp_->hang(on);
        else
            return "unknown ftp fault " + what;
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

int Services::dropSshSessions(bool all) { return ssh_ ? ssh_->dropSessions(all) : 0; }

void Services::hangSsh(bool on) {
    if (ssh_) ssh_->hang(on);
}

} // namespace sim::services
