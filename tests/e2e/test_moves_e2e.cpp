// The operator's way through moves to taught targets on the whole pendant
// against the virtual controller: the buttons are touched where they show on
// the page (a cover over them would take the touch), each held to arrival.
// Pictures of the way are kept in PENDANT_TEST_OUTPUT.
#include "app/command_link.h"
#include "app/composition.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "e2e_support.h"
#include "gui_wait.h"
#include "motion/jog.h"
#include "motion/jog_core.h"
#include "ui/forms.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/style.h"
#include "work_dir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

using simtest::waitFor;

// Drives the pendant's widgets by object name with synthesized mouse events, and asks the virtual
// controller, not the pendant, whether motion has ended. It owns neither pointer, so the window
// and the simulator must outlive it. A failed ASSERT inside a helper leaves just that helper; the
// calling test goes on.
class Walk {
public:
    Walk(MainWindow *mw, simtest::SimProcess *sim) : mw_(mw), sim_(sim) {}

    QAbstractButton *button(const char *name) { return mw_->findChild<QAbstractButton *>(name); }

    // A touch goes to whatever widget shows at the button's centre.
    QWidget *touched(const char *name) {
        // Null means the button is missing, hidden or covered. childAt() expects window
        // coordinates, hence the mapping of the centre first.
        QAbstractButton *b = button(name);
        if (!b || !b->isVisible()) return nullptr;
        const QPoint centre = b->mapTo(mw_, b->rect().center());
        QWidget *w = mw_->childAt(centre);
        return w == b ? w : nullptr;
    }
    void mouse(QWidget *w, QEvent::Type type) {
        const QPoint c = w->rect().center();
        // The buttons argument is the state after the event, so a release reports none held.
        // sendEvent() is synchronous: the button's handlers have run when it returns.
        QMouseEvent e(type, c, w->mapToGlobal(c), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void pressOn(const char *name) {
        QWidget *w = touched(name);
        ASSERT_NE(w, nullptr) << name << " cannot be touched";
        mouse(w, QEvent::MouseButtonPress);
    }
    // Goes straight to the button without the cover check, as Qt also delivers a release to the
    // widget that took the press, whatever lies over it by then.
    void releaseOn(const char *name) { mouse(button(name), QEvent::MouseButtonRelease); }
    void tap(const char *name) {
        pressOn(name);
        releaseOn(name);
    }
    // The controller answers with text; "0" means no motion is left in its buffer.
    bool idle() { return sim_->controlOk("buffered") == "0"; }
    // Keeps the button down until the controller's buffer is empty and releases it only then. The
    // optional picture is taken in between, after pending events are handled, so it shows the page
    // with the button held.
    void holdToArrival(const char *name, const QString &picture = QString()) {
        pressOn(name);
        if (!picture.isEmpty()) {
            QApplication::processEvents();
            shoot(picture);
        }
        ASSERT_TRUE(waitFor([&] { return idle(); }, 60)) << name;
        releaseOn(name);
    }
    void shoot(const QString &name) {
        const QByteArray out = qgetenv("PENDANT_TEST_OUTPUT");
        if (out.isEmpty()) return;
        QDir().mkpath(QString::fromLocal8Bit(out));
        mw_->grab().save(QString::fromLocal8Bit(out) + "/moves-" + name + ".png");
    }
    // Title and text are joined by a slash, as in "MoveTo/Target Arrived"; empty when no box has
    // been recorded.
    QString lastBox() {
        const auto r = MsgBox::records();
        return r.isEmpty() ? QString() : r.back().title + "/" + r.back().text;
    }
    // The target fields as the teaching page fills them from a record.
    void fill(rblib3::Robot &rb, const jogcore::Vec6 &j) {
        // The link converts the joints to the matching pose, so both sets of fields describe one
        // position. Element 0 of the answer is the success flag, 1 to 6 the pose in the order of
        // `cart` (Rz before Rx), 7 the posture and 9 the multiturn value.
        const pyjson::Value r = rb.j2r_mt(j[0], j[1], j[2], j[3], j[4], j[5], -1LL);
        ASSERT_TRUE(r[0].truthy());
        static const char *const cart[6] = {"Tch_Target_X",  "Tch_Target_Y",  "Tch_Target_Z",
                                            "Tch_Target_Rz", "Tch_Target_Ry", "Tch_Target_Rx"};
        static const char *const joint[6] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                                             "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};
        for (std::size_t i = 0; i < 6; ++i) {
            mw_->findChild<QLineEdit *>(cart[i])->setText(jogcore::fieldText(r[i + 1].asDouble()));
            mw_->findChild<QLineEdit *>(joint[i])->setText(jogcore::fieldText(j[i]));
        }
        mw_->findChild<QLineEdit *>("Tch_Target_Posture_1")->setText(QString::number(r[7].asInt()));
        mw_->findChild<QLineEdit *>("Tch_Target_Mt_1")->setText(jogcore::multiturnText(r[9].asInt()));
    }

private:
    MainWindow *mw_;
    simtest::SimProcess *sim_;
};

} // namespace

TEST(PendantEndToEnd, MovesToTaughtTargetsHeldToArrival) {
    ControllerEnv env({"--speedup", "5"});
    env.installControllerSet();
    WorkDir wd;
    // An unexpected box would otherwise wait for an operator; questions that matter get their
    // answer queued just before the touch that raises them.
    MsgBox::setDismissUnanswered(true);
    MsgBox::clearRecords();

    auto rb = openSharedLink(env.settings.commandPort);
    ASSERT_NE(rb, nullptr);
    {
        // The inner scope destroys the pendant before the shared client is cleared below.
        Pendant pendant(env.settings);
        MainWindow *mw = pendant.window();
        pendant.show();
        pendant.startThreads();
        Walk walk(mw, env.sim.get());
        JogEngine *engine = pendant.root().jogEngine();
        ASSERT_NE(engine, nullptr);

        // The teaching page with a record open: its move panel and the
        // special-position tab, once the servo is on.
        pendant.root().style().enter(login::USER, "op1");
        mw->Action_teaching();
        ui::showPanel(mw, "tchPosBox", "tchReplacePage");
        ui::showPanel(mw, "tchRightBox", "tchRbMotionPage");
        auto *tabs = mw->findChild<QTabWidget *>("tabWidget_3");
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentWidget(tabs->findChild<QWidget *>("tchTabSpecial"));
        // Enabled is not enough: the buttons must also be uncovered, which the loop after this
        // checks through touched().
        ASSERT_TRUE(waitFor([&] { return walk.button("tchMoveToBtn")->isEnabled(); }, 30))
            << "buttons stay off";
        for (const char *name : {"tchMoveToBtn", "tchMoveToHome", "tchRunTarget_Cycle"})
            ASSERT_TRUE(waitFor([&] { return walk.touched(name) != nullptr; }, 10))
                << name << " stays covered";
        walk.shoot("teaching-page");
        walk.button("tchPTPBtn")->click();
        engine->setMotionKind(JogEngine::MODE_JNTMOVE); // the teaching page's joint coordinates
        // Refreshes the engine's joints before they are copied; all targets below are offsets from
        // this start.
        ASSERT_TRUE(engine->get_position());
        const jogcore::Vec6 start = engine->currentJoints().joints;

        // Move to a taught position and back.
        jogcore::Vec6 taught = start;
        taught[0] += 20;
        taught[3] += 5;
        taught[4] -= 10;
        walk.fill(*rb, taught);
        walk.holdToArrival("tchMoveToBtn", "held-move-to");
        EXPECT_EQ(walk.lastBox(), "MoveTo/Target Arrived");
        walk.shoot("arrived");
        // The target fields are unchanged; this button returns the arm to where the last move
        // began, and the box text tells the two arrivals apart.
        walk.holdToArrival("tchMoveBackToBtn");
        EXPECT_EQ(walk.lastBox(), "MoveTo/Target Arrived\n(BackTo Last Position)");

        // Hand alignment from the tilted tool of the taught position, then home.
        walk.holdToArrival("tchMoveToBtn");
        // The first touch asks for confirmation and only arms the button; the second, held, moves
        // the arm. The answer must be queued first because the question comes up during the tap.
        MsgBox::prepareAnswer("YES");
        walk.tap("tchMoveToHandAlign");
        walk.shoot("hand-alignment-armed");
        walk.holdToArrival("tchMoveToHandAlign");
        EXPECT_EQ(walk.lastBox(), "MoveTo Hand Alignment Position/Arrived Hand Alignment Position");
        MsgBox::prepareAnswer("YES");
        walk.tap("tchMoveToHome");
        walk.holdToArrival("tchMoveToHome", "held-home");
        EXPECT_EQ(walk.lastBox(), "Home Position/Arrived Home Position");
        EXPECT_FALSE(walk.button("tchMoveToHome")->isChecked()) << "idle again after arrival";

        // Three positions on the target list, run by Cycle and by Step.
        auto *table = mw->findChild<QTableWidget *>("tchRecordTable");
        // Starts from an empty list, so the count of 3 below proves that each tap added one row.
        table->setRowCount(0);
        for (int k = 1; k <= 3; ++k) {
            jogcore::Vec6 t = start;
            // The first joint goes to start +10, +20 and +30, so every row is a real move from the
            // one before.
            t[0] += 10 * k;
            walk.fill(*rb, t);
            walk.tap("tchAddTarget");
        }
        ASSERT_EQ(table->rowCount(), 3);
        MsgBox::prepareAnswer("YES");
        walk.tap("tchRunTarget_Cycle");
        EXPECT_TRUE(walk.button("tchRunTarget_Cycle")->isChecked()) << "armed shows checked after the touch";
        walk.shoot("cycle-armed");
        walk.pressOn("tchRunTarget_Cycle");
        // Waits on the engine's run, not on idle(): an empty controller buffer says nothing about
        // targets still to come.
        ASSERT_TRUE(waitFor([&] { return !engine->pathRunning(); }, 60)) << "the list did not finish";
        walk.releaseOn("tchRunTarget_Cycle");
        EXPECT_EQ(walk.lastBox(), "Path Check (Cycle)/Target Arrived");

        // The step run is to begin at the first row, whatever the cycle run left selected.
        table->setCurrentCell(0, 0);
        MsgBox::prepareAnswer("YES");
        walk.tap("tchRunTarget_Step");
        // Each target takes its own press and release. For k = 1 the wait ends when row index 1,
        // the second target, is selected, for k = 2 at index 2; for k = 3 no row follows, so the
        // end of the run is awaited.
        for (int k = 1; k <= 3; ++k) {
            walk.pressOn("tchRunTarget_Step");
            // Once there the next row is selected; after the last the run is over.
            ASSERT_TRUE(
                waitFor([&] { return k < 3 ? table->currentRow() == k : !engine->pathRunning(); }, 60))
                << k;
            walk.releaseOn("tchRunTarget_Step");
        }
        EXPECT_EQ(walk.lastBox(), "Path Check (Step)/Target Arrived");
        walk.shoot("after-step");
        // Shut down while the command link is still the shared client; the pendant's threads were
        // started above.
        pendant.shutdown();
    }
    // The client, the opened flag and the box setting are process-wide, so they are put back for
    // tests that run later in this program.
    commandlink::setClient(nullptr);
    commandlink::opened = false;
    MsgBox::setDismissUnanswered(false);
}
