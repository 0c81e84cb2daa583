// Broken and hostile requests on the virtual controller's command port: none
// may end the program, wrap into another command, or put NaN into the arm.
#include "link/command_ids.h"
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using Id = rblib3::CommandIds;

using namespace simtest;

namespace {

// Each test starts a simulator of its own, so permission, open connections and arm state never
// carry over from one test to the next. Where the JSON text itself is the subject, it goes out raw
// through send and the reply is read back with readReply; well-formed commands go through call.
// Both ways end in the "results" list, which holds true for success or a refusal made of a group
// and a code.
Value resultsOf(const std::string &reply) { return pyjson::loads(reply).at("results"); }

TEST(SimRequests, MalformedTextIsAnsweredAndTheServerLivesOn) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    const std::string texts[] = {
        "[0." + std::string(350, '0') + "]",
        "{\"cmd\": 1, \"params\": [0." + std::string(350, '0') + "]}",
        std::string(30000, '[') + std::string(30000, ']'),
        "{\"cmd\": 1, \"params\": [NaNe308]}",
        "{\"cmd\": 1, \"params\": [-Infe41]}",
    };
    // Only the leading false is compared, so the group and code may differ between the texts. All
    // of them share one connection.
    for (const auto &text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        rb.send(text);
        const std::string reply = rb.readReply();
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(resultsOf(reply)[0], Value(false));
    }
    // A good command on the same connection shows that the bad texts ended neither the server nor
    // this session.
    EXPECT_EQ(rb.call(Id::_NOP), arr({true}));
}

TEST(SimRequests, CommandIdsOutsideTheCatalogueAreRefusedNotWrapped) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    // 4294967297 is 2^32 + 1 and -4294967295 is -2^32 + 1, so both become 1 when cut to 32 bits;
    // 18446744073709551617 is 2^64 + 1 and does so at 64 bits. Command 1 is a real one that
    // answers true, so a wrapped id would show up as a success.
    for (const char *id : {"4294967297", "-4294967295", "9223372036854775807", "18446744073709551617", "0",
                           "62", "1.0", "NaN"}) {
        SCOPED_TRACE(id);
        rb.send(std::string("{\"cmd\": ") + id + ", \"params\": []}");
        EXPECT_EQ(resultsOf(rb.readReply()), refusal(2, 2));
    }
}

TEST(SimRequests, NonFiniteNumbersAreRefusedAndTheArmStaysFinite) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    ASSERT_EQ(rb.call(Id::_ACQ_PERMISSION), arr({true}));
    const double nan = std::nan(""), inf = INFINITY;
    const Value pose = arr({0.395, 0.0, 0.6, 3.14159, 0.0, 3.14159, -1, -1});
    struct Case {
        const char *what;
        int cmd;
        Value params;
    } cases[] = {
        {"jntmove NaN joint", Id::_JNTMOVE, arr({reals({0, nan, 1.5, 0, 1.5, 0}), 10.0, 0.0, 0.0})},
        {"jntmove NaN speed", Id::_JNTMOVE, arr({reals({0, 0, 1.5, 0, 1.5, 0}), nan, 0.0, 0.0})},
        {"jntmove infinite ramp", Id::_JNTMOVE, arr({reals({0, 0, 1.5, 0, 1.5, 0}), 10.0, inf, 0.0})},
        {"ptpmove NaN x", Id::_PTPMOVE,
         arr({arr({nan, 0.0, 0.6, 3.14159, 0.0, 3.14159, -1, -1}), 10.0, 0.0, 0.0})},
        {"ptpmove infinite speed", Id::_PTPMOVE, arr({pose, inf, 0.0, 0.0})},
        {"cpmove -Infinity z", Id::_CPMOVE,
         arr({arr({0.395, 0.0, -inf, 3.14159, 0.0, 3.14159, -1, -1}), 0.05, 0.0, 0.0})},
        {"syssts NaN type", Id::_SYSSTS, arr({nan})},
        {"syssts huge type", Id::_SYSSTS, arr({1e300})},
    };
    // 1e300 is finite but fits no integer type, so it has to give the same 3,2 as NaN and
    // infinity.
    for (const auto &c : cases)
        EXPECT_EQ(rb.call(c.cmd, c.params), refusal(3, 2)) << c.what;
    // Element 0 is the truth value; the numbers start at 1.
    const Value joints = rb.call(Id::_MMARK);
    for (std::size_t i = 1; i < joints.size(); ++i)
        EXPECT_TRUE(std::isfinite(joints[i].asDouble())) << i;
}

TEST(SimRequests, ConnectionsBeyondTheCapAreRefusedClearly) {
    SimProcess sim;
    std::vector<std::unique_ptr<SimConnection>> open;
    for (int i = 0; i < 16; ++i) {
        open.push_back(std::make_unique<SimConnection>(sim.commandPort()));
        // The answered call proves that this connection is being served before the next one is
        // opened.
        ASSERT_EQ(open.back()->call(Id::_NOP), arr({true})) << i;
    }
    SimConnection extra(sim.commandPort());
    // Nothing is sent here: the refusal comes unasked.
    const std::string reply = extra.readReply();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(resultsOf(reply), refusal(2, 1));
    EXPECT_EQ(extra.readReply(), "") << "then closed";

    // A freed place is served again.
    open.front()->close();
    Value got;
    // The server may notice the close a little later, so up to 400 tries are made with 10 ms
    // between them. Each try has its own connection, and an empty or refused reply only leads to
    // the next one.
    for (int i = 0; i < 400 && got != arr({true}); ++i) {
        SimConnection again(sim.commandPort());
        again.send("{\"cmd\": 1, \"params\": []}");
        const std::string r = again.readReply();
        got = r.empty() ? Value() : resultsOf(r);
        if (got != arr({true})) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, arr({true}));
}

} // namespace
