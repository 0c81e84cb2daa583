// The jog engine's life, its workers, the speed and pitch settings and
// position reading.
#include "motion/jog.h"

#include "link/err.h"
#include "link/rblib3.h"
#include "motion/jog_reply.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/pyjson.h"
#include "platform/thread_name.h"

#include <exception>

using jogreply::accepted;

JogEngine::JogEngine(Client client, QObject *parent) : QObject(parent), client_(std::move(client)) {
    for (auto &c : button_cnt)
        c = 0;
}

// Joins the workers while the members they use still exist.
JogEngine::~JogEngine() { deactivate(); }

void JogEngine::setQuestion(Question ask) { ask_ = std::move(ask); }

// Blocks the caller until the permission is granted. The active flag is not cleared again, so the
// engine cannot be restarted after deactivate().
void JogEngine::activate() {
    if (active_) return;
    active_ = true;
    if (auto rb = client()) {
        while (!quit_ && !accepted(rb->acq_permission())) {
            qCWarning(lcMotion, "Fail to acquire permission!");
            platform::sleep(1.0);
        }
        // Deactivation during the wait ends here, before any setup command is sent or any worker
        // started.
        if (quit_) return;
        qCInfo(lcMotion, "Success Acquire Permission");
        rb->asyncm(1);
        rb->passm(1);
        rb->changetool(0);
        // Sends the speed held so far, which includes a slider change made before activation.
        rb->slspeed(move_pose_spd);
        rb->rel_permission();
    } else {
        qCWarning(lcMotion, "jog engine activated without a command client");
    }
    jogThread_ = std::thread(&JogEngine::thread_jog, this);
    pathThread_ = std::thread(&JogEngine::thread_pathcheck, this);
    buttonThread_ = std::thread(&JogEngine::thread_button_reset, this);
}

// May be called again, as the destructor does after an explicit call: the threads are then no
// longer joinable and STOP is already set, so nothing is aborted twice.
void JogEngine::deactivate() {
    bool streaming;
    {
        std::lock_guard<std::mutex> lock(segmentMutex_);
        quit_ = true;
        // The exchange returns the old value, so `streaming` is true just when a jog had not been
        // stopped. Setting both flags under the lock keeps the jog worker from missing them
        // between its wait test and its sleep.
        streaming = !STOP.exchange(true);
    }
    wake_.notify_all();
    step_flag = true; // a step pass waiting for the next press ends
    for (std::thread *t : {&jogThread_, &pathThread_, &buttonThread_})
        if (t->joinable()) t->join();
    // The abort comes after the joins, so no worker can queue another segment behind it.
    if (!streaming) return;
    // Segments still queued must not run on after the engine is gone.
    if (auto rb = client()) {
        // This also runs from the destructor, where an escaping exception would end the program.
        try {
            rb->abortm();
        } catch (const std::exception &e) {
            qCWarning(lcMotion, "jog engine shutdown: %s", e.what());
        }
    }
}

// Returns false once the engine is shutting down, which ends the workers' loops. For example,
// pause(0.12) sleeps about 0.05, 0.05 and 0.02 s, testing quit_ before each slice.
bool JogEngine::pause(double seconds) {
    constexpr double slice = 0.05;
    while (seconds > 0 && !quit_) {
        platform::sleep(seconds < slice ? seconds : slice);
        seconds -= slice;
    }
    return !quit_;
}

// --- Workers -------------------------------------------------------------------

void JogEngine::thread_jog() {
    platform::nameThisThread("jog");
    try {
        while (!quit_) {
            if (STOP && permission_flag == 1) {
                // Nothing to stream and the permission is back, whichever
                // worker is selected: sleep until a jog press leaves something
                // to stream or to give back.
                std::unique_lock<std::mutex> lock(segmentMutex_);
                parked_ = true;
                // The predicate repeats the test above, so a notification without work leaves the
                // worker asleep. While firstPass_ is set it stays parked even though STOP has
                // changed, which keeps two threads from streaming at once.
                wake_.wait(lock,
                           [this] { return quit_ || (!firstPass_ && !(STOP && permission_flag == 1)); });
                parked_ = false;
                continue;
            }
            // With another worker selected, the loop just idles in 3 ms steps until it may park.
            if (thread_flag == 0) rbmotion();
            platform::sleep(0.003);
        }
    } catch (const std::exception &e) {
        // A link failure ends the worker; the link watch ends the program.
        qCWarning(lcMotion, "jog worker ended: %s", e.what());
    }
}

void JogEngine::thread_pathcheck() {
    platform::nameThisThread("jog-path");
    try {
        while (pause(0.05)) {
            // One copy serves both the test and the argument, so a change of thread_flag in
            // between cannot start a pass of the wrong kind.
            const int flag = thread_flag;
            if (flag == 1 || flag == 2) pathPass(flag == 2);
        }
    } catch (const std::exception &e) {
        qCWarning(lcMotion, "path worker ended: %s", e.what());
    }
}

