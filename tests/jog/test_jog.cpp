// The jog engine in the real main window (forms loaded offscreen) against the
// virtual controller, with a recording relay on the command link showing what
// reached the controller and in which order.
#include "jog_fixture.h"

#include <QLineEdit>
#include <QSlider>

namespace {

using namespace jogtest;

// --- Construction -----------------------------------------------------------------

TEST_F(JogTest, ConstructionRetriesThePermissionThenSetsTheControllerUp) {
    platform::setClock(&fastClock);
    // The refusals must be in place before the window exists, since its constructor sends the
    // permission request. Two are refused, so the third 24 in the list below is the one that gets
    // through.
    sim->controlOk("refuse 3 18 cmd=24 count=2");
    tap->clear();
    w = std::make_unique<MainWindow>();
    ASSERT_NE(w->jog_, nullptr);

    const auto reqs = tap->requests();
    ASSERT_GE(reqs.size(), 8u);
    const int expected[] = {24, 24, 24, 10, 11, 9, 23, 25};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(reqs[i].cmd, expected[i]) << "request " << i;
    EXPECT_EQ(pyjson::dumps(reqs[3].body), "[1]");
    EXPECT_EQ(pyjson::dumps(reqs[4].body), "[1]");
    EXPECT_EQ(pyjson::dumps(reqs[5].body), "[0]");
    // The speed sent is half the slider's percentage, so 20.0 belongs to 40 %.
    EXPECT_EQ(pyjson::dumps(reqs[6].body), "[20.0]");
    EXPECT_EQ(sim->controlOk("permission"), "0");
}

// --- Continuous jog ------------------------------------------------------------------

struct StreamCase {
    const char *button;
    const char *axisLabel;
    int kind;
    int axis;
    // Displacement per segment along the pressed axis, in millimetres for X, Y and Z and in
    // degrees for rotations and joints; the sign gives the direction.
    double step;
    double wireSpeed; // speed of each segment as sent at 40 %
};

class JogStream : public JogTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(JogStream, HeldButtonStreamsAbsoluteSegmentsAndReleaseStopsThem) {
    const StreamCase c = GetParam();
    openWindow();
    press(c.button);
    const int cmd = c.kind == jog::MODE_JNTMOVE ? JNTMOVE : CPMOVE;
    // While held the queue is topped up but never holds more than four.
    while (tap->requests(cmd).size() < 8)
        ASSERT_LE(std::stoi(sim->controlOk("buffered")), jog::kQueueLimit);
    // The worker's own queue queries (syssts 5) show segments waiting: it
    // streams ahead instead of one move at a time. Read from the wire, so a
    // loaded machine cannot make the sampling miss them.
    long long most = 0;
    // The queue length is the second element of the reply, so requests and replies of another
    // shape are passed over.
    for (const auto &f : tap->frames())
        if (!f.request && f.cmd == SYSSTS && f.body.isArray() && f.body.size() > 1)
            most = std::max(most, f.body[1].asInt());
    EXPECT_GE(most, 1);
    EXPECT_LE(most, jog::kQueueLimit);
    release(c.button);
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    // The worker gives the permission back at its next pass.
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));

    const auto frames = tap->frames();
    std::size_t abortAt = 0;
    int k = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto &f = frames[i];
        if (!f.request) continue;
        // Zero doubles as "no abort yet". That works because the press sends its own commands
        // first, so an abort cannot be frame 0 of the record.
        if (f.cmd == ABORTM && !abortAt) abortAt = i;
        if (f.cmd != cmd) continue;
        EXPECT_EQ(abortAt, 0u) << "a segment was sent after abortm";
        ++k;
        const pyjson::Value &target = f.body[0];
        for (std::size_t a = 0; a < 6; ++a) {
            // Targets are counted from the position where the jog began, not from the previous
            // segment. With +X and a step of 2.0 the third segment aims 6 mm beyond the start, and
            // the other axes keep their starting values.
            const double step = static_cast<int>(a) == c.axis ? c.step * k : 0.0;
            double expected;
            // The engine holds millimetres and degrees while the wire carries metres and radians:
            // 6 mm goes out as 0.006. A joint move has six angles; a Cartesian one has three
            // lengths and then three angles.
            if (c.kind == jog::MODE_JNTMOVE)
                expected = wireAngle(engine->curjnt.joints[a] + step);
            else
                expected =
                    a < 3 ? (engine->curpos.pose[a] + step) / 1000 : wireAngle(engine->curpos.pose[a] + step);
            EXPECT_NEAR(target[a].asDouble(), expected, 1e-9) << "segment " << k << " axis " << a;
        }
        // Only a Cartesian target carries these two extra elements; both must stay as they were
        // read at the start of the jog.
        if (c.kind == jog::MODE_CPMOVE) {
            EXPECT_EQ(target[6].asInt(), engine->curpos.posture);
            EXPECT_EQ(target[7].asInt(), engine->curpos.coord);
        }
        EXPECT_DOUBLE_EQ(f.body[1].asDouble(), c.wireSpeed);
        EXPECT_EQ(f.body[2].asDouble(), 0.0);
        EXPECT_EQ(f.body[3].asDouble(), 0.0);
    }
    EXPECT_GE(k, 8);
    EXPECT_NE(abortAt, 0u);
    EXPECT_EQ(engine->mode, jog::MODE_CPMOVE) << "the kind before the jog comes back";
    EXPECT_EQ(engine->jog_cnt, 0);

    const QString history = historyFile();
    EXPECT_TRUE(history.contains(QStringLiteral("\tjog %1 Button Pressed\n").arg(QLatin1String(c.axisLabel))))
        << history.toStdString();
    EXPECT_EQ(history.count(QStringLiteral("\tjog Button Released\n")), 1) << history.toStdString();
}

