// The virtual robot controller: its state (sim/controller_state.h), the thread
// that moves the arm, and the entry points of the command server, the control
// channel, the status publisher and the other services. Every public method
// is thread-safe; one mutex guards the whole state.
#pragma once

#include "platform/pyjson.h"
#include "sim/controller_state.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class Controller {
public:
    explicit Controller(Settings s);
    ~Controller();
    // Ends every wait (synchronous motion, joinm) and the interpolation; called
    // before the servers stop so that no connection thread stays blocked.
    void shutdown();
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    // One command connection = one session; closing it drops its permission.
    int openSession();
    void closeSession(int session);

    // Runs one request and returns its result list. A motion command in
    // synchronous mode returns when the motion has ended.
    pyjson::Value execute(int session, int cmd, const pyjson::Value &params);

    // The status record: one comma-separated line (no line break) of 33 fields.
    std::string statusRecord() const;

    // Control side (tests, demonstrations, other services).
    void setEmergencyStop(bool pressed);
    void setEnableSwitch(bool enabled);
    void setKeySwitch(int mode); // 0 ... 3
    bool setServo(bool on, std::string *error);
    void forceAlarm(Alarm a, int value); // -1 = computed, 0 / 1 = forced
    void setIoWord(int word, std::uint32_t value);
    std::uint32_t ioWord(int word) const;
    void setTeachModeFile(const std::string &text);
    // Moves the arm at once to the joints (only while nothing moves).
    bool place(const Joints &q, std::string *error);
    // Settings that may change while running: model, serial, mcs-version,
    // mcs-build, api-version, hw-version, speedup.
    bool setSetting(const std::string &name, const std::string &value, std::string *error);

    Joints joints() const;
    int bufferedMotions() const;
    int permissionHolder() const; // session id, 0 when free
    int sessionCount() const;
    bool linearJointSupport() const;

private:
    void run();

    mutable std::mutex mu_;
    ControllerState st_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sim
