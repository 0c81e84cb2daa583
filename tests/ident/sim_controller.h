// A virtual controller with its secure shell on loopback and the controller-side
// scripts installed, for tests that run the status reader and the watches over
// the real link.
//
//   SimController c({"--model", "QMJ0600A"});
//   VEXO reader(c.userSettings(), hooks);   // status script over secure shell
//   c.sim.controlOk("alarm singular on");
#pragma once

#include "platform/ssh/ssh.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef QX90SHM_LIBRARY
#error "sim_controller.h needs QX90SHM_LIBRARY"
#endif

namespace simtest {

class SimController {
public:
    explicit SimController(std::vector<std::string> extra = {}) {
        namespace fs = std::filesystem;
        char tmpl[] = "/tmp/qx90-hwatch-XXXXXX";
        dir = mkdtemp(tmpl);
        root = dir + "/controller";
        const fs::path set = fs::path(PENDANT_SOURCE_DIR) / "update/controller";
        for (const char *f : {"read_position.py", "socket_checker.sh", "socket_checker.py"})
            copy(set / "opt_qx90_tools" / f, root + "/opt/qx90/tools/" + f);
        copy(set / "usr_lib_python2.7_sitepackage/qx90sys.py",
             root + "/usr/lib/python2.7/site-packages/qx90sys.py");
        copy(QX90SHM_LIBRARY, root + "/opt/qx90/lib/libqx90shm.so");
        fs::create_directories(root + "/tmp");
        write(dir + "/services.json", R"({"user_password": "u-pw", "root_password": "r-pw"})");
        std::vector<std::string> args = {"--root",     root, "--ssh-port", "0",
                                         "--ftp-port", "0",  "--config",   dir + "/services.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(args);
        std::ifstream pub(root + "/etc/ssh_host_ed25519_key.pub");
        std::stringstream key;
        key << pub.rdbuf();
        write(dir + "/known_hosts", "[127.0.0.1]:" + std::to_string(sim->port("ssh")) + " " + key.str());
    }
    ~SimController() {
        sim.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    platform::ssh::SshSettings userSettings() const {
        platform::ssh::SshSettings s;
        s.host = "127.0.0.1";
        s.port = sim->port("ssh");
        s.user = "qx90usr";
        s.password = "u-pw";
        s.knownHostsFile = dir + "/known_hosts";
        s.timeoutSeconds = 20;
        return s;
    }
    platform::ssh::SshSettings rootSettings() const {
        auto s = userSettings();
        s.user = "root";
        s.password = "r-pw";
        return s;
    }

    std::string dir, root;
    std::unique_ptr<SimProcess> sim;

private:
    static void copy(const std::filesystem::path &from, const std::string &to) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }
    static void write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
};

// Processes GUI events until `done` or `seconds` pass; returns `done()`.
inline bool waitFor(const std::function<bool()> &done, double seconds = 20) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace simtest
