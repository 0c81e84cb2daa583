/*
 * Serves JSON commands over TCP: serve collects received bytes, drain cuts whole request texts
 * from them, and answer decodes one, runs it on the controller and writes the reply. A queued
 * fault can replace or distort that reply. Connection state belongs to the connection's own
 * thread, while the faults and the release counter are shared under mu_ with whoever injects
 * faults or lets held replies go.
 */
#include "sim/command_server.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "sim/command_set.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace sim {

using pyjson::Value;

namespace {

constexpr std::size_t kMaxPending = 1 << 20; // unframed bytes kept before giving up on them

std::string replyText(int cmd, const Value &results) {
    Value r = Value::object();
    r.set("cmd", cmd);
    r.set("results", results);
    return pyjson::dumps(r);
}

void sendSplit(platform::TcpStream &s, const std::string &reply, const Fault &f) {
    int pieces = std::max(2, f.a);
    // Rounds up so the pieces cover the reply: 100 bytes in 3 pieces go as 34, 34 and 32. A very
    // short reply may need fewer pieces than asked.
    std::size_t size = (reply.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < reply.size(); at += size) {
        if (at) platform::sleep(f.b / 1000.0);
        s.writeAll(reply.substr(at, size));
    }
}

// A reply the way the fault asks for it (Refuse, Close and Empty are handled before).
void sendFaulted(platform::TcpStream &s, const Fault &f, int cmd, const Value &results) {
    const std::string reply = replyText(cmd, results);
    switch (f.kind) {
    case Fault::WrongCmd:
        for (int i = 0; i < f.count; ++i) {
            // For command 5 with a count of 2 the wrong replies carry 6 and 7.
            s.writeAll(replyText(cmd % 61 + 1 + i, results));
            platform::sleep(f.b / 1000.0);
        }
        if (!f.drop) s.writeAll(reply);
        break;
    case Fault::Long: {
        Value r = Value::object();
        r.set("cmd", cmd);
        r.set("results", results);
        std::size_t base = reply.size() + 11; // room for , "pad": ""
        // A 60-byte reply with a = 100 has base 71 and gets 29 x's: 60 + 11 + 29 = 100. When a
        // doesn't exceed base, one x is added and the reply comes out longer than a.
        r.set("pad", std::string(f.a > static_cast<int>(base) ? f.a - base : 1, 'x'));
        s.writeAll(pyjson::dumps(r));
        break;
    }
    case Fault::Split: sendSplit(s, reply, f); break;
    case Fault::Delay:
        platform::sleep(f.a / 1000.0);
        s.writeAll(reply);
        break;
    case Fault::Garbage: s.writeAll("this is not a reply"); break;
    default: s.writeAll(reply); break;
    }
}

} // namespace

Request decodeRequest(const std::string &text) {
    // The command stays 0 until its number has passed the checks, so a text that can't be read as
    // a request is refused under command 0.
    Request r;
    Value request;
    try {
        request = pyjson::loads(text);
    } catch (const pyjson::JsonError &) {
        r.refusal = Value::array({false, 2, 7});
        return r;
    }
    if (!request.isObject()) {
        r.refusal = Value::array({false, 2, 7});
        return r;
    }
    const Value *cmd = request.find("cmd");
    // Checked before narrowing: 4294967297 must not run (or answer) as command 1.
    if (!cmd || !cmd->isInt() || cmd->asInt() < INT_MIN || cmd->asInt() > INT_MAX) {
        r.refusal = Value::array({false, 2, 2});
        return r;
    }
    // Set before the lookup, so the refusal of an unknown command still carries its number.
    r.cmd = static_cast<int>(cmd->asInt());
    if (!findCommandSpec(r.cmd)) {
        r.refusal = Value::array({false, 2, 2});
        return r;
    }
    if (const Value *params = request.find("params"))
        r.params = *params;
    else
        r.refusal = Value::array({false, 2, 5});
    return r;
}

// What one command connection carries from one read to the next.
struct CommandServer::Connection {
    platform::TcpStream &stream;
    int session;
    std::string pending;
    bool mute = false; // after an injected empty reply nothing more is answered
};

CommandServer::CommandServer(Controller &controller)
    : controller_(controller), acceptor_("cmd-accept", "cmd-conn") {
    acceptor_.limit(kMaxConnections, [](platform::TcpStream &s) {
        qCWarning(lcSim, "command connection refused: %d connections open", kMaxConnections);
        s.writeAll(replyText(0, Value::array({false, 2, 1})));
    });
}

// The threads must be joined here: acceptor_ is declared before mu_ and released_, so its own
// destructor runs after those are gone, while a connection thread could still be using them.
CommandServer::~CommandServer() { stop(); }

bool CommandServer::listen(const std::string &host, int port, std::string *error) {
    return acceptor_.listen(host, port, error);
}

void CommandServer::start() {
    acceptor_.start([this](platform::TcpStream &s) { serve(s); });
}

void CommandServer::stop() {
    {
        // A held reply must not keep its connection's thread from being joined.
        std::lock_guard<std::mutex> lk(mu_);
        // The new release number frees replies held now; the flag also lets through one that
        // reaches hold after this point.
        stopping_ = true;
        ++releases_;
    }
    released_.notify_all();
    // Called without mu_, because a released thread must take it again to leave hold, and the
    // acceptor waits for that thread.
    acceptor_.stop();
}

