// The virtual robot controller: arm state, motion queue and interpolation,
// tools, I/O words, safety inputs and the command set of the JSON command
// server. Every public method is thread-safe; command server threads, the
// control channel, the status publisher and the other services of the virtual
// controller all call in here.
#pragma once

#include "platform/pyjson.h"
#include "sim/kinematics.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sim {

struct Settings {
    std::string model = "QMH0650P";
    std::string serial = "QX90SIM-0001";
    std::string mcsVersion = "V1.3.1-r2";
    std::string mcsBuild = "20261201";
    // Answer of the version command: major, minor, patch. Minor 8 or more (or a
    // major of 1 or more) means joint values travel in degrees and millimetres.
    std::array<int, 3> apiVersion{0, 7, 0};
    int hwVersion = 1;                 // four bits shown by the pendant as the hardware version
    std::optional<Joints> startJoints; // default: the model's rest position
    bool servoOn = true;
    int keyMode = 3;      // 3 = TEACH, 0 = AUTO
    double speedup = 1.0; // motion runs this many times faster than real time
    double tick = 0.004;  // interpolation period, seconds
};

enum class Alarm { Singular, SpeedLimit, AngleLimit };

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
    struct Session {
        int holds = 0; // nested acquisitions of the permission
    };
    struct Path;
    struct Motion;
    struct Outcome {
        int group = 0, code = 0; // 0, 0 = completed
    };

    void run();
    void step(double dt);
    bool advance(double &dt); // true when the active motion ended
    void activateNext();
    void switchOutputs(Motion &m, double s);
    void finishActive(Outcome o);
    void abortAllLocked(Outcome o);
    pyjson::Value dispatch(std::unique_lock<std::mutex> &lk, int session, int cmd, const pyjson::Value &p);
    pyjson::Value queueMotion(std::unique_lock<std::mutex> &lk, std::unique_ptr<Motion> m);
    std::unique_ptr<Motion> planJoint(const Joints &from, const Joints &to, double speed, double acc,
                                      double dec, Outcome *err) const;
    std::unique_ptr<Motion> planCartesian(const Joints &from, std::unique_ptr<Path> path, int posture,
                                          double speed, double acc, double dec, Outcome *err) const;
    bool mayMove(int session, Outcome *err) const;
    bool holdsPermission(int session, Outcome *err) const;
    Frame tcp(const Joints &q) const;
    pyjson::Value poseResult(const Joints &q, bool withMultiturn) const;
    pyjson::Value jointsResult(const Joints &q) const;
    double jointFromWire(double v) const;
    double jointToWire(double v) const;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    Settings settings_;
    std::unique_ptr<Kinematics> kin_;
    Joints q_;
    Joints planEnd_; // joints where the last queued motion ends
    std::map<int, Session> sessions_;
    int nextSession_ = 1;
    int holder_ = 0;

    std::deque<std::unique_ptr<Motion>> queue_;
    std::unique_ptr<Motion> active_;
    std::map<std::uint64_t, Outcome> outcomes_;
    std::uint64_t nextMotion_ = 1;
    double tau_ = 0; // profile time of the active motion
    bool lastNoDecel_ = false;
    bool throttled_ = false;
    bool suspended_ = false;

    bool async_ = false;
    bool pass_ = false;
    double overlap_ = 0;
    long long zone_ = 0;
    double orientSpeed_ = 50.0; // degrees per second, set by slspeed
    std::array<Frame, 16> tools_{};
    int tool_ = 0;
    std::uint32_t brakesReleased_ = 0;
    std::map<int, std::array<double, 4>> mdo_;
    std::uint32_t mdoEnabled_ = 0;

    bool servo_ = true;
    bool estop_ = false;
    bool enable_ = true;
    int key_ = 3;
    std::array<int, 3> forced_{-1, -1, -1};
    std::map<int, std::uint32_t> io_;
    std::string teachModeFile_ = "0";

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sim
