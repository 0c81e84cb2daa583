// The pendant's secure-shell client against the virtual controller's server,
// over loopback: logins, host keys, quoting, served commands, secure copy.
#include "services_fixture.h"

#include "platform/pyjson.h"
#include "platform/ssh/ssh.h"
#include "sim/services/commands.h"
#include "sim/services/controller_clock.h"

#include <QString>
#include <QtGlobal>

#include <libssh/libssh.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

using namespace testsupport;
using platform::ssh::HostKeyError;
using platform::ssh::shellQuote;
using platform::ssh::SshError;
using platform::ssh::SshSession;

namespace {

std::mutex logMutex;
std::string logText;

// Qt calls the handler in whichever thread logs, so the lock keeps messages from mixing while they
// are appended.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &msg) {
    std::lock_guard<std::mutex> lock(logMutex);
    logText += msg.toStdString() + "\n";
}

// Works out the expected fingerprint with libssh directly instead of asking the client under test.
// A file that cannot be read gives an empty string, which the caller's check of the prefix
// catches. The hash, the text and the key each have their own release function.
std::string fingerprintOfPubFile(const std::string &file) {
    ssh_key key = nullptr;
    if (ssh_pki_import_pubkey_file(file.c_str(), &key) != SSH_OK) return {};
    unsigned char *hash = nullptr;
    size_t len = 0;
    ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len);
    char *fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
    std::string out = fp ? fp : "";
    ssh_string_free_char(fp);
    ssh_clean_pubkey_hash(&hash);
    ssh_key_free(key);
    return out;
}

// Makes a well-formed known_hosts entry with a newly generated key, so the line has the right host
// and type but cannot match the server. The size is 0 because Ed25519 keys have a fixed length.
std::string otherKeyLine(const std::string &hostField) {
    ssh_key key = nullptr;
    ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
    char *b64 = nullptr;
    ssh_pki_export_pubkey_base64(key, &b64);
    std::string line = hostField + " ssh-ed25519 " + b64 + "\n";
    ssh_string_free_char(b64);
    ssh_key_free(key);
    return line;
}

} // namespace

class SshTest : public ServicesTest {};

