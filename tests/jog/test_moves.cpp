// Moves to taught targets on the real main window against the virtual
// controller: move to and back, the special positions, and the path check
// with its target list and arming.
#include "jog_fixture.h"

#include "motion/jog_core.h"

#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

using namespace jogtest;

// R2J_MT and J2R are conversions, not motions: a move to a Cartesian target sends the first
// beforehand, a move to a joint target the second.
constexpr int PTPMOVE_MT = 43, R2J_MT = 46, J2R = 17;

// The order must match the pose in the controller's conversion answer, X, Y, Z, Rz, Ry, Rx,
// because fillTarget() pairs the two by index.
const char *const kCart[6] = {"Tch_Target_X",  "Tch_Target_Y",  "Tch_Target_Z",
                              "Tch_Target_Rz", "Tch_Target_Ry", "Tch_Target_Rx"};
const char *const kJoint[6] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                               "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};

// The conversions are left out on purpose, so that expectNothingAfterLastAbort() objects to
// commands that move the robot and not to a target being prepared.
bool isMotion(int cmd) { return cmd == CPMOVE || cmd == JNTMOVE || cmd == PTPMOVE_MT || cmd == TRMOVE; }

// A typical test picks a kind with moveKind(), fills the target fields, holds a button until
// arrival and then reads the message boxes, the tapped requests and the joints. The helpers work
// through the real widgets, so the fields are the input the engine sees.
class MovesTest : public JogTest {
protected:
    // The base set-up has to run first because the window needs its controller and engine. The tap
    // is cleared last, which drops the requests caused by opening the window and by the speed
    // slider.
    void SetUp() override {
        JogTest::SetUp();
        openWindow();
        find<QSlider>("tchPosSpd")->setValue(100); // the quickest moves the virtual controller makes
        tap->clear();
    }

    // The target fields as the teaching page fills them from a record at `joints`.
    void fillTarget(const jogcore::Vec6 &j) {
        // The controller computes the pose, so the Cartesian and joint fields describe the same
        // place. Element 0 is the success flag, 1 to 6 the pose, 7 the posture and 9 the multiturn
        // word. A failed ASSERT here leaves this helper but not the calling test.
        const pyjson::Value r = rb->j2r_mt(j[0], j[1], j[2], j[3], j[4], j[5], -1LL);
        ASSERT_TRUE(r[0].truthy()) << pyjson::dumps(r);
        for (std::size_t i = 0; i < 6; ++i) {
            find<QLineEdit>(kCart[i])->setText(jogcore::fieldText(r[i + 1].asDouble()));
            find<QLineEdit>(kJoint[i])->setText(jogcore::fieldText(j[i]));
        }
        find<QLineEdit>("Tch_Target_Posture_1")->setText(QString::number(r[7].asInt()));
        find<QLineEdit>("Tch_Target_Mt_1")->setText(jogcore::multiturnText(r[9].asInt()));
    }
    void moveKind(const char *radio, int motion) {
        // Checking the radio from code does not emit clicked(), so the slot is called by hand. The
        // radio chooses the path and `motion` the kind of target; together they decide the
        // command, for example tchPTPBtn sends PTPMOVE_MT for a Cartesian target and JNTMOVE for a
        // joint one.
        find(radio)->setChecked(true);
        engine->Teach_dialradiobutton_clicked();
        engine->mode = motion;
    }
    jogcore::Vec6 joints() {
        // EXPECT is used because an ASSERT cannot return from a function that has a result. The
        // position is fetched anew on each call, so callers see where the robot is now.
        EXPECT_TRUE(engine->get_position());
        return engine->curjnt.joints;
    }
    void place(const jogcore::Vec6 &j) {
        // The robot is set down through the simulator's control line, so no motion request appears
        // on the tap and nothing is added to the engine's back stack.
        sim->controlOk(QString("place %1,%2,%3,%4,%5,%6")
                           .arg(j[0])
                           .arg(j[1])
                           .arg(j[2])
                           .arg(j[3])
                           .arg(j[4])
                           .arg(j[5])
                           .toStdString());
    }
    // Holds `button` until the controller's queue is empty, then lets go.
    void holdToArrival(const char *button) {
        press(button);
        // An empty queue also describes a robot that has not started, so this wait relies on
        // press() returning with the move already queued.
        ASSERT_TRUE(spinUntil([&] { return sim->controlOk("buffered") == "0"; }, 30000));
        release(button);
    }
    QStringList boxTexts() {
        QStringList t;
        for (const auto &r : MsgBox::records())
            t << r.title + "/" + r.text;
        return t;
    }
    // No motion command reached the controller after its last abortm.
    void expectNothingAfterLastAbort() {
        const auto reqs = tap->requests();
        // The list's size stands for "none found". The loop keeps the last match: for CPMOVE,
        // ABORTM, JNTMOVE, ABORTM it ends at 3, so the second motion, sent before the final stop,
        // is allowed.
        std::size_t last = reqs.size();
        for (std::size_t i = 0; i < reqs.size(); ++i)
            if (reqs[i].cmd == ABORTM) last = i;
        ASSERT_LT(last, reqs.size()) << "no abortm";
        for (std::size_t i = last + 1; i < reqs.size(); ++i)
            EXPECT_FALSE(isMotion(reqs[i].cmd)) << "motion " << reqs[i].cmd << " after abortm";
    }
};

