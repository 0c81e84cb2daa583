// Start-up, the version check, the teach-file link and the status reader
// against the virtual controller over real TCP, SSH, SCP and FTP.
#include "app/command_link.h"
#include "app/sessions.h"
#include "app/startup.h"
#include "app/vexo.h"
#include "controller_env.h"
#include "link/controller_paths.h"
#include "platform/clock.h"
#include "teach/teaching.h"
#include "update/library_machine.h"
#include "update/version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Ends in a slash because it is joined to directory names by plain string concatenation.
const QString kStageWd = PENDANT_STAGE_DIR "/wd/";

// Starts from the development host's paths and puts the stage directory in front of the library,
// tools and site directories, which must therefore be relative. The local copy is taken as passed,
// so that a test can keep it in its own temporary folder.
VersionUpdate::Paths stagedPaths(const QString &localCopy) {
    VersionUpdate::Paths p = VersionUpdate::Paths::developmentHost();
    p.localCopy = localCopy;
    p.libDir = kStageWd + p.libDir;
    p.toolsDir = kStageWd + p.toolsDir;
    p.siteDir = kStageWd + p.siteDir;
    return p;
}

// Waits take a thousandth of their time, and are recorded.
struct RecordingClock : platform::ScaledClock {
    RecordingClock() : ScaledClock(0.001) {}
    // Records the seconds as asked for, before scaling, so tests can compare against nominal
    // waits: sleep(5.0) is stored as 5.0 but lasts about 5 ms. The lock is released before the
    // wait, so a sleeping thread does not hold up another that wants to record.
    void sleep(double s) override {
        {
            std::lock_guard<std::mutex> lock(m);
            sleeps.push_back(s);
        }
        ScaledClock::sleep(s);
    }
    // Guards the list while sleeps are being recorded; the tests read it without the lock, after
    // the call under test has returned.
    std::mutex m;
    std::vector<double> sleeps;
};

// Installs a clock for the length of a scope. The destructor sets nullptr instead of the clock
// that was there before, so guards are not meant to be nested. Declare the guard after its clock:
// it is then destroyed first, and the clock is uninstalled while it still exists.
struct ClockGuard {
    explicit ClockGuard(platform::Clock *c) { platform::setClock(c); }
    ~ClockGuard() { platform::setClock(nullptr); }
};

// Lets the system pick a loopback port by binding to port 0, reads the number back and closes the
// socket. Nothing listens on the port afterwards, so connections to it are refused until a
// controller is started there.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, which is what asks the system for an unused port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Overwrites the address with the one really bound; before this call its port is still 0.
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

// One controller environment serves the whole table, so each case first puts the remote files into
// a known state. Where the versions differ, the update is run and its results on the controller
// are checked; where they match, the check alone must have installed nothing.
TEST(VersionCheck, ComparesAndUpdatesTheControllerSet) {
    struct Case {
        QString controllerFile; // null: no version file on the controller
        bool same;
        QString shown;
    };
    const QString mine = PENDANT_VERSION;
    // The comparison is on the text as read, so a trailing line break already counts as another
    // version. A controller without a version file is reported as 1.0.0.0.
    const Case cases[] = {
        {mine, true, mine},
        {"0.9.9.9", false, "0.9.9.9"},
        {mine + "\n", false, mine + "\n"}, // the line break makes the fourth parts differ
        {QString(), false, "1.0.0.0"},
    };
    ControllerEnv env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.controllerFile.isNull() ? QString("(none)").toStdString()
                                               : c.controllerFile.toStdString());
        const QString remote = env.path(controller_paths::versionFile());
        QFile::remove(remote);
        // This script is the witness of an install: it is removed here, so finding it later means
        // that this case's update put it there.
        QFile::remove(env.path(controller_paths::tool("read_position.py")));
        // A null string means no file at all, which is not the same as an empty file.
        if (!c.controllerFile.isNull()) ControllerEnv::writeFile(remote, c.controllerFile.toUtf8());
        VersionUpdate vu(rootSession(env.settings), stagedPaths(env.dir.filePath("TP_version")));
        const VersionUpdate::Check check = vu.version_check();
        EXPECT_EQ(check.same, c.same);
        EXPECT_EQ(check.controllerText, c.shown);
        EXPECT_EQ(check.pendantVersion, mine);
        if (!check.same) {
            vu.version_update();
            // The update must write the bare version without a line break, or the next check would
            // find a difference again, as in the third case.
            EXPECT_EQ(ControllerEnv::readFile(remote), mine);
            EXPECT_TRUE(QFileInfo(env.path(controller_paths::tool("read_position.py"))).isExecutable());
            EXPECT_TRUE(QFile::exists(env.path(controller_paths::library())));
        } else {
            EXPECT_FALSE(QFile::exists(env.path(controller_paths::tool("read_position.py"))));
        }
        EXPECT_TRUE(vu.disconnect());
    }
}

