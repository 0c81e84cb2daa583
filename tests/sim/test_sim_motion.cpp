// Motion commands of the virtual controller over its command server:
// permission and safety refusals, the motion queue, straight lines, tools,
// I/O words.
#include "link/command_ids.h"
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using Id = rblib3::CommandIds;

using namespace simtest;

namespace {

const std::vector<double> kStart{0, 0, 90, 0, 90, 0};

// A pose [x, y, z, rz, ry, rx, posture, rbcoord] in metres and radians.
Value pose(double x, double y, double z, double rz, double ry, double rx, int posture = -1) {
    // The angles come in as degrees and leave as radians, so callers write pose(2.0, 0, 0.5, 180,
    // 0, 180) for a flange that points down. The last element is always -1, the rbcoord slot.
    return arr({x, y, z, rz * kDeg, ry * kDeg, rx * kDeg, posture, -1});
}

// The count sits behind the success flag, at index 1 of the reply. It includes the motion that is
// under way, so the tests below read "above zero" as "the arm is still moving".
int buffered(SimConnection &rb) { return static_cast<int>(rb.call(Id::_SYSSTS, arr({5}))[1].asInt()); }

// With async true a move is answered once it is queued, with false only when the arm has arrived.
// The ASSERTs return from this helper alone, so after a failure here the calling test still runs
// on.
void acquire(SimConnection &rb, bool async = true) {
    ASSERT_EQ(rb.call(Id::_ACQ_PERMISSION), arr({true}));
    ASSERT_EQ(rb.call(Id::_ASYNCM, arr({async ? 1 : 0})), arr({true}));
}

// Two clients share one controller, so a refusal can be told apart by its second number: 1 when
// nobody holds the permission or the servo is off, 18 when the other client holds it, 15 for the
// emergency stop or a released enable switch.
TEST(SimMotion, RefusalsFollowPermissionAndSafetyState) {
    SimProcess sim;
    SimConnection a(sim.commandPort()), b(sim.commandPort());
    Value smallMove = jointMove({1, 0, 90, 0, 90, 0}, 10.0);

    EXPECT_EQ(a.call(Id::_JNTMOVE, smallMove), refusal(3, 1)) << "motion without the permission";
    EXPECT_EQ(a.call(Id::_SLSPEED, arr({20.0})), refusal(3, 1)) << "configuration without the permission";
    ASSERT_EQ(a.call(Id::_ACQ_PERMISSION), arr({true}));
    EXPECT_EQ(b.call(Id::_ACQ_PERMISSION), refusal(3, 18)) << "permission held by another client";
    EXPECT_EQ(b.call(Id::_JNTMOVE, smallMove), refusal(3, 18));
    // The zero also shows that the moves refused above left nothing in the queue.
    EXPECT_EQ(b.call(Id::_SYSSTS, arr({5})), arr({true, 0})) << "queries need no permission";

    // Nested acquisitions: a worker holding the permission keeps it while
    // another thread of the same client brackets a command of its own.
    ASSERT_EQ(a.call(Id::_ACQ_PERMISSION), arr({true}));
    // Acquisitions are counted: after two acquires and one release client a still holds the
    // permission once, so b is refused as before.
    ASSERT_EQ(a.call(Id::_REL_PERMISSION), arr({true}));
    EXPECT_EQ(b.call(Id::_ACQ_PERMISSION), refusal(3, 18));

    sim.controlOk("estop on");
    EXPECT_EQ(a.call(Id::_JNTMOVE, smallMove), refusal(3, 15));
    sim.controlOk("estop off");
    // Releasing the stop is not enough to move again. The reply changes from 15 to 1 and stays so
    // until "servo on" is given.
    EXPECT_EQ(a.call(Id::_JNTMOVE, smallMove), refusal(3, 1)) << "the emergency stop switched the servo off";
    sim.controlOk("estop on");
    // rfind with start position 0 only matches at the front, so this tests that the answer begins
    // with "error".
    EXPECT_EQ(sim.control("servo on").rfind("error", 0), 0u) << "no servo while the stop is pressed";
    sim.controlOk("estop off");
    sim.controlOk("servo on");
    // Unlike the emergency stop, the enable switch leaves the servo on: after "enable on" the move
    // is accepted with no new "servo on".
    sim.controlOk("enable off");
    EXPECT_EQ(a.call(Id::_JNTMOVE, smallMove), refusal(3, 15)) << "enable switch released";
    sim.controlOk("enable on");
    EXPECT_EQ(a.call(Id::_JNTMOVE, smallMove), arr({true}));

    // A client that goes away loses the permission.
    a.close();
    Value got;
    // The server notices the closed connection in its own time, so b asks again every 5 ms, for
    // about a second at most. The loop ends on the first success, and got keeps the last reply for
    // the check after it.
    for (int i = 0; i < 200 && (got = b.call(Id::_ACQ_PERMISSION)) != arr({true}); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(got, arr({true}));
}

// Each row sends one command and compares the whole reply. Poses the arm cannot take give (3, 12),
// joints outside their range (3, 11), a bad speed (3, 2), and malformed requests a first number of
// 2.
TEST(SimMotion, UnreachableAndOutOfRangeTargetsAreRefused) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    // The permission is taken first, so that the motion rows are refused for their targets and not
    // for a missing permission.
    acquire(rb);
    Value far = pose(2.0, 0, 0.5, 180, 0, 180);
    // The multiturn form carries two more elements after rbcoord: the multiturn word and the
    // solver option. Posture is given as 0 here instead of being left at -1.
    Value farMt = arr({2.0, 0.0, 0.5, 3.14159, 0.0, 3.14159, 0, -1, 0, 0x11000000});
    struct Case {
        const char *what;
        int cmd;
        Value params;
        Value expect;
    } cases[] = {
        {"r2j far", Id::_R2J, arr({2.0, 0.0, 0.5, 3.14159, 0.0, 3.14159, 0, -1}), refusal(3, 12)},
        {"r2j_mt far", Id::_R2J_MT, arr({2.0, 0.0, 0.5, 3.14159, 0.0, 3.14159, 0, -1, 0, 0xFF000000ll}),
         refusal(3, 12)},
        {"ptpmove far", Id::_PTPMOVE, arr({far, 50.0, 0.0, 0.0}), refusal(3, 12)},
        {"ptpmove_mt far", Id::_PTPMOVE_MT, arr({farMt, 50.0, 0.0, 0.0}), refusal(3, 12)},
        {"cpmove far", Id::_CPMOVE, arr({far, 0.05, 0.0, 0.0}), refusal(3, 12)},
        {"cpmove leaving the reach on the way", Id::_CPMOVE,
         arr({pose(0.9, 0, 0.6, 180, 0, 180), 0.05, 0.0, 0.0}), refusal(3, 12)},
        {"jntmove J1 beyond its range", Id::_JNTMOVE, jointMove({175, 0, 90, 0, 90, 0}, 10.0),
         refusal(3, 11)},
        {"jntmove J6 beyond its range", Id::_JNTMOVE, jointMove({0, 0, 90, 0, 90, 361}, 10.0),
         refusal(3, 11)},
        {"j2r of joints beyond the ranges", Id::_J2R,
         [] {
             // J5 at 130 is the only joint out of range; the other values are those of the usual
             // start position. The lambda is there because the trailing rbcoord has to be pushed
             // onto the finished list.
             Value v = jointsRad({0, 0, 90, 0, 130, 0});
             v.push_back(-1);
             return v;
         }(),
         refusal(3, 11)},
        {"multiturn digit asking for a turn beyond J5's range", Id::_PTPMOVE_MT,
         arr({arr({0.395, 0.0, 0.6, 3.141592653589793, 0.0, 3.141592653589793, 0, -1, 0x10000, 0x111111}),
              50.0, 0.0, 0.0}),
         refusal(3, 11)},
        {"speed zero", Id::_JNTMOVE, jointMove({1, 0, 90, 0, 90, 0}, 0.0), refusal(3, 2)},
        {"too few parameters", Id::_JNTMOVE, arr({jointsRad({1, 0, 90, 0, 90, 0}), 10.0}), refusal(2, 5)},
        {"text for a number", Id::_SLSPEED, arr({"fast"}), refusal(2, 6)},
        {"unknown command", 99, arr({}), refusal(2, 2)},
    };
    for (auto &c : cases) {
        EXPECT_EQ(rb.call(c.cmd, c.params), c.expect) << c.what;
        // Clears whatever a row may have queued, so that the next row starts from an empty queue.
        rb.call(Id::_ABORTM);
    }
    EXPECT_EQ(buffered(rb), 0) << "nothing refused was queued";

    SimProcess scara({"--model", "QMJ0600A"});
    SimConnection s(scara.commandPort());
    // The fifth element is ry. A 30 degree tilt is answered like a point out of reach, because
    // this arm has no joints to tilt its flange. The next call keeps the same position and only
    // turns about rz, which shows that the tilt was the reason.
    EXPECT_EQ(s.call(Id::_R2J, arr({0.4, 0.1, 0.3, 0.0, 30 * kDeg, 0.0, 0, -1})), refusal(3, 12))
        << "tilted flange";
    EXPECT_TRUE(s.call(Id::_R2J, arr({0.4, 0.1, 0.3, 0.5, 0.0, 0.0, 0, -1}))[0].asBool());
}

// Uses the asynchronous mode throughout: moves are answered at once and pile up, which makes the
// effects of abort, suspend, resume and join visible in the buffered count.
TEST(SimMotion, QueueCountsBufferedMotionsAndAbortEmptiesIt) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    acquire(rb);
    ASSERT_EQ(buffered(rb), 0);
    // The speed is kept very low so that even the first move is still running when the three are
    // counted.
    for (double j1 : {10.0, 20.0, 30.0})
        ASSERT_EQ(rb.call(Id::_JNTMOVE, jointMove({j1, 0, 90, 0, 90, 0}, 0.5)), arr({true}));
    EXPECT_EQ(buffered(rb), 3);
    EXPECT_EQ(sim.controlOk("buffered"), "3");