// --- Move to and back ------------------------------------------------------------------

struct KindCase {
    // `radio` and `motion` are the input for moveKind(), and `cmd` is the one motion request that
    // the pair must produce.
    const char *radio;
    int motion;
    int cmd;
};

class MoveToKinds : public MovesTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MoveToKinds, HeldMoveArrivesAndReleaseAbortsAndSaysSo) {
    const KindCase c = GetParam();
    moveKind(c.radio, c.motion);
    // The goal starts from the present joints and changes two of them by a few degrees, which
    // keeps it reachable and still leaves a real way to go.
    jogcore::Vec6 goal = joints();
    goal[0] += 6;
    goal[4] -= 4;
    fillTarget(goal);
    holdToArrival("tchMoveToBtn");

    // The button is held for the whole move, yet one request is expected: a move to a target is
    // not repeated in segments as a jog is.
    ASSERT_EQ(tap->requests(c.cmd).size(), 1u);
    EXPECT_EQ(tap->requests(c.motion == jog::MODE_CPMOVE ? R2J_MT : J2R).size(), 1u) << "target prepared";
    EXPECT_TRUE(boxTexts().contains("MoveTo/Target Arrived")) << boxTexts().join(" | ").toStdString();
    EXPECT_EQ(engine->ret_moveto, true);
    expectNothingAfterLastAbort();
    // The joints are read again from the controller, so the comparison tests where the robot ended
    // up and not what was requested. The tolerance is in degrees.
    const auto now = joints();
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(now[i], goal[i], 0.05) << i;
    const QString h = historyFile();
    EXPECT_TRUE(h.contains("\tmoveto target Button Pressed\n") &&
                h.contains("\tmoveto target Button Released\n"));
}

// The point-to-point radio appears twice because its command depends on the kind of target.
INSTANTIATE_TEST_SUITE_P(Kinds, MoveToKinds,
                         ::testing::Values(KindCase{"tchLnrBtn", jog::MODE_CPMOVE, CPMOVE},
                                           KindCase{"tchPTPBtn", jog::MODE_CPMOVE, PTPMOVE_MT},
                                           KindCase{"tchPTPBtn", jog::MODE_JNTMOVE, JNTMOVE}));

