// The jog engine driven through its own operations, without widgets, against
// the virtual controller: what reaches the controller, in which order, and
// what the engine signals back.
#include "engine_fixture.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

namespace {

using namespace jogtest;
using E = JogEngine;

// Axis indexes in press order.
constexpr int kPlusX = 0, kMinusX = 1, kMinusY = 3, kPlusZ = 4, kPlusRz = 6, kMinusRz = 7, kPlusJ1 = 12,
              kPlusJ2 = 14, kMinusJ3 = 17, kPlusJ6 = 22;

// --- Activation -------------------------------------------------------------------------

TEST_F(EngineTest, ActivationRetriesThePermissionThenSetsTheControllerUp) {
    // The quick clock goes in before makeEngine, so the engine runs on it from its first moment.
    // Passing false to makeEngine leaves activation to the explicit call below, after the tap has
    // been cleared, so the requests recorded start with those of activate().
    platform::setClock(&fastClock);
    // Two refusals of command 24 are queued, so the permission request has to go out three times
    // before the controller grants it. That is why the expected list opens with 24, 24, 24.
    sim->controlOk("refuse 3 18 cmd=24 count=2");
    makeEngine(false);
    tap->clear();
    engine->activate();

    const auto reqs = tap->requests();
    // An ASSERT, because the loop and the body checks below index the first eight requests. A
    // shorter list must end the test here instead of being read past its end.
    ASSERT_GE(reqs.size(), 8u);
    const int expected[] = {24, 24, 24, 10, 11, 9, 23, 25};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(reqs[i].cmd, expected[i]) << "request " << i;
    // The three permission requests take places 0 to 2, so place 3 is command 10, place 4 is 11,
    // place 5 is 9 and place 6 is 23. A different refusal count above would shift all of these
    // indexes.
    EXPECT_EQ(pyjson::dumps(reqs[3].body), "[1]");
    EXPECT_EQ(pyjson::dumps(reqs[4].body), "[1]");
    EXPECT_EQ(pyjson::dumps(reqs[5].body), "[0]");
    EXPECT_EQ(pyjson::dumps(reqs[6].body), "[20.0]");
    // Activation must not keep the permission it fought for: once it returns, the controller
    // reports it as given back.
    EXPECT_EQ(sim->controlOk("permission"), "0");
}

// --- Continuous jog ------------------------------------------------------------------

struct StreamCase {
    // The step is in the engine's own units, millimetres or degrees, while wireSpeed is already in
    // the units of the wire. In the table below 0.02 is 40 % of 0.05 and 2.4 is 40 % of 6.
    int axis;              // press index
    const char *axisLabel; // as the history shows it
    int kind;
    int index; // place in the pose or joints
    double step;
    double wireSpeed; // speed of each segment as sent at 40 %
};

// Each case runs the same press, hold and release with a linear, a rotational or a joint axis,
// since these differ in command, step and unit.
class JogStream : public EngineTest, public ::testing::WithParamInterface<StreamCase> {};

// The test first holds the axis until eight segments are out, then releases it and waits for the
// worker to settle. Only after that does it walk the recorded frames once, so the check of each
// target doesn't race with the stream.
TEST_P(JogStream, HeldAxisStreamsAbsoluteSegmentsAndReleaseStopsThem) {
    const StreamCase c = GetParam();
    makeEngine();
    engine->pressAxis(c.axis);
    // The axis pressed decides the command, not the motion kind set before. A joint axis streams
    // JNTMOVE although the engine's kind is Cartesian, and the last checks make sure that kind is
    // restored.
    const int cmd = c.kind == E::MODE_JNTMOVE ? JNTMOVE : CPMOVE;
    // While held the queue is topped up but never holds more than four.
    while (tap->requests(cmd).size() < 8)
        ASSERT_LE(std::stoi(sim->controlOk("buffered")), E::kQueueLimit);
    // The worker's own queue queries (syssts 5) show segments waiting: it
    // streams ahead instead of one move at a time. Read from the wire, so a
    // loaded machine cannot make the sampling miss them.
    long long most = 0;
    // Replies are searched here, not requests: the second value of a SYSSTS answer is the number
    // of segments waiting. The maximum starts at 0, so a worker that sent one move at a time would
    // fail the lower bound of 1.
    for (const auto &f : tap->frames())
        if (!f.request && f.cmd == SYSSTS && f.body.isArray() && f.body.size() > 1)
            most = std::max(most, f.body[1].asInt());
    EXPECT_GE(most, 1);
    EXPECT_LE(most, E::kQueueLimit);
    engine->Teach_jog_released();
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    // The worker gives the permission back at its next pass.
    ASSERT_TRUE(waitPermissionBack());

    // Both still hold what the press read, not where the release left the robot. The targets below
    // can therefore be rebuilt as start plus k steps: the third +X segment must aim at pose[0] +
    // 6.0, divided by 1000.
    const auto pos = engine->currentPosition();
    const auto jnt = engine->currentJoints();
    const auto frames = tap->frames();
    // Zero means that no abortm has been seen yet. The index of the first one is kept, and every
    // segment found later in the recording fails the check on it.
    std::size_t abortAt = 0;
    int k = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto &f = frames[i];
        if (!f.request) continue;
        if (f.cmd == ABORTM && !abortAt) abortAt = i;
        if (f.cmd != cmd) continue;
        EXPECT_EQ(abortAt, 0u) << "a segment was sent after abortm";
        ++k;
        const pyjson::Value &target = f.body[0];
        // Only the jogged place may grow with k. The other five must repeat the start value in
        // every segment, so drift on an axis that was not pressed is caught too.
        for (std::size_t a = 0; a < 6; ++a) {
            const double step = static_cast<int>(a) == c.index ? c.step * k : 0.0;
            // The offset is multiplied, not summed, because segments are absolute. For -Rz the
            // fourth segment stands 4 * -0.5 = -2 degrees from the start, whatever happened to the
            // segments before it.
            double expected;
            if (c.kind == E::MODE_JNTMOVE)
                expected = wireAngle(jnt.joints[a] + step);
            else
                expected = a < 3 ? (pos.pose[a] + step) / 1000 : wireAngle(pos.pose[a] + step);
            EXPECT_NEAR(target[a].asDouble(), expected, 1e-9) << "segment " << k << " axis " << a;
        }
        // A Cartesian target carries two more places after its six numbers, posture and coord.
        // They must be those of the start position, so the arm keeps its configuration through the
        // whole jog.
        if (c.kind == E::MODE_CPMOVE) {
            EXPECT_EQ(target[6].asInt(), pos.posture);
            EXPECT_EQ(target[7].asInt(), pos.coord);
        }
        EXPECT_DOUBLE_EQ(f.body[1].asDouble(), c.wireSpeed);
        EXPECT_EQ(f.body[2].asDouble(), 0.0);
        EXPECT_EQ(f.body[3].asDouble(), 0.0);
    }
    // The hold above waited for eight segments, so fewer here would mean that the loop had skipped
    // some and checked too little.
    EXPECT_GE(k, 8);
    EXPECT_NE(abortAt, 0u);
    EXPECT_EQ(engine->motionKind(), E::MODE_CPMOVE) << "the kind before the jog comes back";

    const QStringList history = rec.history();
    EXPECT_TRUE(history.contains(QStringLiteral("jog %1 Button Pressed").arg(QLatin1String(c.axisLabel))))
        << history.join(" | ").toStdString();
    // Exactly one release entry: the stop made by the worker and the release made by the button
    // must not both report it.
    EXPECT_EQ(history.count(QStringLiteral("jog Button Released")), 1) << history.join(" | ").toStdString();
}

