// The jog page's widgets on the real main window (forms loaded offscreen)
// around the jog engine, against the virtual controller.
#include "jog_fixture.h"

#include "motion/jog_core.h"

#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

using namespace jogtest;
using E = JogEngine;

// A press and release of real jog buttons reach the engine: segments, then
// the release's abortm, the status label, and stamped lines in history.txt.
// The tool chooser decides the frame at each press.
TEST_F(JogTest, JogButtonsDriveTheEngineAndStampTheHistory) {
    openWindow();
    press("tchXHighBtn");
    // Waiting for three segments means the release lands in a jog that is already repeating, not
    // just after its first request.
    ASSERT_TRUE(waitRequests(CPMOVE, 3));
    EXPECT_TRUE(spinUntil([&] { return label() == "JOG MOVE"; })) << label().toStdString();
    release("tchXHighBtn");
    ASSERT_TRUE(waitRequests(ABORTM, 1));
    // The abortm need not be the last request of the stop, so the list is read only once
    // permission is back at "0".
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));
    // Latches at the first abortm. The tap keeps arrival order, so CPMOVE, CPMOVE, ABORTM passes,
    // while a motion command anywhere behind the ABORTM fails.
    bool stopped = false;
    for (const auto &f : tap->requests()) {
        stopped = stopped || f.cmd == ABORTM;
        EXPECT_FALSE(stopped && isMotion(f.cmd)) << "motion " << f.cmd << " after abortm";
    }
    EXPECT_TRUE(tap->requests(TRMOVE).empty());

    // Only the chooser's text changes here. The next press must pick it up and send TRMOVE where
    // the first press sent CPMOVE.
    find<QLineEdit>("Tch_Select_Tool")->setText("Tool 1");
    press("tchZHighBtn");
    ASSERT_TRUE(waitRequests(TRMOVE, 1));
    release("tchZHighBtn");
    // The tap is not cleared between the two jogs, so the count runs on: 2 is one abortm for each
    // release.
    ASSERT_TRUE(waitRequests(ABORTM, 2));

    const QString h = historyFile();
    EXPECT_TRUE(h.contains("2026-12-15 08:00:00 \tjog +X Button Pressed\n")) << h.toStdString();
    EXPECT_TRUE(h.contains("2026-12-15 08:00:00 \tjog +Z Button Pressed\n")) << h.toStdString();
    EXPECT_EQ(h.count("2026-12-15 08:00:00 \tjog Button Released\n"), 2) << h.toStdString();
}

// A modal box that opens during a hold (a timer's error) takes the touch from
// the held button, so its release would never come: the jog stops first, and
// the late release sends nothing.
TEST_F(JogTest, AModalBoxDuringAHoldStopsTheMotionFirst) {
    openWindow();
    press("tchJ1HighBtn");
    ASSERT_TRUE(waitRequests(JNTMOVE, 2));
    std::size_t abortsWhileShown = 0;
    // Both timers have zero delay and run only when events are processed, so the box opens inside
    // the spinUntil below, with the button still held. The inner timer is queued before the popup
    // call so that it can fire while the box is up. If it never ran, the count would stay 0 and
    // the check below would fail.
    QTimer::singleShot(0, frame->form(), [&] {
        MsgBox::prepareAnswer("OK");
        QTimer::singleShot(0, frame->form(), [&] { abortsWhileShown = tap->requests(ABORTM).size(); });
        frame->messages().Popup_MsgBox("ERR!", "controller file error");
    });
    ASSERT_TRUE(spinUntil([&] { return !MsgBox::records().isEmpty(); }));
    EXPECT_GE(abortsWhileShown, 1u) << "the box came up with the jog still going";
    EXPECT_TRUE(spinUntil([&] { return label() == JogEngine::kInterruptedHoldText; }))
        << label().toStdString();
    // The stop must have run its course before the requests are counted, or one of its own late
    // requests would be blamed on the release.
    ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));
    const std::size_t sent = tap->requests().size();
    release("tchJ1HighBtn");
    // The condition is never true, so this spins for the whole limit and gives a wrongly sent
    // request time to reach the tap.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(tap->requests().size(), sent) << "the late release sent again";
    // The interruption and the late release together leave a single line, not one each.
    EXPECT_EQ(historyFile().count("jog Button Released"), 1) << historyFile().toStdString();
}