// The crossover-counter switch decides the solver option of a point-to-point
// move and whether the arrival check compares the multiturn word.
TEST_F(MovesTest, UseCrossoverCounterSetsTheSolverOptionAndTheArrivalCheck) {
    moveKind("tchPTPBtn", jog::MODE_CPMOVE);
    auto *mtField = find<QLineEdit>("Tch_Target_Mt_1");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        find("Tch_UseCC")->setChecked(on);
        jogcore::Vec6 goal = joints();
        // The second pass goes back by the same 5 degrees, so each pass has a move to make and the
        // robot ends near its start.
        goal[0] += on ? 5 : -5;
        fillTarget(goal);
        // The expected word is read back from the field that fillTarget() has just written, so it
        // belongs to this goal.
        const long long turns = *jogcore::parseMultiturn(mtField->text());
        tap->clear();
        MsgBox::clearRecords();
        holdToArrival("tchMoveToBtn");
        const auto moves = tap->requests(PTPMOVE_MT);
        ASSERT_EQ(moves.size(), 1u);
        // The turn count is sent with the switch on or off; what changes is the option word after
        // it.
        EXPECT_EQ(moves[0].body[0][8].asInt(), turns);
        EXPECT_EQ(moves[0].body[0][9].asInt(), on ? 0x11111111LL : 0x11000000LL);
        EXPECT_EQ(boxTexts(), QStringList{"MoveTo/Target Arrived"});

        // Another turn count in the field: only the switch on compares it.
        mtField->setText(jogcore::multiturnText(turns ^ 0x1));
        MsgBox::clearRecords();
        // The check is called directly, without a press, so a box can come from nothing but the
        // comparison itself.
        engine->check_arrived_target();
        EXPECT_EQ(boxTexts(), on ? QStringList{} : QStringList{"MoveTo/Target Arrived"});
    }
}

TEST_F(MovesTest, TargetsThatCannotBeReachedSayWhyAndMoveNothing) {
    int rollbacks = 0;
    // The hook replaces the window's rollback with a counter, so each row can tell whether the
    // target fields were asked to go back.
    w->hooks.rollbackTeachTargetWidget = [&] { ++rollbacks; };
    struct Row {
        const char *radio;
        int motion;
        const char *fault; // control line, or "" for a bad field
        const char *field, *text;
        const char *box;
        bool rollback;
    };
    // The first three rows spoil one field each; the last has good fields and lets the controller
    // refuse once. The boxes differ slightly ("Error" and "Error1"), so the exact text shows which
    // check stopped the move.
    for (const Row &r : {
             Row{"tchLnrBtn", jog::MODE_CPMOVE, "", "Tch_Target_Posture_1", "8", "ERR!/Target Position Error",
                 false},
             Row{"tchPTPBtn", jog::MODE_CPMOVE, "", "Tch_Target_X", "5000", "ERR!/Target Position Error1",
                 true},
             Row{"tchPTPBtn", jog::MODE_JNTMOVE, "", "Tch_Target_J2", "170", "ERR!/Target Position Error",
                 true},
             Row{"tchLnrBtn", jog::MODE_CPMOVE, "refuse 3 12 cmd=7 count=1", "", "",
                 "ERR!/Unreachable point error", false},
         }) {
        moveKind(r.radio, r.motion);
        // A valid target is filled in first and one field spoiled afterwards, so that field is the
        // sole cause of the failure.
        fillTarget(joints());
        if (*r.field) find<QLineEdit>(r.field)->setText(r.text);
        if (*r.fault) sim->controlOk(r.fault);
        MsgBox::clearRecords();
        rollbacks = 0;
        tap->clear();
        press("tchMoveToBtn");
        release("tchMoveToBtn");
        // The list is compared after the release as well, so one box for the whole press and
        // release means that the release added no arrival message.
        EXPECT_EQ(boxTexts(), QStringList{r.box}) << r.field << r.fault;
        EXPECT_EQ(rollbacks, r.rollback ? 1 : 0) << r.box;
        // A bad field must stop the press before any motion goes out. The refusal row is left out
        // because the controller needs a request before it can refuse one.
        if (!*r.fault) {
            EXPECT_EQ(engine->ret_moveto, false) << r.box;
            EXPECT_TRUE(tap->requests(CPMOVE).empty() && tap->requests(PTPMOVE_MT).empty() &&
                        tap->requests(JNTMOVE).empty());
        }
        expectNothingAfterLastAbort();
    }
    // A field that is no number ends the press with abortm and no box.
    fillTarget(joints());
    find<QLineEdit>("Tch_Target_Ry")->setText("abc");
    MsgBox::clearRecords();
    tap->clear();
    press("tchMoveToBtn");
    // This is counted before the release, so the abortm comes from the press itself.
    EXPECT_EQ(tap->requests(ABORTM).size(), 1u);
    EXPECT_TRUE(boxTexts().isEmpty());
    release("tchMoveToBtn");
}

