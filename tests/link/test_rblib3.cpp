// The command client against a scriptable server on loopback: the exact
// request texts, the conversions of results, and the transport's odd cases.
// Expected wire texts were produced by Python's json.dumps and math.radians
// for the same values.
#include "fake_controller.h"
#include "link/rblib3.h"

#include <QString>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using pyjson::Value;
using rblib3::Robot;

namespace {

// Opening already sends one version request, so in tests that use this helper requests()[0] is
// that request and the test's own start at index 1. The check is an EXPECT because a fatal ASSERT
// cannot be used in a function that returns a value.
std::shared_ptr<Robot> connected(fake::Controller &ctl, double timeout = 3.0) {
    auto rb = std::make_shared<Robot>("127.0.0.1", ctl.port(), timeout);
    EXPECT_TRUE(rb->open());
    return rb;
}

// Parses JSON text into a Value; the wire table uses it to turn its argument lists into caller
// values.
Value results(const std::string &text) { return pyjson::loads(text); }

// Standard output of the client while it lives; released even when a test throws.
class Stdout {
public:
    // GoogleTest allows one capture of standard output at a time, so two of these objects must not
    // be alive and capturing together.
    Stdout() { testing::internal::CaptureStdout(); }
    // Ends the capture if take() was not called, for example when an exception leaves the scope;
    // otherwise the next capture would fail.
    ~Stdout() {
        if (!taken_) testing::internal::GetCapturedStdout();
    }
    // Ends the capture and returns its text, so call it at most once. The flag is set first, which
    // keeps the destructor from ending the capture a second time.
    std::string take() {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

} // namespace

TEST(RobotWire, EveryCommandFramedAsTheControllerExpects) {
    // linear picks which of the two servers gets the command, args is a JSON list of caller
    // values, and wire is compared as exact text, so spacing and the difference between 50 and
    // 50.0 both count.
    struct Case {
        const char *method;
        bool linear;
        const char *args;
        const char *wire;
    };
    // Lengths are divided by 1000 and degrees become radians: 1.5 gives 0.0015 and 45 gives
    // 0.7853981633974483. Speed depends on the command: 50 goes out as 50.0 for ptpmove and
    // optcpmove but as 0.05 for cpmove and arcmove. Integer fields are cut, not rounded: 300.7
    // becomes 300 in plsmove and 2.9 becomes 2 in ptpplan_mt. With linear joint support jntmove
    // and j2r send degrees unchanged, while mtrmove still sends radians. 4278190097 has all top
    // eight bits set, so the value after it is sent as 0.
    const Case cases[] = {
        {"nop", false, R"([])", R"({"cmd": 1, "params": []})"},
        {"svctrl", false, R"([1])", R"({"cmd": 2, "params": [1]})"},
        {"plsmove", false, R"([100, -200, 300.7, 4, 5, 6, 50, 0.4, 0.3])",
         R"({"cmd": 3, "params": [[100, -200, 300, 4, 5, 6], 50.0, 0.4, 0.3]})"},
        {"mtrmove", true, R"([45, -90, 12.5, 0, 30, 180, 50, 0.4, 0.3])",
         R"({"cmd": 4, "params": [[0.7853981633974483, -1.5707963267948966, 0.2181661564992912, 0.0, 0.5235987755982988, 3.141592653589793], 50.0, 0.4, 0.3]})"},
        {"jntmove", false, R"([45, -90, 12.5, 0, 30, 180, 50, 0.4, 0.3])",
         R"({"cmd": 5, "params": [[0.7853981633974483, -1.5707963267948966, 0.2181661564992912, 0.0, 0.5235987755982988, 3.141592653589793], 50.0, 0.4, 0.3]})"},
        {"jntmove", true, R"([45, -90, 12.5, 0, 30, 180, 50, 0.4, 0.3])",
         R"({"cmd": 5, "params": [[45.0, -90.0, 12.5, 0.0, 30.0, 180.0], 50.0, 0.4, 0.3]})"},
        {"ptpmove", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 6, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 50.0, 0.4, 0.3]})"},
        {"cpmove", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 7, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 0.05, 0.4, 0.3]})"},
        {"settool", false, R"([2, 10, -20, 30.5, 90, 0, -45])",
         R"({"cmd": 8, "params": [2, 0.01, -0.02, 0.0305, 1.5707963267948966, 0.0, -0.7853981633974483]})"},
        {"changetool", false, R"([3])", R"({"cmd": 9, "params": [3]})"},
        {"asyncm", false, R"([1])", R"({"cmd": 10, "params": [1]})"},
        {"passm", false, R"([0])", R"({"cmd": 11, "params": [0]})"},
        {"overlap", false, R"([5])", R"({"cmd": 12, "params": [0.005]})"},
        {"mark", false, R"([])", R"({"cmd": 13, "params": []})"},
        {"jmark", false, R"([])", R"({"cmd": 14, "params": []})"},
        {"ioctrl", false, R"([1, 4294967295, 4294967295, 4294967295, 4294967295])",
         R"({"cmd": 15, "params": [1, 4294967295, 4294967295, 4294967295, 4294967295]})"},
        {"zone", false, R"([3])", R"({"cmd": 16, "params": [3]})"},
        {"j2r", false, R"([45, -90, 12.5, 0, 30, 180, -1])",
         R"({"cmd": 17, "params": [0.7853981633974483, -1.5707963267948966, 0.2181661564992912, 0.0, 0.5235987755982988, 3.141592653589793, -1]})"},
        {"j2r", true, R"([45, -90, 12.5, 0, 30, 180, -1])",
         R"({"cmd": 17, "params": [45.0, -90.0, 12.5, 0.0, 30.0, 180.0, -1]})"},
        {"r2j", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1])",
         R"({"cmd": 18, "params": [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1]})"},
        {"syssts", false, R"([5])", R"({"cmd": 19, "params": [5]})"},
        {"trmove", false, R"([0.5, -1, 2, 10, -5, 1, 50, 0.4, 0.3])",
         R"({"cmd": 20, "params": [[0.0005, -0.001, 0.002, 0.17453292519943295, -0.08726646259971647, 0.017453292519943295], 0.05, 0.4, 0.3]})"},
        {"abortm", false, R"([])", R"({"cmd": 21, "params": []})"},
        {"joinm", false, R"([])", R"({"cmd": 22, "params": []})"},
        {"slspeed", false, R"([30])", R"({"cmd": 23, "params": [30.0]})"},
        {"acq_permission", false, R"([])", R"({"cmd": 24, "params": []})"},
        {"rel_permission", false, R"([])", R"({"cmd": 25, "params": []})"},
        {"set_mdo", false, R"([1, 2, 1, 0, 15])", R"({"cmd": 26, "params": [1, 2, 1, 0, 0.015]})"},
        {"enable_mdo", false, R"([3])", R"({"cmd": 27, "params": [3]})"},
        {"disable_mdo", false, R"([3])", R"({"cmd": 28, "params": [3]})"},
        {"pmark", false, R"([1])", R"({"cmd": 29, "params": [1]})"},
        {"version", false, R"([])", R"({"cmd": 30, "params": []})"},
        {"encrst", false, R"([63])", R"({"cmd": 31, "params": [63]})"},
        {"saveparams", false, R"([])", R"({"cmd": 32, "params": []})"},
        {"calcplsoffset", false, R"([1, 63])", R"({"cmd": 33, "params": [1, 63]})"},
        {"set_log_level", false, R"([2])", R"({"cmd": 34, "params": [2]})"},
        {"fsctrl", false, R"([1])", R"({"cmd": 35, "params": [1]})"},
        {"ptpplan", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 36, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 50.0, 0.4, 0.3]})"},
        {"cpplan", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 37, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 0.05, 0.4, 0.3]})"},
        {"ptpplan_w_sp", false,
         R"([10, 20, 30, 0, 90, -90, 5, 0, 1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 38, "params": [[0.01, 0.02, 0.03, 0.0, 1.5707963267948966, -1.5707963267948966, 5, 0], [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 50.0, 0.4, 0.3]})"},
        {"cpplan_w_sp", false,
         R"([10, 20, 30, 0, 90, -90, 5, 0, 1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 39, "params": [[0.01, 0.02, 0.03, 0.0, 1.5707963267948966, -1.5707963267948966, 5, 0], [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 0.05, 0.4, 0.3]})"},
        {"sysctrl", false, R"([4, 1])", R"({"cmd": 40, "params": [4, 1]})"},
        {"optcpmove", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 41, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 50.0, 0.4, 0.3]})"},
        {"optcpplan", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3])",
         R"({"cmd": 42, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 50.0, 0.4, 0.3]})"},
        {"ptpmove_mt", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 285212672, 34, 50, 0.4, 0.3])",
         R"({"cmd": 43, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1, 285212672, 34], 50.0, 0.4, 0.3]})"},
        {"mark_mt", false, R"([])", R"({"cmd": 44, "params": []})"},
        {"j2r_mt", false, R"([45, -90, 12.5, 0, 30, 180, 0])",
         R"({"cmd": 45, "params": [0.7853981633974483, -1.5707963267948966, 0.2181661564992912, 0.0, 0.5235987755982988, 3.141592653589793, 0]})"},
        {"r2j_mt", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 4278190080, 34])",
         R"({"cmd": 46, "params": [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1, 4278190080, 0]})"},
        {"r2j_mt", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 285212672, 34])",
         R"({"cmd": 46, "params": [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1, 285212672, 34]})"},
        {"ptpplan_mt", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 285212672, 2.9, 50, 0.4, 0.3])",
         R"({"cmd": 47, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1, 285212672, 2], 50.0, 0.4, 0.3]})"},
        {"ptpplan_w_sp_mt", false,
         R"([10, 20, 30, 0, 90, -90, 5, 0, 4278190097, 34, 1.5, -2, 300.25, 45, -30, 180, 7, -1, 285212672, 34, 50, 0.4, 0.3])",
         R"({"cmd": 48, "params": [[0.01, 0.02, 0.03, 0.0, 1.5707963267948966, -1.5707963267948966, 5, 0, 4278190097, 0], [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1, 285212672, 34], 50.0, 0.4, 0.3]})"},
        {"jntrmove", false, R"([45, -90, 12.5, 0, 30, 180, 50, 0.4, 0.3])",
         R"({"cmd": 49, "params": [[0.7853981633974483, -1.5707963267948966, 0.2181661564992912, 0.0, 0.5235987755982988, 3.141592653589793], 50.0, 0.4, 0.3]})"},
        {"jntrmove_wo_chk", true, R"([45, -90, 12.5, 0, 30, 180, 50, 0.4, 0.3])",
         R"({"cmd": 50, "params": [[45.0, -90.0, 12.5, 0.0, 30.0, 180.0], 50.0, 0.4, 0.3]})"},
        {"cprmove", false, R"([0.5, -1, 2, 10, -5, 1, 50, 0.4, 0.3])",
         R"({"cmd": 51, "params": [[0.0005, -0.001, 0.002, 0.17453292519943295, -0.08726646259971647, 0.017453292519943295], 0.05, 0.4, 0.3]})"},
        {"cprplan", false, R"([0.5, -1, 2, 10, -5, 1, 50, 0.4, 0.3])",
         R"({"cmd": 52, "params": [[0.0005, -0.001, 0.002, 0.17453292519943295, -0.08726646259971647, 0.017453292519943295], 0.05, 0.4, 0.3]})"},
        {"cprplan_w_sp", false, R"([10, 20, 30, 0, 90, -90, 5, 0, 0.5, -1, 2, 10, -5, 1, 50, 0.4, 0.3])",
         R"({"cmd": 53, "params": [[0.01, 0.02, 0.03, 0.0, 1.5707963267948966, -1.5707963267948966, 5, 0], [0.0005, -0.001, 0.002, 0.17453292519943295, -0.08726646259971647, 0.017453292519943295], 0.05, 0.4, 0.3]})"},
        {"suspendm", false, R"([2])", R"({"cmd": 54, "params": [2.0]})"},
        {"resumem", false, R"([])", R"({"cmd": 55, "params": []})"},
        {"getmt", false, R"([1.5, -2, 300.25, 45, -30, 180, 7, -1, 285212672, 1, 0, -1, 1, 0, 0])",
         R"({"cmd": 56, "params": [[0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1, 285212672], [1, 0, -1, 1, 0, 0]]})"},
        {"relbrk", false, R"([1])", R"({"cmd": 57, "params": [1]})"},
        {"clpbrk", false, R"([1])", R"({"cmd": 58, "params": [1]})"},
        {"arcmove", false, R"([10, 20, 30, 0, 90, -90, 5, 0, 1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3, 1])", R"({"cmd": 59, "params": [[0.01, 0.02, 0.03, 0.0, 1.5707963267948966, -1.5707963267948966, 5, 0], [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 0.05, 0.4, 0.3, 1]})"},
        {"cirmove", false,
         R"([10, 20, 30, 0, 90, -90, 5, 0, 1.5, -2, 300.25, 45, -30, 180, 7, -1, 50, 0.4, 0.3, 0])",
         R"({"cmd": 60, "params": [[0.01, 0.02, 0.03, 0.0, 1.5707963267948966, -1.5707963267948966, 5, 0], [0.0015, -0.002, 0.30025, 0.7853981633974483, -0.5235987755982988, 3.141592653589793, 7, -1], 0.05, 0.4, 0.3, 0]})"},
        {"mmark", false, R"([])", R"({"cmd": 61, "params": []})"},
    };
    // The constructor argument settles the joint units: a client of the server made with 7 has no
    // linear joint support, a client of the one made with 8 has it. The two ASSERTs below guard
    // this, since the table's expected texts depend on it.
    fake::Controller off(7), on(8);
    auto rbOff = connected(off), rbOn = connected(on);
    ASSERT_FALSE(rbOff->linearJointSupport());
    ASSERT_TRUE(rbOn->linearJointSupport());
    // A set, because jntmove, j2r and r2j_mt have two rows each and must count once.
    std::set<int> ids;
    Stdout out; // nop and enable_mdo echo their request
    for (const auto &c : cases) {
        fake::Controller &ctl = c.linear ? on : off;
        Robot &rb = c.linear ? *rbOn : *rbOff;
        Value r = rb.call(c.method, results(c.args).items());
        // The request is compared after the call has returned, so the server has already received
        // it.
        EXPECT_EQ(ctl.lastRequest(), c.wire) << c.method;
        EXPECT_TRUE(r.isArray() && r[0].truthy()) << c.method << " " << pyjson::dumps(r);
        // The id comes from the expected text, not from the client's own table, so the count below
        // is independent of that table's ids.
        ids.insert(static_cast<int>(pyjson::loads(c.wire).at("cmd").asInt()));
    }
    out.take();
    // Ties the table above to the command list: a command added to the client without a row here
    // makes the sizes differ.
    EXPECT_EQ(ids.size(), rblib3::commands().size());
}

