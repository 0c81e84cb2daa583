// The built qx90-sim with its secure shell and FTP switched on: the pendant's
// clients log in with the passwords of its settings file, and the installed
// status script reads the simulator's live status through the environment the
// server gives it.
#include "platform/ftp/ftp.h"
#include "platform/ssh/ssh.h"
#include "sim/services/files.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/qx90-simsvc-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

void copyInto(const fs::path &from, const fs::path &to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

} // namespace

TEST(SimServices, PendantClientsReachTheSimulatorsServices) {
    TempDir dir;
    const std::string root = dir.path + "/controller";
    const std::string config = dir.path + "/services.json";
    sim::services::writeFileAtomically(config, R"({"user_password": "u-pw", "root_password": "r-pw"})", 0600);

    // The controller-side set, as the pendant's update would install it.
    const fs::path set = fs::path(PENDANT_SOURCE_DIR) / "update/controller";
    copyInto(set / "opt_qx90_tools/read_position.py", root + "/opt/qx90/tools/read_position.py");
    copyInto(set / "usr_lib_python2.7_sitepackage/qx90sys.py",
             root + "/usr/lib/python2.7/site-packages/qx90sys.py");
    copyInto(QX90SHM_LIBRARY, root + "/opt/qx90/lib/libqx90shm.so");

    simtest::SimProcess sim({"--root", root, "--ssh-port", "0", "--ftp-port", "0", "--config", config});
    ASSERT_GT(sim.port("ssh"), 0);
    ASSERT_GT(sim.port("ftp"), 0);

    const std::string pub = sim::services::readFile(root + "/etc/ssh_host_ed25519_key.pub");
    const std::string knownHosts = dir.path + "/known_hosts";
    sim::services::writeFileAtomically(knownHosts,
                                       "[127.0.0.1]:" + std::to_string(sim.port("ssh")) + " " + pub, 0644);

    platform::ssh::SshSettings s;
    s.host = "127.0.0.1";
    s.port = sim.port("ssh");
    s.user = "qx90usr";
    s.password = "u-pw";
    s.knownHostsFile = knownHosts;
    platform::ssh::SshSession ssh;
    ASSERT_NO_THROW(ssh.connect(s));

    auto r = ssh.run("python /opt/qx90/tools/read_position.py");
    ASSERT_EQ(r.exitStatus, 0) << (r.err.empty() ? "" : r.err.front());
    ASSERT_FALSE(r.out.empty());
    EXPECT_GE(std::count(r.out[0].begin(), r.out[0].end(), ','), 32) << r.out[0];

    s.user = "root";
    s.password = "u-pw";
    platform::ssh::SshSession wrong;
    EXPECT_THROW(wrong.connect(s), platform::ssh::SshError);

    platform::ftp::FtpSession ftp;
    platform::ftp::FtpSettings f;
    f.host = "127.0.0.1";
    f.port = sim.port("ftp");
    f.user = "qx90usr";
    f.password = "u-pw";
    ASSERT_NO_THROW(ftp.connect(f));
    sim::services::writeFileAtomically(dir.path + "/prog.json", "{}", 0644);
    ftp.store(dir.path + "/prog.json", "prog.json");
    EXPECT_EQ(ssh.run("cat prog.json").out, (std::vector<std::string>{"{}"}));
}
