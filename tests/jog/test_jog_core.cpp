// The jog engine's numbers and decisions, without widgets or a controller.
#include "model/number_text.h"
#include "motion/jog_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace jogcore;

TEST(JogCore, SpeedsAndPitchesFollowTheSlider) {
    // An odd slider value exposes integer division: 29 must give 14.5, not 14. The rotational jog
    // speed is a thousandth of the linear one (0.0145), and the joint speed is 6 x 29 / 100 =
    // 1.74.
    const Speeds s = speedsAt(29);
    EXPECT_DOUBLE_EQ(s.jog_cp_spd, 14.5);
    EXPECT_DOUBLE_EQ(s.jog_cp_spd_rot, 0.0145);
    EXPECT_DOUBLE_EQ(s.move_cp_spd, 29.0);
    EXPECT_DOUBLE_EQ(s.move_pose_spd, 14.5);
    EXPECT_DOUBLE_EQ(s.jnt_spd, 6 * 29 / 100.0);

    struct Row {
        bool cartesian;
        int v;
        const char *text;
    };
    // Each slider step multiplies the pitch by ten, and the joint scale starts a decade lower:
    // position 2 means 1.0 in Cartesian mode but 0.1 for joints.
    for (const Row &r : {Row{true, 1, "0.1"}, Row{true, 2, "1.0"}, Row{true, 3, "10.0"},
                         Row{false, 1, "0.01"}, Row{false, 2, "0.1"}, Row{false, 4, "10.0"}}) {
        const double pitch = pitchAt(r.cartesian, r.v);
        EXPECT_EQ(pitchText(pitch), r.text) << r.cartesian << r.v;
        // The way back needs the mode as well, because a pitch of 0.1 is position 1 in Cartesian
        // mode and position 2 for joints.
        EXPECT_EQ(sliderForPitch(r.cartesian, pitch), r.v) << "the slider shows the pitch again";
    }
}

TEST(JogRounding, HalfwayValuesGoToTheEvenDigitOfTheStoredValue) {
    struct Row {
        double in;
        int digits;
        double out;
    };
    // Only a value that binary stores exactly can be a true tie: 0.125 goes to 0.12 and 0.375 to
    // 0.38. 2.675 and 1.005 are stored slightly below what is written, so they round down without
    // being ties. The comparison is exact, so a result that is merely close fails.
    for (const Row &r : {Row{2.675, 2, 2.67}, Row{0.125, 2, 0.12}, Row{0.375, 2, 0.38}, Row{1.005, 2, 1.0},
                         Row{-2.675, 2, -2.67}, Row{-0.125, 2, -0.12}, Row{2.5, 0, 2.0}, Row{3.5, 0, 4.0},
                         Row{0.30000000000000004, 2, 0.3}, Row{395.00000000001, 2, 395.0}})
        EXPECT_EQ(roundTo(r.in, r.digits), r.out) << r.in;
}

