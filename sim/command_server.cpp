#include "sim/command_server.h"

#include "platform/clock.h"
#include "platform/thread_name.h"
#include "sim/net.h"

#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using pyjson::Value;

namespace {

constexpr std::size_t kMaxPending = 1 << 20; // unframed bytes kept before giving up on them
constexpr long long kFirstCommand = 1, kLastCommand = 61;

std::string replyText(int cmd, const Value &results) {
    Value r = Value::object();
    r.set("cmd", cmd);
    r.set("results", results);
    return pyjson::dumps(r);
}

} // namespace

Request decodeRequest(const std::string &text) {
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
    r.cmd = static_cast<int>(cmd->asInt());
    if (r.cmd < kFirstCommand || r.cmd > kLastCommand) {
        r.refusal = Value::array({false, 2, 2});
        return r;
    }
    if (const Value *params = request.find("params"))
        r.params = *params;
    else
        r.refusal = Value::array({false, 2, 5});
    return r;
}

CommandServer::CommandServer(Controller &controller) : controller_(controller) {}

CommandServer::~CommandServer() { stop(); }

bool CommandServer::listen(const std::string &host, int port, std::string *error) {
    listenFd_ = listenTcp(host, port, error);
    if (listenFd_ < 0) return false;
    port_ = localPort(listenFd_);
    return true;
}

void CommandServer::start() {
    acceptThread_ = std::thread([this] {
        platform::nameThisThread("cmd-accept");
        acceptLoop();
    });
}

void CommandServer::stop() {
    if (stopping_.exchange(true)) return;
    if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    closeAll();
    reap(true);
}

void CommandServer::acceptLoop() {
    while (!stopping_) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        reap(false);
        if (connectionCount() >= kMaxConnections) {
            // One thread per connection: a flood of them must not exhaust the host.
            qWarning("command connection refused: %d connections open", kMaxConnections);
            sendAll(fd, replyText(0, Value::array({false, 2, 1})));
            close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lk(mu_);
        if (stopping_) {
            close(fd);
            break;
        }
        conns_.emplace_back();
        Conn *c = &conns_.back();
        c->fd = fd;
        c->thread = std::thread([this, c] {
            platform::nameThisThread("cmd-conn");
            serve(c);
        });
    }
}

void CommandServer::reap(bool all) { reapConnections(mu_, conns_, all); }

void CommandServer::addFault(const Fault &f) {
    std::lock_guard<std::mutex> lk(mu_);
    faults_.push_back(f);
}

void CommandServer::clearFaults() {
    std::lock_guard<std::mutex> lk(mu_);
    faults_.clear();
}

bool CommandServer::takeFault(int cmd, Fault *f) {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->cmd != -1 && it->cmd != cmd) continue;
        *f = *it;
        if (it->kind == Fault::Refuse && --it->count > 0) return true;
        faults_.erase(it);
        return true;
    }
    return false;
}

int CommandServer::closeAll() {
    std::lock_guard<std::mutex> lk(mu_);
    int n = 0;
    for (auto &c : conns_) {
        if (c.done) continue;
        // The connection's own thread closes the descriptor when its read fails.
        shutdown(c.fd, SHUT_RDWR);
        ++n;
    }
    return n;
}

int CommandServer::connectionCount() const {
    std::lock_guard<std::mutex> lk(mu_);
    int n = 0;
    for (auto &c : conns_)
        n += c.done ? 0 : 1;
    return n;
}

void CommandServer::serve(Conn *c) {
    int session = controller_.openSession();
    qInfo("command connection %d opened", session);
    std::string pending;
    bool mute = false; // after an injected empty reply nothing more is answered
    bool open = true;
    char buf[4096];
    while (open) {
        ssize_t n = recv(c->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        while (open) {
            std::size_t skip = pending.find_first_not_of(" \t\r\n");
            if (skip == std::string::npos) {
                pending.clear();
                break;
            }
            pending.erase(0, skip);
            std::size_t len = pyjson::completeLength(pending);
            if (len == 0) {
                if (pending.size() > kMaxPending) {
                    pending.clear();
                    if (!mute) open = sendAll(c->fd, replyText(0, Value::array({false, 2, 7})));
                }
                break;
            }
            std::string text = pending.substr(0, len);
            pending.erase(0, len);
            if (mute) continue;

            Request req = decodeRequest(text);
            const int cmd = req.cmd;
            Value results = std::move(req.refusal);

            Fault fault;
            bool faulted = results.isNull() && takeFault(cmd, &fault);
            if (faulted && fault.kind == Fault::Close) {
                qInfo("command connection %d: closed on request %d", session, cmd);
                open = false;
                break;
            }
            if (faulted && fault.kind == Fault::Empty) {
                qInfo("command connection %d: no reply to request %d", session, cmd);
                shutdown(c->fd, SHUT_WR);
                mute = true;
                continue;
            }
            if (results.isNull()) {
                if (faulted && fault.kind == Fault::Refuse)
                    results = Value::array({false, fault.a, fault.b});
                else
                    results = controller_.execute(session, cmd, req.params);
            }
            std::string reply = replyText(cmd, results);
            if (!faulted || fault.kind == Fault::Refuse) {
                open = sendAll(c->fd, reply);
                continue;
            }
            switch (fault.kind) {
            case Fault::WrongCmd:
                for (int i = 0; i < fault.count && open; ++i) {
                    open = sendAll(c->fd, replyText(cmd % 61 + 1 + i, results));
                    platform::sleep(fault.b / 1000.0);
                }
                if (!fault.drop && open) open = sendAll(c->fd, reply);
                break;
            case Fault::Long: {
                Value r = Value::object();
                r.set("cmd", cmd);
                r.set("results", results);
                std::size_t base = reply.size() + 11; // room for , "pad": ""
                r.set("pad", std::string(fault.a > static_cast<int>(base) ? fault.a - base : 1, 'x'));
                open = sendAll(c->fd, pyjson::dumps(r));
                break;
            }
            case Fault::Split: {
                int pieces = std::max(2, fault.a);
                std::size_t size = (reply.size() + pieces - 1) / pieces;
                for (std::size_t at = 0; at < reply.size() && open; at += size) {
                    if (at) platform::sleep(fault.b / 1000.0);
                    open = sendAll(c->fd, reply.substr(at, size));
                }
                break;
            }
            case Fault::Delay:
                platform::sleep(fault.a / 1000.0);
                open = sendAll(c->fd, reply);
                break;
            case Fault::Garbage: open = sendAll(c->fd, "this is not a reply"); break;
            default: open = sendAll(c->fd, reply); break;
            }
        }
    }
    controller_.closeSession(session);
    qInfo("command connection %d closed", session);
    {
        std::lock_guard<std::mutex> lk(mu_);
        close(c->fd);
        c->fd = -1;
        c->done = true;
    }
}

} // namespace sim