void JogEngine::thread_button_reset() {
    platform::nameThisThread("jog-button");
    try {
        while (pause(1.0))
            buttonResetPass();
    } catch (const std::exception &e) {
        qCWarning(lcMotion, "arming ticker ended: %s", e.what());
    }
}

// --- Position and history ----------------------------------------------------------

bool JogEngine::get_position() {
    // The shared pointer is held for the whole reading, so a client replaced meanwhile stays alive
    // until both exchanges are done.
    auto rb = client();
    if (!rb) {
        curpos = CartPosition{};
        curjnt = JointPosition{};
        return false;
    }
    CartPosition p;
    pyjson::Value r = rb->mark_mt();
    // Element 0 is the result, 1 to 6 the pose, 7 the posture, 8 the coordinate system and 9 the
    // multiturn word, hence ten elements here and nine for a plain mark.
    const bool withMt = accepted(r) && r.size() >= 10;
    // Overwrites the refused result, so the status text below reports the answer to mark.
    if (!withMt) r = rb->mark();
    if (accepted(r) && r.size() >= 9) {
        p.accepted = true;
        for (std::size_t i = 0; i < 6; ++i)
            p.pose[i] = r[i + 1].asDouble();
        p.posture = r[7].asInt();
        p.coord = r[8].asInt();
        if (withMt) p.multiturn = r[9].asInt();
    }
    // Stored even when refused: `accepted` is then false and the previous reading is gone.
    curpos = p;

    JointPosition j;
    pyjson::Value rj = rb->jmark();
    if (accepted(rj) && rj.size() >= 7) {
        j.accepted = true;
        for (std::size_t i = 0; i < 6; ++i)
            j.joints[i] = rj[i + 1].asDouble();
    }
    curjnt = j;
    // One text is shown at most, and a Cartesian refusal takes precedence over a joint one.
    if (!p.accepted)
        showStatus(QString::fromStdString(err::message(r)));
    else if (!j.accepted)
        showStatus(QString::fromStdString(err::message(rj)));
    return p.accepted && j.accepted;
}

void JogEngine::set_jog_History(const QString &keyword1, const QString &keyword2, const QString &keyword3) {
    emit historyEvent(keyword1 + QLatin1Char(' ') + keyword2 + QLatin1Char(' ') + keyword3);
}

void JogEngine::history(const char *keyword1, const char *keyword2, const char *keyword3) {
    set_jog_History(QLatin1String(keyword1), QLatin1String(keyword2), QLatin1String(keyword3));
}

// --- Settings ------------------------------------------------------------------------

void JogEngine::setMotionKind(int kind) { mode = kind == MODE_JNTMOVE ? MODE_JNTMOVE : MODE_CPMOVE; }

// Any other value, MOVETO_JNT included, is ignored and the former choice stays.
void JogEngine::setMoveKind(int movetoMode) {
    if (movetoMode == MOVETO_LIN || movetoMode == MOVETO_PTP || movetoMode == MOVETO_HND)
        moveto_mode = movetoMode;
}

void JogEngine::setPitchMode(bool pitch, bool jogTab) {
    // A change made elsewhere leaves the remembered mode alone, so lastPitchMode() still gives the
    // jog tab's choice.
    if (jogTab) last_pitch_mode = pitch;
    pitch_mode = pitch;
}

void JogEngine::setEncoderResetPosition(const std::optional<std::array<double, 6>> &joints) {
    encreset_position = joints;
}

// The slider has three meanings: speed percentage, Cartesian pitch or joint pitch. Only the one in
// force changes, so moving it in pitch mode leaves the speeds as they were.
void JogEngine::Change_Jog_Speed(int v) {
    slider_ = v;
    if (!pitch_mode) {
        speed_percent = v;
        const jogcore::Speeds s = jogcore::speedsAt(v);
        jog_cp_spd = s.jog_cp_spd;
        jog_cp_spd_rot = s.jog_cp_spd_rot;
        move_cp_spd = s.move_cp_spd;
        move_pose_spd = s.move_pose_spd;
        // Without a client the new speeds are still kept here; just the controller's own setting
        // is not sent.
        if (auto rb = client()) {
            rb->acq_permission();
            rb->slspeed(move_pose_spd);
            rb->rel_permission();
        }
        jnt_spd = s.jnt_spd;
        emit valueText(QString::number(v));
    } else if (mode == MODE_CPMOVE) {
        pitch_cp = jogcore::pitchAt(true, v);
        emit valueText(jogcore::pitchText(pitch_cp));
    } else {
        pitch_jnt = jogcore::pitchAt(false, v);
        emit valueText(jogcore::pitchText(pitch_jnt));
    }
}

void JogEngine::activateAsyncm() {
    auto rb = client();
    if (!rb) return;
    try {
        rb->acq_permission();
        rb->asyncm(1);
        rb->rel_permission();
    } catch (const std::exception &e) {
        // A link failure is logged and goes no further, so the caller gets no sign of it.
        qCWarning(lcMotion, "activateAsyncm: %s", e.what());
    }
}