// A target out of reach at the press sounds the alert, whose pauses never
// hold the screen: it plays on a thread of its own.
TEST_F(JogTest, TheUnreachableAlertPlaysOffTheScreensThread) {
    openWindow();
    sim->controlOk("refuse 3 12 cmd=5");
    press("tchJ1HighBtn");
    ASSERT_TRUE(spinUntil([&] { return alerts->vibrations == 1; })) << "no alert";
    // Read only after a vibration has been counted: a zero before the alert had played would prove
    // nothing.
    EXPECT_EQ(alerts->onScreenThread, 0);
    release("tchJ1HighBtn");
}

// --- Speed and pitch modes -------------------------------------------------------------

TEST_F(JogTest, SpeedPercentSurvivesARoundTripThroughPitchMode) {
    openWindow();
    auto *slider = find<QSlider>("tchPosSpd");
    auto *value = find<QLabel>("tchPchValue");
    slider->setValue(29);
    EXPECT_EQ(value->text(), "29");
    ASSERT_FALSE(tap->requests(SLSPEED).empty());
    // The request carries half the percentage: 29 goes out as 14.5.
    EXPECT_EQ(pyjson::dumps(tap->requests(SLSPEED).back().body), "[14.5]");

    // Pitch mode cuts the slider's maximum from 100 to 3, and a QSlider clamps its value to its
    // range. The 29 therefore has to be kept apart from the slider to survive.
    find("tchPchBtn")->click();
    EXPECT_TRUE(engine->pitchMode());
    EXPECT_EQ(value->text(), "0.1");
    EXPECT_EQ(slider->maximum(), 3);
    EXPECT_EQ(slider->value(), 1);
    tap->clear();

    find("tchSpdBtn")->click();
    EXPECT_FALSE(engine->pitchMode());
    EXPECT_EQ(engine->speedPercent(), 29);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 29);
    EXPECT_EQ(value->text(), "29");
    // Going back changes the slider's range as well as its value, yet only one speed request may
    // go out.
    ASSERT_EQ(tap->requests(SLSPEED).size(), 1u);
    EXPECT_EQ(pyjson::dumps(tap->requests(SLSPEED)[0].body), "[14.5]");

    // The jog speeds are those of 29 %: Cartesian 50 mm/s and joints 6 degrees/s at 100 %.
    for (const char *button : {"tchXHighBtn", "tchJ1HighBtn"}) {
        // The fourth character tells the two apart: 'X' in tchXHighBtn, 'J' in tchJ1HighBtn.
        const bool joint = button[3] == 'J';
        tap->clear();
        press(button);
        ASSERT_TRUE(waitRequests(joint ? JNTMOVE : CPMOVE, 1));
        release(button);
        ASSERT_TRUE(waitRequests(ABORTM, 1));
        // The second parameter is the speed, in m/s for Cartesian moves: 50 * 0.29 / 1000 =
        // 0.0145. Joints stay in degrees/s: 6 * 0.29 = 1.74.
        for (const auto &f : tap->requests(joint ? JNTMOVE : CPMOVE))
            EXPECT_DOUBLE_EQ(f.body[1].asDouble(), joint ? 6 * 0.29 : 50 * 0.29 / 1000) << button;
        // The next round clears the tap and counts from zero, so this jog must be over first or
        // its last requests would count for the next button.
        ASSERT_TRUE(spinUntil([&] { return sim->controlOk("permission") == "0"; }));
    }
}