// The place for Rz is 3, because the pose lists its angles as Rz, Ry, Rx after X, Y, Z. The joint
// case uses place 1 for J2, counted from zero.
INSTANTIATE_TEST_SUITE_P(Kinds, JogStream,
                         ::testing::Values(StreamCase{kPlusX, "+X", E::MODE_CPMOVE, 0, 2.0, 0.02},
                                           StreamCase{kMinusRz, "-Rz", E::MODE_CPMOVE, 3, -0.5, 0.02 / 1000},
                                           StreamCase{kPlusJ2, "+J2", E::MODE_JNTMOVE, 1, 0.2, 2.4}));

// One Cartesian and one joint axis are pressed in turn on the same engine. Waiting for the first
// segment before each release makes sure the press has really started a stream, so the four
// history lines come from two complete jogs.
TEST_F(EngineTest, PressAndReleaseRaiseHistoryEventsInOrder) {
    makeEngine();
    for (int axis : {kMinusY, kPlusJ6}) {
        engine->pressAxis(axis);
        ASSERT_TRUE(waitRequests(axis == kPlusJ6 ? JNTMOVE : CPMOVE, 1));
        engine->Teach_jog_released();
    }
    EXPECT_EQ(rec.history(), (QStringList{"jog -Y Button Pressed", "jog Button Released",
                                          "jog +J6 Button Pressed", "jog Button Released"}));
}

// Tool frame segments are relative, so nothing accumulates: each of them has the same body. The Z
// step of 2.0 becomes 0.002 in the third place, and the speed is the 0.02 of a normal linear jog.
TEST_F(EngineTest, InTheToolFrameEachSegmentIsOneRelativeStep) {
    makeEngine();
    engine->setToolFrame(true);
    engine->pressAxis(kPlusZ);
    ASSERT_TRUE(waitRequests(TRMOVE, 5));
    engine->Teach_jog_released();
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    EXPECT_TRUE(tap->requests(CPMOVE).empty());
    for (const auto &f : tap->requests(TRMOVE))
        EXPECT_EQ(pyjson::dumps(f.body), "[[0.0, 0.0, 0.002, 0.0, 0.0, 0.0], 0.02, 0.0, 0.0]");
}

// The flags are true when all is well and false when the alarm holds. A false spdlimit alone gives
// the speed text, but with both false the singular text wins, so the second case also fixes which
// one has priority.
struct GateCase {
    bool singular, spdlimit;
    const char *text;
};

class JogGates : public EngineTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(JogGates, AlarmGateSlowsTheJogAndSaysWhy) {
    const GateCase c = GetParam();
    makeEngine();
    motion::MotionState::Gates g;
    g.singular = c.singular;
    g.speed = c.spdlimit;
    // The gates are set before the press, so the very first segment must already be slow. The loop
    // below accepts no segment at the normal speed.
    engine->motionState().setGates(g);
    engine->pressAxis(kMinusX);
    ASSERT_TRUE(waitRequests(CPMOVE, 3));
    EXPECT_TRUE(waitStatus(QLatin1String(c.text))) << status().toStdString();
    engine->Teach_jog_released();
    // 20 * 0.4 / 1000 is 0.008, against 0.02 for the same axis in a normal jog. The slowdown
    // lowers the base speed and still applies the 40 %.
    for (const auto &f : tap->requests(CPMOVE))
        EXPECT_DOUBLE_EQ(f.body[1].asDouble(), 20 * 0.4 / 1000);
    EXPECT_FALSE(engine->motionState().moving()) << "a slowed jog does not arm the alarms";
}

INSTANTIATE_TEST_SUITE_P(Texts, JogGates,
                         ::testing::Values(GateCase{true, false, "Speed Limit\n(low speed mode)"},
                                           GateCase{false, false,
                                                    "Close to Singular Point\n(low speed mode)"}));

// The counterpart of the gate test: with no alarm the jog runs at full speed and does arm the
// alarms. On release the motion text flag has to drop at once, without waiting for the worker.
TEST_F(EngineTest, NormalJogSaysJogMoveAndArmsTheAlarms) {
    makeEngine();
    engine->pressAxis(kPlusJ1);
    ASSERT_TRUE(waitRequests(JNTMOVE, 2));
    EXPECT_TRUE(waitStatus("JOG MOVE"));
    EXPECT_TRUE(engine->motionState().moving());
    EXPECT_TRUE(engine->motionState().jointMoving());
    EXPECT_TRUE(engine->motionState().motionText());
    engine->Teach_jog_released();
    EXPECT_FALSE(engine->motionState().motionText());
}

// The list mixes what the press exchanges itself with the worker's start of the stream. It ends at
// the first CPMOVE, since after that the number of queue queries between segments depends on
// timing.
TEST_F(EngineTest, EachPressSendsItsCommandsInTheFixedOrder) {
    makeEngine();
    // The press's own exchanges, then the start of the stream: the same order
    // whichever thread sends them, and again once the worker has given the
    // permission back and gone idle.
    const std::vector<int> expected = {MARK_MT, JMARK, ACQ_PERMISSION, SLSPEED, REL_PERMISSION, 24,
                                       10,      11,    SYSSTS,         CPMOVE};
    // The second round shows that a press on an engine that has already jogged starts from the
    // same state as the first. Leftovers such as a skipped mark or a permission still held would
    // change the order.
    for (int round = 0; round < 2; ++round) {
        tap->clear();
        engine->pressAxis(kPlusX);
        ASSERT_TRUE(waitRequests(CPMOVE, 1));
        std::vector<int> sent;
        // The stream goes on while the list is being read, so only as many requests as expected
        // are kept. Anything further is left out of the comparison.
        for (const auto &f : tap->requests())
            if (sent.size() < expected.size()) sent.push_back(f.cmd);
        EXPECT_EQ(sent, expected) << "press " << round;
        // Every press counts its segments from the position it read.
        const double x = engine->currentPosition().pose[0];
        // In the second round x is the place where the first jog ended. A target still counted
        // from the old start would miss by at least one whole step.
        EXPECT_NEAR(tap->requests(CPMOVE)[0].body[0][0].asDouble(), (x + 2.0) / 1000, 1e-9)
            << "press " << round;
        engine->Teach_jog_released();
        ASSERT_TRUE(waitRequests(ABORTM, 1));
        // The permission has to be back before the next round clears the tap. Otherwise the tail
        // of this stop would land in the next recording and be taken for part of the press.
        ASSERT_TRUE(waitPermissionBack());
    }
}

// A refused segment stops the stream, whether it is the press's first or a
// later one: alert, error text, the permission given back, nothing more sent.
class JogRefusal : public EngineTest, public ::testing::WithParamInterface<int> {};

