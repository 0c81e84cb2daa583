// A virtual controller's secure shell and FTP on loopback, on a root folder
// in a temporary directory, shared by the tests of one program.
#pragma once

#include "platform/ssh/ssh.h"
#include "sim/services/services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

constexpr const char *kUserPassword = "user pw 'with' quotes";
constexpr const char *kRootPassword = "r00t-secret";

class ServicesTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static void shutdown();

protected:
    // Controller root folder and a scratch folder of the test's own.
    static std::string root() { return root_; }
    static std::string scratch() { return scratch_; }
    static sim::services::Services &services() { return *services_; }
    // A known_hosts file trusting the virtual controller.
    static std::string knownHosts() { return knownHosts_; }

    static platform::ssh::SshSettings userSettings();
    static platform::ssh::SshSettings rootSettings();
    // One logged-in user session for the whole program.
    static platform::ssh::SshSession &user();

    // Installs a controller-side file (host path ROOT + controllerPath).
    static void install(const std::string &controllerPath, const std::string &content, unsigned mode = 0644);

private:
    static std::string root_, scratch_, knownHosts_;
    static std::unique_ptr<sim::services::Services> services_;
    static std::unique_ptr<platform::ssh::SshSession> user_;
};

std::string readText(const std::string &path);
void writeText(const std::string &path, const std::string &content);
bool fileExists(const std::string &path);
long long mtimeOf(const std::string &path);
void setMtime(const std::string &path, long long seconds);

} // namespace testsupport