// In pitch mode the slider value is a step, not a percentage, and each step is ten times the one
// before. Cartesian steps start at 0.1 and joint steps at 0.01, so value 3 reads 10.0 for one and
// 1.0 for the other.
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
         {Row{E::MODE_CPMOVE, 1, "0.1"}, Row{E::MODE_CPMOVE, 2, "1.0"}, Row{E::MODE_CPMOVE, 3, "10.0"},
          Row{E::MODE_JNTMOVE, 1, "0.01"}, Row{E::MODE_JNTMOVE, 2, "0.1"}, Row{E::MODE_JNTMOVE, 3, "1.0"},
          Row{E::MODE_JNTMOVE, 4, "10.0"}}) {
        engine->setMotionKind(r.kind);
        page->Teach_spdradiobutton_clicked();
        // The range is checked before the value is set: with a maximum of 3 the slider would clamp
        // the joint row's 4.
        EXPECT_EQ(slider->maximum(), r.kind == E::MODE_CPMOVE ? 3 : 4);
        slider->setValue(r.value);
        EXPECT_EQ(value->text(), r.text) << r.kind << " " << r.value;
    }
    // Back to the Cartesian kind: the slider shows the Cartesian pitch again.
    engine->setMotionKind(E::MODE_CPMOVE);
    page->Teach_spdradiobutton_clicked();
    // The Cartesian rows ended on 3, while the joint rows left the slider on 4.
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(value->text(), "10.0");
    // The test never clears the tap, so this covers the mode button and all the slider moves
    // above.
    EXPECT_TRUE(tap->requests(SLSPEED).empty()) << "pitch mode sends nothing";
}

TEST_F(JogTest, MoveKindPairsFollowEachOtherAndAsyncModeIsBracketed) {
    openWindow();
    struct Row {
        const char *checked, *follower;
        bool second;
        int moveto;
    };
    for (const Row &r : {Row{"tchLnrBtn", "tchLnrBtn_2", false, E::MOVETO_LIN},
                         Row{"tchPTPBtn", "tchPTPBtn_2", false, E::MOVETO_PTP},
                         Row{"tchLnrBtn_2", "tchLnrBtn", true, E::MOVETO_LIN},
                         Row{"tchPTPBtn_2", "tchPTPBtn", true, E::MOVETO_PTP}}) {
        find(r.checked)->setChecked(true);
        // setChecked() does not emit clicked(), so the handler is called by hand. Linear and PTP
        // alternate in the rows, so no row can pass on the state left by the one before.
        r.second ? page->Teach_dialradiobutton_clicked_2() : page->Teach_dialradiobutton_clicked();
        EXPECT_TRUE(find(r.follower)->isChecked()) << r.checked;
        EXPECT_EQ(engine->moveKind(), r.moveto) << r.checked;
    }
    engine->activateAsyncm();
    const auto reqs = tap->requests();
    // Exactly three also shows that switching the move kinds above sent nothing. The mode command
    // must sit between taking the permission and giving it back.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].cmd, ACQ_PERMISSION);
    EXPECT_EQ(reqs[1].cmd, 10);
    EXPECT_EQ(pyjson::dumps(reqs[1].body), "[1]");
    EXPECT_EQ(reqs[2].cmd, REL_PERMISSION);
}

// --- Hold buttons ------------------------------------------------------------------------------

// A touch toggles a checkable button; the hold buttons show whether they are
// armed, whatever the touch did. Arming Cycle shows the target list.
TEST_F(JogTest, HoldButtonShowsItsArmingAfterATouch) {
    openWindow();
    sim->controlOk("place 3,-4,5,0,6,0"); // off home, so that Home asks
    struct Row {
        const char *button;
        int waitFlag;
        bool yes;
    };
    // Home is answered NO first, which leaves it unarmed, so the YES row starts from the same idle
    // button.
    for (const Row &r : {Row{"tchMoveToHome", E::kHome, false}, Row{"tchMoveToHome", E::kHome, true},
                         Row{"tchRunTarget_Cycle", E::kCycle, true}}) {
        SCOPED_TRACE(std::string(r.button) + (r.yes ? " YES" : " NO"));
        // Starting from page 0, the Cycle row can find page 3 only if arming switched to it.
        find<QStackedWidget>("tchPosBox")->setCurrentIndex(0);
        MsgBox::prepareAnswer(r.yes ? "YES" : "NO");
        find(r.button)->click();
        EXPECT_EQ(engine->isArmed(r.waitFlag), r.yes);
        // The click alone checks the button, so after NO it must have been unchecked again.
        EXPECT_EQ(find(r.button)->isChecked(), r.yes);
        const jogcore::HoldButton &h = jogcore::holdButton(r.waitFlag);
        EXPECT_EQ(find(r.button)->text(), QLatin1String(r.yes ? h.armedText : h.idleText));
        if (r.waitFlag == E::kCycle) {
            EXPECT_EQ(find<QStackedWidget>("tchPosBox")->currentIndex(), 3);
        }
    }
}

