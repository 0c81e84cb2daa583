#include "sim/control_channel.h"

#include "platform/thread_name.h"
#include "sim/net.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

const char *kHelp =
    "commands: status | estop on|off | key teach|auto|0-3 | servo on|off | enable on|off | "
    "alarm singular|speed|angle on|off|auto | refuse GROUP CODE [cmd=N] [count=K] | "
    "fault wrongcmd [COUNT] [drop] [gap=MS] | fault empty | fault close | fault long [BYTES] | "
    "fault split [PIECES] [GAP_MS] | fault delay MS | fault garbage (each fault [cmd=N]) | "
    "faults clear | close | joints | place J1 .. J6 | io WORD [VALUE] | teachmode TEXT | "
    "set NAME VALUE | buffered | permission | connections | quit";

bool toInt(const std::string &s, long long *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    *v = std::strtoll(s.c_str(), &end, 0);
    return !*end && errno == 0;
}

bool toDouble(const std::string &s, double *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return !*end;
}

int onOff(const std::string &s) {
    if (s == "on" || s == "1" || s == "press" || s == "pressed") return 1;
    if (s == "off" || s == "0" || s == "release" || s == "released") return 0;
    return -1;
}

} // namespace

ControlChannel::ControlChannel(Controller &controller, CommandServer &server, std::function<void()> quit)
    : controller_(controller), server_(server), quit_(std::move(quit)) {}

ControlChannel::~ControlChannel() { stop(); }

bool ControlChannel::listen(const std::string &host, int port, std::string *error) {
    listenFd_ = listenTcp(host, port, error);
    if (listenFd_ < 0) return false;
    port_ = localPort(listenFd_);
    return true;
}

void ControlChannel::start() {
    if (listenFd_ >= 0)
        acceptThread_ = std::thread([this] {
            platform::nameThisThread("control-accept");
            acceptLoop();
        });
}

void ControlChannel::stop() {
    if (stopping_.exchange(true)) return;
    if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard<std::mutex> lk(mu_);
        for (auto &c : conns_)
            if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);
    }
    reap(true);
}

void ControlChannel::reap(bool all) { reapConnections(mu_, conns_, all); }

void ControlChannel::acceptLoop() {
    while (!stopping_) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        reap(false);
        std::lock_guard<std::mutex> lk(mu_);
        conns_.emplace_back();
        Conn *c = &conns_.back();
        c->fd = fd;
        c->thread = std::thread([this, c] {
            platform::nameThisThread("control-conn");
            serve(c);
        });
    }
}

