// Move to target and back: hold-to-run moves to the target fields and back
// through the positions the robot stood at before.
#include "motion/jog.h"

#include "link/err.h"
#include "link/rblib3.h"
#include "motion/jog_reply.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <exception>
#include <stdexcept>

using jogreply::accepted;
using jogreply::refusedWith;

namespace {

// Each caller parses the texts afresh, since showConverted may have rewritten half of them since
// the last reading.
jogcore::TargetFields readFields(const JogEngine::TargetInput &in) {
    return jogcore::parseTargetFields(in.numbers, in.posture, in.multiturn);
}

} // namespace

// Writes the converted half back into the caller's copy: the pose takes numbers 0 to 5, the joints
// 6 to 11. The third joint value (i = 2) thus lands in numbers[8], the third pose value in
// numbers[2].
void JogEngine::showConverted(TargetInput &in, bool joints, const std::array<double, 6> &values) {
    // The fields show the converted set, and what follows reads them as shown.
    QStringList texts;
    for (std::size_t i = 0; i < 6; ++i) {
        texts << jogcore::fieldText(values[i]);
        in.numbers[i + (joints ? 6 : 0)] = texts.back();
    }
    emit targetFieldsComputed(joints, texts);
}

// Bad input ends in two ways: text that is no number throws, to be caught in
// Teach_movetobutton_pressed, while numbers that make no valid target bring up the box and return
// false.
bool JogEngine::format_check(const TargetInput &in) {
    const auto f = readFields(in);
    // Not a number at all: the press's failure path ends it.
    if (f.result == jogcore::TargetFields::NotANumber)
        throw std::invalid_argument("a target field is not a number");
    if (f.result == jogcore::TargetFields::Invalid) {
        message(QStringLiteral("ERR!"), QStringLiteral("Target Position Error"));
        return false;
    }
    return true;
}

// Stores the parsed fields as the target of the coming move. In hand alignment the fields are
// still checked, but the stored target stays as it was.
bool JogEngine::format_target(const TargetInput &in) {
    if (!format_check(in)) return false;
    const auto f = readFields(in);
    if (moveto_mode == MOVETO_HND) return true;
    // Both sets are taken: the preparation overwrites the one it converts into.
    target_pos = f.pose;
    target_posture = f.posture;
    target_multiturn = f.multiturn;
    target_jnt = f.joints;
    return true;
}

// The set that belongs to the current mode is the source and the other one is computed from it:
// pose to joints in MODE_CPMOVE, joints to pose otherwise. False means that there is no target to
// move to: a bad field, no connection or a refused conversion.
bool JogEngine::cal_target(TargetInput &in) {
    if (moveto_mode == MOVETO_HND) return true;
    if (!format_target(in)) return false;
    auto rb = client();
    if (!rb) return false;
    const auto &p = target_pos;
    if (mode == MODE_CPMOVE) {
        const pyjson::Value r =
            rb->r2j_mt(p[0], p[1], p[2], p[3], p[4], p[5], static_cast<long long>(target_posture), -1LL,
                       target_multiturn, SOLVER_R2J);
        // A usable reply has one leading element and then six values, hence at least 7 elements
        // and the i + 1 below.
        if (!accepted(r) || r.size() < 7) {
            message(QStringLiteral("ERR!"), QStringLiteral("Target Position Error1"));
            emit targetRollback();
            return false;
        }
        for (std::size_t i = 0; i < 6; ++i)
            target_jnt[i] = r[i + 1].asDouble();
        // The press stores its target once more from these texts, so the robot is sent to what the
        // fields show, not to the unformatted reply.
        showConverted(in, true, target_jnt);
        return true;
    }
    const auto &j = target_jnt;
    const pyjson::Value r = rb->j2r(j[0], j[1], j[2], j[3], j[4], j[5], -1LL);
    if (!accepted(r) || r.size() < 7) {
        message(QStringLiteral("ERR!"), QStringLiteral("Target Position Error"));
        emit targetRollback();
        return false;
    }
    for (std::size_t i = 0; i < 6; ++i)
        target_pos[i] = r[i + 1].asDouble();
    showConverted(in, false, target_pos);
    return true;
}

void JogEngine::record() {
    // Without a reading there is nothing safe to come back to.
    if (!get_position()) return;
    // Room is made before the push, so the list never grows past kBackStackSize; the oldest
    // position is the one given up.
    if (static_cast<int>(before.size()) >= kBackStackSize) before.pop_front();
    before.push_back({curpos, curjnt.joints});
}

