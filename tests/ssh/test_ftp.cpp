// The pendant's FTP client against the virtual controller's FTP service on
// loopback: login, change of folder, binary store and retrieve.
#include "mapped_library.h"
#include "services_fixture.h"

#include "platform/ftp/ftp.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace testsupport;
using platform::ftp::FtpError;
using platform::ftp::FtpSession;
using platform::ftp::FtpSettings;

namespace {
// Read before any test runs: linked libraries are mapped by then.
const bool curlAtStart = libraryMapped("libcurl.so");
} // namespace

class FtpTest : public ServicesTest {
protected:
    static FtpSettings settings() {
        FtpSettings s;
        s.host = "127.0.0.1";
        s.port = services().ftpPort();
        s.user = "qx90usr";
        s.password = kUserPassword;
        s.timeoutSeconds = 20;
        return s;
    }
    static std::string binaryContent() {
        std::string c;
        for (int i = 0; i < 100000; ++i)
            c += static_cast<char>(i % 256);
        return c + "\r\n\n\r"; // line ends must not be touched
    }
};

TEST_F(FtpTest, LoginNeedsTheAccountsPassword) {
    for (const char *wrong : {"wrong", ""}) {
        SCOPED_TRACE(wrong);
        auto s = settings();
        s.password = wrong;
        FtpSession ftp;
        EXPECT_THROW(ftp.connect(s), FtpError);
        EXPECT_FALSE(ftp.isConnected());
    }
    auto s = settings();
    s.user = "root";
    s.password = kRootPassword;
    FtpSession ftp;
    EXPECT_THROW(ftp.connect(s), FtpError) << "only the user account has FTP";
}

TEST_F(FtpTest, StoreAndRetrieveInTheHomeFolderOnOneConnection) {
    EXPECT_FALSE(curlAtStart) << "libcurl is opened by the first login, not at program start";
    FtpSession ftp;
    ASSERT_NO_THROW(ftp.connect(settings()));
    EXPECT_TRUE(libraryMapped("libcurl.so"));
    EXPECT_EQ(ftp.currentFolder(), "/home/qx90usr");
    ftp.cd("/home/qx90usr");
    EXPECT_EQ(ftp.currentFolder(), "/home/qx90usr");

    const std::string content = binaryContent();
    for (const std::string name : {"teach.json", "with blank #1.json"}) {
        SCOPED_TRACE(name);
        const std::string local = scratch() + "/" + name;
        writeText(local, content);
        ASSERT_NO_THROW(ftp.store(local, name));
        EXPECT_EQ(readText(root() + "/home/qx90usr/" + name), content);

        // A second store replaces the file whole.
        writeText(local, "short");
        ftp.store(local, name);
        EXPECT_EQ(readText(root() + "/home/qx90usr/" + name), "short");

        writeText(root() + "/home/qx90usr/" + name, content);
        const std::string back = scratch() + "/back-" + name;
        writeText(back, "old");
        ASSERT_NO_THROW(ftp.retrieve(name, back));
        EXPECT_EQ(readText(back), content);
    }
    // Relative changes of folder and back.
    ftp.cd("../../tmp");
    EXPECT_EQ(ftp.currentFolder(), "/tmp");
    writeText(scratch() + "/in-tmp", "t");
    ftp.store(scratch() + "/in-tmp", "in-tmp");
    EXPECT_EQ(readText(root() + "/tmp/in-tmp"), "t");
    ftp.cd("/home/qx90usr/");
    EXPECT_EQ(ftp.currentFolder(), "/home/qx90usr");
    EXPECT_EQ(ftp.connectionsOpened(), 1) << "the control connection was not kept";
}

// An operator opens a teach file and saves it a while later: the kept session
// must still work after sitting idle longer than its response time-out, and
// libcurl is not kept loaded meanwhile.
TEST_F(FtpTest, KeptSessionWorksAfterAnIdleSpell) {
    auto s = settings();
    s.timeoutSeconds = 2;
    FtpSession ftp;
    ASSERT_NO_THROW(ftp.connect(s));
    ftp.cd("/tmp");
    writeText(scratch() + "/idle", "before");
    ASSERT_NO_THROW(ftp.store(scratch() + "/idle", "idle"));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (libraryMapped("libcurl.so") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(libraryMapped("libcurl.so")) << "libcurl stayed loaded in an idle session";
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_EQ(ftp.currentFolder(), "/tmp");

    writeText(scratch() + "/idle", "after");
    EXPECT_NO_THROW(ftp.store(scratch() + "/idle", "idle")); // still in /tmp
    EXPECT_EQ(readText(root() + "/tmp/idle"), "after");
    EXPECT_NO_THROW(ftp.cd("/home/qx90usr"));
    EXPECT_NO_THROW(ftp.store(scratch() + "/idle", "idle"));
    EXPECT_EQ(readText(root() + "/home/qx90usr/idle"), "after");
    EXPECT_EQ(ftp.connectionsOpened(), 2);
    ftp.disconnect();
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_THROW(ftp.cd("/tmp"), FtpError);
}

TEST_F(FtpTest, FailuresLeaveFilesOnBothSidesAsTheyWere) {
    FtpSession ftp;
    ftp.connect(settings());
    const std::string dir = scratch() + "/ftpfail";
    std::filesystem::create_directories(dir);
    const std::string local = dir + "/prog.json";
    writeText(local, "local edit");

    // Retrieve of a missing file: the local copy survives, no stray file.
    EXPECT_THROW(ftp.retrieve("no_such.json", local), FtpError);
    EXPECT_EQ(readText(local), "local edit");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    // Store of a missing local file: nothing reaches the controller.
    writeText(root() + "/home/qx90usr/prog.json", "controller copy");
    EXPECT_THROW(ftp.store(dir + "/missing.json", "prog.json"), FtpError);
    EXPECT_EQ(readText(root() + "/home/qx90usr/prog.json"), "controller copy");

    // Folders that do not exist or may not be changed.
    EXPECT_THROW(ftp.cd("/home/qx90usr/no_such_folder"), FtpError);
    EXPECT_EQ(ftp.currentFolder(), "/home/qx90usr");
    ftp.cd("/opt/qx90/tools");
    EXPECT_THROW(ftp.store(local, "planted.py"), FtpError);
    EXPECT_FALSE(fileExists(root() + "/opt/qx90/tools/planted.py"));
    ftp.cd("/etc");
    EXPECT_THROW(ftp.retrieve("ssh_host_ed25519_key", dir + "/key"), FtpError);
    EXPECT_FALSE(fileExists(dir + "/key"));

    // The session still works afterwards.
    ftp.cd("/home/qx90usr");
    ftp.retrieve("prog.json", local);
    EXPECT_EQ(readText(local), "controller copy");
}