namespace {

// The first 20 bytes of an ELF header: class, byte order and machine.
QByteArray elfHeader(int bits, bool bigEndian, int machine) {
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape. The result is 64 bytes long: 4 of magic, 3 set below, 11 zeros, 2 for
    // the machine at offset 18, and 44 zeros.
    QByteArray h("\x7f"
                 "ELF",
                 4);
    h.append(char(bits == 64 ? 2 : 1)).append(char(bigEndian ? 2 : 1)).append(char(1));
    h.append(QByteArray(11, '\0')); // padding, then e_type (not looked at)
    // The machine number is written in the byte order the header declares: 183 little-endian
    // becomes B7 00, 22 big-endian becomes 00 16.
    h.append(bigEndian ? char(machine >> 8) : char(machine & 0xff));
    h.append(bigEndian ? char(machine & 0xff) : char(machine >> 8));
    return h + QByteArray(44, '\0');
}

} // namespace

// The controller's status script loads the library: one of another class or
// processor stops it ("wrong ELF class") and with it the pendant's link.
TEST(LibraryMachine, TellsWhetherALibrarySuitsTheControllersProcessor) {
    // Each row pairs a library header with the text of the controller's uname -m and a piece of
    // the expected reason. Matching by substring leaves the rest of the message free to change.
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *unameM;
        const char *why; // empty: suits
    };
    // The first row ends its processor name in a line break, as command output does, and must
    // still match. In the last two rows, left(12) cuts the header off before the machine field at
    // offset 18, and replace(4, 1, ...) overwrites the class byte that follows the magic.
    const Case cases[] = {
        {"x86-64 on x86_64", elfHeader(64, false, 62), "x86_64\n", ""},
        {"ARM on armv7l", elfHeader(32, false, 40), "armv7l", ""},
        {"ARM on a 32-bit system of a 64-bit Arm", elfHeader(32, false, 40), "armv8l", ""},
        {"AArch64 on aarch64", elfHeader(64, false, 183), "aarch64", ""},
        {"S/390 (big-endian) on s390x", elfHeader(64, true, 22), "s390x", ""},
        {"ARM on x86_64", elfHeader(32, false, 40), "x86_64",
         "is for 32-bit ARM, the controller (x86_64) needs 64-bit x86-64"},
        {"x86-64 on armv7l", elfHeader(64, false, 62), "armv7l",
         "is for 64-bit x86-64, the controller (armv7l) needs 32-bit ARM"},
        {"ARM on aarch64", elfHeader(32, false, 40), "aarch64", "needs 64-bit AArch64"},
        {"x86 on x86_64", elfHeader(32, false, 3), "x86_64", "is for 32-bit x86"},
        {"unknown processor", elfHeader(64, false, 62), "sparc64", "processor \"sparc64\" is not known"},
        {"not ELF", QByteArray("#!/bin/sh\necho hello, this is no library\n"), "x86_64",
         "is not an ELF file"},
        {"cut short", elfHeader(64, false, 62).left(12), "x86_64", "is not an ELF file"},
        {"no such class", elfHeader(64, false, 62).replace(4, 1, "\x07"), "x86_64", "no known class"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("libqx90shm.so");
        ControllerEnv::writeFile(path, c.bytes);
        // An empty answer means that the library suits; otherwise the text says why it does not.
        const QString why = library_machine::mismatch(path, c.unameM);
        if (!*c.why)
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        else
            EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
    // An unreadable file must give a reason too, since an empty answer would pass it as suitable.
    EXPECT_TRUE(library_machine::mismatch(dir.filePath("missing.so"), "x86_64").contains("cannot read"));
}

// A set that cannot be installed whole leaves the controller's version file
// as it was, so that the next start tries again; one whose library is not for
// the controller's processor is not installed at all: the controller keeps
// its own library and scripts.
TEST(VersionCheck, AFailedInstallLeavesTheControllersVersion) {
    struct Case {
        const char *name;
        bool otherLibrary; // else a script missing from the set
        const char *why;
        // When false, the state of the library and scripts after the failure is left unchecked;
        // only the version file is.
        bool scriptsKept;
    };
    const Case cases[] = {
        {"library for another processor", true, "controller set not installed, the controller keeps its own",
         true},
        {"script missing", false, "socket_checker.sh", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerEnv env;
        QTemporaryDir local;
        VersionUpdate::Paths paths = stagedPaths(local.filePath("TP_version"));
        if (c.otherLibrary) {
            // A library of the other word size of the same kind of processor.
            QString error;
            // The staged library is read before libDir is redirected below, to learn what this
            // host's controller really needs.
            const auto own = library_machine::ofFile(paths.libDir + controller_paths::kStatusLibrary, &error);
            ASSERT_TRUE(own) << error.toStdString();
            paths.libDir = local.filePath("lib/");
            QDir().mkpath(paths.libDir);
            // The word size is always flipped, so the header cannot match. For a 64-bit library
            // with machine 62 it becomes 32 bits and machine 3; for any machine other than 62 it
            // becomes 62.
            ControllerEnv::writeFile(
                paths.libDir + controller_paths::kStatusLibrary,
                elfHeader(own->bits == 64 ? 32 : 64, false, own->machine == 62 ? 3 : 62));
        } else {
            paths.toolsDir = local.filePath("tools/");
            QDir().mkpath(paths.toolsDir);
            // Copies the staged scripts except one, so the install meets a name on its list that
            // has no file behind it.
            for (const char *f : controller_paths::kToolScripts)
                if (std::string(f) != "socket_checker.sh")
                    QFile::copy(kStageWd + "opt_qx90_tools/" + f, paths.toolsDir + f);
        }
        const QString remoteVersion = env.path(controller_paths::versionFile());
        const QString remoteLib = env.path(controller_paths::library());
        // An older version makes the check ask for an update, and the marked library text shows
        // later whether the file was overwritten.
        ControllerEnv::writeFile(remoteVersion, "0.9.9.9");
        ControllerEnv::writeFile(remoteLib, "the controller's own library");
        VersionUpdate vu(rootSession(env.settings), paths);
        ASSERT_FALSE(vu.version_check().same);
        // Caught by hand instead of with EXPECT_THROW because the message is checked as well as
        // the type.
        try {
            vu.version_update();
            ADD_FAILURE() << "installed";
        } catch (const platform::ssh::SshError &e) {
            EXPECT_TRUE(QString(e.what()).contains(c.why)) << e.what();
        }
        EXPECT_EQ(ControllerEnv::readFile(remoteVersion), "0.9.9.9");
        if (c.scriptsKept) {
            EXPECT_EQ(ControllerEnv::readFile(remoteLib), "the controller's own library");
            EXPECT_FALSE(QFile::exists(env.path(controller_paths::tool("read_position.py"))));
        }
    }
}

// The controller does not exist until attempt 25, so start-up has to go through its retry loop
// first. The recording clock keeps this short and yields the exact sequence of waits.
TEST(Startup, RetriesUntilTheControllerAcceptsThenChecksTheVersion) {
    RecordingClock clock;
    ClockGuard guard(&clock);
    // Chosen up front because start-up must already be knocking on the port that the controller
    // will later be started on.
    const int port = freePort();
    // Null until attempt 25. The version update factory below dereferences it, so it may be called
    // only once a connection has been made.
    std::unique_ptr<ControllerEnv> env;
    QStringList lines;
    std::mutex linesMutex;
    StartupContext ctx;
    ctx.address = "127.0.0.1";
    ctx.port = port;
    ctx.append = [&](const QString &t) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines << t;
    };
    ctx.beforeAttempt = [&](int attempt) {
        if (attempt == 25)
            env = std::make_unique<ControllerEnv>(std::vector<std::string>{"--port", std::to_string(port)});
    };
    QTemporaryDir local;
    ctx.makeVersionUpdate = [&] {
        return std::make_unique<VersionUpdate>(rootSession(env->settings),
                                               stagedPaths(local.filePath("TP_version")));
    };
    // Called directly on the test's thread, so it returns when start-up has finished and the lines
    // and waits can be read without locking.
    thread_init(ctx);

    EXPECT_EQ(lines, (QStringList{"Opening Robot... 127.0.0.1", "Keep Trying to Open Robot..",
                                  "Keep Trying to Open Robot..", "Keep Trying to Open Robot..",
                                  "Robot is Opened Successfully.", "Checking Version : 1.0.0.0",
                                  QString("Updating Version : ") + PENDANT_VERSION,
                                  "HRK will start soon.. Please Wait!"}));
    EXPECT_TRUE(commandlink::opened);
    // 25 retries each followed by 1 s, then 5 s before the success line, 1 s
    // after the version check and 3 s before the window closes.
    std::vector<double> expected(25, 1.0);
    expected.insert(expected.end(), {5.0, 1.0, 3.0});
    EXPECT_EQ(clock.sleeps, expected);
    // The client and the opened flag are global; they are reset so that the next test starts
    // unconnected, and while the controller still runs.
    commandlink::setClient(nullptr);
    commandlink::opened = false;
}

// First contact with a controller whose host key the pendant does not list:
// the key is trusted only on the integrator's yes, asked once; a key placed
// by the integrator meanwhile is used without a question; a key that differs
// from the listed one is never offered for trust.
TEST(Startup, FirstContactTrustsTheControllerKeyOnlyWhenConfirmed) {
    RecordingClock clock;
    ClockGuard guard(&clock);
    ControllerEnv env;
    const QString knownHosts = env.settings.knownHosts;
    // Saved before the loop, because every case removes the file. It serves both as the right
    // answer and as what the integrator puts in place.
    const QByteArray listed = ControllerEnv::readFile(knownHosts);
    QTemporaryDir keys;
    QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keys.filePath("other")});
    // Joins the host field of the real entry to a freshly generated key, giving a line that names
    // this controller with the wrong key.
    const QByteArray other =
        listed.split(' ').value(0) + " " + ControllerEnv::readFile(keys.filePath("other.pub"));
    // Also catches a failed ssh-keygen run, which would leave nothing after the host field.
    ASSERT_TRUE(other.contains("ssh-ed25519"));
    // The key's type and text, whatever host field and comment a line has.
    auto keyOf = [](const QByteArray &line) { return line.trimmed().split(' ').mid(1, 2); };

    struct Case {
        const char *name;
        QByteArray startFile; // empty: no known-hosts file
        bool answer;
        int questions;
        QString integratorCue; // a start-up line after which the right file is placed
    };
    // A refusal must not lead to a second question on later attempts, hence one question in the
    // second row. In the third row the answer would be yes, but it must never be asked for.
    const Case cases[] = {
        {"confirmed", {}, true, 1, {}},
        {"refused, then placed", {}, false, 1, "Host key not trusted."},
        {"changed", other, true, 0, "differs from the listed one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(knownHosts);
        if (!c.startFile.isEmpty()) ControllerEnv::writeFile(knownHosts, c.startFile);
        QStringList lines, asked;
        std::mutex m;
        StartupContext ctx;
        ctx.address = "127.0.0.1";
        ctx.port = env.settings.commandPort;
        // Besides collecting the lines, this plays the integrator: when the cue line appears, the
        // right known-hosts file is written from inside the callback, so that a later attempt can
        // succeed.
        ctx.append = [&](const QString &t) {
            std::lock_guard<std::mutex> lock(m);
            lines << t;
            if (!c.integratorCue.isEmpty() && t.contains(c.integratorCue))
                ControllerEnv::writeFile(knownHosts, listed);
        };
        QTemporaryDir local;
        ctx.makeVersionUpdate = [&] {
            return std::make_unique<VersionUpdate>(rootSession(env.settings),
                                                   stagedPaths(local.filePath("TP_version")));
        };
        ctx.offerHostKey = [&] { return platform::ssh::offeredHostKey(rootSession(env.settings)); };
        ctx.confirmHostKey = [&](const QString &fingerprint) {
            asked << fingerprint;
            return c.answer;
        };
        ctx.trustHostKey = [&](const platform::ssh::HostKeyOffer &offer) {
            platform::ssh::trustHostKey(rootSession(env.settings), offer);
        };
        thread_init(ctx);

        EXPECT_EQ(asked.size(), c.questions) << lines.join("\n").toStdString();
        for (const QString &fp : asked)
            EXPECT_TRUE(fp.startsWith("SHA256:")) << fp.toStdString();
        const QByteArray now = ControllerEnv::readFile(knownHosts);
        // All cases must end with the controller's real key: the first through the confirmed
        // offer, the other two through the integrator's file.
        EXPECT_EQ(keyOf(now), keyOf(listed)) << now.toStdString();
        // Only in the confirmed case does start-up write the file itself, so only there are its
        // permissions checked: no reading by group or others.
        if (c.answer && c.questions) {
            EXPECT_EQ(QFileInfo(knownHosts).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        }
        EXPECT_TRUE(lines.contains("HRK will start soon.. Please Wait!")) << lines.join("\n").toStdString();
        commandlink::setClient(nullptr);
        commandlink::opened = false;
    }
}

// Runs the teach-file link against a controller with its scripts installed. The current directory
// is a temporary folder, because the link keeps its local copies under relative names such as
// "pick".
class TeachLink : public ::testing::Test {
protected:
    void SetUp() override {
        env.installControllerSet();
        ASSERT_TRUE(work.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        link = std::make_unique<Teaching_data>(userSession(env.settings), userFtp(env.settings));
    }
    // The link goes first, while the controller and the clock still exist, and the old directory
    // is restored before the temporary one is deleted with the fixture.
    void TearDown() override {
        link.reset();
        QDir::setCurrent(previous);
    }
    // Where a file of the controller's home folder really lies in the environment's file tree.
    QString home(const QString &name) const { return env.path("/home/qx90usr/" + name); }

    ControllerEnv env;
    QTemporaryDir work;
    QString previous;
    RecordingClock clock;
    // Must stay below the clock: members are destroyed in reverse order, so the clock is
    // uninstalled before it goes.
    ClockGuard guard{&clock};
    std::unique_ptr<Teaching_data> link;
};

TEST_F(TeachLink, PreprocessorCodes) {
    // The name holds a space and a semicolon, which a shell would split into several words and a
    // second command.
    ControllerEnv::writeFile(home("my prog; rm -rf x.py"),
                             "from tolvarteach import TeachData\n"
                             "td = TeachData(__file__)\np = td.position('p', 2)\n");
    EXPECT_EQ(link->pre_processor("my prog; rm -rf x"), 3001); // one argument, nothing run by a shell
    EXPECT_TRUE(QFile::exists(home("my prog; rm -rf x")));

    struct Case {
        const char *output;
        int code; // 0: no code, an error
    };
    // The code is the leading number, and text or white space after it is ignored. The doubled
    // backslashes leave \t and \n for Python to interpret, so the second script prints 3002, a tab
    // and a line break.
    const Case cases[] = {{"3001,ready and more", 3001}, {"3002\\t\\n", 3002}, {"", 0}, {"oops", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        // Replaces the installed preprocessor with a script that only prints the given text, so
        // the call on the real one has to come before this loop.
        ControllerEnv::writeFile(env.path(controller_paths::tool("preprocessor.py")),
                                 QByteArray("import sys\nsys.stdout.write(\"") + c.output + "\")\n");
        if (c.code)
            EXPECT_EQ(link->pre_processor("pick"), c.code);
        else
            EXPECT_THROW(link->pre_processor("pick"), TeachTransferError);
    }
}

// Files named without a folder are the pendant's local copies; those under home() are the
// controller's. Each direction is checked by giving the two sides different contents.
TEST_F(TeachLink, DownloadUploadAndTeachMode) {
    ControllerEnv::writeFile(home("pick"), R"({"version": "100", "teach_data": []})");
    EXPECT_EQ(link->Json_Store("pick").at("version").asString(), "100");

    // A failed download keeps the copy the pendant already has.
    ControllerEnv::writeFile("gone", "local copy");
    EXPECT_THROW(link->Json_Store("gone"), TeachTransferError);
    EXPECT_EQ(ControllerEnv::readFile("gone"), "local copy");

    ControllerEnv::writeFile("pick", R"({"version": "101"})");
    link->Json_Update("pick");
    EXPECT_EQ(ControllerEnv::readFile(home("pick")), R"({"version": "101"})");
    link->Json_Update("missing"); // printed, nothing changes
    EXPECT_FALSE(QFile::exists(home("missing")));

    const QString marker = env.path("/tmp/tolvar_teach");
    link->TeachMode_on();
    EXPECT_TRUE(QFile::exists(marker));
    link->TeachMode_off();
    EXPECT_FALSE(QFile::exists(marker));
    link->TeachMode_off(); // no marker: still quiet
    EXPECT_FALSE(QFile::exists(marker));
}

// Teach files live in the home folder of whichever user account the pendant
// is configured with.
TEST(TeachLinkHome, FollowsTheConfiguredUser) {
    // Both accounts go through the same download and upload, so a home folder fixed in the code
    // would fail the second row.
    struct Case {
        const char *user, *home;
    };
    const Case cases[] = {{"qx90usr", "/home/qx90usr"}, {"cell2", "/home/cell2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        ControllerEnv env({}, c.user);
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        {
            // The inner scope ends the link, the guard and the clock, in that order, before the
            // current directory is restored and the temporary folder removed.
            RecordingClock clock;
            ClockGuard guard{&clock};
            Teaching_data link(userSession(env.settings), userFtp(env.settings));
            EXPECT_EQ(link.home(), c.home);
            ControllerEnv::writeFile(env.path(c.home + std::string("/pick")), R"({"version": "100"})");
            EXPECT_EQ(link.Json_Store("pick").at("version").asString(), "100");
            ControllerEnv::writeFile("pick", R"({"version": "101"})");
            link.upload("pick");
            EXPECT_EQ(ControllerEnv::readFile(env.path(c.home + std::string("/pick"))),
                      R"({"version": "101"})");
        }
        QDir::setCurrent(previous);
    }
}

// Drives the reader by hand, one round() at a time, so that what each round emits can be counted
// without a timer or a thread.
TEST(StatusReader, ReadsTheVirtualControllersRecord) {
    ControllerEnv env;
    env.installControllerSet();
    ControllerEnv::writeFile(env.path("/home/qx90usr/a.py"), "");
    // Must not turn up in the program list, and must not use up a number either: c.py is expected
    // as "02.".
    ControllerEnv::writeFile(env.path("/home/qx90usr/b.txt"), "");
    ControllerEnv::writeFile(env.path("/home/qx90usr/c.py"), "");

    std::vector<bool> lamp;
    VEXO::Hooks hooks;
    hooks.servoLamp = [&](bool on) { lamp.push_back(on); };
    VEXO reader(userSession(env.settings), hooks);
    // The spies have to exist before connect(), which already emits the program list.
    QSignalSpy programs(&reader, &VEXO::programList);
    QSignalSpy texts(&reader, &VEXO::positionTexts);
    reader.connect();
    ASSERT_EQ(programs.count(), 1);
    EXPECT_EQ(programs[0][0].value<QList<QStringList>>(), (QList<QStringList>{{"01.", "a"}, {"02.", "c"}}));

    reader.round();
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(texts[0][0].toStringList().size(), 14);
    EXPECT_EQ(reader.modelname().left(3), "QMH");
    EXPECT_EQ(reader.mcsVersion(), "V131");
    EXPECT_EQ(lamp, std::vector<bool>{true});

    env.sim->controlOk("servo off");
    // The change may take several rounds to reach the reader, so it goes on until the lamp hook is
    // called again, for at most 50 rounds.
    for (int i = 0; i < 50 && lamp.size() < 2; ++i)
        reader.round();
    // Exactly two entries: rounds in which the servo state stays the same do not call the hook.
    EXPECT_EQ(lamp, (std::vector<bool>{true, false}));

    // A standing notice survives the periodic clearing of the status label.
    QSignalSpy status(&reader, &VEXO::statusText);
    reader.setStandingMessage("Robot identification failed!");
    for (int i = 0; i < 6; ++i)
        reader.round();
    // Fatal on purpose, since last() on an empty spy would be invalid.
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last()[0].toString(), "Robot identification failed!");
    reader.disconnect();
}