TEST(RobotWire, DescriptorsAreConsistent) {
    // Each layout letter takes one caller value, and each value has a name.
    ASSERT_EQ(rblib3::commands().size(), 61u);
    // The id has to equal the index plus one, so the command table must stay in id order, without
    // gaps, from 1 to 61.
    for (std::size_t i = 0; i < rblib3::commands().size(); ++i) {
        const auto &c = rblib3::commands()[i];
        EXPECT_EQ(c.id, static_cast<int>(i + 1));
        std::size_t names = 0;
        // Counts the words in args by their first letters: a non-space at the start or right after
        // a space. Repeated spaces therefore add nothing, and an empty string gives 0, which suits
        // commands without arguments.
        for (const char *p = c.args; *p; ++p)
            names += (*p != ' ') && (p == c.args || p[-1] == ' ');
        EXPECT_EQ(names, c.arity()) << c.name;
        // Compares addresses, not contents, so two entries sharing a name would fail: the lookup
        // can return just one of them.
        EXPECT_EQ(rblib3::findCommand(c.name), &c);
    }
    // An unknown name gives a null pointer, not an exception; callers of findCommand have to check
    // for it.
    EXPECT_EQ(rblib3::findCommand("warp"), nullptr);
    EXPECT_EQ(pyjson::dumps(rblib3::version_rblib()), "[0, 3, 1, 0]");
}

