/*
 * Turns a command with values in the pendant's units into a JSON request, sends it over TCP and
 * hands back the controller's result list in the same units. A table gives each command its
 * parameter layout; request() follows it, exchange() sends and reads, chkResLocked() pairs the
 * reply with the command and convertResult() scales the answer. Socket, receive buffer and
 * reconnect flag are shared between threads under one lock, and a waiting abortm goes ahead of the
 * other commands. open() comes first, since it also learns how joint values are scaled; after a
 * link failure the next command reconnects by itself.
 */
#include "rblib3.h"
#include "platform/log.h"

#include <QtGlobal>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace rblib3 {

using pyjson::JsonError;
using pyjson::Value;

namespace {

// The same factors Python's math.radians and math.degrees use, so that the
// numbers on the wire match the controller's own tools to the last bit.
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kRadToDeg = 180.0 / M_PI;

// A row of the table below: the name comes with the identifier.
Command row(int id, const char *layout, const char *args, Result result, unsigned flags) {
    return {id, commandName(id), layout, args, result, flags};
}

// Rows stand in identifier order without gaps, because findCommand(int) indexes by id - 1. In a
// layout, brackets open and close a nested list and every other letter takes one value: m turns
// millimetres into metres, g degrees into radians, j does the same only for controllers without
// linear joint support, i sends an integer, r a real and a the value as given. T and W also record
// the multiturn value that a later s or S looks at. The names beside it need one word per letter,
// since error messages pick them by position.
const std::vector<Command> kCommands = {
    row(Robot::_NOP, "", "", Result::None, kPrintRequest),
    row(Robot::_SVCTRL, "i", "sw", Result::None, 0),
    row(Robot::_PLSMOVE, "[iiiiii]rrr", "ax1 ax2 ax3 ax4 ax5 ax6 speed acct dacct", Result::None, 0),
    row(Robot::_MTRMOVE, "[gggggg]rrr", "ax1 ax2 ax3 ax4 ax5 ax6 speed acct dacct", Result::None, 0),
    row(Robot::_JNTMOVE, "[jjjjjj]rrr", "j1 j2 j3 j4 j5 j6 speed acct dacct", Result::None, 0),
    row(Robot::_PTPMOVE, "[mmmgggii]rrr", "x y z rz ry rx posture rbcoord speed acct dacct", Result::None, 0),
    row(Robot::_CPMOVE, "[mmmgggii]mrr", "x y z rz ry rx posture rbcoord speed acct dacct", Result::None, 0),
    row(Robot::_SETTOOL, "immmggg", "tid offx offy offz offrz offry offrx", Result::None, 0),
    row(Robot::_CHANGETOOL, "i", "tid", Result::None, 0),
    row(Robot::_ASYNCM, "i", "sw", Result::None, 0),
    row(Robot::_PASSM, "i", "sw", Result::None, 0),
    row(Robot::_OVERLAP, "m", "distance", Result::None, 0),
    row(Robot::_MARK, "", "", Result::Pose, 0),
    row(Robot::_JMARK, "", "", Result::Joints, 0),
    row(Robot::_IOCTRL, "aaaaa", "wordno dataL maskL dataH maskH", Result::None, 0),
    row(Robot::_ZONE, "a", "pulse", Result::None, 0),
    row(Robot::_J2R, "jjjjjja", "j1 j2 j3 j4 j5 j6 rbcoord", Result::Pose, 0),
    row(Robot::_R2J, "mmmgggaa", "x y z rz ry rx posture rbcoord", Result::Joints, 0),
    row(Robot::_SYSSTS, "i", "typ", Result::None, 0),
    row(Robot::_TRMOVE, "[mmmggg]mrr", "dx dy dz drz dry drx speed acct dacct", Result::None, 0),
    row(Robot::_ABORTM, "", "", Result::None, kGoesFirst),
    row(Robot::_JOINM, "", "", Result::None, 0),
    row(Robot::_SLSPEED, "r", "spd", Result::None, 0),
    row(Robot::_ACQ_PERMISSION, "", "", Result::None, 0),
    row(Robot::_REL_PERMISSION, "", "", Result::None, 0),
    row(Robot::_SET_MDO, "iiiim", "mdoid portno value kind distance", Result::None, 0),
    row(Robot::_ENABLE_MDO, "i", "bitfield", Result::None, kPrintRequest),
    row(Robot::_DISABLE_MDO, "i", "bitfield", Result::None, 0),
    row(Robot::_PMARK, "i", "sw", Result::None, 0),
    row(Robot::_VERSION, "", "", Result::None, 0),
    row(Robot::_ENCRST, "i", "bitfield", Result::None, 0),
    row(Robot::_SAVEPARAMS, "", "", Result::None, 0),
    row(Robot::_CALCPLSOFFSET, "ii", "typ bitfield", Result::None, 0),
    row(Robot::_SET_LOG_LEVEL, "i", "level", Result::None, 0),
    row(Robot::_FSCTRL, "i", "cmd", Result::None, 0),
    row(Robot::_PTPPLAN, "[mmmgggii]rrr", "x y z rz ry rx posture rbcoord speed acct dacct", Result::None, 0),
    row(Robot::_CPPLAN, "[mmmgggii]mrr", "x y z rz ry rx posture rbcoord speed acct dacct", Result::None, 0),
    row(Robot::_PTPPLAN_W_SP, "[mmmgggii][mmmgggii]rrr",
        "sx sy sz srz sry srx sposture srbcoord x y z rz ry rx posture rbcoord speed acct dacct",
        Result::None, 0),
    row(Robot::_CPPLAN_W_SP, "[mmmgggii][mmmgggii]mrr",
        "sx sy sz srz sry srx sposture srbcoord x y z rz ry rx posture rbcoord speed acct dacct",
        Result::None, 0),
    row(Robot::_SYSCTRL, "ii", "ctrlid arg", Result::None, 0),
    row(Robot::_OPTCPMOVE, "[mmmgggii]rrr", "x y z rz ry rx posture rbcoord speed acct dacct", Result::None,
        0),
    row(Robot::_OPTCPPLAN, "[mmmgggii]rrr", "x y z rz ry rx posture rbcoord speed acct dacct", Result::None,
        0),
    row(Robot::_PTPMOVE_MT, "[mmmgggiiTS]rrr",
        "x y z rz ry rx posture rbcoord multiturn solver speed acct dacct", Result::None, 0),
    row(Robot::_MARK_MT, "", "", Result::PoseMt, 0),
    row(Robot::_J2R_MT, "jjjjjja", "j1 j2 j3 j4 j5 j6 rbcoord", Result::PoseMt, 0),
    row(Robot::_R2J_MT, "mmmgggaaWS", "x y z rz ry rx posture rbcoord multiturn solver", Result::Joints, 0),
    row(Robot::_PTPPLAN_MT, "[mmmgggiiTs]rrr",
        "x y z rz ry rx posture rbcoord multiturn solver speed acct dacct", Result::None, 0),
    row(Robot::_PTPPLAN_W_SP_MT, "[mmmgggiiTs][mmmgggiiTs]rrr",
        "sx sy sz srz sry srx sposture srbcoord smultiturn ssolver x y z rz ry rx posture rbcoord multiturn "
        "solver speed acct dacct",
        Result::None, 0),
    row(Robot::_JNTRMOVE, "[jjjjjj]rrr", "j1 j2 j3 j4 j5 j6 speed acct dacct", Result::None, kResendOnEmpty),
    row(Robot::_JNTRMOVE_WO_CHK, "[jjjjjj]rrr", "j1 j2 j3 j4 j5 j6 speed acct dacct", Result::None, 0),
    row(Robot::_CPRMOVE, "[mmmggg]mrr", "dx dy dz drz dry drx speed acct dacct", Result::None, 0),
    row(Robot::_CPRPLAN, "[mmmggg]mrr", "dx dy dz drz dry drx speed acct dacct", Result::None, 0),
    row(Robot::_CPRPLAN_W_SP, "[mmmgggii][mmmggg]mrr",
        "sx sy sz srz sry srx sposture srbcoord dx dy dz drz dry drx speed acct dacct", Result::None, 0),
    row(Robot::_SUSPENDM, "r", "tmout", Result::None, 0),
    row(Robot::_RESUMEM, "", "", Result::None, 0),
    row(Robot::_GETMT, "[mmmgggiii][aaaaaa]",
        "bx by bz brz bry brx posture rbcoord multiturn str_x str_y str_z str_rz str_ry str_rx", Result::None,
        0),
    row(Robot::_RELBRK, "i", "bitfield", Result::None, 0),
    row(Robot::_CLPBRK, "i", "bitfield", Result::None, 0),
    row(Robot::_ARCMOVE, "[mmmgggii][mmmgggii]mrri",
        "px py pz prz pry prx pposture prbcoord x y z rz ry rx posture rbcoord speed acct dacct orientation",
        Result::None, 0),
    row(Robot::_CIRMOVE, "[mmmgggii][mmmgggii]mrri",
        "ax ay az arz ary arx aposture arbcoord bx by bz brz bry brx bposture brbcoord speed acct dacct "
        "orientation",
        Result::None, 0),
    row(Robot::_MMARK, "", "", Result::Joints, 0),
};

Value linkFailure() { return Value::array({false, 99, 1}); }

// The CancelIf of this thread, if any.
thread_local const std::function<bool()> *tCancel = nullptr;

// Diagnostics of the client go to standard output, one line each.
void say(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Names a value in error messages. Walks the words of the argument list counting from 0, so for
// "tid offx offy" and k = 1 it returns "offx"; it also stops at the end of the text, so a k that
// is too large gives the last word.
std::string argName(const Command &c, std::size_t k) {
    std::size_t i = 0;
    const char *p = c.args;
    for (;;) {
        while (*p == ' ')
            ++p;
        const char *start = p;
        while (*p && *p != ' ')
            ++p;
        if (i++ == k || !*p) return std::string(start, p);
    }
}

Value parseReply(const std::string &text) {
    Value v = pyjson::loads(text);
    if (!v.isObject()) throw JsonError("reply is not a JSON object: " + text.substr(0, 80));
    v.at("cmd");
    if (!v.at("results").isArray()) throw JsonError("reply \"results\" is not a list: " + text.substr(0, 80));
    return v;
}

bool sameCmd(const Value &reply, int cmd) {
    const Value &c = reply.at("cmd");
    return c.isNumber() && c.asDouble() == cmd;
}

} // namespace

Value version_rblib() { return Value::array({0, 3, 1, 0}); }

std::size_t Command::arity() const {
    std::size_t n = 0;
    // Adds 1 for each character that is not a bracket: "[mmmggg]mrr" gives 9.
    for (const char *p = layout; *p; ++p)
        n += *p != '[' && *p != ']';
    return n;
}

const std::vector<Command> &commands() { return kCommands; }

const Command *findCommand(const std::string &name) {
    for (const auto &c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

const Command *findCommand(int id) {
    if (id < 1 || id > static_cast<int>(kCommands.size())) return nullptr;
    return &kCommands[static_cast<std::size_t>(id - 1)];
}

Robot::Robot(std::string host, int port, double receiveTimeout)
    : _host(std::move(host)), _port(port), _timeout(receiveTimeout) {}

Robot::~Robot() { close(); }

bool Robot::isOpen() const {
    std::lock_guard<std::mutex> g(_lock);
    // A dropped link still counts as open while a reconnect is pending, because the next command
    // will connect again.
    return _sock.isOpen() || _reconnect;
}

bool Robot::open() {
    {
        // The block ends the lock before version() runs: a command locks the same mutex in
        // exchange(), and a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> g(_lock);
        if (!_sock.isOpen()) {
            try {
                _sock = platform::TcpStream::connect(_host, _port);
            } catch (const platform::SocketError &) {
                return false;
            }
            // Bytes left from an earlier connection would otherwise be read as the start of the
            // first reply.
            _rx.clear();
            _reconnect = false;
        }
    }
    Value v = version();
    if (!v.isArray() || v.size() == 0 || !v[0].truthy()) throw RobotError("Error! Unable to open rblib.");
    // Elements 1 and 2 are the major and minor version. With 0.7 joint values are converted to and
    // from radians; with 0.8 or 1.0 they pass unchanged.
    if (v.size() < 3) throw JsonError("version: result list too short: " + pyjson::dumps(v));
    // Controllers from version 0.8 (and any major version) take joint values as given.
    _linear_joint_support = v[1].asDouble() >= 1 || v[2].asDouble() >= 8;
    return true;
}

void Robot::close() {
    {
        std::lock_guard<std::mutex> g(_lock);
        // Cleared first, so that a link already lost is not opened again merely to release the
        // permission.
        _reconnect = false;
        if (!_sock.isOpen()) return;
    }
    try {
        rel_permission();
    } catch (const std::exception &e) {
        qCWarning(lcLink, "releasing the robot permission on close failed: %s", e.what());
    }
    // The lock was free during rel_permission(), which needs it. If that command failed it may
    // have asked for a reconnect, so the flag is cleared once more below.
    std::lock_guard<std::mutex> g(_lock);
    _sock.close();
    _rx.clear();
    _reconnect = false;
}

void Robot::dropConnection() {
    // The caller must hold _lock. Unread bytes go with the socket, since they belong to the old
    // connection, and the flag makes the next exchange() connect again.
    _sock.close();
    _rx.clear();
    _reconnect = true;
}

std::string Robot::request(const Command &c, const std::vector<Value> &args) const {
    if (args.size() != c.arity())
        throw RobotError(std::string(c.name) + " takes " + std::to_string(c.arity()) + " values (" + c.args +
                         "), got " + std::to_string(args.size()));
    const bool linear = _linear_joint_support.load();
    // One open list per bracket level, the bottom one being the whole params list. For
    // "[jjjjjj]rrr" the six joints gather in a second list, which the closing bracket moves into
    // the bottom one ahead of the three reals.
    std::vector<Value::Array> stack(1);
    std::size_t k = 0;
    long long multiturn = 0;
    auto number = [&](std::size_t i) -> const Value & {
        const Value &v = args[i];
        if (!v.isNumber() && !v.isBool())
            throw RobotError(std::string(c.name) + ": " + argName(c, i) + " is not a number");
        if (v.isReal() && !std::isfinite(v.asDouble()))
            throw RobotError(std::string(c.name) + ": " + argName(c, i) + " is not a finite number");
        return v;
    };
    auto toInt = [](const Value &v) { return v.isInt() ? v : Value(v.asInt()); };
    // Replaces the solver value with 0 when bits 24 to 31 of the multiturn value are all set, as
    // in 0xFF000000 or -1; for a multiturn of 1 the value goes out unchanged. It reads what T or W
    // stored last, so the multiturn letter has to come before the solver letter, and a second pose
    // sets its own.
    auto solver = [&](Value v) { return (multiturn & 0xFF000000LL) == 0xFF000000LL ? Value(0) : v; };
    for (const char *p = c.layout; *p; ++p) {
        if (*p == '[') {
            stack.emplace_back();
            continue;
        }
        if (*p == ']') {
            Value inner(std::move(stack.back()));
            stack.pop_back();
            stack.back().push_back(std::move(inner));
            continue;
        }
        const std::size_t i = k++;
        Value out;
        switch (*p) {
        case 'i': out = toInt(number(i)); break;
        case 'r': out = Value(number(i).asDouble()); break;
        case 'm': out = Value(number(i).asDouble() / 1000.0); break;
        case 'g': out = Value(number(i).asDouble() * kDegToRad); break;
        case 'j': out = Value(linear ? number(i).asDouble() : number(i).asDouble() * kDegToRad); break;
        case 'a':
            if (args[i].isNumber()) number(i);
            out = args[i];
            break;
        case 'T':
            out = toInt(number(i));
            multiturn = out.asInt();
            break;
        case 'W':
            out = number(i);
            multiturn = out.asInt();
            break;
        case 's': out = solver(toInt(number(i))); break;
        case 'S': out = solver(number(i)); break;
        default: throw RobotError(std::string("bad layout of ") + c.name);
        }
        stack.back().push_back(std::move(out));
    }
    Value req = Value::object();
    req.set("cmd", c.id);
    req.set("params", Value(std::move(stack.front())));
    return pyjson::dumps(req);
}

Value Robot::call(const Command &c, const std::vector<Value> &args) {
    // The request is built before the exchange, so wrong values throw without touching the link. A
    // plain false from a failed write is not a list and skips the conversion.
    Value res = exchange(c, request(c, args));
    return res.isArray() ? convertResult(c, std::move(res)) : res;
}

Value Robot::call(const std::string &name, const std::vector<Value> &args) {
    const Command *c = findCommand(name);
    if (!c) throw RobotError("unknown command: " + name);
    return call(*c, args);
}

// The lookup is used without a null test, so `id` has to be one of the command constants.
Value Robot::run(int id, std::initializer_list<Value> args) { return call(*findCommand(id), args); }

CancelIf::CancelIf(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)), outer_(tCancel) {
    // Points into this object, so it has to stay in place and be destroyed on the same thread,
    // inner scopes before outer ones. The previous check is kept in outer_ and put back by the
    // destructor; while two are nested, only the inner one is asked.
    tCancel = &cancelled_;
}

CancelIf::~CancelIf() { tCancel = outer_; }

Value Robot::exchange(const Command &c, const std::string &text) {
    if (c.flags & kPrintRequest) say(text);
    const bool stop = c.flags & kGoesFirst;
    ++_waiting;
    // Counted before the lock is asked for: from here on no other exchange starts first.
    if (stop) ++_stops;
    std::unique_lock<std::mutex> g(_lock, std::defer_lock);
    if (stop) {
        // The exchange in flight is usually over within a round trip; a stop
        // asleep on the lock would then still wait to be woken, often longer
        // than that exchange took. So it keeps asking for a while first.
        const auto until = std::chrono::steady_clock::now() + kStopSpin;
        while (!g.try_lock() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    if (!g.owns_lock()) g.lock();
    // Waiting here gives the lock up, so a stop that has been counted can take it. An ordinary
    // command that won the lock first therefore still lets the stop go ahead, and sends only when
    // the count is 0.
    if (!stop) _stopsThrough.wait(g, [this] { return _stops.load() == 0; });
    --_waiting;
    // Destroyed before `g`: the stop is counted out while the lock is still held.
    struct StopThrough {
        Robot *rb;
        ~StopThrough() {
            // Only the last stop through wakes the waiting commands; with an ordinary command rb
            // is null and nothing is counted.
            if (rb && --rb->_stops == 0) rb->_stopsThrough.notify_all();
        }
    } through{stop ? this : nullptr};
    // Decided under the lock: a stop that was asked for meanwhile has gone out already.
    if (!stop && tCancel && (*tCancel)()) return Value::array({false, 99, 2});
    const double timeout = _timeout.load();
    auto deadline = [timeout] { return timeout > 0 ? now() + timeout : 0.0; };
    try {
        if (_reconnect) {
            // If this throws, the flag is still set and the next command tries again. The version
            // is not asked anew, so the joint scaling found by open() stays in force.
            _sock = platform::TcpStream::connect(_host, _port, timeout);
            _reconnect = false;
        }
        if (!_sock.isOpen()) {
            say("tx error\n");
            return Value(false);
        }
        if (_sock.writeAll(text) == 0) {
            say("tx error\n");
            return Value(false);
        }
        std::string buff = readReply(deadline());
        // In the table only jntrmove carries this flag; for other commands an empty reply goes
        // straight to chkResLocked(), which reports a link failure.
        if ((c.flags & kResendOnEmpty) && buff.empty()) {
            say("buffer is empty!!!!!");
            // An empty read means the controller stopped sending on this
            // connection; a few resends show whether it still answers, then
            // the empty reply is reported like any other.
            for (int resend = 0; buff.empty() && resend < kMaxResends; ++resend) {
                if (_sock.writeAll(text) == 0) {
                    say("tx error\n");
                    return Value(false);
                }
                buff = readReply(deadline());
            }
        }
        return chkResLocked(c.id, buff);
    } catch (const JsonError &) {
        // After a reply that cannot be read, where the next one starts is unknown.
        dropConnection();
        throw;
    } catch (const platform::SocketTimeout &) {
        // A late answer on the old connection would otherwise be read as the reply to the next
        // command.
        dropConnection();
        qCWarning(lcLink,
                  "no reply to command %d (%s) within %g s; link failure, reconnecting at the next command",
                  c.id, c.name, timeout);
        return linkFailure();
    } catch (const platform::SocketError &e) {
        // Reset, refused reconnect, broken pipe: the same link failure as a
        // silent controller, never an exception in the caller's hands.
        dropConnection();
        qCWarning(lcLink, "command %d (%s): %s; link failure, reconnecting at the next command", c.id, c.name,
                  e.what());
        return linkFailure();
    }
}

Value Robot::chkRes(int cmd, const std::string &buff) {
    // Checks a reply text the caller already has, with the same error handling as exchange(). It
    // takes the lock itself because a mismatch reads from the socket, so it must not be called
    // with the lock held.
    std::lock_guard<std::mutex> g(_lock);
    try {
        return chkResLocked(cmd, buff);
    } catch (const JsonError &) {
        dropConnection();
        throw;
    } catch (const platform::SocketTimeout &) {
        dropConnection();
        qCWarning(lcLink, "no second reply to command %d within %g s; reporting a link failure", cmd,
                  _timeout.load());
        return linkFailure();
    } catch (const platform::SocketError &e) {
        dropConnection();
        qCWarning(lcLink, "second reply to command %d: %s; reporting a link failure", cmd, e.what());
        return linkFailure();
    }
}

Value Robot::chkResLocked(int cmd, const std::string &buff) {
    if (buff.empty()) {
        say("chkRes buff is empty");
        // The controller closed this connection; the next command opens another.
        dropConnection();
        return linkFailure();
    }
    Value reply = parseReply(buff);
    // One reply for another command is tolerated: if command 15 gets a reply marked 13, that reply
    // is discarded and a second one is read with a fresh deadline. A second mismatch ends the
    // connection.
    if (!sameCmd(reply, cmd)) {
        const double timeout = _timeout.load();
        std::string second = readReply(timeout > 0 ? now() + timeout : 0.0);
        if (second.empty()) {
            say("chkRes buff is empty");
            dropConnection();
            return linkFailure();
        }
        reply = parseReply(second);
        if (!sameCmd(reply, cmd)) {
            say("chkRes cmd ID error");
            // Replies and requests no longer pair up on this connection.
            dropConnection();
            return linkFailure();
        }
    }
    // Moved out: the reply is dropped here, and a status reply's list is long.
    return std::move(*reply.find("results"));
}

// One reply: the first complete JSON value on the stream, read in pieces of at
// most _N_RCVBUF bytes. "" when the controller closed the connection.
std::string Robot::readReply(double deadline) {
    for (;;) {
        // 0 means that no complete value has arrived yet. With 120 bytes buffered and a first
        // value of 70, the reply takes 70 and the other 50 wait in _rx for the next call.
        if (std::size_t n = pyjson::completeLength(_rx)) {
            std::string reply;
            if (n == _rx.size()) {
                reply.swap(_rx); // the usual case: one reply per read, nothing left over
            } else {
                reply = _rx.substr(0, n);
                _rx.erase(0, n);
            }
            if (n > kMaxReply) throw JsonError("reply longer than " + std::to_string(kMaxReply) + " bytes");
            return reply;
        }
        if (_rx.size() > kMaxReply) {
            throw JsonError("reply longer than " + std::to_string(kMaxReply) + " bytes");
        }
        // The first read of a reply waits the whole time-out (the socket keeps
        // that setting); a reply in pieces waits only what is left of it.
        double wait = _timeout.load();
        if (deadline > 0 && !_rx.empty()) {
            // With a time-out of 5 s and a first piece after 4 s, the next read is given about 1
            // s, so a reply that trickles in does not start the full wait again with each piece.
            wait = deadline - now();
            if (wait <= 0) throw platform::SocketTimeout("reply not complete in time");
        }
        std::string chunk = _sock.readSome(_N_RCVBUF, wait);
        if (chunk.empty()) {
            // An empty read is the end of the connection. Leftover white space still counts as an
            // empty reply, but the beginning of a value is a cut-off reply and throws; the swap
            // empties _rx in both cases.
            std::string cut;
            cut.swap(_rx);
            for (char ch : cut)
                if (!std::isspace(static_cast<unsigned char>(ch)))
                    throw JsonError("reply cut short by the controller: " + cut.substr(0, 80));
            return {};
        }
        _rx += chunk;
    }
}

Value Robot::convertResult(const Command &c, Value res) const {
    // Refusals and empty lists go back untouched, because the numbers after a false are error
    // codes and no measurements.
    if (c.result == Result::None || res.size() == 0 || !res[0].truthy()) return res;
    // Element 0 is the success flag and 1 to 6 the position or joint values; a multiturn pose is
    // also read at element 9, hence 10 elements.
    const std::size_t need = c.result == Result::PoseMt ? 10 : 7;
    if (res.size() < need)
        throw JsonError(std::string(c.name) + ": result list too short: " + pyjson::dumps(res));
    switch (c.result) {
    case Result::Pose:
    case Result::PoseMt:
        for (std::size_t i = 1; i <= 3; ++i)
            res[i] = Value(res[i].asDouble() * 1000.0);
        for (std::size_t i = 4; i <= 6; ++i)
            res[i] = Value(res[i].asDouble() * kRadToDeg);
        if (c.result == Result::PoseMt) res[9] = Value(res[9].asInt());
        break;
    case Result::Joints:
        // Has to mirror the j letter of request(), so that joint values read from the controller
        // come back in the units in which they are sent.
        if (!_linear_joint_support.load())
            for (std::size_t i = 1; i <= 6; ++i)
                res[i] = Value(res[i].asDouble() * kRadToDeg);
        break;
    case Result::None: break;
    }
    return res;
}

} // namespace rblib3
