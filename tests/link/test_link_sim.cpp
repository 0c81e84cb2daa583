// The client against the virtual controller: the pendant's units survive a
// real round trip, and the controller's injected faults end as they should.
#include "link/err.h"
#include "link/rblib3.h"
#include "platform/clock.h"
#include "sim_process.h"
#include "tests/jog/wire_tap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using pyjson::Value;
using rblib3::Robot;

namespace {

// Waits until the controller has no motion left in its queue.
void waitStill(Robot &rb) {
    for (int i = 0; i < 3000; ++i) {
        Value s = rb.syssts(5);
        ASSERT_TRUE(s[0].truthy()) << pyjson::dumps(s);
        if (s[1].asInt() == 0) return;
        platform::sleep(0.01);
    }
    FAIL() << "the robot never stopped";
}

// Polls `done` until it holds; false after ten seconds (a hung client, not a slow one).
bool eventually(const std::function<bool()> &done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class Quiet {
public:
    Quiet() { testing::internal::CaptureStdout(); }
    ~Quiet() { testing::internal::GetCapturedStdout(); }
};

} // namespace

TEST(LinkAgainstSim, MovesLandWhereAskedInPendantUnits) {
    // Both joint encodings: converted to radians (before 0.8) and as given.
    for (const char *api : {"0.7.2", "0.8.0"}) {
        simtest::SimProcess sim({"--api-version", api, "--speedup", "20"});
        Robot rb("127.0.0.1", sim.commandPort());
        ASSERT_TRUE(rb.open());
        EXPECT_EQ(rb.linearJointSupport(), std::string(api) == "0.8.0");
        ASSERT_TRUE(rb.acq_permission()[0].truthy());

        Value p = rb.mark();
        ASSERT_TRUE(p[0].truthy()) << pyjson::dumps(p);
        Value r = rb.cpmove(p[1].asDouble() + 10, p[2].asDouble(), p[3].asDouble() - 5, p[4].asDouble(),
                            p[5].asDouble(), p[6].asDouble(), p[7].asInt(), p[8].asInt(), 50, 0.4, 0.4);
        ASSERT_TRUE(r[0].truthy()) << pyjson::dumps(r) << " " << err::message(r);
        waitStill(rb);
        Value q = rb.mark();
        EXPECT_NEAR(q[1].asDouble(), p[1].asDouble() + 10, 0.01) << api;
        EXPECT_NEAR(q[2].asDouble(), p[2].asDouble(), 0.01) << api;
        EXPECT_NEAR(q[3].asDouble(), p[3].asDouble() - 5, 0.01) << api;

        Value j = rb.jmark();
        ASSERT_TRUE(j[0].truthy());
        r = rb.jntmove(j[1].asDouble() + 5, j[2].asDouble(), j[3].asDouble(), j[4].asDouble(),
                       j[5].asDouble(), j[6].asDouble(), 20, 0.4, 0.4);
        ASSERT_TRUE(r[0].truthy()) << pyjson::dumps(r) << " " << err::message(r);
        waitStill(rb);
        Value k = rb.jmark();
        EXPECT_NEAR(k[1].asDouble(), j[1].asDouble() + 5, 0.01) << api;
        EXPECT_NEAR(k[2].asDouble(), j[2].asDouble(), 0.01) << api;
        EXPECT_TRUE(rb.rel_permission()[0].truthy());
    }
}

TEST(LinkAgainstSim, RefusalsAndFaults) {
    simtest::SimProcess sim;
    Robot rb("127.0.0.1", sim.commandPort(), 1.0);
    ASSERT_TRUE(rb.open());

    sim.controlOk("refuse 3 12 cmd=19");
    Value r = rb.syssts(5);
    EXPECT_EQ(pyjson::dumps(r), "[false, 3, 12]");
    EXPECT_EQ(err::message(r), "Unreachable point error");

    struct Case {
        const char *fault;
        const char *expected; // syssts(5) result; "" when a parse error is raised
    };
    const Case cases[] = {
        {"fault wrongcmd cmd=19", "[true, 0]"},
        {"fault wrongcmd 2 cmd=19", "[false, 99, 1]"},
        {"fault split 4 20 cmd=19", "[true, 0]"},
        {"fault long 5000 cmd=19", "[true, 0]"},
        {"fault garbage cmd=19", ""},
        {"fault delay 2500 cmd=19", "[false, 99, 1]"}, // past the 1 s time-out
    };
    for (const auto &c : cases) {
        sim.controlOk(c.fault);
        Quiet quiet;
        SCOPED_TRACE(c.fault);
        if (*c.expected) {
            EXPECT_EQ(pyjson::dumps(rb.syssts(5)), c.expected);
        } else {
            EXPECT_THROW(rb.syssts(5), pyjson::JsonError);
        }
        // Whatever happened, the next exchange is in step (on a new connection if need be).
        EXPECT_EQ(pyjson::dumps(rb.syssts(5)), "[true, 0]") << "after " << c.fault;
    }
}

TEST(LinkAgainstSim, RelativeJointMoveOnAMuteController) {
    // The controller stops sending but still reads: the resends stay bounded.
    simtest::SimProcess sim;
    Robot rb("127.0.0.1", sim.commandPort());
    ASSERT_TRUE(rb.open());
    sim.controlOk("fault empty cmd=49");
    testing::internal::CaptureStdout();
    Value r = rb.jntrmove(1, 0, 0, 0, 0, 0, 10, 0.4, 0.4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "buffer is empty!!!!!\nchkRes buff is empty\n");
    EXPECT_EQ(pyjson::dumps(r), "[false, 99, 1]");
}

// The virtual controller behind a wire tap, holding back the reply to a
// position reading so that it stays the exchange in flight until released.
class MarkInFlight {
public:
    MarkInFlight() {
        EXPECT_TRUE(rb.open());
        sim.controlOk("fault hold cmd=13");
        inFlight_ = std::thread([this] { EXPECT_TRUE(rb.mark()[0].truthy()); });
        EXPECT_TRUE(eventually([&] { return sim.controlOk("held") == "1"; }));
    }
    ~MarkInFlight() {
        if (inFlight_.joinable()) inFlight_.join();
    }
    void release() {
        EXPECT_EQ(sim.controlOk("release"), "1");
        inFlight_.join();
    }
    // The request numbers in the order the controller received them.
    std::vector<int> requests() {
        std::vector<int> cmds;
        for (const auto &f : tap.requests())
            cmds.push_back(f.cmd);
        return cmds;
    }
    // The request that followed the held reading; 0 when none did.
    int afterHeld() {
        const std::vector<int> cmds = requests();
        const auto held = std::find(cmds.begin(), cmds.end(), 13);
        return held == cmds.end() || held + 1 == cmds.end() ? 0 : *(held + 1);
    }