// Wraps one motion command in permission, guard check and error report. The reply comes back in
// each case, so callers need only test accepted() and must not report a refusal again.
pyjson::Value JogEngine::sendMove(const std::function<pyjson::Value(rblib3::Robot &)> &move) {
    auto rb = client();
    // Without a connection the reply is made up in the form of a refusal. Its code 99, 1 differs
    // from the 99, 2 of a dropped move, tested below.
    if (!rb) return pyjson::Value::array({false, 99, 1});
    rb->acq_permission();
    pyjson::Value r;
    {
        // A hold the guard has stopped meanwhile sends no motion after its stop.
        rblib3::CancelIf stopped([this] { return guard_.stopped(); });
        // The move has to run inside this block, because the cancel condition ends with it.
        r = move(*rb);
    }
    rb->rel_permission();
    // A dropped move means that the guard has stopped the hold and shown its own text. Turning the
    // motion text on here would undo that.
    if (refusedWith(r, 99, 2)) return r;
    state_.setMotionText(true);
    if (!accepted(r)) {
        // Nothing moves: the box that follows is no reason to stop again.
        settleHold();
        rb->abortm();
        message(QStringLiteral("ERR!"), QString::fromStdString(err::message(r)));
    }
    return r;
}

// --- Move to ------------------------------------------------------------------------

int JogEngine::effectiveMoveKind() const {
    // A point-to-point move with the joint fields in charge goes out as a plain joint move, which
    // needs neither posture nor solver. All other modes pass through unchanged.
    if (moveto_mode == MOVETO_PTP && mode == MODE_JNTMOVE) return MOVETO_JNT;
    return moveto_mode;
}

// Only part of the arguments counts for each kind: joints alone for MOVETO_JNT, pose with posture,
// multiturn and solver for MOVETO_PTP, pose and posture for the rest. Hand alignment would fall
// into that last branch, so callers sort it out beforehand.
pyjson::Value JogEngine::sendMoveOf(int kind, const std::array<double, 6> &p, long long posture,
                                    long long multiturn, const std::array<double, 6> &j, bool useCC) {
    if (kind == MOVETO_JNT)
        return sendMove([&](rblib3::Robot &rb) {
            return rb.jntmove(j[0], j[1], j[2], j[3], j[4], j[5], jnt_spd, 0.4, 0.4);
        });
    if (kind == MOVETO_PTP) {
        const long long solver = useCC ? SOLVER_CC : SOLVER_NO_CC;
        // Capturing by reference is fine here: sendMove runs the function before it returns and
        // does not keep it.
        return sendMove([&](rblib3::Robot &rb) {
            return rb.ptpmove_mt(p[0], p[1], p[2], p[3], p[4], p[5], posture, -1, multiturn, solver, jnt_spd,
                                 0.4, 0.4);
        });
    }
    return sendMove([&](rblib3::Robot &rb) {
        return rb.cpmove(p[0], p[1], p[2], p[3], p[4], p[5], posture, -1, move_cp_spd, 0.4, 0.4);
    });
}

void JogEngine::Teach_movetobutton_pressed(const TargetInput &in) {
    qCInfo(lcMotion, "Start Teach_movetobutton_pressed");
    history("moveto target", "Button", "Pressed");
    // The path worker sends a row only while this is 1 or 2, so -1 keeps it from sending during
    // the move.
    thread_flag = -1;
    try {
        const int kind = effectiveMoveKind();
        // A copy, because the conversion writes its results into the fields and the caller's input
        // is const.
        TargetInput shown = in;
        if (!cal_target(shown)) {
            ret_moveto = false;
        } else if (kind == MOVETO_HND) {
            hand_align("moveto target");
            ret_moveto = true;
        } else if (format_target(shown)) {
            // The position is read before the move goes out, so Back leads to where the robot
            // stood at this press.
            record();
            // The hold must begin before the send: sendMove asks the guard whether this hold has
            // been stopped.
            beginHold(Hold::Single, "moveto target");
            const pyjson::Value r =
                sendMoveOf(kind, target_pos, target_posture, target_multiturn, target_jnt, shown.useCC);
            // sendMove has already dealt with the refusal, box and abort included.
            if (!accepted(r)) return;
            const bool clear = showAcceptedStatus(jogcore::Motion::Move, kind == MOVETO_JNT);
            if (!clear && kind == MOVETO_LIN && !state_.gates().singular) {
                // An accepted move carries no error codes; then the status text says it.
                const QString why = r.size() >= 3
                                        ? QString::fromStdString(err::message(r[1].asInt(), r[2].asInt()))
                                        : QStringLiteral("Close to Singular Point");
                message(QStringLiteral("ERR!"), why);
                return;
            }
            platform::sleep(0.01);
            ret_moveto = true;
        } else {
            ret_moveto = true;
        }
        qCInfo(lcMotion, "Finish Teach_movetobutton_pressed");
    } catch (const std::exception &e) {
        qCWarning(lcMotion, "Exception from Teach_movetobutton_pressed\nfile name:%s\nerror line :%d\n%s",
                  __FILE__, __LINE__, e.what());
        // The exception may come from a bad field or from the link. In the second case a move may
        // be under way, so a stop is sent whichever it was.
        if (auto rb = client()) rb->abortm();
    }
}