    ASSERT_EQ(rb.call(Id::_ABORTM), arr({true}));
    EXPECT_EQ(buffered(rb), 0);
    std::vector<double> stopped = jointsDeg(rb.call(Id::_JMARK));
    // The first target was 10 degrees, so a smaller J1 proves the abort cut that move short
    // instead of letting it finish.
    EXPECT_LT(stopped[0], 10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The joints are compared exactly: an arm at rest must report the same numbers each time, not
    // just close ones.
    EXPECT_EQ(jointsDeg(rb.call(Id::_JMARK)), stopped) << "nothing moves after the abort";

    // Suspend holds the queue, resume carries on, joinm waits for the end.
    ASSERT_EQ(rb.call(Id::_JNTMOVE, jointMove({5, 0, 90, 0, 90, 0}, 0.5)), arr({true}));
    ASSERT_EQ(rb.call(Id::_SUSPENDM, arr({0.5})), arr({true}));
    std::vector<double> held = jointsDeg(rb.call(Id::_JMARK));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(jointsDeg(rb.call(Id::_JMARK)), held);
    // A suspended motion stays in the queue and is still counted, whereas an abort removes it.
    EXPECT_EQ(buffered(rb), 1);
    ASSERT_EQ(rb.call(Id::_SLSPEED, arr({50.0})), arr({true}));
    // The move was queued at a very low speed. Running the simulation 50 times faster keeps the
    // wait in joinm short.
    sim.controlOk("set speedup 50");
    ASSERT_EQ(rb.call(Id::_RESUMEM), arr({true}));
    ASSERT_EQ(rb.call(Id::_JOINM), arr({true}));
    EXPECT_EQ(buffered(rb), 0);
    std::vector<double> end = jointsDeg(rb.call(Id::_JMARK));
    EXPECT_NEAR(end[0], 5.0, 1e-9);
}

// The arrival is checked directly after the move command, with no joinm between them. That only
// works because acquire switches the asynchronous mode off.
TEST(SimMotion, SynchronousMotionAnswersOnArrival) {
    SimProcess sim({"--speedup", "20"});
    SimConnection rb(sim.commandPort());
    acquire(rb, false);
    ASSERT_EQ(rb.call(Id::_JNTMOVE, jointMove({3, -2, 92, 1, 88, 4}, 30.0, 0.2, 0.2)), arr({true}));
    EXPECT_EQ(buffered(rb), 0);
    std::vector<double> q = jointsDeg(rb.call(Id::_JMARK));
    std::vector<double> want{3, -2, 92, 1, 88, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(q[i], want[i], 1e-9);

    // Linear-joint support on: joints travel in degrees.
    SimProcess deg({"--api-version", "0.8.0", "--speedup", "20"});
    SimConnection rd(deg.commandPort());
    EXPECT_EQ(rd.call(Id::_VERSION), arr({true, 0, 8, 0}));
    acquire(rd, false);
    // reals passes the numbers as they are, where jointMove is used for the default version.
    // Sending radians here would move the arm to about 0.05 degrees instead of 3.
    ASSERT_EQ(rd.call(Id::_JNTMOVE, arr({reals({3, -2, 92, 1, 88, 4}), 30.0, 0.0, 0.0})), arr({true}));
    Value j = rd.call(Id::_JMARK);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(j[i + 1].asDouble(), want[i], 1e-9);
}

TEST(SimMotion, CartesianMovesRunOnAStraightLineAndToolsShiftThePose) {
    SimProcess sim({"--speedup", "4"});
    SimConnection rb(sim.commandPort());
    acquire(rb);
    // Layout of the reply: success flag, x, y, z, rz, ry, rx, posture. Elements 4 to 7 are handed
    // back unchanged in the target, so only the position changes.
    Value m = rb.call(Id::_MARK);
    double x0 = m[1].asDouble(), y0 = m[2].asDouble(), z0 = m[3].asDouble();
    // The line is about 99 mm long. At 0.1 m/s and speedup 4 it lasts roughly a quarter of a
    // second, long enough to take samples on the way.
    double x1 = x0 - 0.05, y1 = y0 + 0.08, z1 = z0 - 0.03;
    ASSERT_EQ(rb.call(Id::_CPMOVE, arr({arr({x1, y1, z1, m[4], m[5], m[6], m[7], -1}), 0.1, 0.0, 0.0})),
              arr({true}));
    int samples = 0;
    while (buffered(rb) > 0) {
        Value p = rb.call(Id::_MARK);
        double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        double px = p[1].asDouble() - x0, py = p[2].asDouble() - y0, pz = p[3].asDouble() - z0;
        // t is the fraction of the line covered, found by projecting the offset from the start
        // onto the line direction. Taking t times the direction away leaves the sideways error: at
        // t = 0.5 half of dx, dy and dz is subtracted, and the rest must vanish.
        double t = (px * dx + py * dy + pz * dz) / (dx * dx + dy * dy + dz * dz);
        double ex = px - t * dx, ey = py - t * dy, ez = pz - t * dz;
        EXPECT_LT(std::sqrt(ex * ex + ey * ey + ez * ez), 1e-9) << "off the line at t=" << t;
        // remainder folds the difference into half a turn either way, so an rz that flips between
        // -180 and 180 degrees does not count as a change.
        EXPECT_NEAR(std::remainder(p[4].asDouble() - m[4].asDouble(), 2 * 3.14159265358979323846), 0, 1e-9);
        ++samples;
    }
    // Without this the test would pass even if the move had ended before the first sample and
    // nothing had been checked.
    EXPECT_GT(samples, 0);
    Value end = rb.call(Id::_MARK);
    EXPECT_NEAR(end[1].asDouble(), x1, 1e-9);
    EXPECT_NEAR(end[2].asDouble(), y1, 1e-9);
    EXPECT_NEAR(end[3].asDouble(), z1, 1e-9);

    // Tool 1 reaches 100 mm further along the flange axis, which points down.
    ASSERT_EQ(rb.call(Id::_SETTOOL, arr({1, 0.0, 0.0, 0.1, 0.0, 0.0, 0.0})), arr({true}));
    ASSERT_EQ(rb.call(Id::_CHANGETOOL, arr({1})), arr({true}));
    // No motion happens between the two marks. The reported point moves from the flange to the
    // tool tip, so z drops by the 0.1 m tool length while x stays.
    Value withTool = rb.call(Id::_MARK);
    EXPECT_NEAR(withTool[1].asDouble(), x1, 1e-9);
    EXPECT_NEAR(withTool[3].asDouble(), z1 - 0.1, 1e-9);
    // A relative move in the tool frame: +10 mm along the tool's z goes down.
    ASSERT_EQ(rb.call(Id::_TRMOVE, arr({reals({0, 0, 0.01, 0, 0, 0}), 0.05, 0.0, 0.0})), arr({true}));
    // The permission was taken in asynchronous mode, so the move has only been queued; the mark is
    // valid once joinm has answered.
    ASSERT_EQ(rb.call(Id::_JOINM), arr({true}));
    Value moved = rb.call(Id::_MARK);
    // 0.11 is the 0.1 m tool length plus the 0.01 m relative move, both pointing down.
    EXPECT_NEAR(moved[3].asDouble(), z1 - 0.11, 1e-9);
    EXPECT_NEAR(moved[1].asDouble(), x1, 1e-9);
}

TEST(SimMotion, ArcsFollowTheirCircleAndPlansDoNotMove) {
    SimProcess sim({"--speedup", "4"});
    SimConnection rb(sim.commandPort());
    acquire(rb);
    Value m = rb.call(Id::_MARK);
    double x = m[1].asDouble(), y = m[2].asDouble(), z = m[3].asDouble();
    // Offsets count from the pose at the start of the test, not from where the arm is at the time,
    // so the same call names the same point in both arc cases.
    auto at = [&](double dy, double dz) { return arr({x, y + dy, z + dz, m[4], m[5], m[6], m[7], -1}); };

    // Plans answer a duration and leave the arm where it is; their durations
    // show the speed units.
    std::vector<double> before = jointsDeg(rb.call(Id::_JMARK));
    ASSERT_EQ(rb.call(Id::_SLSPEED, arr({45.0})), arr({true}));
    Value turned = at(0, 0);
    // Element 3 is rz. The position stays the same, so the duration comes from the rotation alone:
    // 90 degrees at an slspeed of 45 gives 2 s.
    turned[3] = m[4].asDouble() + 90 * kDeg;
    Value r2j = rb.call(Id::_R2J, arr({x, y + 0.1, z, m[4], m[5], m[6], m[7], -1}));
    double longest = 0;
    // The joint that travels furthest sets the duration of a joint-space move. Its way is worked
    // out from the inverse solution, so the expected time follows from the same target that is
    // planned.
    for (int i = 0; i < 6; ++i)
        longest = std::max(longest, std::fabs(jointsDeg(r2j)[i] - before[i]));
    // Expected times follow from 0.1 m of travel: 0.1 / 0.05 is 2 s, and two 0.4 s ramps add half
    // of each, giving 2.4 s. A speed of 1.0 is cut to 0.25 m/s, hence 0.4 s, and 1e-7 is raised to
    // 0.001 m/s, hence 100 s.
    struct Plan {
        const char *what;
        int cmd;
        Value params;
        double seconds;
    } plans[] = {
        {"100 mm at 50 mm/s", Id::_CPPLAN, arr({at(0.1, 0), 0.05, 0.0, 0.0}), 2.0},
        {"with 0.4 s ramps", Id::_CPPLAN, arr({at(0.1, 0), 0.05, 0.4, 0.4}), 2.4},
        {"held to 250 mm/s", Id::_CPPLAN, arr({at(0.1, 0), 1.0, 0.0, 0.0}), 0.4},
        {"held to at least 1 mm/s", Id::_CPPLAN, arr({at(0.1, 0), 1e-7, 0.0, 0.0}), 100.0},
        {"optcpplan speed in mm/s", Id::_OPTCPPLAN, arr({at(0.1, 0), 50.0, 0.0, 0.0}), 2.0},
        {"90 degrees of rz at slspeed 45", Id::_CPPLAN, arr({turned, 0.05, 0.0, 0.0}), 2.0},
        {"joint space: degrees per second of the longest way", Id::_PTPPLAN,
         arr({at(0.1, 0), 10.0, 0.0, 0.0}), longest / 10.0},
    };
    for (const auto &pl : plans) {
        Value plan = rb.call(pl.cmd, pl.params);
        ASSERT_TRUE(plan[0].asBool()) << pl.what;
        EXPECT_NEAR(plan[1].asDouble(), pl.seconds, 1e-9) << pl.what;
    }
    EXPECT_EQ(rb.call(Id::_PTPPLAN, arr({pose(2.0, 0, 0.5, 180, 0, 180), 50.0, 0.0, 0.0})), refusal(3, 12));
    EXPECT_EQ(buffered(rb), 0);
    // An exact comparison with the joints read before the plans: planning must not shift the arm
    // at all.
    EXPECT_EQ(jointsDeg(rb.call(Id::_JMARK)), before);

    // A half circle of radius 50 mm about (y + 50, z) through the top point,
    // then the whole circle back to where it started.
    struct Case {
        // The rows depend on their order. The arc ends at y + 0.1, and the circle starts there,
        // passes the top and the arc's old starting point, and comes back, which is why both rows
        // end at the same y.
        int cmd;
        Value first, second;
        double endDy;
    } cases[] = {{Id::_ARCMOVE, at(0.05, 0.05), at(0.1, 0), 0.1},
                 {Id::_CIRMOVE, at(0.05, 0.05), at(0.0, 0.0), 0.1}};
    for (const auto &c : cases) {
        Value start = rb.call(Id::_MARK);
        // Both rows share the centre y + 0.05. The arc starts on its left side and has to add 50
        // mm; the circle starts on the right side and has to subtract it.
        double cy = start[2].asDouble() + (c.cmd == Id::_ARCMOVE ? 0.05 : -0.05), cz = z;
        ASSERT_EQ(rb.call(c.cmd, arr({c.first, c.second, 0.1, 0.0, 0.0, 0})), arr({true})) << c.cmd;
        int samples = 0;
        while (buffered(rb) > 0) {
            Value p = rb.call(Id::_MARK);
            EXPECT_NEAR(p[1].asDouble(), x, 1e-9);
            // The distance to the centre in the y-z plane must equal the radius in each sample;
            // together with the constant x this puts the path on the circle.
            EXPECT_NEAR(std::hypot(p[2].asDouble() - cy, p[3].asDouble() - cz), 0.05, 1e-9) << c.cmd;
            ++samples;
        }
        EXPECT_GT(samples, 0);
        Value end = rb.call(Id::_MARK);
        EXPECT_NEAR(end[2].asDouble(), y + c.endDy, 1e-9) << c.cmd;
        EXPECT_NEAR(end[3].asDouble(), z, 1e-9) << c.cmd;
    }
    EXPECT_EQ(rb.call(Id::_ARCMOVE, arr({at(0.1, 0), at(0.2, 0), 0.1, 0.0, 0.0, 0})), refusal(3, 10))
        << "points in a line";
}

// The pendant's continuous jog: short absolute segments streamed while fewer
// than four are buffered, ended by abortm.
TEST(SimMotion, StreamedJogSegmentsMoveOneAxisAndStopOnAbort) {
    SimProcess sim({"--speedup", "4"});
    SimConnection rb(sim.commandPort());
    acquire(rb);
    ASSERT_EQ(rb.call(Id::_PASSM, arr({1})), arr({true}));
    ASSERT_EQ(rb.call(Id::_SLSPEED, arr({20.0})), arr({true}));
    struct Case {
        const char *axis;
        int index;    // 0-5 pose element, 6-11 joint
        // The sign gives the direction. Dividing the distance moved by step therefore yields a
        // positive number of segments for either direction.
        double step;  // metres, radians or degrees per segment
        double speed; // as the pendant sends it at 40 %
    } cases[] = {
        {"+X", 0, 0.002, 0.02},           {"-Z", 2, -0.002, 0.02}, {"+Rz", 3, 0.5 * kDeg, 0.00002},
        {"-Ry", 4, -0.5 * kDeg, 0.00002}, {"+J1", 6, 0.2, 2.4},    {"-J5", 10, -0.2, 2.4},
    };
    for (const auto &c : cases) {
        // Targets are built from this fixed starting pose and not from the current one, so the
        // segments stay evenly spaced however late each one is sent.
        Value start = rb.call(Id::_MARK_MT);
        std::vector<double> startJ = jointsDeg(rb.call(Id::_JMARK));
        int sent = 0;
        while (sent < 12) {
            int n = buffered(rb);
            ASSERT_LE(n, 4) << c.axis;
            // Holds the stream back: with four segments buffered nothing is sent until one has
            // finished, so the count can never pass four.
            if (n >= 4) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // Counted before the target is built, so the first segment already ends one step away.
            // For +X the third one ends 0.006 m from the start.
            ++sent;
            Value r;
            if (c.index < 6) {
                Value target = Value::array();
                for (int i = 0; i < 6; ++i)
                    target.push_back(start[i + 1].asDouble() + (i == c.index ? c.step * sent : 0));
                target.push_back(start[7]);
                target.push_back(start[8]);
                r = rb.call(Id::_CPMOVE, arr({target, c.speed, 0.0, 0.0}));
            } else {
                std::vector<double> q = startJ;
                // Index 10 becomes element 4, which is J5.
                q[c.index - 6] += c.step * sent;
                r = rb.call(Id::_JNTMOVE, jointMove(q, c.speed));
            }
            ASSERT_EQ(r, arr({true})) << c.axis << " segment " << sent;
        }
        // Let a few segments run, then stop as the release does.
        while (buffered(rb) > 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(rb.call(Id::_ABORTM), arr({true}));
        EXPECT_EQ(buffered(rb), 0);
        Value end = rb.call(Id::_MARK_MT);
        std::vector<double> endJ = jointsDeg(rb.call(Id::_JMARK));
        if (c.index < 6) {
            // Angles are compared modulo a full turn (rz may pass 180 degrees).
            auto diff = [&](int i) {
                double d = end[i + 1].asDouble() - start[i + 1].asDouble();
                return i < 3 ? d : std::remainder(d, 2 * 3.14159265358979323846);
            };
            double moved = diff(c.index);
            // A ratio above 1 proves both enough travel and the right direction. The upper bound
            // of 12 is the number of segments sent.
            EXPECT_GT(moved / c.step, 1.0) << c.axis << " moved " << moved;
            EXPECT_LE(moved / c.step, 12.0 + 1e-6) << c.axis;
            for (int i = 0; i < 6; ++i) {
                if (i == c.index) continue;
                EXPECT_NEAR(diff(i), 0, 1e-9) << c.axis << " element " << i;
            }
        } else {
            for (int i = 0; i < 6; ++i) {
                double moved = endJ[i] - startJ[i];
                double expectAtLeast = i == c.index - 6 ? 1.0 : 0.0;
                if (expectAtLeast > 0) {
                    EXPECT_GT(moved / c.step, expectAtLeast) << c.axis;
                } else {
                    EXPECT_NEAR(moved, 0, 1e-9) << c.axis << " J" << i + 1;
                }
            }
        }
        EXPECT_EQ(jointsDeg(rb.call(Id::_JMARK)), endJ) << c.axis << ": still after the abort";
    }
}

TEST(SimMotion, StatusFlagsFollowTheArm) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    // Skips 14 commas in the status record, then reads three one-digit fields. After a last field
    // find may return npos, and adding 1 wraps at to 0, but at is not read again.
    auto flags = [&] {
        std::string rec = sim.controlOk("status");
        std::vector<int> f;
        std::size_t at = 0;
        for (int i = 0; i < 14; ++i)
            at = rec.find(',', at) + 1;
        for (int i = 0; i < 3; ++i, at = rec.find(',', at) + 1)
            f.push_back(rec[at] - '0');
        return f;
    };
    struct Case {
        const char *place;
        // The angle flag rises before a joint reaches its end: J1 at 169.5 and J6 at -359.5 are
        // still accepted positions. J5 at 2 degrees already counts as singular, not just J5 at
        // exactly 0.
        std::vector<int> expect; // singular, speed limit, angle limit
    } cases[] = {
        {"place 0 0 90 0 90 0", {0, 0, 0}},     {"place 0 0 90 0 2 0", {1, 0, 0}},
        {"place 0 0 0 0 45 0", {0, 0, 0}},      {"place 0 0 -6.6 0 45 0", {1, 0, 0}},
        {"place 169.5 0 90 0 90 0", {0, 0, 1}}, {"place 0 0 90 0 90 -359.5", {0, 0, 1}},
    };
    for (const auto &c : cases) {
        sim.controlOk(c.place);
        EXPECT_EQ(flags(), c.expect) << c.place;
    }

    // A Cartesian move asked faster than 250 mm/s runs held down, and says so
    // (slowed down here so that the move lasts while the flag is looked at).
    sim.controlOk("place 0 0 90 0 90 0");
    // 0.15 m at the held 0.25 m/s takes 0.6 s of simulated time, which becomes about 12 s here,
    // ample time to poll the flag.
    sim.controlOk("set speedup 0.05");
    acquire(rb);
    Value m = rb.call(Id::_MARK);
    ASSERT_EQ(rb.call(Id::_CPMOVE, arr({arr({m[1].asDouble() - 0.15, m[2], m[3], m[4], m[5], m[6], m[7], -1}),
                                        1.0, 0.0, 0.0})),
              arr({true}));
    bool seen = false;
    // Ends as soon as the flag is seen, or when the motion is over, so a flag that never rises
    // fails the check below instead of hanging the test.
    while (!seen && buffered(rb) > 0)
        seen = flags()[1] == 1;
    EXPECT_TRUE(seen);
    rb.call(Id::_ABORTM);
    EXPECT_EQ(flags()[1], 0) << "cleared when the arm stands";
}

TEST(SimMotion, EmergencyStopEndsASynchronousMotion) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    acquire(rb, false);
    Value result;
    // The call blocks until the arm arrives or is stopped, so it needs its own thread. Meanwhile
    // this thread uses only the control channel, and it reads result after the join.
    std::thread mover([&] { result = rb.call(Id::_JNTMOVE, jointMove({30, 0, 90, 0, 90, 0}, 1.0)); });
    // The stop must come while the move is running. Pressed earlier, it would make the server
    // refuse the move with the same (3, 15), and the test would prove nothing about a motion under
    // way.
    while (sim.controlOk("buffered") != "1")
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sim.controlOk("estop on");
    mover.join();
    EXPECT_EQ(result, refusal(3, 15));
    EXPECT_EQ(sim.controlOk("buffered"), "0");
}

// With the wrist axes in line (J5 = 0) the pose does not fix J4 and J6. A line
// in the arm's plane leaves on the wrist branch that bends smoothly; a sideways
// line would need J4 to swing a quarter turn at once and is refused.
TEST(SimMotion, LinesLeavingAWristSingularPose) {
    SimProcess sim({"--speedup", "10"});
    SimConnection rb(sim.commandPort());
    acquire(rb, false);
    struct Case {
        double dx, dy, dz;
        bool runs;
    } cases[] = {{0.02, 0, 0, true},
                 {-0.02, 0, 0, true},
                 {0, 0, 0.02, true},
                 {0, 0, -0.02, true},
                 {0, 0.02, 0, false}};
    for (const auto &c : cases) {
        // Puts the arm back into the singular pose for each row, so a row does not depend on where
        // the one before it ended.
        sim.controlOk("place 0 10 60 0 0 0");
        Value m = rb.call(Id::_MARK);
        Value target = arr({m[1].asDouble() + c.dx, m[2].asDouble() + c.dy, m[3].asDouble() + c.dz, m[4],
                            m[5], m[6], m[7], -1});
        Value r = rb.call(Id::_CPMOVE, arr({target, 0.05, 0.0, 0.0}));
        if (!c.runs) {
            EXPECT_EQ(r, refusal(3, 10)) << c.dx << " " << c.dy << " " << c.dz;
            continue;
        }
        ASSERT_EQ(r, arr({true})) << c.dx << " " << c.dy << " " << c.dz;
        // The move is synchronous, so the arm has arrived by now. The reply starts with the
        // success flag and the target does not, hence the index shifted by one.
        Value end = rb.call(Id::_MARK);
        for (int i = 1; i <= 3; ++i)
            EXPECT_NEAR(end[i].asDouble(), target[i - 1].asDouble(), 1e-9);
        EXPECT_LT(std::fabs(jointsDeg(rb.call(Id::_JMARK))[3]), 1e-6) << "J4 stays";
    }
}

// Several clients at once, as the pendant's threads, rbcli and tests are:
// every connection gets its own replies while the arm moves.
TEST(SimMotion, ConcurrentClientsEachGetTheirOwnReplies) {
    SimProcess sim;
    SimConnection mover(sim.commandPort());
    // Asynchronous mode lets the move run on while the clients below send their queries.
    acquire(mover);
    ASSERT_EQ(mover.call(Id::_JNTMOVE, jointMove({20, 0, 90, 0, 90, 0}, 5.0)), arr({true}));
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed; the totals are read after the joins.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, t] {
            SimConnection c(sim.commandPort());
            const int cmds[] = {Id::_MARK, Id::_JMARK, Id::_SYSSTS, Id::_MARK_MT};
            for (int i = 0; i < 150; ++i) {
                // The offset t makes the clients ask different things at the same time: client 0
                // starts with the pose, client 1 with the joints. A reply sent to the wrong
                // connection would not go unnoticed as easily if all asked alike.
                int cmd = cmds[(i + t) % 4];
                Value r = c.call(cmd, cmd == Id::_SYSSTS ? arr({5}) : arr({}));
                if (r[0] == Value(true)) ++good[t];
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(good[t], 150) << "client " << t;
    // Closed connections are let go of (each when its thread sees the close).
    std::string open;
    // One connection must remain, that of mover. The wait is limited to about 2 s.
    for (int i = 0; i < 400 && (open = sim.controlOk("connections")) != "1"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(open, "1");
}

// Parameters are the word address, then data and mask for that word and the next. A mask bit of 1
// keeps the output and 0 writes it: 4294901759 has only bit 16 clear, so the first step writes DO1
// alone. No permission is taken for these calls.
TEST(SimMotion, IoctrlWritesUnmaskedBitsAndReadsWithAllOnes) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    const long long ones = 4294967295ll;
    // The steps build on each other, so their order matters. The fourth writes bits 30 and 31 of
    // word 0 as 1 and 0, which switches DO16 off again: 1073807360 is bit 30 plus bit 16.
    struct Step {
        Value params;
        long long lo, hi;
    } steps[] = {
        {arr({0, 65536, 4294901759ll, 0, ones}), 65536, 0},                   // DO1 on
        {arr({0, 2147483648ll, 2147483647ll, 0, ones}), 2147549184ll, 0},     // DO16 on, DO1 kept
        {arr({0, ones, ones, ones, ones}), 2147549184ll, 0},                  // read
        {arr({0, 1073741824, 1073741823, 2, 4294967293ll}), 1073807360ll, 2}, // "1*01" at 30: into word 1
        {arr({0, 0, 4294901759ll, 0, ones}), 1073741824ll, 2},                // DO1 off
    };
    for (auto &s : steps)
        EXPECT_EQ(rb.call(Id::_IOCTRL, s.params), arr({true, s.lo, s.hi})) << pyjson::dumps(s.params);
    EXPECT_EQ(sim.controlOk("io 1"), "2");

    // Motion-dependent outputs switch during the next motions.
    acquire(rb, false);
    // Addresses count bits across the words, 32 to a word: 40 is bit 8 of word 1, 41 is bit 9 and
    // 42 is bit 10.
    struct Output {
        int id, address, value, kind;
        double distance;
    } outputs[] = {{0, 40, 1, 1, 0.0}, {1, 41, 1, 0, 0.001}, {2, 42, 1, 0, 5.0}, {3, 1, 0, 0, 0.0}};
    for (const auto &o : outputs)
        ASSERT_EQ(rb.call(Id::_SET_MDO, arr({o.id, o.address, o.value, o.kind, o.distance})), arr({true}));
    // One bit for each id, so this enables the four outputs 0 to 3 set up above.
    ASSERT_EQ(rb.call(Id::_ENABLE_MDO, arr({0b1111})), arr({true}));
    ASSERT_EQ(rb.call(Id::_JNTMOVE, jointMove({5, 0, 90, 0, 90, 0}, 100.0)), arr({true}));
    // Bits 8 and 9 of word 1 set (bit 10's distance is never reached), bit 1 of word 0 cleared.
    EXPECT_EQ(sim.controlOk("io 1"), std::to_string(2 | 256 | 512));
    EXPECT_EQ(rb.call(Id::_IOCTRL, arr({0, ones, ones, ones, ones}))[1], Value(1073741824ll));
}

} // namespace
