/*
 * Runs one virtual controller for the whole test program and lends its folders, connection
 * settings and a shared login to the suites derived from the fixture. The first suite to be set up
 * builds everything in a fresh temporary directory; later ones find the server running and return
 * at once. The state is static, so files and clock changes left by one test are seen by the next.
 * After the last test a global environment ends the client session, then the server, and then
 * removes the directory.
 */
#include "services_fixture.h"

#include "sim/services/files.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace testsupport {

std::string ServicesTest::root_, ServicesTest::scratch_, ServicesTest::knownHosts_;
std::unique_ptr<sim::services::Services> ServicesTest::services_;
std::unique_ptr<platform::ssh::SshSession> ServicesTest::user_;

namespace {
std::string baseDir;
// Ends the servers and removes the folders after the last test, while the
// crypto library is still initialised (it is torn down by its own exit handler).
class Cleanup : public ::testing::Environment {
public:
    void TearDown() override {
        ServicesTest::shutdown();
        if (!baseDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(baseDir, ec);
        }
    }
};
// GoogleTest owns and deletes the environment; the pointer exists so that the registration runs
// during static initialisation.
[[maybe_unused]] ::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);
} // namespace

void ServicesTest::shutdown() {
    // The client goes before the server it is connected to. With nothing started, the function
    // does nothing.
    user_.reset();
    if (services_) services_->stop();
    services_.reset();
}

void ServicesTest::SetUpTestSuite() {
    if (services_) return;
    // mkdtemp writes the chosen name over the six X, so it needs a writable array.
    char tmpl[] = "/tmp/qx90-services-XXXXXX";
    const std::string base = mkdtemp(tmpl);
    baseDir = base;
    root_ = base + "/controller";
    scratch_ = base + "/pendant";
    std::filesystem::create_directories(scratch_);
    sim::services::ServicesConfig c;
    c.root = root_;
    c.sshPort = 0;
    c.ftpPort = 0;
    c.userPassword = kUserPassword;
    c.rootPassword = kRootPassword;
    c.shmName = "/qx90shm-test";
    services_ = std::make_unique<sim::services::Services>(c);
    services_->start();
    // The line names the port in use, so it is written after the start.
    knownHosts_ = scratch_ + "/known_hosts";
    writeText(knownHosts_, services_->knownHostsLine() + "\n");
}

void ServicesTest::TearDownTestSuite() {
    // The suite's folders stay until the program ends; other suites share them.
}

platform::ssh::SshSettings ServicesTest::userSettings() {
    platform::ssh::SshSettings s;
    s.host = "127.0.0.1";
    s.port = services_->sshPort();
    s.user = "qx90usr";
    s.password = kUserPassword;
    s.knownHostsFile = knownHosts_;
    s.timeoutSeconds = 20;
    return s;
}

platform::ssh::SshSettings ServicesTest::rootSettings() {
    auto s = userSettings();
    s.user = "root";
    s.password = kRootPassword;
    return s;
}

platform::ssh::SshSession &ServicesTest::user() {
    if (!user_) {
        user_ = std::make_unique<platform::ssh::SshSession>();
        user_->connect(userSettings());
    }
    return *user_;
}

void ServicesTest::install(const std::string &controllerPath, const std::string &content, unsigned mode) {
    const std::string host = root_ + controllerPath;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    sim::services::writeFileAtomically(host, content, mode);
}

std::string readText(const std::string &path) { return sim::services::readFile(path); }

void writeText(const std::string &path, const std::string &content) {
    sim::services::writeFileAtomically(path, content, 0644);
}

bool fileExists(const std::string &path) {
    // lstat looks at the link itself, so even a dangling symbolic link counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

long long mtimeOf(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec);
}

void setMtime(const std::string &path, long long seconds) {
    // Access and modification time both get the same whole second, which mtimeOf then returns
    // unchanged.
    struct timespec t[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

} // namespace testsupport
