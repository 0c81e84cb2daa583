// The built qx90-sim with its secure shell and FTP switched on: the pendant's
// clients log in with the passwords of its settings file, and the installed
// status script reads the simulator's live status through the environment the
// server gives it.
#include "link/controller_paths.h"
#include "platform/ftp/ftp.h"
#include "platform/ssh/ssh.h"
#include "sim/services/files.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the simulator program as a separate process and works on its services from outside, through
// the pendant's SSH and FTP sessions, bare sockets and the control channel. The simulator has to
// be started before a client can log in, because the ports are known and the host key can be read
// from the root folder only then. ServicesSim does this sequence once for the tests that switch
// faults on and off. Results are checked twice where possible: by what the client reports and by
// the files found under the controller root on disk.
struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/qx90-simsvc-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code form keeps a failed removal from throwing out of the destructor, which
        // would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

void copyInto(const fs::path &from, const fs::path &to) {
    // copy_file creates no folders and by default fails on an existing target, hence the parents
    // first and the overwrite option.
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
    copyInto(set / "opt_qx90_tools/read_position.py", root + controller_paths::tool("read_position.py"));
    copyInto(set / "usr_lib_python2.7_sitepackage/qx90sys.py",
             root + controller_paths::kSiteDir + "qx90sys.py");
    copyInto(QX90SHM_LIBRARY, root + controller_paths::library());

    // Port 0 leaves the choice of a free port to the system; sim.port gives the number that was
    // really taken.
    simtest::SimProcess sim({"--root", root, "--ssh-port", "0", "--ftp-port", "0", "--config", config});
    ASSERT_GT(sim.port("ssh"), 0);
    ASSERT_GT(sim.port("ftp"), 0);

    const std::string pub = sim::services::readFile(root + "/etc/ssh_host_ed25519_key.pub");
    const std::string knownHosts = dir.path + "/known_hosts";
    // known_hosts names a host on a port other than 22 as [address]:port, followed by the key type
    // and key from the .pub file.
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

    auto r = ssh.run(controller_paths::statusCommand());
    ASSERT_EQ(r.exitStatus, 0) << (r.err.empty() ? "" : r.err.front());
    ASSERT_FALSE(r.out.empty());
    // 32 commas mean a status line of at least 33 fields.
    EXPECT_GE(std::count(r.out[0].begin(), r.out[0].end(), ','), 32) << r.out[0];

    // The settings are reused with only the account changed: the user's password must not open the
    // root account.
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
    // Both names are relative, so this also shows that FTP and the shell start in the same home
    // folder.
    EXPECT_EQ(ssh.run("cat prog.json").out, (std::vector<std::string>{"{}"}));
}

namespace {

// A simulator with its services and the pendant's settings for both.
struct ServicesSim {
    // Declared first because root is built from its path, and because members are destroyed in
    // reverse: the simulator goes before its folder is removed.
    TempDir dir;
    std::string root = dir.path + "/controller";
    std::unique_ptr<simtest::SimProcess> sim;
    platform::ssh::SshSettings ssh;
    platform::ftp::FtpSettings ftp;

    ServicesSim() {
        const std::string config = dir.path + "/services.json";
        sim::services::writeFileAtomically(config, R"({"user_password": "u-pw", "root_password": "r-pw"})",
                                           0600);
        sim = std::make_unique<simtest::SimProcess>(std::vector<std::string>{
            "--root", root, "--ssh-port", "0", "--ftp-port", "0", "--config", config});
        ssh.host = ftp.host = "127.0.0.1";
        ssh.port = sim->port("ssh");
        ftp.port = sim->port("ftp");
        ssh.user = ftp.user = "qx90usr";
        ssh.password = ftp.password = "u-pw";
        ssh.knownHostsFile = dir.path + "/known_hosts";
        ssh.timeoutSeconds = ftp.timeoutSeconds = 20;
        ssh.reopenClosed = true;
        // Comes last, since it needs the running server's key file as well as the port and file
        // name set above.
        trustKey(sim::services::readFile(root + "/etc/ssh_host_ed25519_key.pub"));
    }
    // Replaces the whole file, so the key trusted before is no longer in it.
    void trustKey(const std::string &pub) {
        sim::services::writeFileAtomically(ssh.knownHostsFile,
                                           "[127.0.0.1]:" + std::to_string(ssh.port) + " " + pub, 0644);
    }
    std::string home(const std::string &name) const { return root + "/home/qx90usr/" + name; }
};

} // namespace

// The faults of the control channel, seen by the pendant's clients: refused
// transfers stay refused (no second try), dropped sessions are opened again
// once for the same call, a stopped service fails until it is started again.
TEST(SimServices, FtpFaultsAndOneReopeningPerCall) {
    ServicesSim s;
    platform::ftp::FtpSession ftp;
    ASSERT_NO_THROW(ftp.connect(s.ftp));
    const std::string local = s.dir.path + "/prog";
    sim::services::writeFileAtomically(local, "one", 0644);
    ftp.store(local, "prog");

    s.sim->controlOk("ftp refuse store on");
    sim::services::writeFileAtomically(local, "two", 0644);
    EXPECT_THROW(ftp.store(local, "prog"), platform::ftp::FtpError);
    // The refused store must leave the earlier content whole, neither emptied nor partly
    // overwritten.
    EXPECT_EQ(sim::services::readFile(s.home("prog")), "one");
    EXPECT_EQ(ftp.reopenings(), 0) << "a 550 is an answer, not a dropped session";
    s.sim->controlOk("ftp refuse retrieve on");
    EXPECT_THROW(ftp.retrieve("prog", s.dir.path + "/back"), platform::ftp::FtpError);
    s.sim->controlOk("ftp refuse store off");
    s.sim->controlOk("ftp refuse retrieve off");
    ftp.store(local, "prog");
    EXPECT_EQ(sim::services::readFile(s.home("prog")), "two");

    // Counted from here, so that logins made earlier in the test do not matter.
    const long before = ftp.connectionsOpened();
    s.sim->controlOk("ftp drop");
    sim::services::writeFileAtomically(local, "three", 0644);
    ASSERT_NO_THROW(ftp.store(local, "prog"));
    EXPECT_EQ(sim::services::readFile(s.home("prog")), "three");
    EXPECT_EQ(ftp.connectionsOpened(), before + 1) << "one new login";

    s.sim->controlOk("ftp stop");
    // Reopening cannot help while nothing listens. The same session object is used again after the
    // start, without a new connect by the test.
    EXPECT_THROW(ftp.cd("/home/qx90usr"), platform::ftp::FtpError);
    s.sim->controlOk("ftp start");
    ASSERT_NO_THROW(ftp.retrieve("prog", s.dir.path + "/back"));
    EXPECT_EQ(sim::services::readFile(s.dir.path + "/back"), "three");
}

