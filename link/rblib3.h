// The client of the controller's JSON command server: one TCP connection,
// one lock, one method per controller command.
//
// Callers work in millimetres and degrees; the client converts to metres and
// radians on the way out and back. Every command method returns the result list
// (an array whose element 0 is the success flag; a refusal is [false, group,
// code], see link/err.h), or a plain false when the request could not be written.
//
// Errors raised to the caller:
//   RobotError          the controller refused the version query in open(), or
//                       a command was given the wrong number or kind of values;
//   pyjson::JsonError   a reply that is not one JSON object with "cmd" and a
//                       "results" list, that was cut short, that is longer than
//                       kMaxReply, or whose result list is too short to convert.
// A reply that does not come within the receive time-out, and any failure the
// operating system reports on the socket during an exchange (reset, broken
// pipe, a reconnect refused), are not errors: the exchange ends with the
// link-failure result [false, 99, 1] and a warning. An exchange a CancelIf of
// its thread calls off is never sent and ends with [false, 99, 2].
// After a time-out, a socket failure, two replies in a row for another command,
// or a reply that cannot be read, the connection is dropped (what comes next on
// it could be taken for a later command's reply) and the next command connects
// again first.
#pragma once

#include "link/command_ids.h"
#include "platform/pyjson.h"
#include "platform/tcp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace rblib3 {

class RobotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The version of this client library: [0, 3, 1, 0].
pyjson::Value version_rblib();

// How a command's successful result list is converted back to pendant units.
enum class Result {
    None,
    Pose,   // elements 1-3 metres to millimetres, 4-6 radians to degrees
    PoseMt, // as Pose, and element 9 (multiturn) as an integer
    Joints, // elements 1-6 radians to degrees unless joints travel as given
};

// One controller command: its identifier, method name, the layout of its
// "params" and the names of the caller's values in order.
//
// Layout letters, one per caller value, consumed in order; "[" and "]" nest:
//   i  integer            r  real              a  as given
//   m  real, / 1000       g  real, degrees to radians
//   j  joint: real as given with linear-joint support, else degrees to radians
//   T  multiturn, integer          W  multiturn, as given
//   s  solver option, integer      S  solver option, as given
// A solver option is sent as 0 when the multiturn before it has all of its top
// eight bits set.
struct Command {
    int id;
    const char *name;
    const char *layout;
    const char *args; // blank-separated names, caller's order
    Result result;
    unsigned flags;
    std::size_t arity() const;
};
constexpr unsigned kPrintRequest = 1;  // the request text is also printed on standard output
constexpr unsigned kResendOnEmpty = 2; // an empty reply makes the request be sent again
// The stop: it goes out right after the exchange in flight, ahead of every
// exchange still waiting for the connection.
constexpr unsigned kGoesFirst = 4;

// While one lives, an exchange of its thread that gets the connection when
// `cancelled` says so is not sent and returns [false, 99, 2]. A worker whose
// motion is decided before its stop comes uses it, so that a motion that would
// go out after a stop that overtook it is dropped instead. Not for stops.
class CancelIf {
public:
    explicit CancelIf(std::function<bool()> cancelled);
    ~CancelIf();
    CancelIf(const CancelIf &) = delete;
    CancelIf &operator=(const CancelIf &) = delete;

private:
    std::function<bool()> cancelled_;
    const std::function<bool()> *outer_;
};

// All 61 commands, in identifier order.
const std::vector<Command> &commands();
const Command *findCommand(const std::string &name); // nullptr when unknown
const Command *findCommand(int id);

class Robot : public CommandIds {
public:
    static constexpr std::size_t _N_RCVBUF = 1024;      // bytes asked for in one read
    static constexpr std::size_t kMaxReply = 64 * 1024; // a longer reply is refused
    static constexpr int kMaxResends = 3;               // jntrmove's resends after an empty reply
    // How long a stop keeps trying for the lock before it sleeps on it.
    static constexpr std::chrono::microseconds kStopSpin{500};