TEST_F(MovesTest, BackWalksThroughEarlierPositionsOneArrivalAtATime) {
    moveKind("tchPTPBtn", jog::MODE_JNTMOVE);
    // The robot goes from a to b, five degrees on the first joint, then to c, five more on the
    // second. Each leg changes a single joint, so the way back can be told apart.
    const jogcore::Vec6 a = joints();
    jogcore::Vec6 b = a, c = a;
    b[0] += 5;
    c[0] += 5;
    c[1] += 5;
    fillTarget(b);
    holdToArrival("tchMoveToBtn");
    fillTarget(c);
    holdToArrival("tchMoveToBtn");
    // The stack holds the place each move began from: a, then b.
    ASSERT_EQ(engine->cnt_before_jnt, 2);

    // The last place comes off first, so b is reached before a. Each arrival takes one entry, and
    // the count goes 2, 1, 0.
    for (const jogcore::Vec6 &goal : {b, a}) {
        MsgBox::clearRecords();
        holdToArrival("tchMoveBackToBtn");
        EXPECT_EQ(boxTexts(), QStringList{"MoveTo/Target Arrived\n(BackTo Last Position)"});
        const auto now = joints();
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(now[i], goal[i], 0.05);
    }
    EXPECT_EQ(engine->cnt_before_jnt, 0);
    tap->clear();
    press("tchMoveBackToBtn");
    EXPECT_TRUE(tap->requests(JNTMOVE).empty()) << "an empty back stack sends nothing";
    release("tchMoveBackToBtn");
}

TEST_F(MovesTest, ReleasedBeforeArrivalStopsWithoutArrivalOrPop) {
    moveKind("tchPTPBtn", jog::MODE_JNTMOVE);
    jogcore::Vec6 far = joints();
    // A turn of 120 degrees takes long enough for the release to come while the robot is still
    // moving.
    far[0] += 120;
    fillTarget(far);
    press("tchMoveToBtn");
    // The move has to be in the controller's queue before the release, or the test would stop a
    // robot that had not begun.
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("buffered") == "1"; }));
    release("tchMoveToBtn");
    // There is no wait here: the queue must already be empty when release() returns.
    EXPECT_EQ(sim->controlOk("buffered"), "0") << "the release stopped the robot";
    EXPECT_FALSE(boxTexts().contains("MoveTo/Target Arrived"));
    expectNothingAfterLastAbort();

    holdToArrival("tchMoveBackToBtn"); // back to where the move began
    EXPECT_TRUE(boxTexts().contains("MoveTo/Target Arrived\n(BackTo Last Position)"));
    // The arrival above used up the single entry, so this press finds an empty stack. The count
    // must stay at 0 and not drop below it.
    press("tchMoveBackToBtn");
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("buffered") == "0"; }));
    release("tchMoveBackToBtn");
    EXPECT_EQ(engine->cnt_before_jnt, 0);
}

// --- Special positions -------------------------------------------------------------------

