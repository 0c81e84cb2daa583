// rbcli as a user runs it: the real program against the scriptable server.
#include "fake_controller.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fields are filled in this order by brace initialisation; status is rbcli's exit code, or -1
// when the command did not end by a normal exit.
struct CliRun {
    int status;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs rbcli with `args` (already shell-safe) and `input` on its standard input.
CliRun rbcli(const std::string &args, const std::string &input = "") {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char dir[] = "/tmp/rbcli-test-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    const std::string d = dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(d + "/in") << input;
    std::string cmd = std::string(PENDANT_TEST_EMULATOR " ") + PENDANT_BINARY_DIR "/link/rbcli " + args +
                      " <" + d + "/in >" + d + "/out 2>" + d + "/err";
    int rc = std::system(cmd.c_str());
    // system() has waited for the program, so both output files are complete; they must be read
    // before the directory is removed below.
    CliRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(d + "/out"), slurp(d + "/err")};
    std::system(("rm -rf " + d).c_str());
    return r;
}

std::string at(const fake::Controller &ctl) {
    return "--host 127.0.0.1 --port " + std::to_string(const_cast<fake::Controller &>(ctl).port());
}

} // namespace

TEST(Rbcli, InputErrorsAreClearAndSendNothing) {
    struct Case {
        std::string args, input, message;
    };
    fake::Controller ctl;
    const Case cases[] = {
        {"warp 1", "", "unknown method \"warp\""},
        {"svctrl", "", "svctrl takes 1 arguments (sw), got 0"},
        {"slspeed 1 2", "", "slspeed takes 1 arguments (spd), got 2"},
        {"cpmove 1 2 3 4 5 6 7 x 9 10 11", "", "cpmove: rbcoord \"x\" is not a number"},
        {"slspeed nan", "", "slspeed: spd \"nan\" is not a finite number"},
        {"slspeed 1e999", "", "slspeed: spd \"1e999\" is not a finite number"},
        {"--port 0 nop", "", "bad port \"0\""},
        {"--port", "", "--port needs a value"},
        {"--speed 3 nop", "", "unknown option --speed"},
    };
    for (const auto &c : cases) {
        // rfind at position 0 is a starts-with test: cases that begin with --port bring their own
        // address options, the others get the server's.
        CliRun r = rbcli(c.args.rfind("--port", 0) == 0 ? c.args : at(ctl) + " " + c.args, c.input);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // Checked once after all the runs: one connection from any of them would show here.
    EXPECT_EQ(ctl.connections(), 0);
}

TEST(Rbcli, OneCommandFromTheCommandLine) {
    fake::Controller ctl;
    CliRun r = rbcli(at(ctl) + " ptpmove_mt 100 200 300 90 0 180 7 -1 0xFF000000 0x11000000 50 0.4 0.4");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[true]\n");
    const auto reqs = ctl.requests();
    // One run makes three requests: the version on opening, the command itself, and the release on
    // closing.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0], R"({"cmd": 30, "params": []})");
    // 0xFF000000 is 4278190080 and has all top eight bits set, so the next argument, 0x11000000,
    // goes out as 0. Position 100 becomes 0.1 and angle 90 becomes 1.5707963267948966, while speed
    // 50 stays 50.0.
    EXPECT_EQ(reqs[1],
              R"({"cmd": 43, "params": [[0.1, 0.2, 0.3, 1.5707963267948966, 0.0, 3.141592653589793, 7, )"
              R"(-1, 4278190080, 0], 50.0, 0.4, 0.4]})");
    EXPECT_EQ(reqs[2], R"({"cmd": 25, "params": []})");

    // Replies are used in request order, and a new process asks for the version first, so that
    // answer must be queued ahead of the one for mark.
    ctl.queue(fake::answer(30, "[true, 0, 8]"));
    ctl.queue(fake::answer(13, "[true, 0.1, 0.2, 0.3, 1.5707963267948966, 0, 0, 7, -1]"));
    r = rbcli(at(ctl) + " mark");
    EXPECT_EQ(r.out, "[true, 100.0, 200.0, 300.0, 90.0, 0.0, 0.0, 7, -1]\n");
}

TEST(Rbcli, SequenceFromStandardInputOnOneConnection) {
    fake::Controller ctl;
    ctl.queue(fake::answer(30, "[true, 0, 7]"));
    ctl.queue(fake::answer(24, "[true]"));
    ctl.queue(fake::answer(7, "[false, 3, 12]"));
    // The indented command runs as usual; the blank line and the # line yield neither a request
    // nor a line of output.
    CliRun r =
        rbcli(at(ctl), "acq_permission\n  cpmove 100 200 300 90 0 180 7 -1 50 0.4 0.4\n\n# done\nsyssts 5\n"
                       "rel_permission\n");
    // The controller's refusal [false, 3, 12] is printed as a result; it neither stops the
    // sequence nor changes the exit status.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[true]\n[false, 3, 12]\n[true, 5]\n[true]\n");
    EXPECT_EQ(ctl.connections(), 1);
    const auto reqs = ctl.requests();
    ASSERT_EQ(reqs.size(), 6u); // version, four commands, the release on close
    EXPECT_EQ(reqs[2],
              R"({"cmd": 7, "params": [[0.1, 0.2, 0.3, 1.5707963267948966, 0.0, 3.141592653589793, 7, -1], )"
              R"(0.05, 0.4, 0.4]})");
}

TEST(Rbcli, BadLineStopsTheSequence) {
    fake::Controller ctl;
    CliRun r = rbcli(at(ctl), "syssts 1\nsyssts one\nsyssts 3\n");
    // Lines are run as they are read: the first has already been sent and printed when the second
    // is refused, and the third is not sent.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "[true, 1]\n");
    EXPECT_NE(r.err.find("line 2: syssts: typ \"one\" is not a number"), std::string::npos) << r.err;
    const auto reqs = ctl.requests();
    ASSERT_EQ(reqs.size(), 3u); // version, syssts 1, the release on close
    EXPECT_EQ(reqs[2], R"({"cmd": 25, "params": []})");
}

TEST(Rbcli, NoControllerIsAnError) {
    // Port 0 lets the system pick a free port; the listener closes at the end of the block,
    // leaving a number nobody listens on.
    int deadPort;
    {
        auto l = platform::TcpListener::listen("127.0.0.1", 0);
        deadPort = l.port();
    }
    CliRun r = rbcli("--host 127.0.0.1 --port " + std::to_string(deadPort) + " nop");
    // A failed connection exits with 1, whereas input errors exit with 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot connect to 127.0.0.1 port " + std::to_string(deadPort)), std::string::npos);
}