// Speeds at 40 %: 20 mm/s is 0.02 on the wire, a pure rotation sends a thousandth of that, and a
// joint jog sends 6 * 40 / 100 = 2.4.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JogStream,
    ::testing::Values(StreamCase{"tchXHighBtn", "+X", jog::MODE_CPMOVE, 0, 2.0, 0.02},
                      StreamCase{"tchRzLowBtn", "-Rz", jog::MODE_CPMOVE, 3, -0.5, 0.02 / 1000},
                      StreamCase{"tchJ2HighBtn", "+J2", jog::MODE_JNTMOVE, 1, 0.2, 2.4}));

TEST_F(JogTest, PressAndReleaseAreRecordedInTheHistory) {
    openWindow();
    for (const char *button : {"tchYLowBtn", "tchJ6HighBtn"}) {
        press(button);
        // The fourth letter of the button's name tells joint buttons from Cartesian ones. Waiting
        // for a segment makes sure the jog has really started before it is released.
        ASSERT_TRUE(waitRequests(button[3] == 'J' ? JNTMOVE : CPMOVE, 1));
        release(button);
    }
    const QString h = historyFile();
    EXPECT_TRUE(h.contains("2026-12-15 08:00:00 \tjog -Y Button Pressed\n")) << h.toStdString();
    EXPECT_TRUE(h.contains("\tjog +J6 Button Pressed\n")) << h.toStdString();
    EXPECT_EQ(h.count("\tjog Button Released\n"), 2);
}

TEST_F(JogTest, WithAToolEachSegmentIsOneRelativeStep) {
    openWindow();
    // A tool name in this field is what switches the stream from absolute CPMOVE targets to TRMOVE
    // steps.
    find<QLineEdit>("Tch_Select_Tool")->setText("Tool 1");
    press("tchZHighBtn");
    ASSERT_TRUE(waitRequests(TRMOVE, 5));
    release("tchZHighBtn");
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    EXPECT_TRUE(tap->requests(CPMOVE).empty());
    // The step is 2 mm, written as 0.002, and is the same in each request. A relative move that
    // grew with the segment number would add up the distance twice.
    for (const auto &f : tap->requests(TRMOVE))
        EXPECT_EQ(pyjson::dumps(f.body), "[[0.0, 0.0, 0.002, 0.0, 0.0, 0.0], 0.02, 0.0, 0.0]");
}

struct GateCase {
    bool singular, spdlimit;
    const char *text;
};

