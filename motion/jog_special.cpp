// Special positions (home, encoder reset, hand alignment) and the arming of
// the five hold buttons they share with the path check.
#include "motion/jog.h"

#include "link/rblib3.h"
#include "motion/jog_reply.h"
#include "platform/clock.h"
#include "platform/log.h"

using jogreply::accepted;

namespace {

// Runs the hold-to-move buttons for the special positions. A press on an unarmed button only asks
// the question and arms it; a press on an armed one sends the move, and the release stops it. The
// button stays armed until the release finds the target reached or its timeout expires, so a move
// can be continued over several presses without a new question. wait_flag names the button whose
// timeout counts and is 0 while a move is held. The timeout pass hands its disarming to the GUI
// thread.
struct Special {
    const char *history;
    const char *questionTitle, *question;
    const char *thereTitle, *thereOnPress, *thereOnRelease;
};

// By wait flag 1 (home) and 2 (encoder reset).
const Special kSpecials[2] = {
    {"home position", "Home Position", "Are you sure to\nMove to Home Position?", "Home Position",
     "Arrived Home Position.", "Arrived Home Position"},
    {"encoder reset position", "Encoder Reset Position", "Are you sure to\nMove to Encoder Reset Position?",
     "MoveTo Encoder Reset Position", "Arrived Encoder Reset Position", "Arrived Encoder Reset Position"},
};

} // namespace

// --- Arming -------------------------------------------------------------------------------

bool JogEngine::isArmed(int waitFlag) const {
    // Flags 1 to 5 map to slots 0 to 4; anything else, such as the 0 set during a move, reads as
    // not armed.
    return waitFlag >= 1 && waitFlag <= 5 && armed_[static_cast<std::size_t>(waitFlag - 1)];
}

// Out-of-range flags are ignored without a signal; a valid one emits armedChanged even if the
// value stays the same.
void JogEngine::setArmed(int waitFlag, bool on) {
    if (waitFlag < 1 || waitFlag > 5) return;
    armed_[static_cast<std::size_t>(waitFlag - 1)] = on;
    emit armedChanged(waitFlag, on);
}

// When ask() returns false, wait_flag and the armed state stay as they were.
bool JogEngine::arm(int waitFlag, const QString &title, const QString &question) {
    if (!ask(title, question)) return false;
    wait_flag = waitFlag;
    setArmed(waitFlag, true);
    return true;
}

// The flag must be 1 to 5: it indexes button_cnt without a range check.
void JogEngine::holdReleased(int waitFlag) {
    // The timeout starts again from this release.
    wait_flag = waitFlag;
    button_cnt[static_cast<std::size_t>(waitFlag - 1)] = 0;
}

void JogEngine::buttonResetPass() {
    for (int k : ticker_.tick(wait_flag, button_cnt)) {
        if (k == 3 || k == 4) {
            // Only the path worker is stood down; a jog selected meanwhile keeps running.
            int running = k == 3 ? 1 : 2;
            // Flag 3 stands down only a thread_flag of 1, and flag 4 only a 2. With k == 3 and
            // thread_flag at 2, nothing changes. Compare and write are one atomic step, so a value
            // set in between is not overwritten.
            thread_flag.compare_exchange_strong(running, -1);
        }
        if (k == 4) step_flag = true; // a step pass waiting for a press ends without sending
        // Disarmed on the GUI thread, in order with the presses there.
        QMetaObject::invokeMethod(
            this, [this, k] { disarm(k); }, Qt::QueuedConnection);
    }
}

// --- Home and encoder reset ------------------------------------------------------------------

bool JogEngine::check_arrived_home() { return get_position() && jogcore::jointsAt(curjnt.joints, {}); }

// Testing encreset_position first guards the dereference and skips the position read when there is
// no posture.
bool JogEngine::check_arrived_encreset() {
    return encreset_position && get_position() && jogcore::jointsAt(curjnt.joints, *encreset_position);
}

// k must be 1 or 2, since k - 1 indexes kSpecials.
void JogEngine::specialPressed(int k) {
    if (k == kEncReset && !encreset_position) return; // this model has no encoder-reset posture
    const Special &s = kSpecials[k - 1];
    // Unconditional, so it takes effect even when this press ends in a message or a question.
    thread_flag = -1;
    if (k == kHome ? check_arrived_home() : check_arrived_encreset()) {
        message(QLatin1String(s.thereTitle), QLatin1String(s.thereOnPress));
        return;
    }
    if (!armed(k)) {
        arm(k, QLatin1String(s.questionTitle), QLatin1String(s.question));
        return;
    }
    history(s.history, "Button", "Pressed");
    wait_flag = 0;
    // Home is all six joints at zero, the same target check_arrived_home compares with.
    const std::array<double, 6> g = k == kHome ? std::array<double, 6>{} : *encreset_position;
    beginHold(Hold::Single, s.history);
    const pyjson::Value r = sendMove(
        [&](rblib3::Robot &rb) { return rb.jntmove(g[0], g[1], g[2], g[3], g[4], g[5], jnt_spd, 0.4, 0.4); });
    // A refused move leaves the status alone; the hold already begun is ended by the release.
    if (!accepted(r)) return;
    showAcceptedStatus(jogcore::Motion::Special, true, false);
    platform::sleep(0.01);
}

