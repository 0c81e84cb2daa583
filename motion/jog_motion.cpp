// The jog itself: a press of one of the 24 axis buttons, the continuous jog
// streamed by the jog worker, the release, and pitch (inching) moves.
#include "motion/jog.h"

#include "link/err.h"
#include "link/rblib3.h"
#include "motion/jog_reply.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <exception>

using jogreply::accepted;
using jogreply::refusedWith;

namespace {

struct Axis {
    const char *label; // as the history shows it
    int index;         // place in the offset vector
    double step;       // per segment: mm, degrees
    int kind;
};

// In the order of the press slots: High then Low for each axis.
const Axis kAxisTable[] = {
    {"+X", 0, 2.0, JogEngine::MODE_CPMOVE},   {"-X", 0, -2.0, JogEngine::MODE_CPMOVE},
    {"+Y", 1, 2.0, JogEngine::MODE_CPMOVE},   {"-Y", 1, -2.0, JogEngine::MODE_CPMOVE},
    {"+Z", 2, 2.0, JogEngine::MODE_CPMOVE},   {"-Z", 2, -2.0, JogEngine::MODE_CPMOVE},
    {"+Rz", 3, 0.5, JogEngine::MODE_CPMOVE},  {"-Rz", 3, -0.5, JogEngine::MODE_CPMOVE},
    {"+Ry", 4, 0.5, JogEngine::MODE_CPMOVE},  {"-Ry", 4, -0.5, JogEngine::MODE_CPMOVE},
    {"+Rx", 5, 0.5, JogEngine::MODE_CPMOVE},  {"-Rx", 5, -0.5, JogEngine::MODE_CPMOVE},
    {"+J1", 0, 0.2, JogEngine::MODE_JNTMOVE}, {"-J1", 0, -0.2, JogEngine::MODE_JNTMOVE},
    {"+J2", 1, 0.2, JogEngine::MODE_JNTMOVE}, {"-J2", 1, -0.2, JogEngine::MODE_JNTMOVE},
    {"+J3", 2, 0.2, JogEngine::MODE_JNTMOVE}, {"-J3", 2, -0.2, JogEngine::MODE_JNTMOVE},
    {"+J4", 3, 0.2, JogEngine::MODE_JNTMOVE}, {"-J4", 3, -0.2, JogEngine::MODE_JNTMOVE},
    {"+J5", 4, 0.2, JogEngine::MODE_JNTMOVE}, {"-J5", 4, -0.2, JogEngine::MODE_JNTMOVE},
    {"+J6", 5, 0.2, JogEngine::MODE_JNTMOVE}, {"-J6", 5, -0.2, JogEngine::MODE_JNTMOVE},
};

} // namespace

static_assert(sizeof kAxisTable / sizeof kAxisTable[0] == JogEngine::kAxes, "one row per jog button");

void JogEngine::pressAxis(int index) {
    if (index < 0 || index >= kAxes) return;
    const Axis &a = kAxisTable[index];
    thread_flag = 0;
    std::array<double, 6> offset{};
    offset[static_cast<std::size_t>(a.index)] = a.step;
    try {
        Teach_jog_ready(offset, a.kind);
    } catch (const std::exception &e) {
        qCWarning(lcMotion, "jog press %s: %s", a.label, e.what());
    }
    set_jog_History(QStringLiteral("jog"), QLatin1String(a.label), QStringLiteral("Button Pressed"));
}

void JogEngine::Teach_jog_ready(const std::array<double, 6> &offset, int kind) {
    last_mode = mode;
    mode = kind;
    const bool positionRead = get_position();
    Change_Jog_Speed(slider_);
    // Without a valid reading there is no base to move from; get_position
    // has shown why.
    if (!positionRead) return;
    if (pitch_mode)
        pitchMove(offset, kind);
    else
        startContinuous(offset, kind);
}

