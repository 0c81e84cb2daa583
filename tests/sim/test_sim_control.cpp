// The virtual controller's control channel: link faults on the command
// connection, safety inputs and alarm flags in the status record, and the
// record in shared memory.
#include "link/command_ids.h"
#include "qx90shm.h"
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

using Id = rblib3::CommandIds;

using namespace simtest;

namespace {

// Splits at commas only. An empty record gives no fields, and an empty piece after a final comma
// is dropped: "a,b," yields two fields, while "a,,b" yields three. The size checks on the status
// record rest on this counting.
std::vector<std::string> fields(const std::string &record) {
    std::vector<std::string> out;
    std::stringstream in(record);
    for (std::string f; std::getline(in, f, ',');)
        out.push_back(f);
    return out;
}

// Builds the command text by hand, always with empty params, for tests that send a request and
// then read the raw replies themselves instead of using call().
std::string request(int cmd) { return "{\"cmd\": " + std::to_string(cmd) + ", \"params\": []}"; }

int replyCmd(const std::string &text) { return static_cast<int>(pyjson::loads(text).at("cmd").asInt()); }

TEST(SimControl, RefuseAndWrongCmdFaults) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());

    // The first two numbers come back as the refusal's group and code. The filter ties the fault
    // to command 13, so the _JMARK call made first does not use up either of the two counts.
    sim.controlOk("refuse 3 12 cmd=13 count=2");
    EXPECT_EQ(rb.call(Id::_JMARK)[0], Value(true)) << "other commands pass";
    EXPECT_EQ(rb.call(Id::_MARK), refusal(3, 12));
    EXPECT_EQ(rb.call(Id::_MARK), refusal(3, 12));
    EXPECT_EQ(rb.call(Id::_MARK)[0], Value(true)) << "only twice";

    // One wrong reply, then the right one.
    sim.controlOk("fault wrongcmd");
    // One request brings two replies here, so it is sent raw and both are read. The declarators
    // below are initialised left to right, which keeps first and second in arrival order.
    rb.send(request(30));
    std::string first = rb.readReply(), second = rb.readReply();
    EXPECT_NE(replyCmd(first), 30);
    EXPECT_EQ(pyjson::loads(second).at("results"), arr({true, 0, 7, 0}));
    EXPECT_EQ(replyCmd(second), 30);

    // Two wrong replies and no right one: the link stays usable afterwards.
    sim.controlOk("fault wrongcmd 2 drop");
    rb.send(request(1));
    EXPECT_NE(replyCmd(rb.readReply()), 1);
    EXPECT_NE(replyCmd(rb.readReply()), 1);
    EXPECT_EQ(rb.call(Id::_NOP), arr({true}));

    sim.controlOk("fault garbage");
    rb.send(request(1));
    EXPECT_THROW(pyjson::loads(rb.readOnce()), pyjson::JsonError);
    // Uses control() because the command is meant to fail. rfind with position 0 can match only at
    // the start, so the result is 0 only when the answer begins with "error".
    EXPECT_EQ(sim.control("fault sideways").rfind("error", 0), 0u);
}

TEST(SimControl, LongAndSplitReplies) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());

    // The reply is made longer than the 1024 bytes asked for below, so one read fills up
    // completely and ends in the middle of the JSON.
    sim.controlOk("fault long 1500");
    rb.send(request(13));
    std::string cut = rb.readOnce(1024);
    EXPECT_EQ(cut.size(), 1024u);
    EXPECT_THROW(pyjson::loads(cut), pyjson::JsonError);
    std::string rest = rb.readReply(); // the remainder is not a reply of its own
    (void)rest;

    // A new connection keeps leftovers of the long reply from being taken for the start of the
    // split one.
    SimConnection fresh(sim.commandPort());
    sim.controlOk("fault split 3 300");
    fresh.send(request(13));
    std::string piece = fresh.readOnce();
    EXPECT_EQ(pyjson::completeLength(piece), 0u) << "first read holds only a piece: " << piece;
    // Reassembled, it is the normal reply.
    std::string whole = piece;
    // completeLength() stays 0 until the text holds a whole reply, so pieces are appended however
    // many reads that takes.
    while (pyjson::completeLength(whole) == 0)
        whole += fresh.readOnce();
    Value reply = pyjson::loads(whole);
    EXPECT_EQ(reply.at("cmd").asInt(), 13);
    EXPECT_EQ(reply.at("results")[0], Value(true));
}