TEST(RobotWire, TypedMethodsWorkedExamples) {
    // 10 lies above the threshold of 8, so this also shows that later versions keep linear joint
    // support.
    fake::Controller off(7), on(10);
    auto rb = connected(off);
    auto rbLinear = connected(on);

    rb->acq_permission();
    EXPECT_EQ(off.lastRequest(), R"({"cmd": 24, "params": []})");
    // The same pose goes through ptpmove and cpmove to show the one difference between them
    // besides the id: speed 50 is sent as 50.0 here and as 0.05 below.
    rb->ptpmove(100, 200, 300, 90, 0, 180, 7, -1, 50, 0.4, 0.4);
    EXPECT_EQ(off.lastRequest(), R"({"cmd": 6, "params": [[0.1, 0.2, 0.3, 1.5707963267948966, 0.0, )"
                                 R"(3.141592653589793, 7, -1], 50.0, 0.4, 0.4]})");
    rb->cpmove(100, 200, 300, 90, 0, 180, 7, -1, 50, 0.4, 0.4);
    EXPECT_EQ(off.lastRequest(), R"({"cmd": 7, "params": [[0.1, 0.2, 0.3, 1.5707963267948966, 0.0, )"
                                 R"(3.141592653589793, 7, -1], 0.05, 0.4, 0.4]})");
    // Zeros show the number types: the six pose values and the speeds are written as 0.0, while
    // the two integer fields after the pose stay 0.
    rb->ptpmove(0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 1);
    EXPECT_EQ(off.lastRequest(),
              R"({"cmd": 6, "params": [[0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0], 5.0, 1.0, 1.0]})");

    // The multiturn rule: all top eight bits set forces the solver option to 0.
    rb->ptpmove_mt(0, 0, 0, 0, 0, 0, 0, 0, 0xFF000000LL, 0x11000000, 10, 0.5, 0.5);
    EXPECT_EQ(off.lastRequest(), R"({"cmd": 43, "params": [[0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, )"
                                 R"(4278190080, 0], 10.0, 0.5, 0.5]})");
    // 0x11000000 is 285212672; its top eight bits are not all set, so the solver option passes
    // through unchanged.
    rb->ptpmove_mt(0, 0, 0, 0, 0, 0, 0, 0, 0x11000000, 0x11000000, 10, 0.5, 0.5);
    EXPECT_EQ(off.lastRequest(), R"({"cmd": 43, "params": [[0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, )"
                                 R"(285212672, 285212672], 10.0, 0.5, 0.5]})");

    rb->jntmove(45, 0, 0, 0, 0, 0, 20, 0.4, 0.4);
    EXPECT_EQ(off.lastRequest(), R"({"cmd": 5, "params": [[0.7853981633974483, 0.0, 0.0, 0.0, 0.0, 0.0], )"
                                 R"(20.0, 0.4, 0.4]})");
    // The same call as above on the other server: 45 degrees go out as 45.0 instead of
    // 0.7853981633974483.
    rbLinear->jntmove(45, 0, 0, 0, 0, 0, 20, 0.4, 0.4);
    EXPECT_EQ(on.lastRequest(), R"({"cmd": 5, "params": [[45.0, 0.0, 0.0, 0.0, 0.0, 0.0], 20.0, 0.4, 0.4]})");

    // Capturing starts here because nop and enable_mdo print their request text, followed by a
    // newline, before the result is known to the test.
    Stdout out;
    rb->nop();
    rb->enable_mdo(5);
    EXPECT_EQ(out.take(), "{\"cmd\": 1, \"params\": []}\n{\"cmd\": 27, \"params\": [5]}\n");
}