void JogEngine::startContinuous(const std::array<double, 6> &offset, int kind) {
    bool here;
    {
        std::lock_guard<std::mutex> lock(segmentMutex_);
        setPlan(offset, kind);
        // Watched once streaming may start: a guard stop from here on ends it.
        beginHold(Hold::Jog, "jog");
        // A parked worker would first have to be woken (on an idle core that
        // alone can cost more than the whole press): this thread, awake and
        // just done with the link, makes the first pass, and the worker
        // streams from the second on. It stays parked until then.
        here = parked_;
        firstPass_ = here;
    }
    struct Handover {
        JogEngine &j;
        ~Handover() {
            {
                std::lock_guard<std::mutex> lock(j.segmentMutex_);
                j.firstPass_ = false;
            }
            j.wake_.notify_all();
        }
    } handover{*this};
    if (!here) return;
    if (auto rb = client()) streamPass(*rb);
}

void JogEngine::setPlan(const std::array<double, 6> &offset, int kind) {
    if (kind == MODE_JNTMOVE)
        jogjnt = offset;
    else
        jogpos = offset;
    plan_.kind = kind;
    plan_.base = curpos;
    plan_.baseJoints = curjnt;
    plan_.offset = offset;
    plan_.tool = toolFrame_;
    // Every segment counts from the position read at this press.
    jog_cnt = 0;
    jog_mode = MODE_JOG;
    flag_jog = JOG_MID;
    STOP = false;
}

void JogEngine::rbmotion() {
    auto rb = client();
    if (!rb) {
        platform::sleep(0.01);
        return;
    }
    if (STOP) {
        if (permission_flag == 0) {
            rb->rel_permission();
            permission_flag = 1;
        }
        platform::sleep(0.01);
        return;
    }
    if (!streamPass(*rb)) platform::sleep(0.01);
}

bool JogEngine::streamPass(rblib3::Robot &rb) {
    if (permission_flag == 1) {
        rb.acq_permission();
        rb.asyncm(1);
        rb.passm(1);
        permission_flag = 0;
    }
    const pyjson::Value sts = rb.syssts(5);
    const long long waiting = jogreply::queued(sts);
    if (waiting < 0 || waiting >= kQueueLimit) return false;

    std::unique_lock<std::mutex> lock(segmentMutex_);
    if (STOP) return true; // released while the queue was being asked
    const int cnt = ++jog_cnt;
    const double f = jogcore::lowSpeedFactor(gates());
    const JogPlan &p = plan_;
    const bool joint = p.kind == MODE_JNTMOVE;
    pyjson::Value r;
    // A release's abortm goes ahead of this segment unless the segment is on
    // the wire already; then the segment is dropped, not sent after the stop.
    rblib3::CancelIf released([this] { return STOP.load(); });
    if (joint) {
        const auto j = jogcore::segmentTarget(p.baseJoints.joints, p.offset, cnt);
        r = rb.jntmove(j[0], j[1], j[2], j[3], j[4], j[5], jnt_spd * f, 0.0, 0.0);
    } else {
        const double s = (jogcore::hasRotation(p.offset) ? jog_cp_spd_rot.load() : jog_cp_spd.load()) * f;
        if (!p.tool) {
            const auto x = jogcore::segmentTarget(p.base.pose, p.offset, cnt);
            r = rb.cpmove(x[0], x[1], x[2], x[3], x[4], x[5], p.base.posture, p.base.coord, s, 0.0, 0.0);
        } else {
            // In the tool frame each segment is one offset on from the last.
            const auto &o = p.offset;
            r = rb.trmove(o[0], o[1], o[2], o[3], o[4], o[5], s, 0.0, 0.0);
        }
    }
    if (refusedWith(r, 99, 2)) return true; // dropped: the release has stopped the jog
    state_.setMotionText(true);
    if (accepted(r)) {
        lock.unlock();
        showAcceptedStatus(jogcore::Motion::Jog, joint);
        return true;
    }
    rb.abortm();
    // Nothing more until the operator presses again, even with the button still held.
    STOP = true;
    settleHold();
    lock.unlock();
    if (refusedWith(r, 3, 12)) emit alert();
    showStatus(QString::fromStdString(err::message(r)));
    return true;
}

