// Safety state and the robot permission of the virtual controller: servo
// power, emergency stop, enable switch, key switch, brakes, and which command
// session may move the arm. Guarded by the controller's mutex; the controller
// aborts the motion queue when a method says so.
#pragma once

#include "sim/motion_queue.h"

#include <cstdint>
#include <map>

namespace sim {

class Safety {
public:
    Safety(bool servoOn, int keyMode) : servo_(servoOn), key_(keyMode) {}

    // One command connection = one session; closing it drops its permission.
    int openSession();
    void closeSession(int session);
    int sessionCount() const { return static_cast<int>(holds_.size()); }
    int holder() const { return holder_; } // session id, 0 when free

    // Permission acquisitions nest; the session keeps it until it has
    // released it as often as it acquired it.
    Outcome acquire(int session);
    void release(int session);
    // Refusals of configuration changes and of motion for `session`.
    Outcome configurationRefusal(int session) const;
    Outcome motionRefusal(int session) const;

    bool servo() const { return servo_; }
    bool estop() const { return estop_; }
    bool enable() const { return enable_; }
    int key() const { return key_; }
    // Whether the arm may move at all now.
    bool armLive() const { return servo_ && !estop_ && enable_; }

    // Each returns the outcome the queued motions end with, or a completed
    // outcome when they may go on.
    Outcome pressEmergencyStop(bool pressed);
    Outcome setEnable(bool enabled);
    // False when power is refused: the emergency stop is pressed or, with
    // `needEnable`, the enable switch released. `abort` as above.
    bool switchServo(bool on, bool needEnable, Outcome *abort);
    void setKey(int mode) { key_ = mode & 3; }
    // Brakes are released and clamped with the servo off only.
    Outcome brakes(bool release, std::uint32_t bits);

private:
    std::map<int, int> holds_; // session -> nested acquisitions of the permission
    int nextSession_ = 1;
    int holder_ = 0;
    bool servo_;
    bool estop_ = false;
    bool enable_ = true;
    int key_;
    std::uint32_t brakesReleased_ = 0;
};

} // namespace sim