class JogGates : public JogTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(JogGates, AlarmGateSlowsTheJogAndSaysWhy) {
    const GateCase c = GetParam();
    openWindow();
    // The gates are lowered after the window is open and before the press, so the first segment
    // already has to be slow. False means the alarm is active.
    jog_state::ret_singular = c.singular;
    jog_state::ret_spdlimit = c.spdlimit;
    press("tchXLowBtn");
    ASSERT_TRUE(waitRequests(CPMOVE, 3));
    EXPECT_TRUE(spinUntil([&] { return label() == QLatin1String(c.text); })) << label().toStdString();
    release("tchXLowBtn");
    // 20 mm/s at 40 % slider, cut by the low speed factor 0.4, gives 8 mm/s or 0.008 on the wire.
    for (const auto &f : tap->requests(CPMOVE))
        EXPECT_DOUBLE_EQ(f.body[1].asDouble(), 20 * 0.4 / 1000);
    EXPECT_FALSE(jog_state::ret_moving) << "a slowed jog does not arm the alarms";
}

// With both gates down the singular point text wins over the speed limit text.
INSTANTIATE_TEST_SUITE_P(Texts, JogGates,
                         ::testing::Values(GateCase{true, false, "Speed Limit\n(low speed mode)"},
                                           GateCase{false, false,
                                                    "Close to Singular Point\n(low speed mode)"}));

TEST_F(JogTest, NormalJogSaysJogMoveAndArmsTheAlarms) {
    openWindow();
    press("tchJ1HighBtn");
    ASSERT_TRUE(waitRequests(JNTMOVE, 2));
    EXPECT_TRUE(spinUntil([&] { return label() == QLatin1String("JOG MOVE"); }));
    EXPECT_TRUE(jog_state::ret_moving);
    EXPECT_TRUE(jog_state::ret_jnt_moving);
    EXPECT_TRUE(jog_state::flag_stsmsg);
    release("tchJ1HighBtn");
    // Checked without waiting: the release itself must clear the flag, not a later pass of the
    // worker.
    EXPECT_FALSE(jog_state::flag_stsmsg);
}

TEST_F(JogTest, EachPressSendsItsCommandsInTheFixedOrder) {
    openWindow();
    // The press's own exchanges, then the start of the stream: the same order
    // whichever thread sends them, and again once the worker has given the
    // permission back and gone idle.
    const std::vector<int> expected = {44, 14, 24, SLSPEED, 25, 24, 10, 11, SYSSTS, CPMOVE};
    for (int round = 0; round < 2; ++round) {
        tap->clear();
        press("tchXHighBtn");
        ASSERT_TRUE(waitRequests(CPMOVE, 1));
        // The stream keeps running while the record is read, so the list is cut to the expected
        // length and later segments do not disturb the comparison.
        std::vector<int> sent;
        for (const auto &f : tap->requests())
            if (sent.size() < expected.size()) sent.push_back(f.cmd);
        EXPECT_EQ(sent, expected) << "press " << round;
        release("tchXHighBtn");
        ASSERT_TRUE(waitRequests(ABORTM, 1));
        // The next round clears the record. Without this wait the worker's last commands from this
        // press could land in it and break the expected order.
        ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));
    }
}

// A refused segment stops the stream, whether it is the press's first or a
// later one: alert, error text, the permission given back, nothing more sent.
class JogRefusal : public JogTest, public ::testing::WithParamInterface<int> {};