TEST(RobotWire, BadValuesRefusedBeforeSending) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // Opening has already sent a request, so the count is compared with this starting value and
    // not with zero.
    const std::size_t before = ctl.requests().size();
    const std::vector<Value> cases[] = {
        {1, 2},         // svctrl takes one value
        {"on"},         // not a number
        {std::nan("")}, // not finite
    };
    for (const auto &args : cases)
        EXPECT_THROW(rb->call("svctrl", args), rblib3::RobotError);
    // An unknown method name raises the same exception type as a bad value, so a caller needs one
    // handler for both.
    EXPECT_THROW(rb->call("warp", {}), rblib3::RobotError);
    // The typed methods refuse non-finite numbers too, not just call().
    EXPECT_THROW(rb->slspeed(INFINITY), rblib3::RobotError);
    EXPECT_EQ(ctl.requests().size(), before);
}

TEST(RobotResults, ConvertedBackToPendantUnits) {
    struct Case {
        const char *method;
        int cmd;
        bool linear;
        const char *reply;    // the controller's result list
        const char *expected; // what the caller gets
    };
    // Results are converted the opposite way to arguments: 0.1 becomes 100.0 and
    // 1.5707963267948966 becomes 90.0. A list starting with false is handed back untouched,
    // because its other two values are not a position. A converted 0 turns into 0.0, whereas jmark
    // with linear support returns the numbers as they came, so there 0 stays 0. The multiturn
    // value 285212672.0 comes back as an integer.
    const Case cases[] = {
        {"mark", 13, false, "[true, 0.1, 0.2, 0.3, 1.5707963267948966, 0, 0, 7, -1]",
         "[true, 100.0, 200.0, 300.0, 90.0, 0.0, 0.0, 7, -1]"},
        {"mark", 13, false, "[false, 3, 1]", "[false, 3, 1]"},
        {"mark_mt", 44, false, "[true, 0.25, 0, -0.1, -0.5, 0, 3.141592653589793, 5, 0, 285212672.0]",
         "[true, 250.0, 0.0, -100.0, -28.64788975654116, 0.0, 180.0, 5, 0, 285212672]"},
        {"jmark", 14, false, "[true, 0.7853981633974483, 0, 0, 0, 0.1, 3.141592653589793]",
         "[true, 45.0, 0.0, 0.0, 0.0, 5.729577951308233, 180.0]"},
        {"jmark", 14, true, "[true, 45.5, 0, 0, 0, 0.1, 3]", "[true, 45.5, 0, 0, 0, 0.1, 3]"},
        {"mmark", 61, false, "[true, 0, 0, 0, 0, 0, 1.5707963267948966]",
         "[true, 0.0, 0.0, 0.0, 0.0, 0.0, 90.0]"},
        {"syssts", 19, false, "[true, 3]", "[true, 3]"},
        {"ioctrl", 15, false, "[true, 4294967295, 0]", "[true, 4294967295, 0]"},
    };
    fake::Controller off(7), on(8);
    auto rbOff = connected(off), rbOn = connected(on);
    for (const auto &c : cases) {
        fake::Controller &ctl = c.linear ? on : off;
        Robot &rb = c.linear ? *rbOn : *rbOff;
        // The queued text replaces the server's usual answer to the next request, so it must be
        // queued after opening and before the call.
        ctl.queue(fake::answer(c.cmd, c.reply));
        // One value per argument is enough to pass the argument check; what they say is
        // irrelevant, since the reply is scripted.
        std::vector<Value> args(rblib3::findCommand(c.method)->arity(), Value(1));
        EXPECT_EQ(pyjson::dumps(rb.call(c.method, args)), c.expected) << c.method << " " << c.reply;
    }
    // A success list too short to convert is a malformed reply, not a crash.
    off.queue(fake::answer(13, "[true, 0.1]"));
    // The failure comes from the conversion, which needs more values than the single 0.1 that
    // follows true.
    EXPECT_THROW(rbOff->mark(), pyjson::JsonError);
}