TEST(SimControl, EmptyReplyAndClosedLink) {
    SimProcess sim;
    {
        SimConnection rb(sim.commandPort());
        sim.controlOk("fault empty");
        rb.send(request(19));
        EXPECT_EQ(rb.readOnce(), "") << "the controller shut its side";
    }
    {
        SimConnection rb(sim.commandPort());
        sim.controlOk("fault close cmd=24");
        // This call must get through untouched, which shows that the cmd=24 filter spares other
        // commands; the request after it sets off the close.
        EXPECT_EQ(rb.call(Id::_NOP), arr({true}));
        rb.send(request(24));
        EXPECT_EQ(rb.readOnce(), "");
    }
    // The connections above may still be winding down on a busy machine (the
    // controller notices the client's close only on its next read): close
    // what is left of them first, so the count below is of a and b alone.
    sim.controlOk("close");
    SimConnection a(sim.commandPort()), b(sim.commandPort());
    // A connect can succeed before the controller has accepted the connection. A round trip on
    // each one proves that both are being served, so that the close below counts 2.
    EXPECT_EQ(a.call(Id::_NOP), arr({true}));
    EXPECT_EQ(b.call(Id::_NOP), arr({true}));
    EXPECT_EQ(sim.controlOk("close"), "2");
    EXPECT_EQ(a.readOnce(), "");
    EXPECT_EQ(b.readOnce(), "");
    SimConnection again(sim.commandPort());
    EXPECT_EQ(again.call(Id::_NOP), arr({true})) << "new connections are still served";
}

TEST(SimControl, HeldReplyRunsAtOnceAndGoesOnlyWhenLetGo) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    // Polls because send() returns before the controller has dealt with the request. It allows
    // 10000 tries with 1 ms pauses, so at least ten seconds, then asks once more for the result,
    // as the loop ends the same way on success and on running out.
    auto heldBecomes = [&](const std::string &n) {
        for (int i = 0; i < 10000 && sim.controlOk("held") != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return sim.controlOk("held") == n;
    };
    EXPECT_EQ(sim.controlOk("release"), "0") << "nothing held yet";
    sim.controlOk("fault hold cmd=24");
    EXPECT_EQ(rb.call(Id::_NOP), arr({true})) << "other commands pass";
    // Sent without waiting for the answer: the reply is withheld until release, which this same
    // thread issues further down.
    rb.send(request(24));
    ASSERT_TRUE(heldBecomes("1"));
    EXPECT_NE(sim.controlOk("permission"), "0") << "the held request has run";
    EXPECT_EQ(sim.controlOk("release"), "1");
    EXPECT_EQ(pyjson::loads(rb.readReply()).at("results"), arr({true}));

    // Clearing the faults lets a held reply go too.
    sim.controlOk("fault hold");
    // This hold has no cmd filter, so it catches command 1, which passed under the earlier one.
    rb.send(request(1));
    ASSERT_TRUE(heldBecomes("1"));
    sim.controlOk("faults clear");
    EXPECT_EQ(pyjson::loads(rb.readReply()).at("results"), arr({true}));
    EXPECT_EQ(sim.controlOk("held"), "0");
}