TEST_P(JogRefusal, UnreachableSegmentStopsTheStreamWhileTheButtonIsHeld) {
    const int acceptedBefore = GetParam();
    openWindow();
    // To hit the very first segment the refusal has to be armed before the press. In the other
    // case it is armed once at least that many segments have gone out, so the exact number
    // accepted may be higher.
    if (acceptedBefore == 0) sim->controlOk("refuse 3 12 cmd=7 count=1");
    press("tchXHighBtn");
    if (acceptedBefore > 0) {
        ASSERT_TRUE(waitRequests(CPMOVE, acceptedBefore));
        sim->controlOk("refuse 3 12 cmd=7 count=1");
    }
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    EXPECT_TRUE(spinUntil([&] { return label() == QLatin1String("Unreachable point error"); }));
    EXPECT_TRUE(spinUntil([&] { return alerts->vibrations >= 1; })) << "no pendant alert";
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));
    // Still held: give the worker plenty of passes; nothing more may go out.
    const std::size_t sent = tap->requests(CPMOVE).size();
    // The condition is never true, so this simply runs the event loop for 300 ms.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(tap->requests(CPMOVE).size(), sent);

    const auto frames = tap->frames();
    bool refused = false;
    // A reply whose first element is false is a refusal. Reading the order from the recorded
    // frames also catches a segment sent between the refusal and the abort, which the count above
    // would miss.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].request && frames[i].cmd == CPMOVE && !frames[i].body[0].truthy()) {
            refused = true;
            for (std::size_t j = i + 1; j < frames.size(); ++j)
                EXPECT_FALSE(frames[j].request && frames[j].cmd == CPMOVE) << "segment after the refusal";
        }
    EXPECT_TRUE(refused);
    release("tchXHighBtn");
}

INSTANTIATE_TEST_SUITE_P(AfterAcceptedSegments, JogRefusal, ::testing::Values(0, 2));

TEST_F(JogTest, OtherRefusalsShowTheirTextWithoutAlert) {
    openWindow();
    sim->controlOk("refuse 3 11 cmd=5 count=1");
    press("tchJ3LowBtn");
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    EXPECT_TRUE(spinUntil(
        [&] { return label() == QLatin1String("Position is outside of robot joint's moving ranges."); }));
    release("tchJ3LowBtn");
    // The vibration belongs to the unreachable point error; this refusal, code 11 on a joint move,
    // stops the jog with a text alone.
    EXPECT_EQ(alerts->vibrations, 0);
}

TEST_F(JogTest, RefusedMarkMtFallsBackToMark) {
    openWindow();
    sim->controlOk("refuse 3 1 cmd=44 count=1");
    press("tchXHighBtn");
    ASSERT_TRUE(waitRequests(CPMOVE, 2));
    release("tchXHighBtn");
    // The plain mark still yields a usable position, but one without multiturn data, so the
    // optional must be empty and not left over from an earlier reading.
    EXPECT_TRUE(engine->curpos.accepted);
    EXPECT_FALSE(engine->curpos.multiturn.has_value());
    EXPECT_EQ(tap->requests(13).size(), 1u) << "mark asked once";
}

// --- Speed and pitch modes -------------------------------------------------------------

TEST_F(JogTest, SpeedPercentSurvivesARoundTripThroughPitchMode) {
    openWindow();
    auto *slider = find<QSlider>("tchPosSpd");
    auto *value = find<QLabel>("tchPchValue");
    // At 29 the linear jog speed is 29 / 2 = 14.5 and the joint speed is 6 * 29 / 100 = 1.74. An
    // odd percentage shows that the half is not rounded off.
    slider->setValue(29);
    EXPECT_EQ(value->text(), "29");
    ASSERT_FALSE(tap->requests(SLSPEED).empty());
    EXPECT_EQ(pyjson::dumps(tap->requests(SLSPEED).back().body), "[14.5]");
    EXPECT_DOUBLE_EQ(engine->jog_cp_spd, 14.5);
    EXPECT_DOUBLE_EQ(engine->jnt_spd, 6 * 29 / 100.0);

    find("tchPchBtn")->click();
    EXPECT_TRUE(engine->pitch_mode);
    EXPECT_EQ(value->text(), "0.1");
    // Pitch mode reuses the same slider with a short range, so the percentage has to be remembered
    // elsewhere while the slider stands at 1.
    EXPECT_EQ(slider->maximum(), 3);
    EXPECT_EQ(slider->value(), 1);
    tap->clear();

    find("tchSpdBtn")->click();
    EXPECT_FALSE(engine->pitch_mode);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 29);
    EXPECT_EQ(value->text(), "29");
    // Going back changes both the maximum and the value of the slider; together they may produce
    // just one speed command, carrying the restored percentage.
    ASSERT_EQ(tap->requests(SLSPEED).size(), 1u);
    EXPECT_EQ(pyjson::dumps(tap->requests(SLSPEED)[0].body), "[14.5]");
}