TEST(JogCore, SegmentAndPitchTargets) {
    const Vec6 base{395, 0, 600, 180, 0, 180};
    // The step is multiplied by the segment count and added to the base: 395 + 2 x 3 = 401 here,
    // and 180 - 0.5 x 4 = 178 for the rotation below.
    EXPECT_EQ(segmentTarget(base, {2, 0, 0, 0, 0, 0}, 3), (Vec6{401, 0, 600, 180, 0, 180}));
    EXPECT_EQ(segmentTarget(base, {0, 0, 0, -0.5, 0, 0}, 4), (Vec6{395, 0, 600, 178, 0, 180}));
    EXPECT_FALSE(hasRotation({2, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(hasRotation({0, 0, 0, 0, 0, 0.5}));

    // A joint pitch is exactly the pitch on the pressed joint (0.2 x 10 x 5).
    const Vec6 j = jointPitchTarget({10, 20, 30, 40, 50, 60}, {0, 0, -0.2, 0, 0, 0}, 10.0);
    EXPECT_EQ(j, (Vec6{10, 20, 20, 40, 50, 60}));
    // A Cartesian pitch is the pitch on the pressed axis, translation or rotation.
    EXPECT_EQ(cartesianPitchStep({2, 0, 0, 0, 0, 0}, 1.0), (Vec6{1, 0, 0, 0, 0, 0}));
    // The size of the pressed step does not scale the result: 2 on x and 0.5 on rx both become the
    // pitch of 1.0. The entry only picks the axis.
    EXPECT_EQ(cartesianPitchStep({0, 0, 0, 0.5, 0, 0}, 1.0), (Vec6{0, 0, 0, 1, 0, 0}));
    // The whole pose is rounded to two decimals, not just the axis that moves: x is 1.004 + 0.1 =
    // 1.104, giving 1.1, while the untouched y still goes from 2.675 to 2.67.
    EXPECT_EQ(cartesianPitchTarget({1.004, 2.675, 0, 0, 0, 0}, {0.1, 0, 0, 0, 0, 0}),
              (Vec6{1.1, 2.67, 0, 0, 0, 0}));
}

TEST(JogCore, StatusTextComesFromTheFirstAlarmGateThatIsDown) {
    struct Row {
        Motion m;
        Gates g;
        const char *text;
        bool clear;
    };
    // Gates are listed as singular point, angle limit, speed limit, with true for a gate that is
    // up. The empty initializer relies on all three being up by default.
    const Gates ok{}, singular{false, true, true}, angle{true, false, true}, speed{true, true, false},
        singularAndSpeed{false, true, false}, angleAndSpeed{true, false, false};
    // The speed gate ranks last: with singular or angle down as well, the text names that one. The
    // wording depends on the motion, so the same singular gate reads "Singular Point" for a joint
    // pitch and "Close to Singular Point" for a move. Only a status with every gate up is marked
    // clear.
    for (const Row &r : {
             Row{Motion::Jog, ok, "JOG MOVE", true},
             Row{Motion::Jog, speed, "Speed Limit\n(low speed mode)", false},
             Row{Motion::Jog, singularAndSpeed, "Close to Singular Point\n(low speed mode)", false},
             Row{Motion::Jog, angle, "Close to Angle Limit\n(low speed mode)", false},
             Row{Motion::JointPitch, singular, "Singular Point", false},
             Row{Motion::JointPitch, ok, "MOVE", true},
             Row{Motion::Move, singular, "Close to Singular Point", false},
             Row{Motion::Move, angleAndSpeed, "Angle Limit", false},
             Row{Motion::Move, speed, "Speed Limit", false},
             Row{Motion::Move, ok, "MOVE", true},
             Row{Motion::Special, ok, "Home Position..", true},
             Row{Motion::Special, angle, "Angle Limit", false},
         }) {
        const Status s = statusAfterAccept(r.m, r.g);
        EXPECT_EQ(s.text, r.text) << static_cast<int>(r.m);
        EXPECT_EQ(s.clear, r.clear) << r.text;
    }
    EXPECT_EQ(lowSpeedFactor(ok), 1.0);
    // One gate down is enough for the reduced factor, whichever gate it is.
    for (const Gates &g : {singular, angle, speed})
        EXPECT_EQ(lowSpeedFactor(g), 0.4);
}

TEST(JogCore, ArrivalMatchesAtOneDecimalAndAnglesAlsoAcrossAFullTurn) {
    struct Row {
        double current, goal;
        bool angle, match;
    };
    // Both sides are compared after rounding to one decimal, so 144.96 counts as 145.0 and 144.94
    // does not. For an angle a full turn is also tried: -349.98 + 360 = 10.02, which rounds to
    // 10.0.
    for (const Row &r : {
             Row{-349.98, 10.0, true, true},   // J5 one turn round
             Row{-180.0, 179.96, true, true},  // rz at the seam
             Row{-349.98, 10.0, false, false}, // x has no turn
             Row{144.96, 145.0, false, true},
             Row{144.94, 145.0, false, false},
             Row{0.04, 0.0, false, true},
             Row{0.05, 0.0, false, false}, // 0.05 is stored just above and rounds to 0.1
             Row{0.06, 0.0, false, false},
         })
        EXPECT_EQ(valueMatches(r.current, r.goal, r.angle), r.match) << r.current << " " << r.goal;

    EXPECT_TRUE(poseMatches({1, 2, 3, -180, 0, 0}, {1, 2, 3, 179.96, 0, 0}));
    // The third value is z, a length, so a difference of 360 is a real distance and not a turn.
    EXPECT_FALSE(poseMatches({1, 2, 363, 0, 0, 0}, {1, 2, 3, 0, 0, 0}));
    EXPECT_TRUE(jointsAt({0.04, -0.04, 0, 0, 0, 0.03}, {}));
    // Joints get no full-turn allowance, unlike the rotations of a pose: J4 at 360 is not at 0.
    EXPECT_FALSE(jointsAt({0, 0, 0, 360, 0, 0}, {}));
}

TEST(JogCore, AlignValGoesToTheNearestQuarterTurnAfterRoundingUp) {
    struct Row {
        double in;
        int out;
    };
    // The angle is first rounded up to a whole degree. 44.01 becomes 45, and that halfway value
    // goes to 0, while 45.3 becomes 46 and goes to 90. On the negative side -135.6 becomes -135
    // and goes to -180.
    for (const Row &r : {Row{44.01, 0}, Row{45.0, 0}, Row{45.3, 90}, Row{134.0, 90}, Row{135.2, 180},
                         Row{-91.0, -90}, Row{-0.4, 0}, Row{179.97, 180}, Row{44.2, 0}, Row{-135.6, -180}})
        EXPECT_EQ(align_val(r.in), r.out) << r.in;
    // A deviation of 0.04 degrees still counts as aligned; the 0.2 degrees of the next case does
    // not.
    EXPECT_TRUE(aligned(89.96, -0.02, false));
    EXPECT_FALSE(aligned(89.8, 0, false));
    EXPECT_TRUE(aligned(-179.98, 0.03, false));
}

TEST(JogCore, TargetFieldsAreCheckedBeforeAnythingMoves) {
    // The six pose values come first and the six joints after them, so joints[2] below is the
    // ninth entry, 90.
    const std::array<QString, 12> good{"395.000", "0", "600", "180", "0",  "180",
                                       "0",       "0", "90",  "0",   "90", "0"};
    TargetFields f = parseTargetFields(good, "5", "0x00F010");
    ASSERT_EQ(f.result, TargetFields::Ok);
    EXPECT_EQ(f.pose[0], 395.0);
    EXPECT_EQ(f.joints[2], 90.0);
    EXPECT_EQ(f.posture, 5);
    EXPECT_EQ(f.multiturn, 0xF010);

    struct Row {
        int field; // -1: posture, -2: multiturn
        const char *text;
        TargetFields::Result result;
    };
    // NotANumber is for text that cannot be read at all. Invalid is for text that reads as a
    // number but cannot be used: nan, infinity, a fractional posture, or a posture such as 8 or
    // -1. A multiturn without the 0x prefix is accepted.
    for (const Row &r : {Row{-1, "8", TargetFields::Invalid}, Row{-1, "-1", TargetFields::Invalid},
                         Row{-1, "2.5", TargetFields::Invalid}, Row{3, "nan", TargetFields::Invalid},
                         Row{7, "-inf", TargetFields::Invalid}, Row{0, "abc", TargetFields::NotANumber},
                         Row{11, "", TargetFields::NotANumber}, Row{-2, "0xZZ", TargetFields::NotANumber},
                         Row{-2, "000111", TargetFields::Ok}, Row{-1, "7", TargetFields::Ok}}) {
        // Every case starts from good fields and spoils at most one, so the result can be traced
        // to that field.
        auto numbers = good;
        QString posture = "0", mt = "0x000000";
        if (r.field >= 0) numbers[static_cast<std::size_t>(r.field)] = r.text;
        if (r.field == -1) posture = r.text;
        if (r.field == -2) mt = r.text;
        EXPECT_EQ(parseTargetFields(numbers, posture, mt).result, r.result) << r.field << " " << r.text;
    }
    EXPECT_EQ(multiturnText(0xF010), "0x00F010");
    EXPECT_EQ(fieldText(2.0006), "2.001");
}

TEST(JogCore, ShownValuesNeverReadNegativeZero) {
    // The sign is judged after rounding to three decimals: -0.0004 rounds to zero and loses it,
    // while -0.0006 becomes -0.001 and keeps it.
    const std::pair<double, const char *> cases[] = {
        {-0.0, "0.000"},     {-0.0004, "0.000"}, {-1e-12, "0.000"},    {0.0004, "0.000"},
        {-0.0006, "-0.001"}, {-12.5, "-12.500"}, {-100.0, "-100.000"}, {12.3456, "12.346"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fieldText(c.first), c.second) << c.first;
    EXPECT_EQ(teachtext::shown(-0.04, 1), "0.0");
    // Files keep Python's text, sign and all.
    EXPECT_EQ(teachtext::fixed(-0.0004, 3), "-0.000");
}

TEST(JogCore, CrossoverDigitsRoundTripJ6First) {
    // The text has J6 leftmost while the array starts at J1, so 0xFFF011 is stored back to front.
    // Only 0, 1 and F are digits, with a small f raised to F; other characters, like missing ones,
    // leave a null char, which is not the digit '0'.
    struct Case {
        const char *text;
        CcDigits digits;
    } cases[] = {
        {"0x000000", {'0', '0', '0', '0', '0', '0'}},
        {"0xFFF011", {'1', '1', '0', 'F', 'F', 'F'}},
        {"0x000F00", {'0', '0', 'F', '0', '0', '0'}},
        {"0x10f", {0, 0, 0, 'F', '0', '1'}}, // too short: J1 ... J3 unset
        {"0x20A01Z", {0, '1', '0', 0, '0', 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ccDigitsFromText(QString::fromLatin1(c.text)), c.digits) << c.text;
        const auto back = ccTextFromDigits(c.digits);
        const bool complete = std::none_of(c.digits.begin(), c.digits.end(), [](char d) { return d == 0; });
        // Text can be built only from a full set; a single unset digit yields no value instead of
        // a partly filled text.
        ASSERT_EQ(back.has_value(), complete) << c.text;
        if (complete) {
            EXPECT_EQ(*back, QString::fromLatin1(c.text));
        }
    }
}

TEST(JogCore, TargetListRowsAndRemoval) {
    auto row = [](const char *name, const char *x) {
        return makeRow(name, false, true, {std::atof(x), 0, 0, 0, 0, 0}, "0", "0x000000");
    };
    EXPECT_EQ(row("pick [3]", "1"), (QStringList{"pick [3]", "Position", "Linear", "1.000", "0.000", "0.000",
                                                 "0.000", "0.000", "0.000", "0", "0x000000"}));
    EXPECT_EQ(addedRowName("pick", 3), "pick");
    // A name with an asterisk is not taken over; the row gets the default name built from the
    // number passed in.
    EXPECT_EQ(addedRowName("pick*", 3), "Target3");

    // Names stay with their places; the contents move up.
    QVector<QStringList> rows{row("Target1", "1"), row("Target2", "2"), row("Target3", "3")};
    // Row 1 held x = 2. After the removal its place is still called Target2 but carries the 3.000
    // that belonged to Target3, and the last place is gone.
    removeRow(rows, 1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][RECORD_NAME_IDX], "Target1");
    EXPECT_EQ(rows[0][RECORD_X_J1_IDX], "1.000");
    EXPECT_EQ(rows[1][RECORD_NAME_IDX], "Target2");
    EXPECT_EQ(rows[1][RECORD_X_J1_IDX], "3.000");
    // An index past the end leaves the list as it was.
    removeRow(rows, 5);
    EXPECT_EQ(rows.size(), 2);

    // A joint row moves as joints whatever its path says; unreadable rows are refused.
    QStringList joint = makeRow("j", true, true, {1, 2, 3, 4, 5, 6}, "", "");
    // The empty posture and multiturn do not stop a joint row from being read, whereas a position
    // row needs a readable posture, as the bad rows below show.
    auto t = parseRow(joint);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->joint);
    EXPECT_EQ(t->values[5], 6.0);
    QStringList pos = makeRow("p", false, false, {1, 2, 3, 4, 5, 6}, "3", "0x000100");
    t = parseRow(pos);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->linear);
    EXPECT_EQ(t->posture, 3);
    EXPECT_EQ(t->multiturn, 0x100);
    for (auto [col, text] : {std::pair{RECORD_X_J1_IDX, ""}, std::pair{RECORD_TYPE_IDX, "Pulse"},
                             std::pair{RECORD_POSTURE_IDX, "x"}, std::pair{RECORD_RY_J5_IDX, "nan"}}) {
        QStringList bad = pos;
        bad[col] = text;
        EXPECT_FALSE(parseRow(bad)) << col;
    }

    // The first argument gives the direction: true steps from 1 to 2, false from 2 to 1. Stepping
    // back from row 0 wraps to the last row, and an empty list gives -1.
    EXPECT_EQ(arrivalRow(true, 1, 3), 2);
    EXPECT_EQ(arrivalRow(false, 2, 3), 1);
    EXPECT_EQ(arrivalRow(false, 0, 3), 2);
    EXPECT_EQ(arrivalRow(false, 0, 0), -1);
}

TEST(JogCore, PathWorkerSendsOnlyIntoAnEmptyQueueWhileHeld) {
    struct Row {
        long long queued;
        bool held;
        int index, rows;
        PathAction action;
    };
    // Letting go outranks the rest: with the button released the answer is AbortQueued even when
    // the queue is already empty. While held, a non-empty queue means Wait, and index 3 of 3 rows
    // with nothing queued means Finish.
    for (const Row &r : {Row{2, true, 1, 3, PathAction::Wait}, Row{0, true, 1, 3, PathAction::Send},
                         Row{0, true, 3, 3, PathAction::Finish}, Row{2, false, 1, 3, PathAction::AbortQueued},
                         Row{0, false, 1, 3, PathAction::AbortQueued}})
        EXPECT_EQ(pathAction(r.queued, r.held, r.index, r.rows), r.action)
            << r.queued << r.held << r.index << r.rows;
}

TEST(JogCore, ArmedButtonFallsBackAtTheSixthTickAndOthersAtOnce) {
    std::array<std::atomic<int>, 5> counters{};
    ArmingTicker ticker;
    // Cycle armed (3): nothing falls back for five ticks, then it does.
    auto first = ticker.tick(3, counters);
    // The other buttons are reported once, at the first tick, and not again in ticks 2 to 5.
    // Button 3 itself follows at the sixth.
    EXPECT_EQ(first, (std::vector<int>{1, 2, 4, 5})) << "the others are stood down";
    for (int t = 2; t <= 5; ++t)
        EXPECT_TRUE(ticker.tick(3, counters).empty()) << t;
    EXPECT_EQ(ticker.tick(3, counters), (std::vector<int>{3}));

    // Held (wait flag 0) it never times out; a release restarts the count.
    ArmingTicker held;
    std::array<std::atomic<int>, 5> c2{};
    held.tick(1, c2);
    for (int t = 0; t < 10; ++t)
        EXPECT_TRUE(held.tick(0, c2).empty());
    // Coming back from 0 counts as a fresh arming, so the other buttons are reported again.
    EXPECT_EQ(held.tick(1, c2), (std::vector<int>{2, 3, 4, 5}));
    // Slot 0 belongs to button 1. Cleared here, it lasts five more quiet ticks and button 1 falls
    // back at the sixth.
    c2[0] = 0; // a release resets its counter
    for (int t = 0; t < 5; ++t)
        EXPECT_TRUE(held.tick(1, c2).empty());
    EXPECT_EQ(held.tick(1, c2), (std::vector<int>{1}));

    // Arming Home while Cycle is armed: Cycle falls back at the next tick.
    ArmingTicker cross;
    std::array<std::atomic<int>, 5> c3{};
    cross.tick(3, c3);
    const auto next = cross.tick(1, c3);
    // Only two things are required of the switch: 3 is in the list and the newly armed 1 is not.
    EXPECT_NE(std::find(next.begin(), next.end(), 3), next.end());
    EXPECT_EQ(std::find(next.begin(), next.end(), 1), next.end());
}

} // namespace