TEST(SimServices, SshSessionsTheControllerClosedAreOpenedAgainWithTheirHostKeyChecked) {
    ServicesSim s;
    platform::ssh::SshSession ssh;
    ASSERT_NO_THROW(ssh.connect(s.ssh));
    sim::services::writeFileAtomically(s.home("f"), "a\n", 0644);
    EXPECT_EQ(ssh.run("cat f").out, std::vector<std::string>{"a"});

    EXPECT_EQ(s.sim->controlOk("ssh drop"), "1");
    EXPECT_EQ(ssh.run("cat f").out, std::vector<std::string>{"a"});
    EXPECT_EQ(ssh.reopenings(), 1);

    // Without the setting a closed session stays closed, as before.
    platform::ssh::SshSettings plain = s.ssh;
    plain.reopenClosed = false;
    platform::ssh::SshSession once;
    ASSERT_NO_THROW(once.connect(plain));
    // This closes the first session as well, so its next run has to reconnect and meets the
    // changed key below.
    s.sim->controlOk("ssh drop all");
    EXPECT_THROW(once.run("cat f"), platform::ssh::SshError);

    // A controller that comes back with another key is refused on reconnection,
    // and on every later call too.
    s.trustKey("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOcvcBgQ3DxYgrr79M3mNMnjRJvjm7O1bBVWDVK2zdbA");
    EXPECT_THROW(ssh.run("cat f"), platform::ssh::HostKeyError);
    EXPECT_THROW(ssh.run("cat f"), platform::ssh::HostKeyError);
}

namespace {

// A bare TCP connection: what a service sends, and when.
struct RawConnection {
    explicit RawConnection(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        // The outcome is only recorded, because ASSERT macros cannot be used in a constructor; the
        // test checks it where it matters.
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawConnection() { ::close(fd); }
    // What arrives within `ms` ("" when nothing does).
    std::string read(int ms) {
        pollfd p{fd, POLLIN, 0};
        // A time-out, a closed peer and an error all give the empty string. Data ends the wait
        // early, so a large `ms` costs time only when nothing comes.
        if (::poll(&p, 1, ms) <= 0) return {};
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    void send(const std::string &text) {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed check instead of a
        // SIGPIPE that would kill the test program.
        ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    int fd = -1;
    bool connected = false;
};

} // namespace

// A hung service takes connections and answers none of them, new or open,
// until it is let go; then each goes on where it stood.
TEST(SimServices, HungServicesAnswerNothingUntilLetGo) {
    ServicesSim s;
    RawConnection open(s.ftp.port);
    // Takes the greeting out of the stream, so that whatever is read later can only be the answer
    // to NOOP.
    ASSERT_EQ(open.read(10000).substr(0, 3), "220");
    for (const char *service : {"ftp", "ssh"}) {
        SCOPED_TRACE(service);
        const bool isFtp = std::string(service) == "ftp";
        s.sim->controlOk(std::string(service) + " hang on");
        RawConnection fresh(isFtp ? s.ftp.port : s.ssh.port);
        // The system completes the handshake for a listening socket by itself, so connecting works
        // even while the service accepts nothing.
        ASSERT_TRUE(fresh.connected) << "a hung service still takes the connection";
        EXPECT_EQ(fresh.read(500), "") << "greeted while hung";
        if (isFtp) {
            open.send("NOOP\r\n");
            EXPECT_EQ(open.read(500), "") << "an open session answered while hung";
            // Uses control and not controlOk because an error reply is wanted here; rfind with
            // position 0 tests whether the reply begins with "error".
            EXPECT_EQ(s.sim->control("ftp refuse store on").rfind("error", 0), 0u)
                << "a fault taken while hung";
        }
        s.sim->controlOk(std::string(service) + " hang off");
        // The connection made during the hang now gets its greeting: 220 from FTP, or the SSH
        // version line.
        EXPECT_EQ(fresh.read(10000).substr(0, 3), isFtp ? "220" : "SSH");
        if (isFtp) {
            // The NOOP sent during the hang was kept, not lost: its 200 arrives without being sent
            // again.
            EXPECT_EQ(open.read(10000).substr(0, 3), "200");
        }
    }
    // Let go, both serve their clients as before.
    platform::ftp::FtpSession ftp;
    EXPECT_NO_THROW(ftp.connect(s.ftp));
    platform::ssh::SshSession ssh;
    ASSERT_NO_THROW(ssh.connect(s.ssh));
    sim::services::writeFileAtomically(s.home("f"), "up\n", 0644);
    EXPECT_EQ(ssh.run("cat f").out, std::vector<std::string>{"up"});
}