void ControlChannel::serve(Conn *c) {
    std::string pending;
    char buf[1024];
    bool open = true;
    while (open) {
        ssize_t n = recv(c->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while (open && (nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            open = sendAll(c->fd, handle(line) + "\n");
        }
    }
    std::lock_guard<std::mutex> lk(mu_);
    close(c->fd);
    c->fd = -1;
    c->done = true;
}

std::string ControlChannel::handle(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    int cmdFilter = -1;
    int count = 1;
    int gap = 100; // ms between the replies of a wrongcmd fault
    for (std::string w; in >> w;) {
        long long v;
        if (w.rfind("cmd=", 0) == 0 && toInt(w.substr(4), &v))
            cmdFilter = static_cast<int>(v);
        else if (w.rfind("count=", 0) == 0 && toInt(w.substr(6), &v) && v > 0)
            count = static_cast<int>(v);
        else if (w.rfind("gap=", 0) == 0 && toInt(w.substr(4), &v) && v >= 0)
            gap = static_cast<int>(v);
        else
            words.push_back(w);
    }
    if (words.empty()) return "error empty line";
    const std::string &op = words[0];
    auto arg = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    auto err = [](const std::string &why) { return "error " + why; };

    if (op == "help") return std::string("ok ") + kHelp;
    if (op == "status") return "ok " + controller_.statusRecord();
    if (op == "estop" || op == "enable" || op == "servo") {
        int v = onOff(arg(1));
        if (v < 0) return err(op + " takes on or off");
        if (op == "estop")
            controller_.setEmergencyStop(v);
        else if (op == "enable")
            controller_.setEnableSwitch(v);
        else {
            std::string why;
            if (!controller_.setServo(v, &why)) return err(why);
        }
        return "ok";
    }
    if (op == "key") {
        long long v;
        if (arg(1) == "teach")
            v = 3;
        else if (arg(1) == "auto")
            v = 0;
        else if (!toInt(arg(1), &v) || v < 0 || v > 3)
            return err("key takes teach, auto or 0 ... 3");
        controller_.setKeySwitch(static_cast<int>(v));
        return "ok";
    }
    if (op == "alarm") {
        Alarm a;
        if (arg(1) == "singular")
            a = Alarm::Singular;
        else if (arg(1) == "speed")
            a = Alarm::SpeedLimit;
        else if (arg(1) == "angle")
            a = Alarm::AngleLimit;
        else
            return err("alarm takes singular, speed or angle");
        int v = arg(2) == "auto" ? -1 : onOff(arg(2));
        if (v < 0 && arg(2) != "auto") return err("alarm state is on, off or auto");
        controller_.forceAlarm(a, v);
        return "ok";
    }
    if (op == "refuse") {
        long long g, c;
        if (!toInt(arg(1), &g) || !toInt(arg(2), &c)) return err("refuse takes GROUP CODE");
        Fault f;
        f.kind = Fault::Refuse;
        f.a = static_cast<int>(g), f.b = static_cast<int>(c);
        f.count = count, f.cmd = cmdFilter;
        server_.addFault(f);
        return "ok";
    }
    if (op == "fault") {
        Fault f;
        f.cmd = cmdFilter;
        const std::string &kind = arg(1);
        long long a = 0, b = 0;
        bool hasA = toInt(arg(2), &a), hasB = toInt(arg(3), &b);
        if (kind == "wrongcmd") {
            f.kind = Fault::WrongCmd;
            f.count = hasA && a > 0 ? static_cast<int>(a) : 1;
            f.drop = arg(2) == "drop" || arg(3) == "drop";
            f.b = gap;
        } else if (kind == "empty") {
            f.kind = Fault::Empty;
        } else if (kind == "close") {
            f.kind = Fault::Close;
        } else if (kind == "long") {
            f.kind = Fault::Long;
            f.a = hasA ? static_cast<int>(a) : 1500;
        } else if (kind == "split") {
            f.kind = Fault::Split;
            f.a = hasA ? static_cast<int>(a) : 2;
            f.b = hasB ? static_cast<int>(b) : 50;
        } else if (kind == "delay") {
            if (!hasA || a < 0) return err("fault delay takes milliseconds");
            f.kind = Fault::Delay;
            f.a = static_cast<int>(a);
        } else if (kind == "garbage") {
            f.kind = Fault::Garbage;
        } else {
            return err("unknown fault " + kind);
        }
        server_.addFault(f);
        return "ok";
    }
    if (op == "faults" || op == "clear") {
        server_.clearFaults();
        return "ok";
    }
    if (op == "close") return "ok " + std::to_string(server_.closeAll());
    if (op == "joints") {
        Joints q = controller_.joints();
        std::ostringstream o;
        o.precision(17);
        for (int i = 0; i < 6; ++i)
            o << (i ? "," : "") << q[i];
        return "ok " + o.str();
    }
    if (op == "place") {
        std::string rest = line.substr(line.find("place") + 5);
        for (char &ch : rest)
            if (ch == ',') ch = ' ';
        std::istringstream vs(rest);
        Joints q{};
        int n = 0;
        for (std::string w; vs >> w && n < 7; ++n) {
            double v;
            if (n >= 6 || !toDouble(w, &v)) return err("place takes six joint values");
            q[n] = v;
        }
        if (n != 6) return err("place takes six joint values");
        std::string why;
        if (!controller_.place(q, &why)) return err(why);
        return "ok";
    }
    if (op == "io") {
        long long w, v;
        if (!toInt(arg(1), &w) || w < 0 || w > 1023) return err("io takes a word number 0 ... 1023");
        if (words.size() > 2) {
            if (!toInt(arg(2), &v) || v < 0 || v > 0xFFFFFFFFll) return err("io value is a 32-bit number");
            controller_.setIoWord(static_cast<int>(w), static_cast<std::uint32_t>(v));
        }
        return "ok " + std::to_string(controller_.ioWord(static_cast<int>(w)));
    }
    if (op == "teachmode") {
        if (words.size() != 2 || arg(1).find(',') != std::string::npos)
            return err("teachmode takes one word");
        controller_.setTeachModeFile(arg(1));
        return "ok";
    }
    if (op == "set") {
        std::string why;
        if (words.size() != 3) return err("set takes NAME VALUE");
        if (!controller_.setSetting(arg(1), arg(2), &why)) return err(why);
        return "ok";
    }
    if (op == "buffered") return "ok " + std::to_string(controller_.bufferedMotions());
    if (op == "permission") return "ok " + std::to_string(controller_.permissionHolder());
    if (op == "connections") return "ok " + std::to_string(server_.connectionCount());
    if (op == "quit") {
        if (quit_) quit_();
        return "ok";
    }
    return err("unknown command " + op + " (try help)");
}

} // namespace sim