TEST_F(MovesTest, HomeAsksArmsMovesAndSaysArrived) {
    place({3, -4, 5, 0, 6, 0});
    // The button works in two steps: the first press asks and arms, and a second, held press makes
    // the move. The answer has to be ready before the first.
    MsgBox::prepareAnswer("YES");
    press("tchMoveToHome");
    release("tchMoveToHome");
    auto *home = find("tchMoveToHome");
    EXPECT_EQ(home->text(), "\n\n\nHome Position\n(Hold)");
    EXPECT_TRUE(home->isChecked());
    EXPECT_EQ(boxTexts().first(), "Home Position/Are you sure to\nMove to Home Position?");
    tap->clear();
    holdToArrival("tchMoveToHome");
    // The tap was cleared after arming, so this one request belongs to the held press. Home is
    // sent as exact zeros, not as an offset from the present place.
    ASSERT_EQ(tap->requests(JNTMOVE).size(), 1u);
    EXPECT_EQ(pyjson::dumps(tap->requests(JNTMOVE)[0].body[0]), "[0.0, 0.0, 0.0, 0.0, 0.0, 0.0]");
    EXPECT_EQ(boxTexts().last(), "Home Position/Arrived Home Position");
    EXPECT_EQ(home->text(), "\n\n\nHome\nPosition");
    EXPECT_FALSE(home->isChecked());
    // The label may follow later than the release, so it is waited for and not read at once.
    EXPECT_TRUE(spinUntil([&] { return label() == "Home Position.."; }));

    // Near enough at the press: only the notice, no question, no arming.
    place({0.04, -0.04, 0, 0, 0, 0.03});
    MsgBox::clearRecords();
    press("tchMoveToHome");
    release("tchMoveToHome");
    // This notice ends in a full stop and the one after a held move does not, so the exact text
    // tells the two paths apart. The largest offset here, 0.04, still counts as being home.
    EXPECT_EQ(boxTexts(), QStringList{"Home Position/Arrived Home Position."});
    EXPECT_EQ(home->text(), "\n\n\nHome\nPosition");
}

TEST_F(MovesTest, EncoderResetGoesToTheModelsPostureOrDoesNothingWithoutOne) {
    for (double j3 : {180.0, 145.0}) { // QMH "P" and "N"
        engine->encreset_position = std::array<double, 6>{0, 0, j3, 0, 0, 0};
        // The robot starts 8 degrees short of the posture, far enough that the press asks and does
        // not just report an arrival.
        place({0, 0, j3 - 8, 0, 0, 0});
        MsgBox::clearRecords();
        MsgBox::prepareAnswer("YES");
        press("tchMoveToEncReset");
        release("tchMoveToEncReset");
        tap->clear();
        holdToArrival("tchMoveToEncReset");
        ASSERT_EQ(tap->requests(JNTMOVE).size(), 1u);
        EXPECT_NEAR(tap->requests(JNTMOVE)[0].body[0][2].asDouble(), wireAngle(j3), 1e-12);
        EXPECT_EQ(boxTexts().last(), "MoveTo Encoder Reset Position/Arrived Encoder Reset Position") << j3;
        EXPECT_EQ(find("tchMoveToEncReset")->text(), "\n\n\nEncoder\nReset Position");
    }
    // With no posture set, the press must end before the question, and not even an abortm may go
    // out on the release.
    engine->encreset_position.reset();
    MsgBox::clearRecords();
    tap->clear();
    press("tchMoveToEncReset");
    release("tchMoveToEncReset");
    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_TRUE(tap->requests().empty());
}

TEST_F(MovesTest, HandAlignmentTurnsOnlyRyAndRxToQuarterTurns) {
    place({0, 0, 90, 5, 80, 3}); // the tool tilted a little off straight down
    ASSERT_TRUE(engine->get_position());
    // The pose is copied before the press, because the later get_position() overwrites curpos with
    // the aligned one.
    const auto before = engine->curpos.pose;
    MsgBox::prepareAnswer("YES");
    press("tchMoveToHandAlign");
    release("tchMoveToHandAlign");
    tap->clear();
    holdToArrival("tchMoveToHandAlign");
    ASSERT_EQ(tap->requests(CPMOVE).size(), 1u);
    const pyjson::Value t = tap->requests(CPMOVE)[0].body[0];
    // The position must stay as it was. The engine holds millimetres and the request metres, so
    // 250 would be sent as 0.25.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(t[i].asDouble(), before[i] / 1000, 1e-9);
    EXPECT_NEAR(t[3].asDouble(), wireAngle(before[3]), 1e-9);
    // Rz above goes out unchanged, while Ry and Rx first pass through align_val(). A mix-up of the
    // angle order would show here.
    EXPECT_NEAR(t[4].asDouble(), wireAngle(jogcore::align_val(before[4])), 1e-9);
    EXPECT_NEAR(t[5].asDouble(), wireAngle(jogcore::align_val(before[5])), 1e-9);
    EXPECT_EQ(boxTexts().last(), "MoveTo Hand Alignment Position/Arrived Hand Alignment Position");
    // The last check reads the pose the robot reached, so it does not depend on the request being
    // right.
    ASSERT_TRUE(engine->get_position());
    EXPECT_TRUE(jogcore::aligned(engine->curpos.pose[4], engine->curpos.pose[5], false));
}