TEST_F(SshTest, PasswordLoginsAcceptOnlyTheAccountsOwnPassword) {
    // The two root rows show that a password valid for one account does not open the other, and
    // the last row that a valid password does not help an unknown name.
    struct Case {
        const char *user;
        std::string password;
        bool ok;
    } cases[] = {
        {"qx90usr", kUserPassword, true}, {"qx90usr", "wrong", false},    {"qx90usr", "", false},
        {"root", kRootPassword, true},    {"root", kUserPassword, false}, {"nobody", kUserPassword, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        auto settings = userSettings();
        settings.user = c.user;
        settings.password = c.password;
        // A new session for each row, so a login from an earlier row cannot carry over.
        SshSession s;
        if (c.ok) {
            ASSERT_NO_THROW(s.connect(settings));
            EXPECT_TRUE(s.isConnected());
            EXPECT_EQ(s.run("ls").exitStatus, 0);
        } else {
            EXPECT_THROW(s.connect(settings), SshError);
            EXPECT_FALSE(s.isConnected());
        }
    }
}

TEST_F(SshTest, UnknownOrChangedHostKeyIsRefusedWithItsFingerprintLogged) {
    const std::string expected = fingerprintOfPubFile(root() + "/etc/ssh_host_ed25519_key.pub");
    // rfind from position 0 tests the start of the text. An empty fingerprint must stop the test
    // here, because the searches below would find an empty string in any text.
    ASSERT_EQ(expected.rfind("SHA256:", 0), 0u);
    const std::string hostField = "[127.0.0.1]:" + std::to_string(services().sshPort());
    // The flag tells a missing file from an empty one, as both have empty content. The last row
    // lists the server's real key under port 1, so a client that compared keys without the host
    // field would wrongly connect.
    struct Case {
        const char *name;
        std::string content; // empty name: no file at all
        bool present;
    } cases[] = {
        {"missing file", "", false},
        {"empty file", "", true},
        {"changed key", otherKeyLine(hostField), true},
        {"key listed for another port",
         otherKeyLine("[127.0.0.1]:1") +
             services().knownHostsLine().replace(0, hostField.size(), "[127.0.0.1]:1") + "\n",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = scratch() + "/known_hosts_case";
        // The rows share one file name, so the previous row's file has to go before the
        // missing-file case can be tested.
        std::remove(file.c_str());
        if (c.present) writeText(file, c.content);
        auto settings = userSettings();
        settings.knownHostsFile = file;
        // Cleared for each row; otherwise a fingerprint logged by an earlier row would satisfy the
        // check.
        logText.clear();
        auto old = qInstallMessageHandler(captureLog);
        SshSession s;
        // A plain try block is used because the exception's fingerprint and text are checked as
        // well as its type.
        try {
            s.connect(settings);
            ADD_FAILURE() << "connected despite the host key";
        } catch (const HostKeyError &e) {
            EXPECT_EQ(e.fingerprint(), expected);
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        qInstallMessageHandler(old);
        EXPECT_NE(logText.find(expected), std::string::npos) << logText;
        EXPECT_FALSE(s.isConnected());
    }
}

TEST_F(SshTest, QuotedTextsArriveAsOneArgumentEach) {
    // The script prints its arguments as one JSON list. JSON escapes line breaks, so even the text
    // with a newline comes back as a single output line.
    install("/opt/qx90/tools/argv.py", "import json, sys\nprint(json.dumps(sys.argv[1:]))\n");
    const std::string texts[] = {"plain",
                                 "with blank",
                                 "it's",
                                 "a\"b",
                                 "semi;colon; rm -rf /",
                                 "$HOME `id` $(id)",
                                 "back\\slash\\",
                                 "",
                                 "*.py ?",
                                 "tab\tand\nnewline",
                                 "'''",
                                 "--option",
                                 "äöü ✓"};
    for (const auto &t : texts) {
        SCOPED_TRACE(t);
        // The second argument shows that the first ended where it should. If the empty text were
        // lost, for example, the list would be ["next"] instead of ["", "next"].
        auto r = user().run("python /opt/qx90/tools/argv.py " + shellQuote(t) + " " + shellQuote("next"));
        ASSERT_EQ(r.exitStatus, 0) << (r.err.empty() ? "" : r.err.front());
        ASSERT_EQ(r.out.size(), 1u);
        EXPECT_EQ(pyjson::loads(r.out[0]), pyjson::Value::array({t, "next"}));

        // The same text through a real POSIX shell on this machine.
        FILE *p = ::popen(("printf '%s' " + shellQuote(t)).c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string got;
        char buf[256];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            got.append(buf, n);
        ::pclose(p);
        // printf '%s' adds no line break, so the output must equal the text byte for byte. This
        // checks shellQuote independently of the server's own word splitting.
        EXPECT_EQ(got, t);
    }
}

TEST_F(SshTest, OutputAndErrorArriveLineByLineWithTheExitStatus) {
    // Standard output is written in two parts with error output between them. The streams are
    // collected apart, so their relative order is lost, and the last line must arrive although no
    // line break ends it.
    install("/opt/qx90/tools/streams.py", "import sys\n"
                                          "sys.stdout.write('first\\nsecond\\n')\n"
                                          "sys.stderr.write('oops 1\\noops 2\\n')\n"
                                          "sys.stdout.write('no line break')\n"
                                          "sys.exit(3)\n");
    auto r = user().run("python /opt/qx90/tools/streams.py");
    EXPECT_EQ(r.out, (std::vector<std::string>{"first", "second", "no line break"}));
    EXPECT_EQ(r.err, (std::vector<std::string>{"oops 1", "oops 2"}));
    EXPECT_EQ(r.exitStatus, 3);

    // Reading just the first line, as the status reader does, then starting
    // the next command on the same session.
    auto cmd = user().start("python /opt/qx90/tools/streams.py");
    std::string line;
    ASSERT_TRUE(cmd->readLine(line));
    EXPECT_EQ(line, "first");
    // The command is dropped with output still unread; this must free its channel without harming
    // the session, which the next run shows.
    cmd.reset();
    EXPECT_EQ(user().run("ls").exitStatus, 0);

    // Output far larger than a channel window, both streams at once.
    install("/opt/qx90/tools/big.py", "import sys\n"
                                      "for i in range(60000):\n"
                                      "    sys.stdout.write('line %d\\n' % i)\n"
                                      "    sys.stderr.write('err %d\\n' % i)\n");
    // The script writes about 650 KB to one stream and 590 KB to the other. A client that emptied
    // one stream before reading the other would stall: the script blocks once the unread stream is
    // full.
    r = user().run("python /opt/qx90/tools/big.py");
    ASSERT_EQ(r.out.size(), 60000u);
    ASSERT_EQ(r.err.size(), 60000u);
    EXPECT_EQ(r.out.back(), "line 59999");
    EXPECT_EQ(r.err.back(), "err 59999");
}

TEST_F(SshTest, CommandsItDoesNotServeFailLikeMissingCommands) {
    // Several lines below try to delete this file behind shell syntax. If it survives, no part of
    // those lines was carried out, not even a harmless first command such as ls.
    install("/home/qx90usr/keep.txt", "still here");
    const char *lines[] = {"reboot",
                           "bash -c ls",
                           "sh",
                           "ls; rm -f keep.txt",
                           "ls && rm -f keep.txt",
                           "cat keep.txt | rm -f keep.txt",
                           "rm -f keep.txt > /tmp/x",
                           "echo $(rm -f keep.txt)",
                           "ls 'unterminated",
                           "/opt/qx90/tools/none.sh"};
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        auto r = user().run(line);
        // 127 is the status a POSIX shell gives for a command it cannot find, so clients see
        // refused and missing commands alike.
        EXPECT_EQ(r.exitStatus, 127);
        ASSERT_FALSE(r.err.empty());
        EXPECT_NE(r.err.back().find("command not found"), std::string::npos) << r.err.back();
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(readText(root() + "/home/qx90usr/keep.txt"), "still here");
}

TEST_F(SshTest, PathsCannotLeaveTheControllerFolders) {
    // The link lies inside the home folder but leads to this machine's own /etc. A check of the
    // path text alone would let etclink/hostname pass; the link has to be resolved first.
    std::filesystem::create_directory_symlink("/etc", root() + "/home/qx90usr/etclink");
    // Relative paths start in /home/qx90usr: two steps up reach the controller's root and the
    // third leaves it. The rows naming the host key stay inside the root, yet are refused too,
    // because /etc is not open to these commands.
    const char *lines[] = {"cat /etc/hostname",
                           "cat ../../../etc/hostname",
                           "cat /home/qx90usr/../../etc/ssh_host_ed25519_key",
                           "cat /tmp/../etc/ssh_host_ed25519_key",
                           "cat etclink/hostname",
                           "ls /",
                           "ls /etc",
                           "ls ../../..",
                           "touch /etc/evil",
                           "touch ../../../../evil",
                           "rm -f /etc/ssh_host_ed25519_key",
                           "chmod 777 /etc/ssh_host_ed25519_key",
                           "python /etc/hostname"};
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        auto r = user().run(line);
        EXPECT_NE(r.exitStatus, 0);
        EXPECT_TRUE(r.out.empty()) << r.out.front();
        EXPECT_FALSE(r.err.empty());
    }
    // An error status alone would not prove that nothing happened, so the disk is checked as well.
    // The name evil directly under the root is where the long relative path would land if the
    // climb were merely cut off there.
    EXPECT_TRUE(fileExists(root() + "/etc/ssh_host_ed25519_key"));
    EXPECT_FALSE(fileExists(root() + "/evil"));

    const std::string local = scratch() + "/escape";
    // Secure copy is given its path apart from any command line, so the same limits are tested
    // again for it, in both directions.
    EXPECT_THROW(user().download("/etc/ssh_host_ed25519_key", local), SshError);
    EXPECT_THROW(user().download("../../etc/ssh_host_ed25519_key", local), SshError);
    // A refused download must not leave even an empty local file.
    EXPECT_FALSE(fileExists(local));
    writeText(local, "x");
    EXPECT_THROW(user().upload(local, "/etc/planted"), SshError);
    EXPECT_THROW(user().upload(local, "../../../planted"), SshError);
    EXPECT_FALSE(fileExists(root() + "/etc/planted"));
    // Three steps up from the home folder would put the file beside the root folder.
    EXPECT_FALSE(fileExists(root() + "/../planted"));
}

TEST_F(SshTest, SecureCopyBothWaysKeepsContentAndModificationTime) {
    std::string content;
    // 7 and 256 share no factor, so any 256 bytes in a row hold each byte value once, zero and
    // both line-end characters included. A copy that treated the data as text would change it.
    for (int i = 0; i < 200000; ++i)
        content += static_cast<char>(i * 7 % 256);
    const long long stamp = 981173045; // 2001-02-03
    // A remote name ending in a slash is a folder, and the file keeps its local name there:
    // TP_version lands as /opt/qx90/tools/TP_version. A name without a leading slash lands in the
    // home folder.
    struct Case {
        const char *local;
        const char *remote; // as given to upload
        const char *stored; // where it lands under the root
    } cases[] = {
        {"plain.json", "/home/qx90usr/plain.json", "/home/qx90usr/plain.json"},
        {"with blank 'q'.json", "/home/qx90usr/with blank 'q'.json", "/home/qx90usr/with blank 'q'.json"},
        {"TP_version", "/opt/qx90/tools/", "/opt/qx90/tools/TP_version"},
        {"relative.txt", "relative.txt", "/home/qx90usr/relative.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.local);
        const std::string local = scratch() + "/" + c.local;
        writeText(local, content);
        setMtime(local, stamp);
        ASSERT_NO_THROW(user().upload(local, c.remote));
        EXPECT_EQ(readText(root() + c.stored), content);
        EXPECT_EQ(mtimeOf(root() + c.stored), stamp);

        // Moved on by a minute so that the download has to fetch the controller's time; the stamp
        // left from the upload would no longer match.
        setMtime(root() + c.stored, stamp + 60);
        const std::string back = scratch() + "/back " + c.local;
        // The target exists with other content, which the download has to replace whole.
        writeText(back, "old content");
        ASSERT_NO_THROW(user().download(c.stored, back));
        EXPECT_EQ(readText(back), content);
        EXPECT_EQ(mtimeOf(back), stamp + 60);
    }
    // Empty files travel too.
    writeText(scratch() + "/empty", "");
    user().upload(scratch() + "/empty", "/tmp/empty");
    EXPECT_EQ(readText(root() + "/tmp/empty"), "");
}

TEST_F(SshTest, FailedCopiesLeaveTheOldFilesAlone) {
    const std::string dir = scratch() + "/failcopy";
    std::filesystem::create_directories(dir);
    const std::string local = dir + "/TP_version";
    writeText(local, "1.0.3.6");
    EXPECT_THROW(user().download("/opt/qx90/tools/no_such_file", local), SshError);
    EXPECT_EQ(readText(local), "1.0.3.6");
    // Counts the folder's entries up to the default end iterator; the one expected is TP_version
    // itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "temporary file left behind";

    EXPECT_THROW(user().upload(dir + "/no_such_local", "/tmp/x"), SshError);
    EXPECT_THROW(user().upload(local, "/home/qx90usr/no_such_folder/x"), SshError);
    // The session stays usable after refused copies.
    EXPECT_EQ(user().run("ls").exitStatus, 0);
}

TEST_F(SshTest, ServedFileCommandsActInsideTheRoot) {
    SshSession rootSession;
    rootSession.connect(rootSettings());
    // Installed without execute permission, so the first call ends with 126, the shell's status
    // for a file that is found but cannot be run. The same script runs after the chmod.
    install("/opt/qx90/tools/socket_checker.sh", "#!/bin/sh\necho \"watching $1 from $(pwd)\"\n", 0644);
    install("/opt/qx90/tools/crlf.sh", "a\r\nb\r\n", 0644);
    auto run = [&](const std::string &line) { return rootSession.run(line); };

    // A script must be made executable before it runs, as on the controller.
    EXPECT_EQ(run("/opt/qx90/tools/socket_checker.sh 127.0.0.1").exitStatus, 126);
    EXPECT_EQ(run("chmod 755 /opt/qx90/tools/socket_checker.sh").exitStatus, 0);
    struct stat st {};
    ::stat((root() + "/opt/qx90/tools/socket_checker.sh").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    auto r = run("/opt/qx90/tools/socket_checker.sh " + shellQuote("127.0.0.1"));
    EXPECT_EQ(r.exitStatus, 0);
    // The line shows that the argument arrives without its quotes, that $(pwd) inside a script is
    // still expanded by the script's shell, and that root's commands start in the controller's
    // /root folder.
    EXPECT_EQ(r.out, (std::vector<std::string>{"watching 127.0.0.1 from " + root() + "/root"}));

    EXPECT_EQ(run("dos2unix /opt/qx90/tools/crlf.sh").exitStatus, 0);
    EXPECT_EQ(readText(root() + "/opt/qx90/tools/crlf.sh"), "a\nb\n");

    // The version check tells a missing file by the error output of ls.
    r = run("ls /opt/qx90/tools/TP_version_missing");
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
    r = run("ls /opt/qx90/tools/crlf.sh");
    EXPECT_TRUE(r.err.empty());
    // ls repeats the path as it was given, whereas for a folder, below, it prints bare names.
    EXPECT_EQ(r.out, (std::vector<std::string>{"/opt/qx90/tools/crlf.sh"}));

    // Teach-mode marker, program listing and file reading as the user.
    EXPECT_EQ(user().run("touch /tmp/tolvar_teach").exitStatus, 0);
    EXPECT_TRUE(fileExists(root() + "/tmp/tolvar_teach"));
    EXPECT_EQ(user().run("rm -f /tmp/tolvar_teach").exitStatus, 0);
    EXPECT_FALSE(fileExists(root() + "/tmp/tolvar_teach"));
    EXPECT_EQ(user().run("rm -f /tmp/tolvar_teach").exitStatus, 0) << "removing a missing marker is quiet";

    const std::string listing = root() + "/home/qx90usr/listing";
    std::filesystem::create_directories(listing);
    for (const char *n : {"b.py", "a.py", "c.py.bak", ".hidden"})
        writeText(listing + "/" + n, "");
    // Names come back sorted although b.py was made first, and the one starting with a dot is left
    // out. Nothing is filtered by ending: c.py.bak stays.
    EXPECT_EQ(user().run("ls listing").out, (std::vector<std::string>{"a.py", "b.py", "c.py.bak"}));
    writeText(listing + "/text", "one\ntwo\n");
    EXPECT_EQ(user().run("cat /home/qx90usr/listing/text").out, (std::vector<std::string>{"one", "two"}));
}

TEST_F(SshTest, ScriptsRunWithTheControllerEnvironment) {
    install("/opt/qx90/tools/env.py", "import os, json\n"
                                      "print(json.dumps([os.getcwd(), os.environ.get('QX90_ROOT'),"
                                      " os.environ.get('QX90_SHM')]))\n");
    auto r = user().run("python /opt/qx90/tools/env.py");
    ASSERT_EQ(r.exitStatus, 0);
    ASSERT_EQ(r.out.size(), 1u);
    // The script runs as a process of this machine, so it sees its working folder as a host path
    // below the root. The last value is the shared-memory name set in the fixture's configuration.
    EXPECT_EQ(pyjson::loads(r.out[0]),
              pyjson::Value::array({root() + "/home/qx90usr", root(), "/qx90shm-test"}));

    r = user().run("python /opt/qx90/tools/missing.py");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_FALSE(r.err.empty());
}

TEST_F(SshTest, ClockCommandsMoveOnlyTheControllersClock) {
    SshSession s;
    s.connect(rootSettings());
    const std::time_t hostBefore = std::time(nullptr);
    // The fields carry no leading zeros: 2024.3.7-9:5:1 means 2024-03-07 09:05:01.
    auto r = s.run("date -s2024.3.7-9:5:1");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(s.run("/sbin/hwclock -w").exitStatus, 0);
    r = s.run("date +%Y-%m-%d-%T");
    ASSERT_EQ(r.out.size(), 1u);
    // The first 16 characters leave out the seconds, because the clock runs on. It was set to
    // second 1, so nearly a minute remains before this comparison could fail.
    EXPECT_EQ(r.out[0].substr(0, 16), "2024-03-07-09:05") << r.out[0];
    EXPECT_GE(std::time(nullptr), hostBefore) << "host clock moved";
    // The offset is the controller's time relative to the host's, in seconds. A date in the past
    // makes it negative, and more than an hour below zero cannot come from delay.
    EXPECT_LT(services().clock().offsetSeconds(), -3600);

    // A restarted controller reads the saved clock back.
    sim::services::ControllerClock restarted(root() + "/etc/hwclock_offset");
    // The first server is still running, so equal offsets also show that the value is saved when
    // the clock is set and not only at shutdown.
    EXPECT_EQ(restarted.offsetSeconds(), services().clock().offsetSeconds());

    // Padded form and bad input.
    EXPECT_EQ(s.run("date -s2025.01.02-03:04:05").exitStatus, 0);
    EXPECT_EQ(s.run("date +%Y-%m-%d").out, (std::vector<std::string>{"2025-01-02"}));
    // Taken after the last valid command, to show below that the refused ones leave the clock
    // alone.
    const long long offset = services().clock().offsetSeconds();
    // A month 13, a text that is no date, and a date without its time.
    for (const char *bad : {"date -s2025.13.02-03:04:05", "date -snonsense", "date -s2025.1.2"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(s.run(bad).exitStatus, 1);
    }
    EXPECT_NEAR(static_cast<double>(services().clock().offsetSeconds()), static_cast<double>(offset), 2.0);
    // The server is shared, so the clock goes back to the host's time for the tests that follow.
    services().clock().set(std::time(nullptr));
}

TEST(ShellWords, SplitUndoesQuotingAndRefusesShellSyntax) {
    using sim::services::shellSplit;
    // Between double quotes a backslash escapes only certain characters: "a\"b\\c\d" becomes
    // a"b\c\d, with the one before d kept. Two single quotes with nothing between give one empty
    // word, not none, and 'it'\''s' joins three pieces into it's.
    struct Case {
        const char *line;
        std::vector<std::string> words;
    } ok[] = {
        {"ls", {"ls"}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"a 'b c' \"d e\"", {"a", "b c", "d e"}},
        {"'it'\\''s'", {"it's"}},
        {"x\\ y", {"x y"}},
        {"\"a\\\"b\\\\c\\d\"", {"a\"b\\c\\d"}},
        {"''", {""}},
        {"date +%Y-%m-%d-%T", {"date", "+%Y-%m-%d-%T"}},
    };
    for (const auto &c : ok) {
        SCOPED_TRACE(c.line);
        auto w = shellSplit(c.line);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(*w, c.words);
    }
    // These give no value at all, which differs from an empty word list. A variable is refused
    // even inside double quotes, where a real shell would still expand it; an open quote or a lone
    // backslash at the end is refused as incomplete.
    for (const char *bad : {"a;b", "a|b", "a&b", "a>b", "a<b", "$(x)", "`x`", "$HOME", "\"$HOME\"", "'open",
                            "\"open", "trailing\\"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(shellSplit(bad).has_value());
    }
}

TEST_F(SshTest, HostKeyStaysTheSameAcrossRestarts) {
    // A second controller on the same root folder is the same host to the pendant.
    sim::services::ServicesConfig c = services().config();
    // The first server is still running and holds its own port, so the second one needs another.
    c.sshPort = 0;
    c.ftpPort = -1;
    sim::services::Services again(c);
    again.start();
    // Cuts off the host field up to the first blank. The ports differ, so only key type and key
    // can be compared.
    const auto keyOf = [](const std::string &line) { return line.substr(line.find(' ') + 1); };
    EXPECT_EQ(keyOf(again.knownHostsLine()), keyOf(services().knownHostsLine()));

    auto settings = userSettings();
    settings.port = again.sshPort();
    // The shared known_hosts file names the first server's port, so the second needs its own
    // entry. The login then proves that the server also holds the matching private key.
    writeText(scratch() + "/known_hosts_again", again.knownHostsLine() + "\n");
    settings.knownHostsFile = scratch() + "/known_hosts_again";
    SshSession s;
    ASSERT_NO_THROW(s.connect(settings));
    EXPECT_EQ(s.run("ls").exitStatus, 0);
    s.disconnect();
    again.stop();
}

TEST_F(SshTest, ACommandLeftOpenEndsWithItsSession) {
    // The script flushes its line before it sleeps, so reading "up" proves that the command is
    // running when the session ends. Waiting for it to finish would take a minute.
    install("/opt/qx90/tools/linger.py",
            "import sys, time\nprint('up')\nsys.stdout.flush()\ntime.sleep(60)\n");
    // Held by pointer so that the session can be destroyed before the command that came from it.
    auto s = std::make_unique<SshSession>();
    s->connect(userSettings());
    auto cmd = s->start("python /opt/qx90/tools/linger.py");
    std::string line;
    ASSERT_TRUE(cmd->readLine(line));
    EXPECT_EQ(line, "up");
    s->disconnect();
    // Reading from a command whose session has ended reports the end of output instead of blocking
    // or throwing, while starting a new command throws.
    EXPECT_FALSE(cmd->readLine(line));
    EXPECT_THROW(s->start("ls"), SshError);
    s.reset(); // session gone before the command object
    cmd.reset();
}

// The simulator may run as root: no account may make a set-user-ID file, take
// the simulator's folders from it, or read its root from outside.
TEST_F(SshTest, ChmodServesPlainModesOnFilesOnly) {
    SshSession rootSession;
    rootSession.connect(rootSettings());
    install("/opt/qx90/tools/tool.sh", "#!/bin/sh\n", 0644);
    // The link stays inside the root and lies in the home folder, but it leads to a folder, so its
    // target has to be judged and not the link.
    std::filesystem::create_directory_symlink(root() + "/tmp", root() + "/home/qx90usr/tmplink");
    struct TryCase {
        const char *line;
        const char *path; // host path whose mode must stay as it was
    };
    // The first three modes carry the set-user-ID, set-group-ID and sticky bits. The others are
    // plain 777, refused because the path is a folder, whether named directly, through the link or
    // with a trailing slash.
    const TryCase refused[] = {
        {"chmod 4755 /opt/qx90/tools/tool.sh", "/opt/qx90/tools/tool.sh"},
        {"chmod 2755 /opt/qx90/tools/tool.sh", "/opt/qx90/tools/tool.sh"},
        {"chmod 1777 /tmp", "/tmp"},
        {"chmod 777 /tmp", "/tmp"},
        {"chmod 777 /opt/qx90", "/opt/qx90"},
        {"chmod 777 /opt", "/opt"},
        {"chmod 777 /home/qx90usr", "/home/qx90usr"},
        {"chmod 777 /home/qx90usr/tmplink", "/tmp"},
        {"chmod 777 /root/", "/root"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.line);
        struct stat before {
        }, after{};
        ::stat((root() + c.path).c_str(), &before);
        const auto r = rootSession.run(c.line);
        EXPECT_NE(r.exitStatus, 0);
        EXPECT_FALSE(r.err.empty());
        ::stat((root() + c.path).c_str(), &after);
        // The whole mode is compared, special bits included, since an error could be reported
        // after a change was made.
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // A plain mode with a leading zero on an ordinary file is accepted, which shows that the
    // refusals above are not a blanket one.
    EXPECT_EQ(rootSession.run("chmod 0750 /opt/qx90/tools/tool.sh").exitStatus, 0);
    struct stat st {};
    ::stat((root() + "/opt/qx90/tools/tool.sh").c_str(), &st);
    // The mask covers the three special bits too, so equality with 0750 also shows that none of
    // them is set.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ::stat(root().c_str(), &st);
    // With no rights for group and others on the top folder, other accounts of this machine cannot
    // reach the files below it, however open their own modes are.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the controller root is the simulator's alone";
}