TEST(RobotLink, WrongRepliesAreSkippedOnceThenRefused) {
    struct Case {
        fake::Reply reply;
        const char *expected;
        const char *printed;
    };
    // The innermost braces list the pieces the server sends one after the other. One reply with a
    // foreign id is skipped; a second one ends the exchange with [false, 99, 1] and a printed
    // message. When both replies arrive in one piece, the bytes after the first must be kept, or
    // the wanted answer would be lost.
    const Case cases[] = {
        // another command's reply, then ours: as two reads and as one
        {{{fake::answer(24, "[true]"), fake::answer(19, "[true, 2]")}}, "[true, 2]", ""},
        {{{fake::answer(24, "[true]") + fake::answer(19, "[true, 2]")}}, "[true, 2]", ""},
        {{{fake::answer(24, "[true]"), fake::answer(25, "[true]")}},
         "[false, 99, 1]",
         "chkRes cmd ID error\n"},
        // split anywhere, including inside a string holding a brace and a quote
        {{{"{\"cmd\": 1", "9, \"results\": [true, \"}\\\"", "x\"]}"}}, "[true, \"}\\\"x\"]", ""},
        {{{" \n{\"cmd\": 19, \"results\"", ": [false, 3, 18]}"}}, "[false, 3, 18]", ""},
    };
    fake::Controller ctl;
    // All cases share one connection on purpose: bytes left over from one case would spoil the
    // next.
    auto rb = connected(ctl);
    for (const auto &c : cases) {
        ctl.queue(c.reply);
        Stdout out;
        Value r = rb->syssts(5);
        EXPECT_EQ(out.take(), c.printed);
        EXPECT_EQ(pyjson::dumps(r), c.expected);
        // The server echoes the argument of syssts, so getting 7 back shows that no reply to the
        // earlier request was still waiting.
        EXPECT_EQ(pyjson::dumps(rb->syssts(7)), "[true, 7]") << "the next exchange is in step";
    }
}