// With 0 the refusal meets the first segment of the press. With 2 it meets a segment sent once the
// stream is running, which tests the worker's own handling of a refusal while moves are still
// queued.
TEST_P(JogRefusal, UnreachableSegmentStopsTheStreamWhileTheAxisIsHeld) {
    const int acceptedBefore = GetParam();
    makeEngine();
    // For the first segment the refusal must be waiting before the press. Set afterwards, it would
    // come too late, because the stream starts by itself.
    if (acceptedBefore == 0) sim->controlOk("refuse 3 12 cmd=7 count=1");
    engine->pressAxis(kPlusX);
    if (acceptedBefore > 0) {
        ASSERT_TRUE(waitRequests(CPMOVE, static_cast<std::size_t>(acceptedBefore)));
        sim->controlOk("refuse 3 12 cmd=7 count=1");
    }
    // The axis is still pressed at this point, so the abort has to come from the refusal and not
    // from a release.
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    EXPECT_TRUE(waitStatus("Unreachable point error"));
    EXPECT_TRUE(spinUntil([&] { return rec.alerts() >= 1; })) << "no pendant alert";
    ASSERT_TRUE(waitPermissionBack());
    // Still held: give the worker plenty of passes; nothing more may go out.
    const std::size_t sent = tap->requests(CPMOVE).size();
    // The condition can't become true, so spinUntil runs for its full time. This is how the tests
    // let the engine work for a while without waiting for something specific.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(tap->requests(CPMOVE).size(), sent);

    const auto frames = tap->frames();
    bool refused = false;
    // A refused move is answered with a false first value. Once that reply is found, every later
    // frame is searched for another CPMOVE request, which proves the stop from the wire and not
    // just from the counts above.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].request && frames[i].cmd == CPMOVE && !frames[i].body[0].truthy()) {
            refused = true;
            for (std::size_t j = i + 1; j < frames.size(); ++j)
                EXPECT_FALSE(frames[j].request && frames[j].cmd == CPMOVE) << "segment after the refusal";
        }
    EXPECT_TRUE(refused);
    engine->Teach_jog_released();
    // Still one alert after the release: letting go of an axis whose stream has already failed
    // must not report the failure again.
    EXPECT_EQ(rec.alerts(), 1);
}

INSTANTIATE_TEST_SUITE_P(AfterAcceptedSegments, JogRefusal, ::testing::Values(0, 2));

// The same stop as for an unreachable point, but with another error code: the text is shown and
// the pendant alert stays silent. Together with the test above this fixes that the alert depends
// on the kind of refusal.
TEST_F(EngineTest, OtherRefusalsShowTheirTextWithoutAlert) {
    makeEngine();
    sim->controlOk("refuse 3 11 cmd=5 count=1");
    engine->pressAxis(kMinusJ3);
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    EXPECT_TRUE(waitStatus("Position is outside of robot joint's moving ranges."));
    engine->Teach_jog_released();
    EXPECT_EQ(rec.alerts(), 0);
}

// When the multiturn position is refused, the engine asks the plain one and the jog goes on. The
// position then counts as accepted but has no multiturn value, so code that uses it must check
// that it is there.
TEST_F(EngineTest, RefusedMarkMtFallsBackToMark) {
    makeEngine();
    sim->controlOk("refuse 3 1 cmd=44 count=1");
    engine->pressAxis(kPlusX);
    ASSERT_TRUE(waitRequests(CPMOVE, 2));
    engine->Teach_jog_released();
    EXPECT_TRUE(engine->currentPosition().accepted);
    EXPECT_FALSE(engine->currentPosition().multiturn.has_value());
    EXPECT_EQ(tap->requests(MARK).size(), 1u) << "mark asked once";
}

// --- Pitch ---------------------------------------------------------------------------------

TEST_F(EngineTest, CartesianPitchMovesOneStepPerPressAndReleaseSendsNothing) {
    makeEngine();
    engine->setPitchMode(true, true);
    engine->Change_Jog_Speed(2);
    EXPECT_EQ(rec.values().back(), "1.0");
    double x = 0;
    for (int axisPress : {kPlusX, kPlusRz}) {
        const int axis = axisPress == kPlusX ? 0 : 3;
        tap->clear();
        engine->pressAxis(axisPress);
        // Checked without waiting, because the press itself sends the move before it returns. The
        // position read by that press is then taken as the start for the expected target.
        ASSERT_EQ(tap->requests(CPMOVE).size(), 1u);
        const auto before = engine->currentPosition();
        if (axis == 0) x = jogcore::roundTo(before.pose[0] + 1.0, 2);
        const pyjson::Value target = tap->requests(CPMOVE)[0].body[0];
        // All six places are rounded to two decimals, not only the one that moves. A start of
        // 300.004 on X gives 301.0 with the pitch, and an untouched 300.004 on another axis would
        // be sent as 300.0.
        for (std::size_t a = 0; a < 6; ++a) {
            const double want =
                jogcore::roundTo(before.pose[a] + (static_cast<int>(a) == axis ? 1.0 : 0.0), 2);
            EXPECT_NEAR(target[a].asDouble(), a < 3 ? want / 1000 : wireAngle(want), 1e-12) << axisPress << a;
        }
        // A streamed segment sends the coord of the start position in this place, while a pitch
        // move sends -1.
        EXPECT_EQ(target[7].asInt(), -1);
        const std::size_t sent = tap->requests().size();
        engine->Teach_jog_released();
        EXPECT_EQ(tap->requests().size(), sent) << "a pitch release sends nothing";
        // The robot must stand still before the next press, which reads its position as the new
        // start. Pressing earlier would measure from a point on the way.
        ASSERT_TRUE(waitIdle());
    }
    // The robot stands one millimetre further along X.
    ASSERT_TRUE(engine->get_position());
    // x is left from the first press. The turn about Rz that followed must not have moved the tool
    // point, so the same X still holds after both moves.
    EXPECT_NEAR(engine->currentPosition().pose[0], x, 1e-6);
    EXPECT_EQ(tap->requests(ABORTM).size(), 0u);
}

// Slider value 4 gives a pitch of 10 degrees on a joint. The release follows the press at once and
// the joint still arrives, so letting go doesn't cut a pitch move short.
TEST_F(EngineTest, JointPitchMovesTenDegreesAtSliderFour) {
    makeEngine();
    engine->setMotionKind(E::MODE_JNTMOVE);
    engine->setPitchMode(true, true);
    engine->Change_Jog_Speed(4);
    EXPECT_EQ(rec.values().back(), "10.0");
    const double j1 = joints()[0];
    tap->clear();
    engine->pressAxis(kPlusJ1);
    engine->Teach_jog_released();
    ASSERT_EQ(tap->requests(JNTMOVE).size(), 1u);
    // The tolerance of 1e-12 leaves no room for rounding to two decimals: the joint target is the
    // start plus exactly ten degrees, unlike the Cartesian pitch.
    EXPECT_NEAR(tap->requests(JNTMOVE)[0].body[0][0].asDouble(), wireAngle(j1 + 10), 1e-12);
    EXPECT_EQ(pyjson::dumps(tap->requests(JNTMOVE)[0].body[1]), "10.0");
    ASSERT_TRUE(waitIdle());
    EXPECT_NEAR(joints()[0], j1 + 10, 1e-6);
    EXPECT_TRUE(waitStatus("MOVE"));
}

// A refused pitch move is reported in a box, where a refused stream uses the status text and an
// alert. The single abort and the returned permission must be there already when the calls are
// back, as nothing is waited for.
TEST_F(EngineTest, RefusedPitchMoveAbortsAndShowsTheErrorBox) {
    makeEngine();
    engine->setPitchMode(true, true);
    engine->Change_Jog_Speed(1);
    sim->controlOk("refuse 3 12 cmd=7 count=1");
    tap->clear();
    engine->pressAxis(kPlusX);
    engine->Teach_jog_released();
    ASSERT_EQ(tap->requests(ABORTM).size(), 1u);
    const QStringList boxes = rec.boxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.back(), "ERR!/Unreachable point error");
    EXPECT_EQ(sim->controlOk("permission"), "0");
}

// --- Move to and back ------------------------------------------------------------------

class MovesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here. Without this the rest would go on with a fixture that is half built.
        if (HasFatalFailure()) return;
        makeEngine();
        engine->Change_Jog_Speed(100); // the quickest moves the virtual controller makes
        tap->clear();
    }
    void moveKind(int moveto, int motion) {
        engine->setMoveKind(moveto);
        engine->setMotionKind(motion);
    }
    // Presses move-to on a joint target 120 degrees away, a long move, and
    // waits for it on the wire; the target, for the release.
    E::TargetInput pressFarMoveTo() {
        moveKind(E::MOVETO_PTP, E::MODE_JNTMOVE);
        jogcore::Vec6 far = joints();
        far[0] += 120;
        E::TargetInput in = targetAt(far);
        engine->Teach_movetobutton_pressed(in);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The caller goes on even when the move did not appear.
        EXPECT_TRUE(waitRequests(JNTMOVE, 1));
        return in;
    }
    // Gives the command numbers of all requests since the last clear, in the order sent, so that
    // tests can compare whole sequences at once.
    std::vector<int> sentCommands() {
        std::vector<int> sent;
        for (const auto &f : tap->requests())
            sent.push_back(f.cmd);
        return sent;
    }
};

// The first two values choose how the move is made, and cmd is the one motion command that this
// pair must put on the wire.
struct KindCase {
    int moveto;
    int motion;
    int cmd;
};

class MoveToKinds : public MovesTest, public ::testing::WithParamInterface<KindCase> {};

// The goal changes J1 by 6 and J5 by -4 degrees, so that an arrival with only one joint right
// would be noticed. The button is held until the move is over, and the release then makes the
// arrival check and the closing abort.
TEST_P(MoveToKinds, HeldMoveArrivesAndReleaseAbortsAndSaysSo) {
    const KindCase c = GetParam();
    moveKind(c.moveto, c.motion);
    jogcore::Vec6 goal = joints();
    goal[0] += 6;
    goal[4] -= 4;
    auto in = targetAt(goal);
    moveToHeld(in);

    ASSERT_EQ(tap->requests(c.cmd).size(), 1u);
    // The target is converted before it is used, in a direction set by the motion kind: a
    // Cartesian target is solved into joints with R2J_MT, a joint target into a pose with J2R. One
    // conversion per press is expected.
    EXPECT_EQ(tap->requests(c.motion == E::MODE_CPMOVE ? R2J_MT : J2R).size(), 1u) << "target prepared";
    EXPECT_TRUE(rec.boxes().contains("MoveTo/Target Arrived")) << rec.boxes().join(" | ").toStdString();
    expectNothingAfterLastAbort();
    const auto now = joints();
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(now[i], goal[i], 0.05) << i;
    const QStringList h = rec.history();
    EXPECT_TRUE(h.contains("moveto target Button Pressed") && h.contains("moveto target Button Released"));
    EXPECT_EQ(engine->backDepth(), 1) << "where the move began is kept";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MoveToKinds,
                         ::testing::Values(KindCase{E::MOVETO_LIN, E::MODE_CPMOVE, CPMOVE},
                                           KindCase{E::MOVETO_PTP, E::MODE_CPMOVE, PTPMOVE_MT},
                                           KindCase{E::MOVETO_PTP, E::MODE_JNTMOVE, JNTMOVE}));

// The crossover-counter switch decides the solver option of a point-to-point
// move and whether the arrival check compares the multiturn word.
TEST_F(MovesTest, UseCrossoverCounterSetsTheSolverOptionAndTheArrivalCheck) {
    // Each pass makes a real move, 5 degrees one way with the switch on and 5 degrees back with it
    // off. Both therefore end in a true arrival, and only the option and the comparison differ.
    moveKind(E::MOVETO_PTP, E::MODE_CPMOVE);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        jogcore::Vec6 goal = joints();
        goal[0] += on ? 5 : -5;
        auto in = targetAt(goal);
        in.useCC = on;
        const long long turns = *jogcore::parseMultiturn(in.multiturn);
        tap->clear();
        rec.clearBoxes();
        moveToHeld(in);
        const auto moves = tap->requests(PTPMOVE_MT);
        ASSERT_EQ(moves.size(), 1u);
        // Place 8 of the target holds the multiturn word, which is sent with the switch on or off.
        // Place 9 holds the solver option, and that is the part the switch changes.
        EXPECT_EQ(moves[0].body[0][8].asInt(), turns);
        EXPECT_EQ(moves[0].body[0][9].asInt(), on ? 0x11111111LL : 0x11000000LL);
        EXPECT_EQ(rec.boxes(), QStringList{"MoveTo/Target Arrived"});

        // Another turn count in the field at the release: only the switch on compares it.
        in.multiturn = jogcore::multiturnText(turns ^ 0x1);
        rec.clearBoxes();
        // No press comes before this release, so it shows that the arrival check runs at the
        // release and uses the fields as they are then. The robot stands on its target, and only
        // the turn word can spoil the match.
        engine->Teach_movetobutton_released(in);
        EXPECT_EQ(rec.boxes(), on ? QStringList{} : QStringList{"MoveTo/Target Arrived"});
    }
}

TEST_F(MovesTest, TargetsThatCannotBeReachedSayWhyAndMoveNothing) {
    struct Row {
        int moveto, motion;
        const char *fault; // control line, or "" for a bad field
        int field;         // 0 ... 11 a number, 12 the posture
        const char *text;
        const char *box;
        bool rollback;
    };
    // The rows start with a bad posture, then a pose too far away, then a joint beyond its range;
    // field 7 is J2, since the joints follow the six pose numbers. The last row has good fields
    // and is refused by the controller instead.
    for (const Row &r : {
             Row{E::MOVETO_LIN, E::MODE_CPMOVE, "", 12, "8", "ERR!/Target Position Error", false},
             Row{E::MOVETO_PTP, E::MODE_CPMOVE, "", 0, "5000", "ERR!/Target Position Error1", true},
             Row{E::MOVETO_PTP, E::MODE_JNTMOVE, "", 7, "170", "ERR!/Target Position Error", true},
             Row{E::MOVETO_LIN, E::MODE_CPMOVE, "refuse 3 12 cmd=7 count=1", -1, "",
                 "ERR!/Unreachable point error", false},
         }) {
        SCOPED_TRACE(r.box);
        moveKind(r.moveto, r.motion);
        auto in = targetAt(joints());
        if (r.field == 12)
            in.posture = r.text;
        else if (r.field >= 0)
            in.numbers[static_cast<std::size_t>(r.field)] = r.text;
        if (*r.fault) sim->controlOk(r.fault);
        // Both recorders are emptied for each row, so the box list must equal exactly one entry. A
        // second message for the same fault would fail the test.
        rec.clear();
        tap->clear();
        engine->Teach_movetobutton_pressed(in);
        engine->Teach_movetobutton_released(in);
        EXPECT_EQ(rec.boxes(), QStringList{r.box}) << r.field << r.fault;
        EXPECT_EQ(rec.rollbacks(), r.rollback ? 1 : 0);
        // Only the rows with a bad field must stay off the wire. In the refused row the move is
        // really sent, so its request is there and can't be ruled out.
        if (!*r.fault) {
            EXPECT_TRUE(tap->requests(CPMOVE).empty() && tap->requests(PTPMOVE_MT).empty() &&
                        tap->requests(JNTMOVE).empty());
        }
        expectNothingAfterLastAbort();
    }
    EXPECT_EQ(engine->backDepth(), 1) << "only the refused move had recorded where it began";
    // A field that is no number ends the press with abortm and no box.
    auto in = targetAt(joints());
    // Text that doesn't parse is a different case from a number out of range: the press still
    // sends abortm, but the user gets no box, neither at the press nor at the release.
    in.numbers[4] = "abc";
    rec.clear();
    tap->clear();
    engine->Teach_movetobutton_pressed(in);
    EXPECT_EQ(tap->requests(ABORTM).size(), 1u);
    EXPECT_TRUE(rec.boxes().isEmpty());
    engine->Teach_movetobutton_released(in);
    EXPECT_TRUE(rec.boxes().isEmpty());
}