    // Seconds without a reply before an exchange counts as a link failure,
    // unless the settings say otherwise.
    static constexpr double kReceiveTimeout = 3.0;

    // Stores the address; does not connect. receiveTimeout is in seconds;
    // 0 or less waits for ever.
    Robot(std::string host, int port, double receiveTimeout = kReceiveTimeout);
    ~Robot();
    Robot(const Robot &) = delete;
    Robot &operator=(const Robot &) = delete;

    // Connects unless connected, then asks the controller's version and sets
    // linear-joint support from it. False when the connection cannot be made;
    // raises RobotError("Error! Unable to open rblib.") when the version query fails.
    bool open();
    // Releases the robot permission and closes the connection; nothing when
    // closed. Never raises: a failing release is logged and the socket closed anyway.
    void close();
    // True from a successful connect until close(), across a dropped connection.
    bool isOpen() const;

    double receiveTimeout() const { return _timeout.load(); }
    void setReceiveTimeout(double seconds) { _timeout.store(seconds); }
    bool linearJointSupport() const { return _linear_joint_support.load(); }
    // Exchanges called but not yet started: waiting for the one in flight,
    // or for a stop to go first.
    int waitingExchanges() const { return _waiting.load(); }

    // Checks reply `buff` for command `cmd`: an empty reply and two replies in a
    // row for another command give [false, 99, 1]; a first mismatch is followed
    // by one more read. Returns the reply's result list.
    pyjson::Value chkRes(int cmd, const std::string &buff);

    // The request text for `c` with the caller's values (no I/O). Raises
    // RobotError on a wrong count or a value that is not a (finite) number.
    std::string request(const Command &c, const std::vector<pyjson::Value> &args) const;
    // Runs one command by descriptor or by name, values in the caller's units.
    pyjson::Value call(const Command &c, const std::vector<pyjson::Value> &args);
    pyjson::Value call(const std::string &name, const std::vector<pyjson::Value> &args);