TEST(RobotLink, LongRepliesReassembledWithinABound) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // Values such as 0.5 and 1.5 are printed back exactly as written, so the parsed and dumped
    // list can be compared with the text that was sent.
    std::string list = "[true";
    for (int i = 0; i < 600; ++i)
        list += ", " + std::to_string(i) + ".5";
    list += "]";
    // Keeps the test meaningful if the constant grows: a reply of this length does not fit even
    // three receive buffers.
    ASSERT_GT(list.size(), 3 * Robot::_N_RCVBUF);
    ctl.queue(fake::answer(19, list));
    EXPECT_EQ(pyjson::dumps(rb->syssts(5)), list);

    // Just over the bound, and far over it (refused before it has all come).
    for (std::size_t size : {Robot::kMaxReply, 4 * Robot::kMaxReply}) {
        ctl.queue(fake::answer(19, "[true, \"" + std::string(size, 'x') + "\"]"));
        EXPECT_THROW(rb->syssts(5), pyjson::JsonError) << size;
    }
    // The rest of the refused reply is never taken for the next command's.
    EXPECT_EQ(pyjson::dumps(rb->syssts(6)), "[true, 6]");
}

TEST(RobotLink, MalformedRepliesRaiseParseErrors) {
    // In order: no JSON at all, a list instead of an object, no results, no cmd, results that are
    // not a list, and an object that breaks off. The flag in the last one closes the connection;
    // without it the client would wait for the rest until its time-out.
    const fake::Reply cases[] = {
        {{"not json"}},
        {{"[true, 1]"}},
        {{"{\"cmd\": 19}"}},
        {{"{\"results\": [true]}"}},
        {{"{\"cmd\": 19, \"results\": 5}"}},
        {{"{\"cmd\": 19, \"results\": [tr"}, true}, // cut short by a hang-up
    };
    for (const auto &reply : cases) {
        // A fresh server and client for each case, so what one bad reply does to the connection
        // cannot affect the next.
        fake::Controller ctl;
        auto rb = connected(ctl);
        ctl.queue(reply);
        // The message prints the first piece, so each case needs at least one.
        EXPECT_THROW(rb->syssts(5), pyjson::JsonError) << reply.pieces[0];
    }
}