void JogEngine::stopContinuous(const std::shared_ptr<rblib3::Robot> &rb) {
    // Set before the stop is asked for: a segment not yet on the wire is then
    // dropped, and the stop waits only for the exchange in flight.
    STOP = true;
    if (rb) rb->abortm();
}

void JogEngine::Teach_jog_released() {
    // False when the guard has stopped this hold already: nothing goes out twice.
    const bool stop = endHold();
    auto rb = client();
    // A jog that is streaming stops whatever mode the slider shows now.
    const bool streaming = !pitch_mode || flag_jog == JOG_MID;
    if (stop) {
        try {
            if (streaming) stopContinuous(rb);
            Change_Jog_Speed(slider_);
        } catch (const std::exception &e) {
            qCWarning(lcMotion, "jog release: %s", e.what());
        }
    }
    if (streaming) {
        mode = last_mode;
        jog_cnt = 0;
        flag_jog = JOG_FIRST;
    }
    if (stop) {
        platform::sleep(0.05);
        state_.setMotionText(false);
        set_jog_History(QStringLiteral("jog"), QStringLiteral("Button"), QStringLiteral("Released"));
    }
    holdDone();
}

void JogEngine::pitchMove(const std::array<double, 6> &offset, int kind) {
    auto rb = client();
    if (!rb) return;
    rb->acq_permission();
    pyjson::Value r;
    beginHold(Hold::Single, "jog");
    {
        // A hold the guard has stopped meanwhile sends no motion after its stop.
        rblib3::CancelIf stopped([this] { return guard_.stopped(); });
        if (kind == MODE_JNTMOVE) {
            const auto j = jogcore::jointPitchTarget(curjnt.joints, offset, pitch_jnt);
            r = rb->jntmove(j[0], j[1], j[2], j[3], j[4], j[5], pitch_jnt_spd, 0.2, 0.2);
            state_.setMotionText(true);
            if (accepted(r)) showAcceptedStatus(jogcore::Motion::JointPitch, true);
        } else {
            const auto step = jogcore::cartesianPitchStep(offset, pitch_cp);
            double speed = jogcore::hasRotation(step) ? pitch_cp_spd_rot : pitch_cp_spd;
            if (!state_.gates().nearSingular) speed *= 0.4;
            if (!toolFrame_) {
                const auto x = jogcore::cartesianPitchTarget(curpos.pose, step);
                r = rb->cpmove(x[0], x[1], x[2], x[3], x[4], x[5], curpos.posture, -1, speed, 0.2, 0.2);
            } else {
                r = rb->trmove(step[0], step[1], step[2], step[3], step[4], step[5], speed, 0.2, 0.2);
            }
            state_.setMotionText(true);
            if (accepted(r)) showAcceptedStatus(jogcore::Motion::Move, false);
        }
    }
    if (refusedWith(r, 99, 2)) {
        rb->rel_permission();
        return;
    }
    if (!accepted(r)) {
        settleHold();
        rb->abortm();
        message(QStringLiteral("ERR!"), QString::fromStdString(err::message(r)));
    }
    rb->rel_permission();
}

jogcore::Gates JogEngine::gates() const {
    const motion::MotionState::Gates g = state_.gates();
    return {g.singular, g.angle, g.speed};
}

bool JogEngine::showAcceptedStatus(jogcore::Motion m, bool jointMotion, bool setMoving) {
    const jogcore::Status st = jogcore::statusAfterAccept(m, gates());
    if (st.clear && setMoving) {
        state_.setMoving(jointMotion);
    }
    showStatus(st.text);
    return st.clear;
}