TEST_F(JogTest, PitchSliderGivesThePitchOfEachKind) {
    openWindow();
    auto *slider = find<QSlider>("tchPosSpd");
    auto *value = find<QLabel>("tchPchValue");
    find("tchPchBtn")->click();
    struct Row {
        int kind, value;
        const char *text;
    };
    for (const Row &r :
         {Row{jog::MODE_CPMOVE, 1, "0.1"}, Row{jog::MODE_CPMOVE, 2, "1.0"}, Row{jog::MODE_CPMOVE, 3, "10.0"},
          Row{jog::MODE_JNTMOVE, 1, "0.01"}, Row{jog::MODE_JNTMOVE, 2, "0.1"},
          Row{jog::MODE_JNTMOVE, 3, "1.0"}, Row{jog::MODE_JNTMOVE, 4, "10.0"}}) {
        // Setting the mode directly does not touch the slider. The handler called next gives it
        // the range and the pitch of the new kind.
        engine->mode = r.kind;
        engine->Teach_spdradiobutton_clicked();
        EXPECT_EQ(slider->maximum(), r.kind == jog::MODE_CPMOVE ? 3 : 4);
        slider->setValue(r.value);
        EXPECT_EQ(value->text(), r.text) << r.kind << " " << r.value;
    }
    // Back to the Cartesian kind: the slider shows the Cartesian pitch again.
    engine->mode = jog::MODE_CPMOVE;
    engine->Teach_spdradiobutton_clicked();
    // Both kinds were left at a pitch of 10.0, which is 4 on the joint scale and 3 on the
    // Cartesian one, so the slider value shows which pitch was restored.
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(value->text(), "10.0");
    EXPECT_TRUE(tap->requests(SLSPEED).empty()) << "pitch mode sends nothing";
}

TEST_F(JogTest, CartesianPitchMovesOneStepPerPressAndReleaseSendsNothing) {
    openWindow();
    find("tchPchBtn")->click();
    find<QSlider>("tchPosSpd")->setValue(2);
    double x = 0;
    for (const char *button : {"tchXHighBtn", "tchRzHighBtn"}) {
        const int axis = button[3] == 'X' ? 0 : 3;
        tap->clear();
        press(button);
        // No wait is needed: a pitch move is sent within the press itself, not by the streaming
        // worker.
        ASSERT_EQ(tap->requests(CPMOVE).size(), 1u);
        const auto before = engine->curpos;
        if (axis == 0) x = jog::roundTo(before.pose[0] + 1.0, 2);
        const pyjson::Value target = tap->requests(CPMOVE)[0].body[0];
        for (std::size_t a = 0; a < 6; ++a) {
            // The whole target is rounded to two decimals, including the axes that do not move,
            // and only then converted to wire units.
            const double want = jog::roundTo(before.pose[a] + (static_cast<int>(a) == axis ? 1.0 : 0.0), 2);
            EXPECT_NEAR(target[a].asDouble(), a < 3 ? want / 1000 : wireAngle(want), 1e-12) << button << a;
        }
        // A pitch move sends -1 here, whereas a held jog sends the coord value that was read with
        // the position.
        EXPECT_EQ(target[7].asInt(), -1);
        const std::size_t sent = tap->requests().size();
        release(button);
        EXPECT_EQ(tap->requests().size(), sent) << "a pitch release sends nothing";
        // The second press reads its starting position from the controller, so the first move has
        // to be finished by then.
        ASSERT_TRUE(waitIdle());
    }
    // The robot stands one millimetre further along X.
    ASSERT_TRUE(engine->get_position());
    // The rotation that followed must leave X alone, so the value computed at the first press
    // still holds.
    EXPECT_NEAR(engine->curpos.pose[0], x, 1e-6);
    EXPECT_EQ(tap->requests(ABORTM).size(), 0u);
}

