/*
 * Shares one ControllerState between a motion thread and callers on other threads. The thread
 * sleeps, measures the time that passed and steps the state by it, while the public methods lock
 * the mutex and forward to the part of the state concerned. Inputs that may end a motion pass the
 * outcome from Safety to abortIf under the same lock, so no step runs in between.
 */
#include "sim/controller.h"

#include "platform/clock.h"
#include "platform/thread_name.h"
#include "sim/command_set.h"

namespace sim {

// The thread starts in the body, when the state, the mutex and the stop flag that run uses already
// exist.
Controller::Controller(Settings s) : st_(std::move(s)) {
    thread_ = std::thread([this] {
        platform::nameThisThread("motion");
        run();
    });
}

// The join must happen without the mutex, since run may still need it for a last step; shutdown
// has released it by then.
Controller::~Controller() {
    shutdown();
    thread_.join();
}

// May run twice, once before the servers stop and again from the destructor. The flag ends run,
// and the queue's own shutdown ends the waits.
void Controller::shutdown() {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
    st_.motion.shutdown();
}

void Controller::run() {
    double last = platform::clock().monotonic();
    while (!stop_) {
        // Sleeps before taking the lock, so other threads can reach the state between steps.
        platform::sleep(st_.settings.tick);
        double now = platform::clock().monotonic();
        std::lock_guard<std::mutex> lk(mu_);
        // Uses measured time and not the nominal tick, so a late wake-up does not slow the arm:
        // 0.02 s passed at speedup 5 gives a step of 0.1 s. Time spent waiting for the lock counts
        // towards the next step.
        st_.step((now - last) * st_.settings.speedup);
        last = now;
    }
}

int Controller::openSession() {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.safety.openSession();
}

void Controller::closeSession(int session) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.safety.closeSession(session);
}

// A unique_lock, because handlers such as joinm hand it to a wait that must be able to release it.
pyjson::Value Controller::execute(int session, int cmd, const pyjson::Value &params) {
    std::unique_lock<std::mutex> lk(mu_);
    return runCommand(st_, lk, session, cmd, params);
}

// The whole snapshot is taken under one lock, so its fields belong to the same moment.
std::string Controller::statusRecord() const {
    std::lock_guard<std::mutex> lk(mu_);
    return formatStatusRecord(st_.snapshot());
}

void Controller::setEmergencyStop(bool pressed) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.abortIf(st_.safety.pressEmergencyStop(pressed));
}

void Controller::setEnableSwitch(bool enabled) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.abortIf(st_.safety.setEnable(enabled));
}

void Controller::setKeySwitch(int mode) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.safety.setKey(mode);
}

// Passes false where the svctrl command passes true. On refusal the error text is optional and
// nothing is aborted.
bool Controller::setServo(bool on, std::string *error) {
    std::lock_guard<std::mutex> lk(mu_);
    Outcome abort;
    if (!st_.safety.switchServo(on, false, &abort)) {
        if (error) *error = "emergency stop is pressed";
        return false;
    }
    st_.abortIf(abort);
    return true;
}

void Controller::forceAlarm(Alarm a, int value) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.alarms.force(a, value);
}

void Controller::setIoWord(int word, std::uint32_t value) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.io.set(word, value);
}

std::uint32_t Controller::ioWord(int word) const {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.io.get(word);
}

void Controller::setTeachModeFile(const std::string &text) {
    std::lock_guard<std::mutex> lk(mu_);
    st_.teachModeFile = text;
}

// Both checks and the move share one lock, so no motion can start after the test.
bool Controller::place(const Joints &q, std::string *error) {
    std::lock_guard<std::mutex> lk(mu_);
    if (st_.motion.moving()) {
        if (error) *error = "the arm is moving";
        return false;
    }
    if (!withinLimits(*st_.kin, q)) {
        if (error) *error = "outside the joint ranges";
        return false;
    }
    st_.motion.place(q);
    return true;
}

bool Controller::setSetting(const std::string &name, const std::string &value, std::string *error) {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.setSetting(name, value, error);
}

Joints Controller::joints() const {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.motion.joints();
}

int Controller::bufferedMotions() const {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.motion.buffered();
}

int Controller::permissionHolder() const {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.safety.holder();
}

int Controller::sessionCount() const {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.safety.sessionCount();
}

bool Controller::linearJointSupport() const {
    std::lock_guard<std::mutex> lk(mu_);
    return st_.linearJointSupport();
}

} // namespace sim