// Moving from a to b records a, and moving on to c records b. Going back must therefore visit b
// first and a second, removing one entry at each arrival until none is left.
TEST_F(MovesTest, BackWalksThroughEarlierPositionsOneArrivalAtATime) {
    moveKind(E::MOVETO_PTP, E::MODE_JNTMOVE);
    const jogcore::Vec6 a = joints();
    jogcore::Vec6 b = a, c = a;
    b[0] += 5;
    c[0] += 5;
    c[1] += 5;
    auto inB = targetAt(b);
    moveToHeld(inB);
    auto inC = targetAt(c);
    moveToHeld(inC);
    ASSERT_EQ(engine->backDepth(), 2);

    // The order of this list is the order of the stack, last recorded first. The box names the
    // return explicitly, so it can't be mistaken for the arrival of a normal move.
    for (const jogcore::Vec6 &goal : {b, a}) {
        rec.clearBoxes();
        holdToArrival([&] { engine->Teach_movebacktobutton_pressed(false); },
                      [&] { engine->Teach_movebacktobutton_released(false); });
        EXPECT_EQ(rec.boxes(), QStringList{"MoveTo/Target Arrived\n(BackTo Last Position)"});
        const auto now = joints();
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(now[i], goal[i], 0.05);
    }
    EXPECT_EQ(engine->backDepth(), 0);
    tap->clear();
    engine->Teach_movebacktobutton_pressed(false);
    EXPECT_TRUE(tap->requests(JNTMOVE).empty()) << "an empty back stack sends nothing";
    engine->Teach_movebacktobutton_released(false);
}

// A move of 120 degrees leaves time to let go on the way. The release must then stop the robot
// without claiming arrival, and the recorded start must survive so that the way back still works.
TEST_F(MovesTest, ReleasedBeforeArrivalStopsWithoutArrivalOrPop) {
    moveKind(E::MOVETO_PTP, E::MODE_JNTMOVE);
    jogcore::Vec6 far = joints();
    far[0] += 120;
    auto in = targetAt(far);
    engine->Teach_movetobutton_pressed(in);
    // Waits until the controller itself holds the move. Releasing earlier could find nothing to
    // stop, and the check for an empty queue afterwards would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("buffered") == "1"; }));
    engine->Teach_movetobutton_released(in);
    EXPECT_EQ(sim->controlOk("buffered"), "0") << "the release stopped the robot";
    EXPECT_FALSE(rec.boxes().contains("MoveTo/Target Arrived"));
    expectNothingAfterLastAbort();
    // The entry made by the press stays although the target was not reached. It is removed only
    // when the move back arrives, as the last check shows.
    EXPECT_EQ(engine->backDepth(), 1);

    // Back to where the move began.
    holdToArrival([&] { engine->Teach_movebacktobutton_pressed(false); },
                  [&] { engine->Teach_movebacktobutton_released(false); });
    EXPECT_TRUE(rec.boxes().contains("MoveTo/Target Arrived\n(BackTo Last Position)"));
    EXPECT_EQ(engine->backDepth(), 0);
}

// --- Special positions -------------------------------------------------------------------

TEST_F(MovesTest, HomeAsksArmsMovesAndSaysArrived) {
    // The robot is put off home by a few degrees on several joints. At home the press would only
    // show its notice, as the second half of this test expects, and there would be nothing to arm.
    place({3, -4, 5, 0, 6, 0});
    // The answer has to be prepared before the press, because the question is raised during it.
    // The first press and release then only arm the button, and the move belongs to the second
    // press.
    rec.prepareAnswer(true);
    engine->Teach_MoveToHome_pressed();
    engine->Teach_MoveToHome_released();
    EXPECT_TRUE(engine->isArmed(E::kHome));
    EXPECT_EQ(rec.armed(), (std::vector<std::pair<int, bool>>{{E::kHome, true}}));
    ASSERT_FALSE(rec.boxes().isEmpty());
    EXPECT_EQ(rec.boxes().first(), "Home Position/Are you sure to\nMove to Home Position?");
    tap->clear();
    holdToArrival([&] { engine->Teach_MoveToHome_pressed(); }, [&] { engine->Teach_MoveToHome_released(); });
    ASSERT_EQ(tap->requests(JNTMOVE).size(), 1u);
    EXPECT_EQ(pyjson::dumps(tap->requests(JNTMOVE)[0].body[0]), "[0.0, 0.0, 0.0, 0.0, 0.0, 0.0]");
    EXPECT_EQ(rec.boxes().last(), "Home Position/Arrived Home Position");
    EXPECT_FALSE(engine->isArmed(E::kHome));
    EXPECT_EQ(rec.armed().back(), std::make_pair(E::kHome, false));
    EXPECT_TRUE(waitStatus("Home Position.."));

    // Near enough at the press: only the notice, no question, no arming.
    place({0.04, -0.04, 0, 0, 0, 0.03});
    rec.clear();
    engine->Teach_MoveToHome_pressed();
    engine->Teach_MoveToHome_released();
    EXPECT_EQ(rec.boxes(), QStringList{"Home Position/Arrived Home Position."});
    EXPECT_FALSE(engine->isArmed(E::kHome));
    EXPECT_TRUE(rec.armed().empty());
}

TEST_F(MovesTest, EncoderResetGoesToTheModelsPostureOrDoesNothingWithoutOne) {
    // Both postures are run on one engine, so the second pass also shows that a new reset position
    // replaces the earlier one.
    for (double j3 : {180.0, 145.0}) { // QMH "P" and "N"
        SCOPED_TRACE(j3);
        engine->setEncoderResetPosition(std::array<double, 6>{0, 0, j3, 0, 0, 0});
        // Eight degrees short on J3 is enough for the button to ask and then to move. The check on
        // the third place of the target shows that the move goes to the configured angle and not
        // to a fixed one.
        place({0, 0, j3 - 8, 0, 0, 0});
        rec.clear();
        rec.prepareAnswer(true);
        engine->Teach_MoveToEncReset_pressed();
        engine->Teach_MoveToEncReset_released();
        ASSERT_TRUE(engine->isArmed(E::kEncReset));
        tap->clear();
        holdToArrival([&] { engine->Teach_MoveToEncReset_pressed(); },
                      [&] { engine->Teach_MoveToEncReset_released(); });
        ASSERT_EQ(tap->requests(JNTMOVE).size(), 1u);
        EXPECT_NEAR(tap->requests(JNTMOVE)[0].body[0][2].asDouble(), wireAngle(j3), 1e-12);
        EXPECT_EQ(rec.boxes().last(), "MoveTo Encoder Reset Position/Arrived Encoder Reset Position");
        EXPECT_FALSE(engine->isArmed(E::kEncReset));
    }
    // Without a configured position the button is dead: no question, no move, and not even a query
    // to the controller.
    engine->setEncoderResetPosition(std::nullopt);
    rec.clear();
    tap->clear();
    engine->Teach_MoveToEncReset_pressed();
    engine->Teach_MoveToEncReset_released();
    EXPECT_TRUE(rec.boxes().isEmpty());
    EXPECT_TRUE(tap->requests().empty());
}