    simtest::SimProcess sim;
    WireTap tap{sim.commandPort()};
    Robot rb{"127.0.0.1", tap.port(), 30.0};

private:
    std::thread inFlight_;
};

TEST(LinkAgainstSim, StopGoesOutRightAfterTheExchangeInFlight) {
    // A position reading is held in flight by the controller while four
    // threads queue up behind it; a stop called then must be the next request
    // on the wire, ahead of all four, and none of them may be lost.
    MarkInFlight link;
    Robot &rb = link.rb;
    std::atomic<bool> done{false};
    std::vector<std::thread> others;
    std::array<std::atomic<int>, 4> exchanges{};
    for (int t = 0; t < 4; ++t)
        others.emplace_back([&, t] {
            for (int k = 0; k < 1000 && !done; ++k) {
                const Value r = t % 2 ? rb.syssts(5) : rb.jmark();
                EXPECT_TRUE(r[0].truthy()) << pyjson::dumps(r);
                ++exchanges[static_cast<std::size_t>(t)];
            }
        });
    EXPECT_TRUE(eventually([&] { return rb.waitingExchanges() == 4; }));
    std::thread stopper([&] { EXPECT_TRUE(rb.abortm()[0].truthy()); });
    EXPECT_TRUE(eventually([&] { return rb.waitingExchanges() == 5; }));
    link.release();
    stopper.join();
    // The others go on after the stop.
    const bool allWent = eventually(
        [&] { return std::all_of(exchanges.begin(), exchanges.end(), [](const auto &n) { return n > 0; }); });
    done = true;
    for (auto &t : others)
        t.join();
    EXPECT_TRUE(allWent);
    EXPECT_EQ(link.afterHeld(), Robot::_ABORTM);
}

TEST(LinkAgainstSim, AMotionDecidedBeforeAStopIsDroppedWhenTheStopOvertakesIt) {
    // A worker has decided on a segment while the release's stop is on its
    // way: queued behind the exchange in flight, the stop goes first and the
    // segment, called off by its worker's flag, never reaches the controller.
    // Once the flag is down again the worker's exchanges go out as before.
    MarkInFlight link;
    Robot &rb = link.rb;
    std::atomic<bool> released{false};
    Value segment, later;
    std::thread worker([&] {
        rblib3::CancelIf cancel([&] { return released.load(); });
        segment = rb.jntmove(0, 0, 90, 0, 90, 0, 1, 0, 0);
    });
    EXPECT_TRUE(eventually([&] { return rb.waitingExchanges() == 1; }));
    released = true;
    std::thread stopper([&] { EXPECT_TRUE(rb.abortm()[0].truthy()); });
    EXPECT_TRUE(eventually([&] { return rb.waitingExchanges() == 2; }));
    link.release();
    stopper.join();
    worker.join();
    EXPECT_EQ(pyjson::dumps(segment), "[false, 99, 2]");

    released = false;
    std::thread next([&] {
        rblib3::CancelIf cancel([&] { return released.load(); });
        later = rb.syssts(5);
    });
    next.join();
    EXPECT_TRUE(later[0].truthy()) << pyjson::dumps(later);

    const std::vector<int> cmds = link.requests();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), Robot::_JNTMOVE), 0) << "the dropped segment went out";
    EXPECT_EQ(link.afterHeld(), Robot::_ABORTM);
}