void JogEngine::Teach_movetobutton_released(const TargetInput &in) {
    // Stopped by the guard already: nothing twice.
    if (!endHold()) return holdDone();
    // The stop goes out before anything else the release does.
    releaseStop();
    history("moveto target", "Button", "Released");
    // No value yet counts as false: without a completed press there is no arrival to look for.
    if (ret_moveto.value_or(false)) {
        if (moveto_mode != MOVETO_HND)
            check_arrived_target(in);
        else
            check_align_complete();
    }
    platform::sleep(0.05);
    state_.setMotionText(false);
    holdDone();
}

// --- Back ---------------------------------------------------------------------------------

void JogEngine::Teach_movebacktobutton_pressed(bool useCC) {
    history("back", "Button", "Pressed");
    thread_flag = -1;
    // With nothing to go back to, no hold is started and no command sent.
    if (before.empty()) return;
    // The entry is only read here. It leaves the list once arrival is confirmed, so a Back let go
    // halfway can be pressed again for the same position.
    const BackEntry top = before.back();
    // Hand alignment comes back along a line.
    const int kind = effectiveMoveKind() == MOVETO_HND ? MOVETO_LIN : effectiveMoveKind();
    beginHold(Hold::Single, "back");
    // A position read without a multiturn value is sent with 0; only the point-to-point kind uses
    // it.
    const pyjson::Value r =
        sendMoveOf(kind, top.pos.pose, top.pos.posture, top.pos.multiturn.value_or(0), top.joints, useCC);
    if (!accepted(r)) return;
    showAcceptedStatus(jogcore::Motion::Move, kind == MOVETO_JNT);
    platform::sleep(0.01);
}

void JogEngine::Teach_movebacktobutton_released(bool useCC) {
    if (!endHold()) return holdDone();
    releaseStop();
    history("back", "Button", "Released");
    if (ret_moveto.value_or(false)) check_arrived_back(useCC);
    platform::sleep(0.05);
    state_.setMotionText(false);
    holdDone();
}

// --- Arrival --------------------------------------------------------------------------------

void JogEngine::check_arrived_target(const TargetInput &in) {
    // The result need not be tested here, since the accepted flags of the reading are checked
    // before each comparison.
    get_position();
    const auto f = readFields(in);
    if (f.result == jogcore::TargetFields::NotANumber) return;
    if (mode == MODE_JNTMOVE) {
        if (curjnt.accepted && jogcore::poseMatches(curjnt.joints, f.joints))
            message(QStringLiteral("MoveTo"), QStringLiteral("Target Arrived"));
        return;
    }
    if (!curpos.accepted || !jogcore::poseMatches(curpos.pose, f.pose)) return;
    const bool posture = curpos.posture == f.posture;
    // A reading without a multiturn value counts as a mismatch, but that matters only when useCC
    // is set.
    const bool turns = curpos.multiturn && *curpos.multiturn == f.multiturn;
    if (posture && (!in.useCC || turns))
        message(QStringLiteral("MoveTo"), QStringLiteral("Target Arrived"));
    else
        qCInfo(lcMotion, "Posture or Multiturn Value is wrong.");
}

void JogEngine::check_arrived_back(bool useCC) {
    if (before.empty()) return;
    get_position();
    const BackEntry &top = before.back();
    bool match;
    if (mode == MODE_JNTMOVE) {
        match = curjnt.accepted && jogcore::poseMatches(curjnt.joints, top.joints);
    } else {
        // Two missing multiturn values compare equal here, unlike in check_arrived_target, so a
        // position recorded without one can still be reached with useCC.
        match = curpos.accepted && jogcore::poseMatches(curpos.pose, top.pos.pose) &&
                top.pos.posture == curpos.posture && (!useCC || top.pos.multiturn == curpos.multiturn);
    }
    if (!match) return;
    message(QStringLiteral("MoveTo"), QStringLiteral("Target Arrived\n(BackTo Last Position)"));
    // Dropped last, as top refers to this entry. With A, B, C recorded, arriving at C makes B the
    // goal of the next Back.
    before.pop_back();
}