// --- Target list ------------------------------------------------------------------------------

TEST_F(JogTest, EditingTheListKeepsNamesWithTheirPlaces) {
    openWindow();
    auto *table = find<QTableWidget>("tchRecordTable");
    auto cell = [&](int r, int c) {
        auto *i = table->item(r, c);
        return i ? i->text() : QString();
    };
    find<QLineEdit>("tchFilePosName")->setText("pick*");
    // Three joint targets taken from the target fields, as the add button does.
    find("tchPTPBtn")->setChecked(true);
    page->Teach_dialradiobutton_clicked();
    engine->setMotionKind(E::MODE_JNTMOVE);
    ASSERT_TRUE(engine->get_position());
    jogcore::Vec6 j = engine->currentJoints().joints;
    const char *const joints[6] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                                   "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};
    for (int k = 0; k < 3; ++k) {
        // J1 grows by 4 each round, so the three rows differ in that column and a row can be
        // recognised after it moves.
        j[0] += 4;
        for (std::size_t i = 0; i < 6; ++i)
            find<QLineEdit>(joints[i])->setText(jogcore::fieldText(j[i]));
        page->Teach_add_target_tchReplacePage();
    }
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(cell(0, jogcore::RECORD_NAME_IDX), "Target1");
    EXPECT_EQ(cell(2, jogcore::RECORD_NAME_IDX), "Target3");
    EXPECT_EQ(cell(0, jogcore::RECORD_TYPE_IDX), "Joint");
    EXPECT_EQ(cell(0, jogcore::RECORD_PATH_IDX), "PTP");
    const QString x2 = cell(2, jogcore::RECORD_X_J1_IDX);

    table->setCurrentCell(0, 3);
    page->Teach_up_target();
    EXPECT_EQ(table->currentRow(), 0) << "up on the first row does nothing";
    // Row 2 is the last of three, so down leaves it there. Up then swaps it with row 1, giving
    // Target1, Target3, Target2, and the selection follows the row.
    table->setCurrentCell(2, 3);
    page->Teach_down_target();
    EXPECT_EQ(table->currentRow(), 2);
    page->Teach_up_target();
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(cell(1, jogcore::RECORD_X_J1_IDX), x2);
    EXPECT_EQ(cell(1, jogcore::RECORD_NAME_IDX), "Target3") << "up moves the whole row";

    // Removal differs from a move: the positions shift up but the names stay in their rows. The
    // third target's J1 lands in row 0 under the name Target1, row 1 is still Target3, and the
    // last name, Target2, drops off.
    table->setCurrentCell(0, 0);
    page->Teach_remove_target();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(0, jogcore::RECORD_NAME_IDX), "Target1");
    EXPECT_EQ(cell(0, jogcore::RECORD_X_J1_IDX), x2);
    EXPECT_EQ(cell(1, jogcore::RECORD_NAME_IDX), "Target3");

    find("tchRecordClrBtn")->click();
    EXPECT_EQ(table->rowCount(), 0);

    find<QLineEdit>("tchFilePosName")->setText("place");
    // The table was just emptied, so this fills it exactly to the limit and the next add is the
    // first one too many.
    for (int i = 0; i < jogcore::kMaxTargets; ++i)
        JogPage::appendTargetRow(table, {"x"});
    // Drops earlier boxes, so that the single record expected below can only come from the refused
    // add.
    MsgBox::clearRecords();
    page->Teach_add_target_tchReplacePage();
    EXPECT_EQ(table->rowCount(), jogcore::kMaxTargets);
    const auto boxes = MsgBox::records();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title + "/" + boxes[0].text, "Message/The target list is full.");
}

} // namespace