// --- Target list ------------------------------------------------------------------------------

class PathTest : public MovesTest {
protected:
    QTableWidget *table() { return find<QTableWidget>("tchRecordTable"); }
    QString cell(int r, int c) {
        auto *i = table()->item(r, c);
        return i ? i->text() : QString();
    }
    // Three joint rows `apart` degrees apart, from the robot's place now.
    std::vector<jogcore::Vec6> threeRows(double apart = 4) {
        // The rows are recorded through the same fields and add slot that the page uses. With the
        // default spacing the first joint stands 4, 8 and 12 degrees from the start, and the
        // returned goals let a test compare what was sent.
        moveKind("tchPTPBtn", jog::MODE_JNTMOVE);
        std::vector<jogcore::Vec6> goals;
        jogcore::Vec6 j = joints();
        for (int k = 0; k < 3; ++k) {
            j[0] += apart;
            goals.push_back(j);
            fillTarget(j);
            engine->Teach_add_target_tchReplacePage();
        }
        return goals;
    }
    void armWithYes(const char *button) {
        // One answered press and release arms the button and moves nothing; the next press of the
        // same button starts the run.
        MsgBox::prepareAnswer("YES");
        press(button);
        release(button);
    }
    // Motion commands on the wire, in order, as their first joint in degrees.
    std::vector<double> sentJ1() {
        std::vector<double> v;
        // The wire carries radians, so the value is turned back: about 0.5236 becomes 30 degrees.
        // Neighbouring rows differ in the first joint, which is enough to recognise a row.
        for (const auto &f : tap->requests(JNTMOVE))
            v.push_back(f.body[0][0].asDouble() * 180 / kPi);
        return v;
    }
};

TEST_F(PathTest, EditingTheListKeepsNamesWithTheirPlaces) {
    find<QLineEdit>("tchFilePosName")->setText("pick*");
    threeRows();
    ASSERT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(cell(0, jog::RECORD_NAME_IDX), "Target1");
    EXPECT_EQ(cell(2, jog::RECORD_NAME_IDX), "Target3");
    EXPECT_EQ(cell(0, jog::RECORD_TYPE_IDX), "Joint");
    EXPECT_EQ(cell(0, jog::RECORD_PATH_IDX), "PTP");
    // The third row's first joint is its mark: it shows below where that place has gone, whatever
    // the name column says.
    const QString x2 = cell(2, jog::RECORD_X_J1_IDX);

    table()->setCurrentCell(0, 3);
    engine->Teach_up_target();
    EXPECT_EQ(table()->currentRow(), 0) << "up on the first row does nothing";
    table()->setCurrentCell(2, 3);
    engine->Teach_down_target();
    EXPECT_EQ(table()->currentRow(), 2);
    engine->Teach_up_target();
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_EQ(cell(1, jog::RECORD_X_J1_IDX), x2);
    EXPECT_EQ(cell(1, jog::RECORD_NAME_IDX), "Target3") << "up moves the whole row";

    table()->setCurrentCell(0, 0);
    engine->Teach_remove_target();
    ASSERT_EQ(table()->rowCount(), 2);
    // The names stay on their rows while the places move up, so the place that was Target3 now
    // stands under Target1 and the last name is gone.
    EXPECT_EQ(cell(0, jog::RECORD_NAME_IDX), "Target1");
    EXPECT_EQ(cell(0, jog::RECORD_X_J1_IDX), x2);
    EXPECT_EQ(cell(1, jog::RECORD_NAME_IDX), "Target3");

    find("tchRecordClrBtn")->click();
    EXPECT_EQ(table()->rowCount(), 0);

    find<QLineEdit>("tchFilePosName")->setText("place");
    for (int i = 0; i < jogcore::kMaxTargets; ++i)
        jog::appendTargetRow(table(), {"x"});
    MsgBox::clearRecords();
    engine->Teach_add_target_tchReplacePage();
    EXPECT_EQ(table()->rowCount(), jogcore::kMaxTargets);
    EXPECT_EQ(boxTexts(), QStringList{"Message/The target list is full."});
}