TEST(RobotLink, ControllerHangingUp) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // No pieces and the hang-up flag: the connection closes without a single byte of reply.
    ctl.queue(fake::Reply{{}, true});
    Stdout out;
    Value r = rb->syssts(5);
    EXPECT_EQ(out.take(), "chkRes buff is empty\n");
    // A hang-up yields the same list as a reply with the wrong id; the printed text is what tells
    // the two apart.
    EXPECT_EQ(pyjson::dumps(r), "[false, 99, 1]");
    // The dead connection is dropped: the next command connects again.
    EXPECT_EQ(pyjson::dumps(rb->syssts(5)), "[true, 5]");
    EXPECT_EQ(ctl.connections(), 2);
}

// Any failure of the socket during an exchange is a link failure, like a
// silent controller: never an exception, and the next command reconnects.
TEST(RobotLink, SocketFailuresEndAsLinkFailures) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // The last flag makes the server break the connection so that the client sees a socket error
    // instead of an orderly end.
    ctl.queue(fake::Reply{{}, false, true});
    // Declared outside the block so that the result can be checked after the capture has ended.
    Value r;
    {
        Stdout out;
        EXPECT_NO_THROW(r = rb->syssts(5));
    }
    EXPECT_EQ(pyjson::dumps(r), "[false, 99, 1]");
    EXPECT_EQ(pyjson::dumps(rb->syssts(6)), "[true, 6]");
    EXPECT_EQ(ctl.connections(), 2);

    // A reconnect that is refused: the controller is gone altogether.
    auto gone = std::make_unique<fake::Controller>();
    auto rb2 = connected(*gone);
    gone->queue(fake::Reply{{}, false, true});
    {
        Stdout out;
        EXPECT_EQ(pyjson::dumps(rb2->syssts(5)), "[false, 99, 1]");
    }
    // After this nothing listens on the port, so the client's attempt to connect again is refused;
    // that too must come back as a link failure and not as an exception.
    gone.reset();
    Stdout out;
    EXPECT_NO_THROW(EXPECT_EQ(pyjson::dumps(rb2->syssts(5)), "[false, 99, 1]"));
}

// Time-outs whose fraction is a hair under a whole second must reach the
// socket as a valid setting (the kernel refuses 1 000 000 µs).
TEST(RobotLink, TimeOutsJustBelowAWholeSecond) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // 0.9999999 s is 999 999.9 µs, which rounds up to 1 000 000, and the second value does so as
    // well; the carry has to go into the seconds. Each round takes about a second, because the
    // server stays silent.
    for (double t : {0.9999999, 0.99999999999}) {
        rb->setReceiveTimeout(t);
        ctl.queue(fake::Reply{}); // silent
        EXPECT_NO_THROW(EXPECT_EQ(pyjson::dumps(rb->syssts(5)), "[false, 99, 1]")) << t;
    }
    // Back to a generous limit, so that the last exchange shows the client still works after two
    // time-outs.
    rb->setReceiveTimeout(3.0);
    EXPECT_EQ(pyjson::dumps(rb->syssts(4)), "[true, 4]");
}

TEST(RobotLink, RelativeJointMoveResendsOnEmptyReply) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // The hang-up answers the first sending of the move; what follows is the client's own
    // resending.
    ctl.queue(fake::Reply{{}, true});
    Stdout out;
    // The connection is gone: the bounded resends end in a link failure.
    EXPECT_EQ(pyjson::dumps(rb->jntrmove(1, 0, 0, 0, 0, 0, 10, 0.4, 0.4)), "[false, 99, 1]");
    // Compares just the start of the output, since further messages from the resends may follow.
    // The text differs from the one syssts prints for an empty reply.
    EXPECT_EQ(out.take().rfind("buffer is empty!!!!!\n", 0), 0u);
    // Index 0 is the version request made on opening, so index 1 is the first sending of the move.
    EXPECT_EQ(ctl.requests().back(), ctl.requests()[1]) << "the same request was sent";
}

namespace {
// A file-level variable because Qt takes a plain function as message handler, which cannot carry a
// pointer to a local list.
std::vector<std::string> warnings;
// While installed it replaces Qt's handler: warnings are stored and messages of other types are
// dropped.
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    if (type == QtWarningMsg) warnings.push_back(msg.toStdString());
}
} // namespace

TEST(RobotLink, SilentControllerEndsInLinkFailureAndReconnects) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    // Shortened after connecting, so that opening still had the full three seconds and just the
    // silent exchange is quick.
    rb->setReceiveTimeout(0.2);
    ctl.queue(fake::Reply{}); // no answer at all
    warnings.clear();
    // Installed right before the call and put back right after it, so that messages from elsewhere
    // do not enter the list.
    QtMessageHandler old = qInstallMessageHandler(keepWarnings);
    Value r = rb->syssts(5);
    qInstallMessageHandler(old);
    EXPECT_EQ(pyjson::dumps(r), "[false, 99, 1]");
    // An ASSERT, because the next check reads warnings[0], which must exist.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no reply to command 19"), std::string::npos) << warnings[0];
    // A time-out does not leave the client closed: it reports itself open straight after the
    // failure.
    EXPECT_TRUE(rb->isOpen());
    rb->setReceiveTimeout(3.0);
    // A late reply can no longer be mistaken for this one: it is a new connection.
    EXPECT_EQ(pyjson::dumps(rb->syssts(4)), "[true, 4]");
    EXPECT_EQ(ctl.connections(), 2);
}