TEST_F(MovesTest, HandAlignmentTurnsOnlyRyAndRxToQuarterTurns) {
    place({0, 0, 90, 5, 80, 3}); // the tool tilted a little off straight down
    ASSERT_TRUE(engine->get_position());
    // The pose is copied before the question and the move, because later reads replace the
    // engine's position. Position and Rz are compared with it unchanged, Ry and Rx after align_val
    // has taken them to a quarter turn.
    const auto before = engine->currentPosition().pose;
    rec.prepareAnswer(true);
    engine->Teach_MoveToHandAlign_pressed();
    engine->Teach_MoveToHandAlign_released();
    ASSERT_TRUE(engine->isArmed(E::kHandAlign));
    tap->clear();
    holdToArrival([&] { engine->Teach_MoveToHandAlign_pressed(); },
                  [&] { engine->Teach_MoveToHandAlign_released(); });
    ASSERT_EQ(tap->requests(CPMOVE).size(), 1u);
    const pyjson::Value t = tap->requests(CPMOVE)[0].body[0];
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(t[i].asDouble(), before[i] / 1000, 1e-9);
    EXPECT_NEAR(t[3].asDouble(), wireAngle(before[3]), 1e-9);
    EXPECT_NEAR(t[4].asDouble(), wireAngle(jogcore::align_val(before[4])), 1e-9);
    EXPECT_NEAR(t[5].asDouble(), wireAngle(jogcore::align_val(before[5])), 1e-9);
    EXPECT_EQ(rec.boxes().last(), "MoveTo Hand Alignment Position/Arrived Hand Alignment Position");
    // Read again after the arrival, so the final check judges where the robot really stands and
    // not the target that was sent.
    ASSERT_TRUE(engine->get_position());
    EXPECT_TRUE(
        jogcore::aligned(engine->currentPosition().pose[4], engine->currentPosition().pose[5], false));
}

// --- Path check ------------------------------------------------------------------------------

class PathTest : public MovesTest {
protected:
    // Three joint rows `apart` degrees apart, from the robot's place now,
    // as the target list holds them.
    std::vector<jogcore::Vec6> threeRows(double apart = 4) {
        // With the default spacing the rows lie 4, 8 and 12 degrees from the start on J1. Each row
        // starts from the one before, so J1 alone tells the rows apart in the recording.
        moveKind(E::MOVETO_PTP, E::MODE_JNTMOVE);
        std::vector<jogcore::Vec6> goals;
        jogcore::Vec6 j = joints();
        for (int k = 0; k < 3; ++k) {
            j[0] += apart;
            goals.push_back(j);
            const auto in = targetAt(j);
            jogcore::Vec6 shown{};
            // The row is built from the text of the fields, not from the raw numbers, as a list
            // filled by the user would be. The joints are fields 6 to 11, after the six of the
            // pose.
            for (std::size_t i = 0; i < 6; ++i)
                shown[i] = *jogcore::parseNumber(in.numbers[i + 6]);
            rows.push_back(jogcore::makeRow(QString("Target%1").arg(k + 1), true, false, shown, in.posture,
                                            in.multiturn));
        }
        tap->clear();
        return goals;
    }
    // The first press only asks and arms, with nothing moving, so tests can clear the tap
    // afterwards and record the run alone. The fatal check ends this helper but not the test that
    // called it.
    void armCycle() {
        rec.prepareAnswer(true);
        engine->Teach_run_target_Cycle_pressed(rows);
        engine->Teach_run_target_Cycle_released(rows.size());
        ASSERT_TRUE(engine->isArmed(E::kCycle));
    }
    // Unlike the Cycle, a step press is told which row is selected. The row last signalled by the
    // engine is passed back, as a list view following that signal would do.
    void armStep() {
        rec.prepareAnswer(true);
        engine->Teach_run_target_Step_pressed(rows, rec.lastRow());
        engine->Teach_run_target_Step_released(rows.size());
        ASSERT_TRUE(engine->isArmed(E::kStep));
    }
    // Motion commands on the wire, in order, as their first joint in degrees.
    std::vector<double> sentJ1() {
        // Converts the first joint from radians back to degrees, to compare with the goals as they
        // were built.
        std::vector<double> v;
        for (const auto &f : tap->requests(JNTMOVE))
            v.push_back(f.body[0][0].asDouble() * 180 / kPi);
        return v;
    }

    // Shared by threeRows, the arming helpers and the tests. It stays empty unless threeRows is
    // called, which the test of the empty list relies on.
    QVector<QStringList> rows;
};

TEST_F(PathTest, HeldCycleRunsTheListOnceStoppingAtEveryTarget) {
    const auto goals = threeRows();
    armCycle();
    EXPECT_EQ(rec.lastRow(), 0) << "arming Cycle selects the first row";
    tap->clear();
    engine->Teach_run_target_Cycle_pressed(rows);
    // Checked right after the press: the path must count as running before its first move is sent,
    // or the wait on the next line could end before the run had begun.
    EXPECT_TRUE(engine->pathRunning());
    ASSERT_TRUE(spinUntil([&] { return !engine->pathRunning(); }, 60000)) << "the list did not finish";
    // The finished list leaves the button armed for the next run.
    EXPECT_TRUE(spinUntil([&] { return engine->isArmed(E::kCycle); }));
    const auto sent = sentJ1();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(sent[k], goals[k][0], 1e-9);
    // Each target went out only once the controller's queue stood empty.
    const auto frames = tap->frames();
    // Starts at -1, so a target sent before any queue query fails as well as one sent while moves
    // were still waiting. Each JNTMOVE is judged by the last count the controller reported before
    // it.
    long long lastCount = -1;
    for (const auto &f : frames) {
        if (!f.request && f.cmd == SYSSTS) lastCount = f.body[1].asInt();
        if (f.request && f.cmd == JNTMOVE) {
            EXPECT_EQ(lastCount, 0);
        }
    }
    // After the last row the selection goes back to the first, ready for the next run.
    EXPECT_TRUE(spinUntil([&] { return rec.lastRow() == 0; }));
    rec.clearBoxes();
    // The button was held through the whole list, so its release finds the run complete: it
    // reports the arrival and disarms, where a release midway only stops.
    engine->Teach_run_target_Cycle_released(rows.size());
    EXPECT_EQ(rec.boxes(), QStringList{"Path Check (Cycle)/Target Arrived"});
    EXPECT_FALSE(engine->isArmed(E::kCycle));
    EXPECT_EQ(rec.armed().back(), std::make_pair(E::kCycle, false));
}

TEST_F(PathTest, CycleReleasedMidwayStopsAndResumesAtTheInterruptedTarget) {
    const auto goals = threeRows(30); // a second per target: time to let go on the way to row 1
    armCycle();
    tap->clear();
    engine->Teach_run_target_Cycle_pressed(rows);
    // The second request means that row 0 was reached and the robot is on its way to row 1, since
    // a target goes out only when the queue is empty.
    ASSERT_TRUE(waitRequests(JNTMOVE, 2)); // moving to row 1
    engine->Teach_run_target_Cycle_released(rows.size());
    EXPECT_EQ(sim->controlOk("buffered"), "0") << "the release stopped the robot";
    spinUntil([] { return false; }, 300); // the worker's passes after the release
    expectNothingAfterLastAbort();

    tap->clear();
    // Pressed again without arming: a release midway leaves the Cycle armed. The run must start
    // with the interrupted row 1 and go on to row 2, two moves in all, without repeating row 0.
    engine->Teach_run_target_Cycle_pressed(rows);
    ASSERT_TRUE(spinUntil([&] { return !engine->pathRunning(); }, 60000));
    const auto sent = sentJ1();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[0], goals[1][0], 1e-9);
    EXPECT_NEAR(sent[1], goals[2][0], 1e-9);
    engine->Teach_run_target_Cycle_released(rows.size());
}