TEST_F(PathTest, HeldCycleRunsTheListOnceStoppingAtEveryTarget) {
    const auto goals = threeRows();
    armWithYes("tchRunTarget_Cycle");
    auto *cycle = find("tchRunTarget_Cycle");
    EXPECT_EQ(cycle->text(), "Cycle\n(Hold)");
    EXPECT_EQ(find<QStackedWidget>("tchPosBox")->currentIndex(), 3);
    tap->clear();
    press("tchRunTarget_Cycle");
    // The worker reports the end of the list while the button is still held. The text below must
    // therefore still be the armed one; the release is what disarms it.
    ASSERT_TRUE(spinUntil([&] { return engine->thread_flag == -1; }, 60000)) << "the list did not finish";
    EXPECT_EQ(cycle->text(), "Cycle\n(Hold)");
    const auto sent = sentJ1();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(sent[k], goals[k][0], 1e-9);
    // Each target went out only once the controller's queue stood empty.
    const auto frames = tap->frames();
    // The start value -1 makes a motion sent before any status answer fail. After that, the newest
    // answer before each JNTMOVE must have reported an empty queue, so a target sent during a move
    // would show a 1 here.
    long long lastCount = -1;
    for (const auto &f : frames) {
        if (!f.request && f.cmd == SYSSTS) lastCount = f.body[1].asInt();
        if (f.request && f.cmd == JNTMOVE) {
            EXPECT_EQ(lastCount, 0);
        }
    }
    // After the last row the selection returns to the first, ready for another run.
    EXPECT_TRUE(spinUntil([&] { return table()->currentRow() == 0; }));
    // Clearing the boxes now shows that the arrival message comes from the release and not from
    // the end of the list.
    MsgBox::clearRecords();
    release("tchRunTarget_Cycle");
    EXPECT_EQ(boxTexts(), QStringList{"Path Check (Cycle)/Target Arrived"});
    EXPECT_EQ(cycle->text(), "Cycle");
    EXPECT_FALSE(cycle->isChecked());
}

TEST_F(PathTest, CycleReleasedMidwayStopsAndResumesAtTheInterruptedTarget) {
    const auto goals = threeRows(30); // a second per target: time to let go on the way to row 1
    armWithYes("tchRunTarget_Cycle");
    tap->clear();
    press("tchRunTarget_Cycle");
    // A second request means that row 0 was reached and the robot is on its way to row 1.
    ASSERT_TRUE(waitRequests(JNTMOVE, 2)); // moving to row 1
    release("tchRunTarget_Cycle");
    EXPECT_EQ(sim->controlOk("buffered"), "0") << "the release stopped the robot";
    // The condition is never true, so this simply runs the event loop for 300 ms and gives a late
    // motion the chance to show up.
    spinUntil([] { return false; }, 300); // the worker's passes after the release
    expectNothingAfterLastAbort();
    EXPECT_EQ(engine->last_path_index, 1);

    tap->clear();
    // No new question is needed: a cycle let go midway stays armed. It sends two targets, the
    // interrupted row 1 and then row 2, and row 0 is not repeated.
    press("tchRunTarget_Cycle");
    ASSERT_TRUE(spinUntil([&] { return engine->thread_flag == -1; }, 60000));
    const auto sent = sentJ1();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[0], goals[1][0], 1e-9);
    EXPECT_NEAR(sent[1], goals[2][0], 1e-9);
    release("tchRunTarget_Cycle");
}

