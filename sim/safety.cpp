/*
 * Decides which session may command the arm and whether power, stop and enable states allow it.
 * One session at a time is the holder, and holds_ counts its nested acquisitions. Refusals are
 * only returned as outcomes; the caller has to act on them.
 */
#include "sim/safety.h"
#include "platform/log.h"

#include <QtGlobal>

namespace sim {

// Ids start at 1 because 0 in holder_ means that nobody has the permission.
int Safety::openSession() {
    int id = nextSession_++;
    holds_[id] = 0;
    return id;
}

void Safety::closeSession(int session) {
    holds_.erase(session);
    if (holder_ == session) holder_ = 0;
}

Outcome Safety::acquire(int session) {
    if (holder_ && holder_ != session) return {3, 18};
    holder_ = session;
    ++holds_[session];
    return {};
}

// After two acquires the first release leaves a count of 1 and keeps the permission; the second
// frees it. A call from another session changes nothing.
void Safety::release(int session) {
    if (holder_ == session && --holds_[session] <= 0) {
        holds_[session] = 0;
        holder_ = 0;
    }
}

Outcome Safety::configurationRefusal(int session) const {
    if (holder_ == session) return {};
    return holder_ ? Outcome{3, 18} : Outcome{3, 1};
}

Outcome Safety::motionRefusal(int session) const {
    if (Outcome o = configurationRefusal(session); !o.ok()) return o;
    if (estop_ || !enable_) return {3, 15};
    if (!servo_) return {3, 1};
    return {};
}

// Only the change to pressed yields an abort. Releasing the stop leaves the servo off, so it needs
// switchServo again.
Outcome Safety::pressEmergencyStop(bool pressed) {
    Outcome abort;
    if (pressed && !estop_) {
        abort = {3, 15};
        servo_ = false;
        qCInfo(lcSim, "emergency stop pressed");
    } else if (!pressed && estop_) {
        qCInfo(lcSim, "emergency stop released");
    }
    estop_ = pressed;
    return abort;
}

Outcome Safety::setEnable(bool enabled) {
    enable_ = enabled;
    return enabled ? Outcome{} : Outcome{3, 15};
}

bool Safety::switchServo(bool on, bool needEnable, Outcome *abort) {
    if (on && (estop_ || (needEnable && !enable_))) return false;
    servo_ = on;
    *abort = on ? Outcome{} : Outcome{3, 1};
    return true;
}

Outcome Safety::brakes(bool release, std::uint32_t bits) {
    if (servo_) return {3, 4};
    brakesReleased_ = release ? brakesReleased_ | bits : brakesReleased_ & ~bits;
    return {};
}

} // namespace sim