TEST_F(PathTest, CycleReleasedDuringTheMoveExchangeStopsBeforeThePermissionGoesBack) {
    threeRows(30);
    armCycle();
    tap->clear();
    // The move's answer comes late: the release finds the worker inside that exchange.
    sim->controlOk("fault delay 300 cmd=5");
    engine->Teach_run_target_Cycle_pressed(rows);
    ASSERT_TRUE(waitRequests(JNTMOVE, 1));
    engine->Teach_run_target_Cycle_released(rows.size());
    ASSERT_TRUE(waitPermissionBack());
    std::vector<int> after; // what followed the move
    bool seen = false;
    for (const auto &f : tap->requests()) {
        // Pushing before the flag is updated keeps the first move out of the list but would keep
        // any later one in it. The first entry is thus whatever the engine sent directly after the
        // move.
        if (seen) after.push_back(f.cmd);
        seen = seen || f.cmd == JNTMOVE;
    }
    ASSERT_FALSE(after.empty());
    // The stop must come before everything else, above all before the permission is returned, so
    // that the robot isn't left moving while the worker finishes its pass.
    EXPECT_EQ(after.front(), ABORTM) << "the release's stop waited for the permission to go back";
    EXPECT_NE(std::find(after.begin(), after.end(), REL_PERMISSION), after.end())
        << "the permission was not given back";
    expectNothingAfterLastAbort();
}

TEST_F(PathTest, StepSendsOneTargetPerPress) {
    const auto goals = threeRows();
    engine->resetPath(); // row 0 selected
    armStep();
    tap->clear();
    // Each pass presses, waits for the move and for the next row to be selected, and then
    // releases. After pass k there must be k + 1 moves in total, although the button was still
    // held when the motion ended.
    for (std::size_t k = 0; k < 2; ++k) {
        engine->Teach_run_target_Step_pressed(rows, rec.lastRow());
        ASSERT_TRUE(waitRequests(JNTMOVE, k + 1));
        // The next row is selected once this motion is over; nothing more goes out.
        ASSERT_TRUE(spinUntil([&] { return rec.lastRow() == static_cast<int>(k) + 1; }, 30000));
        // Keeps the button held for a while after the motion is over. A step that ran on like a
        // Cycle would send the next row in this time.
        spinUntil([] { return false; }, 200);
        EXPECT_EQ(tap->requests(JNTMOVE).size(), k + 1);
        engine->Teach_run_target_Step_released(rows.size());
    }
    const auto sent = sentJ1();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[0], goals[0][0], 1e-9);
    EXPECT_NEAR(sent[1], goals[1][0], 1e-9);
    expectNothingAfterLastAbort();
}

TEST_F(PathTest, EmptyListSaysNoTargetAndDisarms) {
    // The list is empty here, yet the button can still be armed. The missing target is reported at
    // the next press, with -1 as the selected row, and this also disarms the button.
    armStep();
    rec.clearBoxes();
    engine->Teach_run_target_Step_pressed(rows, -1);
    engine->Teach_run_target_Step_released(rows.size());
    EXPECT_EQ(rec.boxes(), QStringList{"Path Check (Step)/No Target"});
    EXPECT_FALSE(engine->isArmed(E::kStep));
    EXPECT_FALSE(engine->pathRunning());
    EXPECT_TRUE(tap->requests(JNTMOVE).empty());
}

TEST_F(PathTest, ArmedButtonLeftAloneFallsBackAndArmingAnotherDisarmsIt) {
    place({3, -4, 5, 0, 6, 0}); // off home, so that Home asks
    // Both armed on the real clock: far less than the Cycle's own timeout.
    armCycle();
    // The ticker stands the other buttons down once it sees the Cycle armed;
    // Home is armed after that, so that no stand-down meant for the idle Home
    // is still waiting in the event loop.
    const std::pair<int, bool> homeStoodDown{E::kHome, false};
    // The stand-down of the idle Home has to be seen before Home is armed. If it were still
    // queued, it could arrive after the arming and be taken for the fallback this test waits for.
    ASSERT_TRUE(spinUntil([&] {
        const auto raised = rec.armedRaised();
        return std::find(raised.begin(), raised.end(), homeStoodDown) != raised.end();
    }));
    rec.prepareAnswer(true);
    engine->Teach_MoveToHome_pressed();
    engine->Teach_MoveToHome_released();
    ASSERT_TRUE(engine->isArmed(E::kHome));
    platform::setClock(&fastClock); // from now on a tick of the arming ticker every 10 ms
    // The Cycle falls back at the next tick; Home stays armed for its six ticks.
    ASSERT_TRUE(spinUntil([&] { return !engine->isArmed(E::kHome); }, 15000));
    EXPECT_FALSE(engine->isArmed(E::kCycle));
    // The Cycle is still armed when Home is armed and loses its arming before Home does. The
    // stand-down of the idle Home awaited above isn't in this list, so armed() must leave it out
    // while armedRaised() shows it.
    const std::vector<std::pair<int, bool>> order{
        {E::kCycle, true}, {E::kHome, true}, {E::kCycle, false}, {E::kHome, false}};
    EXPECT_EQ(rec.armed(), order);
}

// --- Hold-to-run when the screen stops confirming ------------------------------------

TEST_F(MovesTest, MoveToReleaseStopsBareThenInsideThePermission) {
    // The first abort goes out without asking for the permission, so that the stop depends on no
    // other exchange. The second is sent while the permission is held. Only the first four
    // requests are compared, as the release may send more afterwards.
    const auto in = pressFarMoveTo();
    tap->clear();
    engine->Teach_movetobutton_released(in);
    const std::vector<int> sent = sentCommands();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + 4),
              (std::vector<int>{ABORTM, ACQ_PERMISSION, ABORTM, REL_PERMISSION}));
    EXPECT_EQ(sim->controlOk("buffered"), "0");
}

enum class Held { Jog, Pitch, MoveTo, Back, Home, EncReset, HandAlign, Cycle, Step };

// Describes one button that has to be held. The word and "Button Released" together form the
// history line by which the test recognises the stop.
struct GuardCase {
    const char *name;
    Held held;
    int cmd;          // the motion the press sends
    const char *word; // begins the history line of the release
};