TEST(SimControl, StatusRecordCarriesSafetyStateAndFlags) {
    SimProcess sim(
        {"--model", "QMH0650N", "--serial", "SN-77", "--mcs-version", "V1.2.4-r1", "--hw-version", "6"});
    // Each call asks for a fresh record; a copy taken before a control command does not show its
    // effect.
    auto rec = [&] { return fields(sim.controlOk("status")); };
    std::vector<std::string> f = rec();
    // Must be an ASSERT: the fixed indices below would run past the end of a shorter vector.
    ASSERT_EQ(f.size(), 33u);
    EXPECT_EQ(f[20], "QMH0650N");
    EXPECT_EQ(f[21], "SN-77");
    EXPECT_EQ(f[22], "V1.2.4-r1");
    EXPECT_EQ(std::stoi(f[17]), 1) << "servo on, no stop";
    // The key switch sits in bits 5 and 6, so a field value of 96 gives (96 >> 5) & 3 = 3; the
    // mask drops the higher bits.
    EXPECT_EQ((std::stoi(f[25]) >> 5) & 3, 3) << "key switch in TEACH";
    EXPECT_EQ(std::stoi(f[24]) & 3, 2);
    EXPECT_EQ(std::stoi(f[26]) & 1, 1);
    EXPECT_EQ(std::stoi(f[27]) & 1, 0);
    EXPECT_DOUBLE_EQ(std::stod(f[10]), 90.0);

    // The rows run in order on one controller and build on each other: "estop off" leaves field 17
    // at 0, and only "servo on" brings it back to 1. An expect of -1 marks the key switch row,
    // which is checked by its two bits instead of the whole field. The value 258 does not fit in
    // eight bits; cut to a byte it would read 2.
    struct Step {
        const char *line;
        int field;
        int expect;
    } steps[] = {
        {"estop on", 17, 2},       {"estop off", 17, 0},        {"servo on", 17, 1},
        {"key auto", 25, -1},      {"alarm speed on", 15, 1},   {"alarm singular on", 14, 1},
        {"alarm angle on", 16, 1}, {"alarm speed auto", 15, 0}, {"io 0 5", 29, 5},
        {"io 1 258", 19, 258},
    };
    for (const auto &s : steps) {
        sim.controlOk(s.line);
        f = rec();
        if (s.expect < 0)
            EXPECT_EQ((std::stoi(f[25]) >> 5) & 3, 0) << s.line;
        else
            EXPECT_EQ(std::stoi(f[s.field]), s.expect) << s.line;
    }

    // The same record in shared memory, once the publisher's next round is in.
    char buf[4096];
    std::vector<std::string> shm;
    // Waits for the value set by the last step above, so the two must be changed together. The
    // size test comes first and guards shm[19], as the vector starts empty. The limit is 1000
    // reads, 2 ms apart.
    for (int i = 0; i < 1000 && (shm.size() < 20 || shm[19] != "258"); ++i) {
        int n = qx90shm_read(sim.shmName().c_str(), buf, sizeof buf);
        ASSERT_GT(n, 0) << sim.shmName();
        shm = fields(std::string(buf, n));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(shm.size(), 33u);
    EXPECT_EQ(shm[20], "QMH0650N");
    EXPECT_EQ(shm[19], "258");
    // A buffer that cannot hold the record gives -1, not a shortened record.
    EXPECT_EQ(qx90shm_read(sim.shmName().c_str(), buf, 10), -1) << "too small a buffer";
    EXPECT_EQ(qx90shm_read("/qx90sim-no-such-block", buf, sizeof buf), -1);
}

TEST(SimControl, SharedMemoryRecordsAreWholeWhileTheArmMoves) {
    SimProcess sim({"--speedup", "5"});
    SimConnection rb(sim.commandPort());
    ASSERT_EQ(rb.call(Id::_ACQ_PERMISSION), arr({true}));
    ASSERT_EQ(rb.call(Id::_ASYNCM, arr({1})), arr({true}));
    // The angles are given in degrees and sent in radians, 40 becoming about 0.698; acceleration
    // and deceleration keep their default of 0.
    ASSERT_EQ(rb.call(Id::_JNTMOVE, jointMove({40, 10, 70, 20, 60, 90}, 100.0)), arr({true}));
    char buf[4096];
    int checked = 0;
    // Reads back to back without a pause, to meet the publisher at as many moments of its writing
    // as possible. A half-written record would show up as a wrong field count or a damaged model
    // name.
    for (int i = 0; i < 3000; ++i) {
        int n = qx90shm_read(sim.shmName().c_str(), buf, sizeof buf);
        ASSERT_GT(n, 0);
        std::vector<std::string> f = fields(std::string(buf, n));
        ASSERT_EQ(f.size(), 33u) << buf;
        ASSERT_EQ(f[20], "QMH0650P") << buf;
        ++checked;
    }
    EXPECT_EQ(checked, 3000);
}

} // namespace