TEST_F(PathTest, CycleReleasedDuringTheMoveExchangeStopsBeforeThePermissionGoesBack) {
    threeRows(30);
    armWithYes("tchRunTarget_Cycle");
    tap->clear();
    // The move's answer comes late: the release finds the worker inside that exchange.
    sim->controlOk("fault delay 300 cmd=5");
    press("tchRunTarget_Cycle");
    // The tap sees the request before its delayed answer arrives, so the release falls inside the
    // exchange.
    ASSERT_TRUE(waitRequests(JNTMOVE, 1));
    release("tchRunTarget_Cycle");
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));
    std::vector<int> after; // what followed the move
    bool seen = false;
    for (const auto &f : tap->requests()) {
        // The flag is tested before it is updated, so the list starts with the request after the
        // move and not with the move itself.
        if (seen) after.push_back(f.cmd);
        seen = seen || f.cmd == JNTMOVE;
    }
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), ABORTM) << "the release's stop waited for the permission to go back";
    EXPECT_NE(std::find(after.begin(), after.end(), 25), after.end()) << "the permission was not given back";
    expectNothingAfterLastAbort();
}

TEST_F(PathTest, StepSendsOneTargetPerPress) {
    const auto goals = threeRows();
    // Step works from the selected row, so the test has to choose the first one.
    table()->setCurrentCell(0, 0);
    armWithYes("tchRunTarget_Step");
    EXPECT_EQ(find("tchRunTarget_Step")->text(), "Step\n(Hold)");
    tap->clear();
    for (std::size_t k = 0; k < 2; ++k) {
        press("tchRunTarget_Step");
        // The tap keeps its requests from press to press, so the total must be 1 after the first
        // and 2 after the second.
        ASSERT_TRUE(waitRequests(JNTMOVE, k + 1));
        // The next row is selected once this motion is over; nothing more goes out.
        ASSERT_TRUE(spinUntil([&] { return table()->currentRow() == static_cast<int>(k) + 1; }, 30000));
        // The button stays down for another 200 ms to show that holding it does not send the next
        // row.
        spinUntil([] { return false; }, 200);
        EXPECT_EQ(tap->requests(JNTMOVE).size(), k + 1);
        release("tchRunTarget_Step");
    }
    const auto sent = sentJ1();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[0], goals[0][0], 1e-9);
    EXPECT_NEAR(sent[1], goals[1][0], 1e-9);
    expectNothingAfterLastAbort();
}

TEST_F(PathTest, EmptyListSaysNoTargetAndDisarms) {
    // Arming does not look at the list. The press that should run it finds no row, says so and
    // disarms the button.
    armWithYes("tchRunTarget_Step");
    MsgBox::clearRecords();
    press("tchRunTarget_Step");
    release("tchRunTarget_Step");
    EXPECT_EQ(boxTexts(), QStringList{"Path Check (Step)/No Target"});
    EXPECT_EQ(find("tchRunTarget_Step")->text(), "Step");
    EXPECT_TRUE(tap->requests(JNTMOVE).empty());
}

TEST_F(PathTest, ArmedButtonLeftAloneFallsBackAndArmingAnotherDisarmsIt) {
    armWithYes("tchRunTarget_Cycle");
    armWithYes("tchMoveToHome");
    // At the next tick the Cycle falls back; Home stays armed for its six ticks.
    EXPECT_TRUE(spinUntil([&] { return find("tchRunTarget_Cycle")->text() == "Cycle"; }, 5000));
    // Home was armed last and must still show it when the Cycle has already fallen back, so the
    // two do not expire together.
    EXPECT_EQ(find("tchMoveToHome")->text(), "\n\n\nHome Position\n(Hold)");
    // The longer limit leaves room for Home's own ticks to run out with nobody touching the
    // button.
    EXPECT_TRUE(spinUntil([&] { return find("tchMoveToHome")->text() == "\n\n\nHome\nPosition"; }, 15000));
    EXPECT_FALSE(find("tchMoveToHome")->isChecked());
}

} // namespace