void CommandServer::addFault(const Fault &f) {
    std::lock_guard<std::mutex> lk(mu_);
    faults_.push_back(f);
}

void CommandServer::clearFaults() {
    std::lock_guard<std::mutex> lk(mu_);
    faults_.clear();
    ++releases_;
    released_.notify_all();
}

int CommandServer::releaseHeld() {
    std::lock_guard<std::mutex> lk(mu_);
    ++releases_;
    released_.notify_all();
    // Waiting threads need mu_ to count themselves out, so held_ still includes those just let go.
    return held_;
}

int CommandServer::heldCount() {
    std::lock_guard<std::mutex> lk(mu_);
    return held_;
}

// Waits for the next release; the request has been read and run meanwhile.
void CommandServer::hold() {
    std::unique_lock<std::mutex> lk(mu_);
    // Each holder waits for the number to move on from the one it saw. If it saw 4, a release to 5
    // frees it, while a reply held afterwards sees 5 and waits for the next. This also covers
    // spurious wake-ups.
    const unsigned release = releases_;
    ++held_;
    released_.wait(lk, [&] { return releases_ != release || stopping_; });
    --held_;
}

bool CommandServer::takeFault(int cmd, Fault *f) {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // The oldest fault that fits is taken; those meant for other commands stay queued.
        if (it->cmd != -1 && it->cmd != cmd) continue;
        *f = *it;
        // A Refuse with count 3 serves three requests: it stays queued at 2 and 1 and is erased at
        // 0. Other kinds go after one use with their count untouched, as WrongCmd needs it for its
        // replies.
        if (it->kind == Fault::Refuse && --it->count > 0) return true;
        faults_.erase(it);
        return true;
    }
    return false;
}

int CommandServer::closeAll() { return acceptor_.interruptAll(); }

int CommandServer::connectionCount() const { return acceptor_.connectionCount(); }

void CommandServer::serve(platform::TcpStream &stream) {
    Connection c{stream, controller_.openSession(), {}, false};
    qCInfo(lcSim, "command connection %d opened", c.session);
    try {
        // A read may end in the middle of a request or hold several, so bytes are gathered in
        // pending and drain decides what is whole.
        for (std::string data; !(data = stream.readSome(4096)).empty();) {
            c.pending += data;
            if (!drain(c)) break;
        }
    } catch (const platform::SocketError &) {
        // the peer has gone
    }
    // End of stream, a Close fault and a SocketError all lead here, so the controller's session
    // ends with its connection.
    controller_.closeSession(c.session);
    qCInfo(lcSim, "command connection %d closed", c.session);
}

// Answers every whole request text received so far; false when the
// connection is to be closed.
bool CommandServer::drain(Connection &c) {
    for (;;) {
        std::size_t skip = c.pending.find_first_not_of(" \t\r\n");
        if (skip == std::string::npos) {
            c.pending.clear();
            return true;
        }
        c.pending.erase(0, skip);
        std::size_t len = pyjson::completeLength(c.pending);
        if (len == 0) {
            // Past 1048576 bytes without a whole text, the bytes are dropped and refused under
            // command 0, but the connection stays open.
            if (c.pending.size() > kMaxPending) {
                c.pending.clear();
                if (!c.mute) c.stream.writeAll(replyText(0, Value::array({false, 2, 7})));
            }
            return true;
        }
        std::string text = c.pending.substr(0, len);
        c.pending.erase(0, len);
        // A mute connection still has its requests removed from pending, but they are not run.
        if (!c.mute && !answer(c, text)) return false;
    }
}

bool CommandServer::answer(Connection &c, const std::string &text) {
    Request req = decodeRequest(text);
    const int cmd = req.cmd;
    Value results = std::move(req.refusal);
    Fault fault;
    // The order matters: a request already refused doesn't use up a fault, which waits for one
    // that could run.
    const bool faulted = results.isNull() && takeFault(cmd, &fault);
    if (faulted && fault.kind == Fault::Close) {
        qCInfo(lcSim, "command connection %d: closed on request %d", c.session, cmd);
        // The command is not run. False passes through drain to serve, and the acceptor closes the
        // stream once serve returns.
        return false;
    }
    if (faulted && fault.kind == Fault::Empty) {
        qCInfo(lcSim, "command connection %d: no reply to request %d", c.session, cmd);
        // The client reads end of stream but may go on sending, so this thread keeps reading until
        // the client closes.
        c.stream.shutdownWrite();
        c.mute = true;
        return true;
    }
    // Refuse takes the place of running the command. The other kinds left here run it first, so
    // the controller has acted even when the reply is late, garbled or carries another number.
    if (results.isNull()) {
        if (faulted && fault.kind == Fault::Refuse)
            results = Value::array({false, fault.a, fault.b});
        else
            results = controller_.execute(c.session, cmd, req.params);
    }
    if (faulted && fault.kind == Fault::Hold) hold();
    if (!faulted || fault.kind == Fault::Refuse || fault.kind == Fault::Hold)
        c.stream.writeAll(replyText(cmd, results));
    else
        sendFaulted(c.stream, fault, cmd, results);
    return true;
}

} // namespace sim