void JogEngine::specialReleased(int k) {
    // Ended before the early returns below, so no hold outlasts its button.
    const bool stop = endHold();
    if (k == kEncReset && !encreset_position) return;
    if (!armed(k)) return;
    if (!stop) {
        // Stopped by the guard already: the arming timeout starts again, nothing else.
        holdReleased(k);
        return holdDone();
    }
    // The stop goes out before the arrival check, so the position is read after it.
    releaseStop();
    const Special &s = kSpecials[k - 1];
    history(s.history, "Button", "Released");
    holdReleased(k);
    if (k == kHome ? check_arrived_home() : check_arrived_encreset()) {
        disarm(k);
        message(QLatin1String(s.thereTitle), QLatin1String(s.thereOnRelease));
    }
    platform::sleep(0.05);
    state_.setMotionText(false);
    holdDone();
}

void JogEngine::Teach_MoveToHome_pressed() { specialPressed(kHome); }
void JogEngine::Teach_MoveToHome_released() { specialReleased(kHome); }
void JogEngine::Teach_MoveToEncReset_pressed() { specialPressed(kEncReset); }
void JogEngine::Teach_MoveToEncReset_released() { specialReleased(kEncReset); }

// --- Hand alignment -------------------------------------------------------------------------

void JogEngine::hand_align(const char *word) {
    // Refreshes curpos; without a fresh pose no move is sent.
    if (!get_position()) return;
    const auto &p = curpos.pose;
    const long long posture = curpos.posture;
    // Only these two angles are replaced; the first four pose values go back unchanged, so the
    // hand turns in place.
    const double ry = jogcore::align_val(p[4]), rx = jogcore::align_val(p[5]);
    beginHold(Hold::Single, word);
    const pyjson::Value r = sendMove([&](rblib3::Robot &rb) {
        return rb.cpmove(p[0], p[1], p[2], p[3], ry, rx, posture, -1, move_cp_spd / 100000, 0.4, 0.4);
    });
    if (!accepted(r)) return;
    // The argument means "not a joint motion": this marks a motion as running and leaves
    // jointMoving() as it was.
    state_.setMoving(false);
    showStatus(QStringLiteral("HAND ALIGN"));
    platform::sleep(0.01);
}

// A failed position read counts as not arrived, which keeps the button armed.
bool JogEngine::check_arrived_handalign() {
    return get_position() && jogcore::aligned(curpos.pose[4], curpos.pose[5], false);
}

// Only reports, by message or log; arming is untouched. A failed position read is logged as a
// failed alignment too.
void JogEngine::check_align_complete() {
    if (get_position() && jogcore::aligned(curpos.pose[4], curpos.pose[5], true))
        message(QStringLiteral("MoveTo"), QStringLiteral("Hand Aligned"));
    else
        qCInfo(lcMotion, "Hand Align Failed");
}

// Unlike specialPressed, this neither checks for arrival first nor changes thread_flag.
void JogEngine::Teach_MoveToHandAlign_pressed() {
    if (!armed(kHandAlign)) {
        arm(kHandAlign, QStringLiteral("Hand Alignment"),
            QStringLiteral("Are you sure to do Hand Alignment?"));
        return;
    }
    history("hand alignment", "Button", "Pressed");
    wait_flag = 0;
    hand_align("hand alignment");
}

void JogEngine::Teach_MoveToHandAlign_released() {
    const bool stop = endHold();
    if (!armed(kHandAlign)) return;
    // With no stop to send, only the timeout restarts; history and arrival check are skipped.
    if (!stop) {
        holdReleased(kHandAlign);
        return holdDone();
    }
    releaseStop();
    history("hand alignment", "Button", "Released");
    holdReleased(kHandAlign);
    // Short of alignment the button stays armed, and the next press moves on without asking.
    if (check_arrived_handalign()) {
        disarm(kHandAlign);
        message(QStringLiteral("MoveTo Hand Alignment Position"),
                QStringLiteral("Arrived Hand Alignment Position"));
    }
    platform::sleep(0.05);
    // Gives the status line back to the feed's text.
    state_.setMotionText(false);
    holdDone();
}