    // One method per command, values in the caller's order and units. A client
    // that is not connected (never opened, or closed) cannot write the request:
    // "tx error" is printed and plain false returned.
    pyjson::Value nop() { return run(_NOP, {}); }
    pyjson::Value svctrl(long long sw) { return run(_SVCTRL, {sw}); }
    pyjson::Value plsmove(long long ax1, long long ax2, long long ax3, long long ax4, long long ax5,
                          long long ax6, double speed, double acct, double dacct) {
        return run(_PLSMOVE, {ax1, ax2, ax3, ax4, ax5, ax6, speed, acct, dacct});
    }
    pyjson::Value mtrmove(double ax1, double ax2, double ax3, double ax4, double ax5, double ax6,
                          double speed, double acct, double dacct) {
        return run(_MTRMOVE, {ax1, ax2, ax3, ax4, ax5, ax6, speed, acct, dacct});
    }
    pyjson::Value jntmove(double j1, double j2, double j3, double j4, double j5, double j6, double speed,
                          double acct, double dacct) {
        return run(_JNTMOVE, {j1, j2, j3, j4, j5, j6, speed, acct, dacct});
    }
    pyjson::Value ptpmove(double x, double y, double z, double rz, double ry, double rx, long long posture,
                          long long rbcoord, double speed, double acct, double dacct) {
        return run(_PTPMOVE, {x, y, z, rz, ry, rx, posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value cpmove(double x, double y, double z, double rz, double ry, double rx, long long posture,
                         long long rbcoord, double speed, double acct, double dacct) {
        return run(_CPMOVE, {x, y, z, rz, ry, rx, posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value settool(long long tid, double offx, double offy, double offz, double offrz, double offry,
                          double offrx) {
        return run(_SETTOOL, {tid, offx, offy, offz, offrz, offry, offrx});
    }
    pyjson::Value changetool(long long tid) { return run(_CHANGETOOL, {tid}); }
    pyjson::Value asyncm(long long sw) { return run(_ASYNCM, {sw}); }
    pyjson::Value passm(long long sw) { return run(_PASSM, {sw}); }
    pyjson::Value overlap(double distance) { return run(_OVERLAP, {distance}); }
    pyjson::Value mark() { return run(_MARK, {}); }
    pyjson::Value jmark() { return run(_JMARK, {}); }
    pyjson::Value ioctrl(const pyjson::Value &wordno, const pyjson::Value &dataL, const pyjson::Value &maskL,
                         const pyjson::Value &dataH, const pyjson::Value &maskH) {
        return run(_IOCTRL, {wordno, dataL, maskL, dataH, maskH});
    }
    pyjson::Value zone(const pyjson::Value &pulse) { return run(_ZONE, {pulse}); }
    pyjson::Value j2r(double j1, double j2, double j3, double j4, double j5, double j6,
                      const pyjson::Value &rbcoord) {
        return run(_J2R, {j1, j2, j3, j4, j5, j6, rbcoord});
    }
    pyjson::Value r2j(double x, double y, double z, double rz, double ry, double rx,
                      const pyjson::Value &posture, const pyjson::Value &rbcoord) {
        return run(_R2J, {x, y, z, rz, ry, rx, posture, rbcoord});
    }
    pyjson::Value syssts(long long typ) { return run(_SYSSTS, {typ}); }
    pyjson::Value trmove(double dx, double dy, double dz, double drz, double dry, double drx, double speed,
                         double acct, double dacct) {
        return run(_TRMOVE, {dx, dy, dz, drz, dry, drx, speed, acct, dacct});
    }
    pyjson::Value abortm() { return run(_ABORTM, {}); }
    pyjson::Value joinm() { return run(_JOINM, {}); }
    pyjson::Value slspeed(double spd) { return run(_SLSPEED, {spd}); }
    pyjson::Value acq_permission() { return run(_ACQ_PERMISSION, {}); }
    pyjson::Value rel_permission() { return run(_REL_PERMISSION, {}); }
    pyjson::Value set_mdo(long long mdoid, long long portno, long long value, long long kind,
                          double distance) {
        return run(_SET_MDO, {mdoid, portno, value, kind, distance});
    }
    pyjson::Value enable_mdo(long long bitfield) { return run(_ENABLE_MDO, {bitfield}); }
    pyjson::Value disable_mdo(long long bitfield) { return run(_DISABLE_MDO, {bitfield}); }
    pyjson::Value pmark(long long sw) { return run(_PMARK, {sw}); }
    pyjson::Value version() { return run(_VERSION, {}); }
    pyjson::Value encrst(long long bitfield) { return run(_ENCRST, {bitfield}); }
    pyjson::Value saveparams() { return run(_SAVEPARAMS, {}); }
    pyjson::Value calcplsoffset(long long typ, long long bitfield) {
        return run(_CALCPLSOFFSET, {typ, bitfield});
    }
    pyjson::Value set_log_level(long long level) { return run(_SET_LOG_LEVEL, {level}); }
    pyjson::Value fsctrl(long long cmd) { return run(_FSCTRL, {cmd}); }
    pyjson::Value ptpplan(double x, double y, double z, double rz, double ry, double rx, long long posture,
                          long long rbcoord, double speed, double acct, double dacct) {
        return run(_PTPPLAN, {x, y, z, rz, ry, rx, posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value cpplan(double x, double y, double z, double rz, double ry, double rx, long long posture,
                         long long rbcoord, double speed, double acct, double dacct) {
        return run(_CPPLAN, {x, y, z, rz, ry, rx, posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value ptpplan_w_sp(double sx, double sy, double sz, double srz, double sry, double srx,
                               long long sposture, long long srbcoord, double x, double y, double z,
                               double rz, double ry, double rx, long long posture, long long rbcoord,
                               double speed, double acct, double dacct) {
        return run(_PTPPLAN_W_SP, {sx, sy, sz, srz, sry, srx, sposture, srbcoord, x, y, z, rz, ry, rx,
                                   posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value cpplan_w_sp(double sx, double sy, double sz, double srz, double sry, double srx,
                              long long sposture, long long srbcoord, double x, double y, double z, double rz,
                              double ry, double rx, long long posture, long long rbcoord, double speed,
                              double acct, double dacct) {
        return run(_CPPLAN_W_SP, {sx, sy, sz, srz, sry, srx, sposture, srbcoord, x, y, z, rz, ry, rx, posture,
                                  rbcoord, speed, acct, dacct});
    }
    pyjson::Value sysctrl(long long ctrlid, long long arg) { return run(_SYSCTRL, {ctrlid, arg}); }
    pyjson::Value optcpmove(double x, double y, double z, double rz, double ry, double rx, long long posture,
                            long long rbcoord, double speed, double acct, double dacct) {
        return run(_OPTCPMOVE, {x, y, z, rz, ry, rx, posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value optcpplan(double x, double y, double z, double rz, double ry, double rx, long long posture,
                            long long rbcoord, double speed, double acct, double dacct) {
        return run(_OPTCPPLAN, {x, y, z, rz, ry, rx, posture, rbcoord, speed, acct, dacct});
    }
    pyjson::Value ptpmove_mt(double x, double y, double z, double rz, double ry, double rx, long long posture,
                             long long rbcoord, long long multiturn, const pyjson::Value &solver,
                             double speed, double acct, double dacct) {
        return run(_PTPMOVE_MT,
                   {x, y, z, rz, ry, rx, posture, rbcoord, multiturn, solver, speed, acct, dacct});
    }
    pyjson::Value mark_mt() { return run(_MARK_MT, {}); }
    pyjson::Value j2r_mt(double j1, double j2, double j3, double j4, double j5, double j6,
                         const pyjson::Value &rbcoord) {
        return run(_J2R_MT, {j1, j2, j3, j4, j5, j6, rbcoord});
    }
    pyjson::Value r2j_mt(double x, double y, double z, double rz, double ry, double rx,
                         const pyjson::Value &posture, const pyjson::Value &rbcoord,
                         const pyjson::Value &multiturn, const pyjson::Value &solver) {
        return run(_R2J_MT, {x, y, z, rz, ry, rx, posture, rbcoord, multiturn, solver});
    }
    pyjson::Value ptpplan_mt(double x, double y, double z, double rz, double ry, double rx, long long posture,
                             long long rbcoord, long long multiturn, long long solver, double speed,
                             double acct, double dacct) {
        return run(_PTPPLAN_MT,
                   {x, y, z, rz, ry, rx, posture, rbcoord, multiturn, solver, speed, acct, dacct});
    }
    pyjson::Value ptpplan_w_sp_mt(double sx, double sy, double sz, double srz, double sry, double srx,
                                  long long sposture, long long srbcoord, long long smultiturn,
                                  long long ssolver, double x, double y, double z, double rz, double ry,
                                  double rx, long long posture, long long rbcoord, long long multiturn,
                                  long long solver, double speed, double acct, double dacct) {
        return run(_PTPPLAN_W_SP_MT,
                   {sx, sy, sz, srz, sry,     srx,     sposture,  srbcoord, smultiturn, ssolver, x,    y,
                    z,  rz, ry, rx,  posture, rbcoord, multiturn, solver,   speed,      acct,    dacct});
    }
    pyjson::Value jntrmove(double j1, double j2, double j3, double j4, double j5, double j6, double speed,
                           double acct, double dacct) {
        return run(_JNTRMOVE, {j1, j2, j3, j4, j5, j6, speed, acct, dacct});
    }
    pyjson::Value jntrmove_wo_chk(double j1, double j2, double j3, double j4, double j5, double j6,
                                  double speed, double acct, double dacct) {
        return run(_JNTRMOVE_WO_CHK, {j1, j2, j3, j4, j5, j6, speed, acct, dacct});
    }
    pyjson::Value cprmove(double dx, double dy, double dz, double drz, double dry, double drx, double speed,
                          double acct, double dacct) {
        return run(_CPRMOVE, {dx, dy, dz, drz, dry, drx, speed, acct, dacct});
    }
    pyjson::Value cprplan(double dx, double dy, double dz, double drz, double dry, double drx, double speed,
                          double acct, double dacct) {
        return run(_CPRPLAN, {dx, dy, dz, drz, dry, drx, speed, acct, dacct});
    }
    pyjson::Value cprplan_w_sp(double sx, double sy, double sz, double srz, double sry, double srx,
                               long long sposture, long long srbcoord, double dx, double dy, double dz,
                               double drz, double dry, double drx, double speed, double acct, double dacct) {
        return run(_CPRPLAN_W_SP, {sx, sy, sz, srz, sry, srx, sposture, srbcoord, dx, dy, dz, drz, dry, drx,
                                   speed, acct, dacct});
    }
    pyjson::Value suspendm(double tmout) { return run(_SUSPENDM, {tmout}); }
    pyjson::Value resumem() { return run(_RESUMEM, {}); }
    pyjson::Value getmt(double bx, double by, double bz, double brz, double bry, double brx,
                        long long posture, long long rbcoord, long long multiturn, const pyjson::Value &str_x,
                        const pyjson::Value &str_y, const pyjson::Value &str_z, const pyjson::Value &str_rz,
                        const pyjson::Value &str_ry, const pyjson::Value &str_rx) {
        return run(_GETMT, {bx, by, bz, brz, bry, brx, posture, rbcoord, multiturn, str_x, str_y, str_z,
                            str_rz, str_ry, str_rx});
    }
    pyjson::Value relbrk(long long bitfield) { return run(_RELBRK, {bitfield}); }
    pyjson::Value clpbrk(long long bitfield) { return run(_CLPBRK, {bitfield}); }
    pyjson::Value arcmove(double px, double py, double pz, double prz, double pry, double prx,
                          long long pposture, long long prbcoord, double x, double y, double z, double rz,
                          double ry, double rx, long long posture, long long rbcoord, double speed,
                          double acct, double dacct, long long orientation) {
        return run(_ARCMOVE, {px, py, pz, prz, pry,     prx,     pposture, prbcoord, x,     y,
                              z,  rz, ry, rx,  posture, rbcoord, speed,    acct,     dacct, orientation});
    }
    pyjson::Value cirmove(double ax, double ay, double az, double arz, double ary, double arx,
                          long long aposture, long long arbcoord, double bx, double by, double bz, double brz,
                          double bry, double brx, long long bposture, long long brbcoord, double speed,
                          double acct, double dacct, long long orientation) {
        return run(_CIRMOVE, {ax, ay,  az,  arz, ary,      arx,      aposture, arbcoord, bx,    by,
                              bz, brz, bry, brx, bposture, brbcoord, speed,    acct,     dacct, orientation});
    }
    pyjson::Value mmark() { return run(_MMARK, {}); }

private:
    pyjson::Value run(int id, std::initializer_list<pyjson::Value> args);
    pyjson::Value exchange(const Command &c, const std::string &text);
    pyjson::Value chkResLocked(int cmd, const std::string &buff);
    std::string readReply(double deadline);
    pyjson::Value convertResult(const Command &c, pyjson::Value res) const;
    void dropConnection();

    const std::string _host;
    const int _port;
    mutable std::mutex _lock;
    // Stops (kGoesFirst) called and not yet through. Whoever gets _lock
    // without being one of them hands it back on _stopsThrough until they are
    // none, so the next request on the wire after the one in flight is a stop.
    std::atomic<int> _stops{0};
    std::condition_variable _stopsThrough; // with _lock
    std::atomic<int> _waiting{0};
    platform::TcpStream _sock;
    std::atomic<bool> _linear_joint_support{false};
    std::atomic<double> _timeout;
    std::string _rx; // bytes read past the end of the last reply
    // The connection was dropped out of step (see above); the next command
    // connects again.
    bool _reconnect = false;
};

} // namespace rblib3