// Builds on PathTest to have the target list and the arming helpers. Each kind goes through
// prepare, press and release, so the test body is the same for all nine.
class HoldGuardStop : public PathTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    // Arms a two-stage button: the first press asks, YES arms it.
    template <class P, class R> void arm(P pressed, R released) {
        rec.prepareAnswer(true);
        pressed();
        released();
    }
    // Brings the engine to the point where the next press starts a motion: armed, displaced from
    // the goal, or with an entry to go back to. It holds fatal checks, so it returns nothing and
    // its caller must look for failures.
    void prepare(Held h) {
        switch (h) {
        case Held::Jog: break;
        case Held::Pitch:
            engine->setPitchMode(true, true);
            engine->Change_Jog_Speed(4); // the longest joint pitch
            break;
        case Held::MoveTo: break;
        case Held::Back: {
            moveKind(E::MOVETO_PTP, E::MODE_JNTMOVE);
            jogcore::Vec6 j = joints();
            j[0] += 10;
            auto in = targetAt(j);
            moveToHeld(in);
            ASSERT_EQ(engine->backDepth(), 1);
            break;
        }
        case Held::Home:
            place({30, -20, 40, 0, 30, 0});
            arm([&] { engine->Teach_MoveToHome_pressed(); }, [&] { engine->Teach_MoveToHome_released(); });
            break;
        case Held::EncReset:
            engine->setEncoderResetPosition(std::array<double, 6>{0, 0, 180, 0, 0, 0});
            place({0, 0, 150, 0, 0, 0});
            arm([&] { engine->Teach_MoveToEncReset_pressed(); },
                [&] { engine->Teach_MoveToEncReset_released(); });
            break;
        case Held::HandAlign:
            place({0, 0, 90, 5, 80, 3});
            arm([&] { engine->Teach_MoveToHandAlign_pressed(); },
                [&] { engine->Teach_MoveToHandAlign_released(); });
            break;
        case Held::Cycle:
            threeRows(30);
            armCycle();
            break;
        case Held::Step:
            threeRows(30);
            engine->resetPath();
            armStep();
            break;
        }
    }
    // For the buttons with two stages this is the second press, the one that moves, as prepare has
    // already used the first to arm them.
    void press(Held h) {
        switch (h) {
        case Held::Jog:
        case Held::Pitch: engine->pressAxis(kPlusJ1); break;
        // The target is kept because the release of a move-to takes the same input again for its
        // arrival check.
        case Held::MoveTo: target = pressFarMoveTo(); break;
        case Held::Back: engine->Teach_movebacktobutton_pressed(false); break;
        case Held::Home: engine->Teach_MoveToHome_pressed(); break;
        case Held::EncReset: engine->Teach_MoveToEncReset_pressed(); break;
        case Held::HandAlign: engine->Teach_MoveToHandAlign_pressed(); break;
        case Held::Cycle: engine->Teach_run_target_Cycle_pressed(rows); break;
        case Held::Step: engine->Teach_run_target_Step_pressed(rows, rec.lastRow()); break;
        }
    }
    void release(Held h) {
        switch (h) {
        case Held::Jog:
        case Held::Pitch: engine->Teach_jog_released(); break;
        case Held::MoveTo: engine->Teach_movetobutton_released(target); break;
        case Held::Back: engine->Teach_movebacktobutton_released(false); break;
        case Held::Home: engine->Teach_MoveToHome_released(); break;
        case Held::EncReset: engine->Teach_MoveToEncReset_released(); break;
        case Held::HandAlign: engine->Teach_MoveToHandAlign_released(); break;
        case Held::Cycle: engine->Teach_run_target_Cycle_released(rows.size()); break;
        case Held::Step: engine->Teach_run_target_Step_released(rows.size()); break;
        }
    }
    int count(const std::vector<WireTap::Frame> &fs, int cmd) {
        return static_cast<int>(
            std::count_if(fs.begin(), fs.end(), [cmd](const auto &f) { return f.cmd == cmd; }));
    }

    E::TargetInput target;
};

TEST_P(HoldGuardStop, StaleConfirmationsStopTheMotionOnceAsItsReleaseWould) {
    const GuardCase c = GetParam();
    // A fatal failure inside prepare only leaves prepare. The macro ends the test as well, so that
    // no press is made on a button that was not armed.
    ASSERT_NO_FATAL_FAILURE(prepare(c.held));
    // The limit is set after the preparation, so it counts for the press under test. Clearing the
    // recorders next removes the history and traffic of the moves that prepare made.
    engine->setHoldLimit(motion::HoldGuard::kLimit);
    tap->clear();
    rec.clear();
    press(c.held);
    ASSERT_TRUE(waitRequests(c.cmd, 1));
    const QString released = QStringLiteral("%1 Button Released").arg(QLatin1String(c.word));
    // Confirmed, the hold runs on past the limit.
    spinUntil([] { return false; }, 3 * static_cast<int>(motion::HoldGuard::kLimit.count()));
    EXPECT_FALSE(rec.history().contains(released)) << "stopped although confirmed";
    EXPECT_TRUE(engine->holdRunning());

    // The number of requests so far marks the place in the recording: only an abort after it can
    // be the answer to the missing confirmations.
    const std::size_t confirmed = tap->requests().size();
    stopConfirming();
    // No release has been made yet, so this history line can come only from the guard, which
    // reports the stop in the same words as the button would.
    ASSERT_TRUE(spinUntil([&] { return rec.history().count(released) == 1; }))
        << "no stop after the confirmations ended: " << rec.history().join(" | ").toStdString();
    {
        const auto all = tap->requests();
        EXPECT_TRUE(std::any_of(all.begin() + static_cast<std::ptrdiff_t>(confirmed), all.end(),
                                [](const auto &f) { return f.cmd == ABORTM; }));
    }
    ASSERT_TRUE(waitPermissionBack()) << [&] {
        std::string t;
        for (const auto &f : tap->requests())
            t += std::to_string(f.cmd) + " ";
        return t;
    }();
    EXPECT_TRUE(spinUntil([&] { return sim->controlOk("buffered") == "0"; })) << "still moving";
    expectNothingAfterLastAbort();
    EXPECT_TRUE(waitStatus(E::kStaleHoldText));

    // The release comes late: nothing twice.
    const std::size_t before = tap->requests().size();
    release(c.held);
    spinUntil([] { return false; }, 100);
    const auto all = tap->requests();
    const std::vector<WireTap::Frame> after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(count(after, ABORTM), 0) << "stopped twice";
    EXPECT_EQ(count(after, ACQ_PERMISSION), 0);
    for (const auto &f : after)
        EXPECT_FALSE(isMotion(f.cmd)) << "motion " << f.cmd << " after the late release";
    EXPECT_EQ(rec.history().count(released), 1) << rec.history().join(" | ").toStdString();

    // A new press moves again.
    if (c.held == Held::Jog) {
        tap->clear();
        // The guard must not leave the engine locked: a fresh press streams again after a stop by
        // the guard and its late release. The jog is used for this since it needs no arming.
        engine->pressAxis(kPlusJ1);
        EXPECT_TRUE(waitRequests(c.cmd, 1));
        engine->Teach_jog_released();
    }
}

// The hand alignment is the only one of these that moves with CPMOVE; the others send joint moves.
// The name given to each case becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HoldGuardStop,
    ::testing::Values(GuardCase{"jog", Held::Jog, JNTMOVE, "jog"},
                      GuardCase{"pitch", Held::Pitch, JNTMOVE, "jog"},
                      GuardCase{"moveto", Held::MoveTo, JNTMOVE, "moveto target"},
                      GuardCase{"back", Held::Back, JNTMOVE, "back"},
                      GuardCase{"home", Held::Home, JNTMOVE, "home position"},
                      GuardCase{"encreset", Held::EncReset, JNTMOVE, "encoder reset position"},
                      GuardCase{"handalign", Held::HandAlign, CPMOVE, "hand alignment"},
                      GuardCase{"cycle", Held::Cycle, JNTMOVE, "cycle path check"},
                      GuardCase{"step", Held::Step, JNTMOVE, "step path check"}),
    [](const ::testing::TestParamInfo<GuardCase> &i) { return std::string(i.param.name); });

// Here the hold is ended from outside, without waiting for a limit. The whole sequence is
// compared, not just its start: the bare abort, then the one inside the permission, and nothing
// else.
TEST_F(MovesTest, AnInterruptedHoldStopsAtOnceAndItsReleaseSendsNothing) {
    const auto in = pressFarMoveTo();
    EXPECT_TRUE(engine->holdRunning());
    tap->clear();
    engine->interruptHold();
    EXPECT_FALSE(engine->holdRunning());
    const std::vector<int> sent = sentCommands();
    EXPECT_EQ(sent, (std::vector<int>{ABORTM, ACQ_PERMISSION, ABORTM, REL_PERMISSION}));
    EXPECT_TRUE(waitStatus(E::kInterruptedHoldText));
    // With the hold already over, a second interruption and the late release must both leave the
    // number of requests as it was.
    engine->interruptHold(); // nothing runs: nothing more
    engine->Teach_movetobutton_released(in);
    EXPECT_EQ(tap->requests().size(), sent.size());
}

} // namespace

// The application object has to exist before the tests run, since the engine's queued signals need
// Qt's event loop. The core class is enough because no widgets are used.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