TEST(RobotLink, OpenReadsTheVersion) {
    struct Case {
        const char *version;
        bool linear;
    };
    // The numbers after true are compared as major and minor numbers. 1, 0 counts as newer than 0,
    // 8 although its minor number is smaller, and 10 counts as greater than 8, which a comparison
    // as text would get wrong.
    const Case cases[] = {
        {"[true, 0, 8]", true},
        {"[true, 1, 0]", true},
        {"[true, 0, 10]", true},
        {"[true, 0, 7]", false},
    };
    for (const auto &c : cases) {
        fake::Controller ctl;
        // Queued before open, because the version request is the first thing sent on the new
        // connection.
        ctl.queue(fake::answer(30, c.version));
        Robot rb("127.0.0.1", ctl.port());
        EXPECT_TRUE(rb.open());
        EXPECT_EQ(rb.linearJointSupport(), c.linear) << c.version;
        EXPECT_EQ(ctl.lastRequest(), R"({"cmd": 30, "params": []})");
    }

    fake::Controller ctl;
    Robot rb("127.0.0.1", ctl.port());
    ctl.queue(fake::answer(30, "[false, 3, 1]"));
    // Written out as try and catch because the message text is checked as well as the type;
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        rb.open();
        ADD_FAILURE() << "open should raise";
    } catch (const rblib3::RobotError &e) {
        EXPECT_STREQ(e.what(), "Error! Unable to open rblib.");
    }
    EXPECT_TRUE(rb.isOpen()); // the connection stays
    ctl.queue(fake::answer(30, "[true, 0, 9]"));
    EXPECT_TRUE(rb.open()); // a second open asks again on the same connection
    EXPECT_TRUE(rb.linearJointSupport());
    EXPECT_EQ(ctl.connections(), 1);
    // One version request for each call of open, the failed one included.
    EXPECT_EQ(ctl.requests().size(), 2u);
}

TEST(RobotLink, OpenAndCloseLifecycle) {
    // The system picks a free port and the listener is closed at the end of the block, so
    // connecting to that port is refused.
    int deadPort;
    {
        auto l = platform::TcpListener::listen("127.0.0.1", 0);
        deadPort = l.port();
    }
    Robot nowhere("127.0.0.1", deadPort);
    // A failed connection makes open return false, unlike a refused version request, which raises
    // RobotError.
    EXPECT_FALSE(nowhere.open());
    EXPECT_FALSE(nowhere.isOpen());
    Stdout out;
    // With no connection the result is a plain false and not a list such as [false, 99, 1], so
    // callers must not index it unchecked.
    EXPECT_EQ(pyjson::dumps(nowhere.syssts(5)), "false"); // nothing to write to
    EXPECT_EQ(out.take(), "tx error\n\n");

    fake::Controller ctl;
    {
        // Neither close nor the destructor may connect just to release the permission, so a client
        // that was never opened leaves the count at 0.
        Robot never("127.0.0.1", ctl.port());
        never.close();
    }
    EXPECT_EQ(ctl.connections(), 0);

    {
        Robot rb("127.0.0.1", ctl.port());
        ASSERT_TRUE(rb.open());
        // Closing sends the release, command 25, before the connection goes away.
        rb.close();
        EXPECT_FALSE(rb.isOpen());
        EXPECT_EQ(ctl.lastRequest(), R"({"cmd": 25, "params": []})");
        rb.close(); // nothing more
        // A closed client can be opened again, which sends a new version request.
        ASSERT_TRUE(rb.open());
    } // destruction closes, releasing the permission once more
    // Waits for the server to record the last release before its list is copied, as the destructor
    // may return sooner.
    ctl.waitForRequests(4);
    const auto reqs = ctl.requests();
    // Version, release, version, release: a request from the second close would make it five.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[3], R"({"cmd": 25, "params": []})");
}

// Four threads share one client and one connection. Each sends its own number, which the server
// echoes, so a reply handed to the wrong thread shows up as a different number.
TEST(RobotLink, ConcurrentCallersGetTheirOwnReplies) {
    fake::Controller ctl;
    auto rb = connected(ctl);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run; the
    // variables captured by reference stay alive until the joins below.
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                if (pyjson::dumps(rb->syssts(t)) != "[true, " + std::to_string(t) + "]") ++wrong;
        });
    // All threads must be joined before the count is read and before the client they use is
    // destroyed.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}