TEST_F(JogTest, JointPitchMovesTenDegreesAtSliderFour) {
    openWindow();
    // The kind is set before pitch mode is entered, so that the slider gets the joint range and
    // accepts 4.
    engine->mode = jog::MODE_JNTMOVE;
    find("tchPchBtn")->click();
    find<QSlider>("tchPosSpd")->setValue(4);
    ASSERT_TRUE(engine->get_position());
    const double j1 = engine->curjnt.joints[0];
    press("tchJ1HighBtn");
    release("tchJ1HighBtn");
    ASSERT_EQ(tap->requests(JNTMOVE).size(), 1u);
    EXPECT_NEAR(tap->requests(JNTMOVE)[0].body[0][0].asDouble(), wireAngle(j1 + 10), 1e-12);
    EXPECT_EQ(pyjson::dumps(tap->requests(JNTMOVE)[0].body[1]), "10.0");
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(engine->get_position());
    EXPECT_NEAR(engine->curjnt.joints[0], j1 + 10, 1e-6);
    EXPECT_TRUE(spinUntil([&] { return label() == "MOVE"; }));
}

TEST_F(JogTest, RefusedPitchMoveAbortsAndShowsTheErrorBox) {
    openWindow();
    find("tchPchBtn")->click();
    sim->controlOk("refuse 3 12 cmd=7 count=1");
    press("tchXHighBtn");
    release("tchXHighBtn");
    // Press and release together give exactly one abort, the one for the refusal; the release adds
    // none.
    ASSERT_EQ(tap->requests(ABORTM).size(), 1u);
    // SetUp has boxes dismissed unanswered, so the press can return here and the box is read from
    // the records afterwards.
    const auto boxes = MsgBox::records();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.back().title, "ERR!");
    EXPECT_EQ(boxes.back().text, "Unreachable point error");
    EXPECT_EQ(sim->controlOk("permission"), "0");
}

TEST_F(JogTest, MoveKindPairsFollowEachOtherAndAsyncModeIsBracketed) {
    openWindow();
    struct Row {
        const char *checked, *follower;
        bool second;
        int moveto;
    };
    for (const Row &r : {Row{"tchLnrBtn", "tchLnrBtn_2", false, jog::MOVETO_LIN},
                         Row{"tchPTPBtn", "tchPTPBtn_2", false, jog::MOVETO_PTP},
                         Row{"tchLnrBtn_2", "tchLnrBtn", true, jog::MOVETO_LIN},
                         Row{"tchPTPBtn_2", "tchPTPBtn", true, jog::MOVETO_PTP}}) {
        // setChecked does not emit clicked, so the handler is called by hand on the next line, the
        // one for the pair that the button belongs to.
        find(r.checked)->setChecked(true);
        r.second ? engine->Teach_dialradiobutton_clicked_2() : engine->Teach_dialradiobutton_clicked();
        EXPECT_TRUE(find(r.follower)->isChecked()) << r.checked;
        EXPECT_EQ(engine->moveto_mode, r.moveto) << r.checked;
    }
    engine->activateAsyncm();
    const auto reqs = tap->requests();
    // The record has been running since the window opened, so exactly three requests also prove
    // that switching the move kind above sent nothing.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].cmd, 24);
    EXPECT_EQ(reqs[1].cmd, 10);
    EXPECT_EQ(pyjson::dumps(reqs[1].body), "[1]");
    EXPECT_EQ(reqs[2].cmd, 25);
}

TEST(JogRounding, HalfwayValuesGoToTheEvenDigitOfTheStoredValue) {
    struct Row {
        double in;
        int digits;
        double out;
    };
    // 2.675 is stored slightly below the half and goes to 2.67, while 0.125 and 0.375 are exact
    // halves and go to the even digits 0.12 and 0.38.
    for (const Row &r : {Row{2.675, 2, 2.67}, Row{0.125, 2, 0.12}, Row{0.375, 2, 0.38}, Row{1.005, 2, 1.0},
                         Row{-2.675, 2, -2.67}, Row{-0.125, 2, -0.12}, Row{2.5, 0, 2.0}, Row{3.5, 0, 4.0},
                         Row{0.30000000000000004, 2, 0.3}, Row{395.00000000001, 2, 395.0}})
        EXPECT_EQ(jog::roundTo(r.in, r.digits), r.out) << r.in;
}

} // namespace
