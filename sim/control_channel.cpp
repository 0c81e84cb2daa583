/*
 * Turns text lines into calls on the Controller and the CommandServer and each result into one
 * reply line. Connections pass through serve, which cuts the byte stream into lines, and handle,
 * which splits a line into words and options and dispatches on the first word. Operations that
 * change the arm or its switches go to the controller, which does its own locking, while faults
 * are queued at the server. The service operations sit in a plain map that running connections
 * read.
 */
#include "sim/control_channel.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Must stay free of line breaks, because a reply is a single line. The names of registered
// services are appended when help is answered.
const char *kHelp =
    "commands: status | estop on|off | key teach|auto|0-3 | servo on|off | enable on|off | "
    "alarm singular|speed|angle on|off|auto | refuse GROUP CODE [cmd=N] [count=K] | "
    "fault wrongcmd [COUNT] [drop] [gap=MS] | fault empty | fault close | fault long [BYTES] | "
    "fault split [PIECES] [GAP_MS] | fault delay MS | fault garbage | fault hold (each fault [cmd=N]) | "
    "held | release | faults clear | close | joints | place J1 .. J6 | io WORD [VALUE] | teachmode TEXT | "
    "set NAME VALUE | buffered | permission | connections | quit";

// Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Empty text, trailing characters as in
// "12x", and numbers too large for 64 bits fail. For text that is not empty, *v is written even on
// failure, so callers must test the result before using it.
bool toInt(const std::string &s, long long *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover value would
    // make a good number fail.
    errno = 0;
    *v = std::strtoll(s.c_str(), &end, 0);
    return !*end && errno == 0;
}

// The whole word must be a number: "1e3" is 1000, while "1,5" is refused because of what follows
// the 1.
bool toDouble(const std::string &s, double *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return !*end;
}

// Returns 1, 0, or -1 for any other word, including the empty one that stands for a missing
// argument. Callers must handle -1 before using the result as a bool.
int onOff(const std::string &s) {
    if (s == "on" || s == "1" || s == "press" || s == "pressed") return 1;
    if (s == "off" || s == "0" || s == "release" || s == "released") return 0;
    return -1;
}

std::string err(const std::string &why) { return "error " + why; }

} // namespace

// The words of a control line, without the options cmd=, count= and gap=.
struct ControlChannel::Line {
    // The line as received, kept because placeOp reads its values from here and not from the
    // words.
    std::string text;
    std::vector<std::string> words;
    // Stays -1 when no cmd= is given and is copied as it is into Fault::cmd.
    int cmdFilter = -1;
    // Used by refuse; a wrongcmd fault takes its count from a plain word instead.
    int count = 1;
    int gap = 100; // ms between the replies of a wrongcmd fault

    // Options may stand anywhere and do not shift the positions of the other words: "refuse 3 2
    // count=4" leaves refuse, 3 and 2. If an option is repeated, the last one counts. An option
    // with a bad value, such as count=0, is kept as an ordinary word and the default stays.
    explicit Line(const std::string &line) : text(line) {
        std::istringstream in(line);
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
    }
    std::string arg(std::size_t i) const { return i < words.size() ? words[i] : std::string(); }
};

ControlChannel::ControlChannel(Controller &controller, CommandServer &server, std::function<void()> quit)
    : controller_(controller), server_(server), quit_(std::move(quit)),
      acceptor_("control-accept", "control-conn") {}

// Stops explicitly because serviceOps_ is declared after acceptor_ and so is destroyed before it,
// while connections may still look it up.
ControlChannel::~ControlChannel() { stop(); }

// The map has no lock, which is why additions must be over before connections run. A second
// operation of the same name replaces the first.
void ControlChannel::addServiceOp(const std::string &name, ServiceOp op) {
    serviceOps_[name] = std::move(op);
}

bool ControlChannel::listen(const std::string &host, int port, std::string *error) {
    return acceptor_.listen(host, port, error);
}

void ControlChannel::start() {
    acceptor_.start([this](platform::TcpStream &s) { serve(s); });
}

void ControlChannel::stop() { acceptor_.stop(); }

// A read may hold part of a line or several lines, so bytes collect in pending until a line break
// arrives: "sta" followed by "tus\nheld\n" gives two commands. Each reply is written before the
// next line is handled, which keeps replies in request order. An empty read ends the connection,
// and an unfinished last line is dropped.
void ControlChannel::serve(platform::TcpStream &stream) {
    std::string pending;
    for (std::string data; !(data = stream.readSome(1024)).empty();) {
        pending += data;
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            stream.writeAll(handle(line) + "\n");
        }
    }
}

// Names are tried in the order table, services, then the short commands below. A service therefore
// cannot replace an entry of the table, but would take precedence over help or status.
std::string ControlChannel::handle(const std::string &text) {
    using Op = std::string (ControlChannel::*)(const Line &);
    struct Entry {
        const char *name;
        Op op;
    };
    // Three names share switchOp, which looks at the first word again to tell them apart.
    static const Entry kOps[] = {
        {"estop", &ControlChannel::switchOp},        {"enable", &ControlChannel::switchOp},
        {"servo", &ControlChannel::switchOp},        {"key", &ControlChannel::keyOp},
        {"alarm", &ControlChannel::alarmOp},         {"refuse", &ControlChannel::refuseOp},
        {"fault", &ControlChannel::faultOp},         {"joints", &ControlChannel::jointsOp},
        {"place", &ControlChannel::placeOp},         {"io", &ControlChannel::ioOp},
        {"teachmode", &ControlChannel::teachModeOp}, {"set", &ControlChannel::setOp},
        {"quit", &ControlChannel::quitOp},
    };
    // Every operation relies on words[0] being present, so the empty case ends here. A line
    // holding just options, such as "count=2", counts as empty too.
    const Line l(text);
    if (l.words.empty()) return err("empty line");
    const std::string &op = l.words[0];
    for (const Entry &e : kOps)
        if (op == e.name) return (this->*e.op)(l);
    // The service sees the words after option parsing, so a valid cmd=, count= or gap= does not
    // reach it.
    if (auto it = serviceOps_.find(op); it != serviceOps_.end()) return it->second(l.words);
    if (op == "help") {
        std::string help = std::string("ok ") + kHelp;
        for (const auto &s : serviceOps_)
            help += " | " + s.first + " ...";
        return help;
    }
    if (op == "status") return "ok " + controller_.statusRecord();
    // Later words are ignored, so "faults clear", "faults" and "clear" do the same.
    if (op == "faults" || op == "clear") {
        server_.clearFaults();
        return "ok";
    }
    if (op == "release") return "ok " + std::to_string(server_.releaseHeld());
    if (op == "held") return "ok " + std::to_string(server_.heldCount());
    if (op == "close") return "ok " + std::to_string(server_.closeAll());
    if (op == "buffered") return "ok " + std::to_string(controller_.bufferedMotions());
    if (op == "permission") return "ok " + std::to_string(controller_.permissionHolder());
    if (op == "connections") return "ok " + std::to_string(server_.connectionCount());
    return err("unknown command " + op + " (try help)");
}

// estop, enable and servo: on or off.
std::string ControlChannel::switchOp(const Line &l) {
    const std::string &op = l.words[0];
    int v = onOff(l.arg(1));
    // Has to come before the calls below: -1 converted to bool would mean on.
    if (v < 0) return err(op + " takes on or off");
    if (op == "estop") {
        controller_.setEmergencyStop(v);
    } else if (op == "enable") {
        controller_.setEnableSwitch(v);
    } else {
        // Of the three switches, just the servo can be refused, and the controller's reason
        // becomes the reply.
        std::string why;
        if (!controller_.setServo(v, &why)) return err(why);
    }
    return "ok";
}

// The words are shorthand for the end positions, teach for 3 and auto for 0. Numbers outside 0 to
// 3 are refused before the controller is called.
std::string ControlChannel::keyOp(const Line &l) {
    long long v;
    if (l.arg(1) == "teach")
        v = 3;
    else if (l.arg(1) == "auto")
        v = 0;
    else if (!toInt(l.arg(1), &v) || v < 0 || v > 3)
        return err("key takes teach, auto or 0 ... 3");
    controller_.setKeySwitch(static_cast<int>(v));
    return "ok";
}

std::string ControlChannel::alarmOp(const Line &l) {
    Alarm a;
    if (l.arg(1) == "singular")
        a = Alarm::Singular;
    else if (l.arg(1) == "speed")
        a = Alarm::SpeedLimit;
    else if (l.arg(1) == "angle")
        a = Alarm::AngleLimit;
    else
        return err("alarm takes singular, speed or angle");
    int v = l.arg(2) == "auto" ? -1 : onOff(l.arg(2));
    // onOff also gives -1 for an unknown word, so the word is compared again to tell a wanted auto
    // from a mistake.
    if (v < 0 && l.arg(2) != "auto") return err("alarm state is on, off or auto");
    controller_.forceAlarm(a, v);
    return "ok";
}

// Group and code travel in the fault's a and b. "refuse 3 2 cmd=2 count=3" queues one fault with a
// 3, b 2, command 2 and count 3.
std::string ControlChannel::refuseOp(const Line &l) {
    long long g, c;
    if (!toInt(l.arg(1), &g) || !toInt(l.arg(2), &c)) return err("refuse takes GROUP CODE");
    Fault f;
    f.kind = Fault::Refuse;
    f.a = static_cast<int>(g), f.b = static_cast<int>(c);
    f.count = l.count, f.cmd = l.cmdFilter;
    server_.addFault(f);
    return "ok";
}

// Builds one Fault whose a and b depend on the kind: size for long, pieces and gap for split,
// milliseconds for delay. It is added at the very end, so an unknown kind or a bad delay queues
// nothing.
std::string ControlChannel::faultOp(const Line &l) {
    Fault f;
    f.cmd = l.cmdFilter;
    const std::string &kind = l.arg(1);
    long long a = 0, b = 0;
    // Both words are parsed up front, and each kind decides whether a missing number means a
    // default or an error.
    bool hasA = toInt(l.arg(2), &a), hasB = toInt(l.arg(3), &b);
    if (kind == "wrongcmd") {
        f.kind = Fault::WrongCmd;
        // "fault wrongcmd drop" has no number, so the count is 1 and drop is set; "fault wrongcmd
        // 3 drop gap=20" gives count 3, drop, and b 20. Zero or a negative count also becomes 1.
        f.count = hasA && a > 0 ? static_cast<int>(a) : 1;
        f.drop = l.arg(2) == "drop" || l.arg(3) == "drop";
        f.b = l.gap;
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
    } else if (kind == "hold") {
        f.kind = Fault::Hold;
    } else {
        return err("unknown fault " + kind);
    }
    server_.addFault(f);
    return "ok";
}

std::string ControlChannel::jointsOp(const Line &) {
    Joints q = controller_.joints();
    std::ostringstream o;
    // Seventeen significant digits let a double be read back unchanged, so the values can be given
    // to place again.
    o.precision(17);
    for (int i = 0; i < 6; ++i)
        o << (i ? "," : "") << q[i];
    return "ok " + o.str();
}

// Six joint values, blank- or comma-separated.
std::string ControlChannel::placeOp(const Line &l) {
    // Works on the raw line so that commas can become blanks: "place 1,2,3,4,5,6" and the
    // blank-separated form read the same.
    std::string rest = l.text.substr(l.text.find("place") + 5);
    for (char &ch : rest)
        if (ch == ',') ch = ' ';
    std::istringstream vs(rest);
    Joints q{};
    int n = 0;
    // The bound of 7 lets a seventh word into the loop, where n >= 6 refuses it; too few words are
    // caught after the loop.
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

// Two words read, three write first. The reply is read back from the controller under a separate
// lock, so it may already show a later change by someone else.
std::string ControlChannel::ioOp(const Line &l) {
    long long w, v;
    if (!toInt(l.arg(1), &w) || w < 0 || w > IoWords::kLastWord)
        return err("io takes a word number 0 ... 1023");
    if (l.words.size() > 2) {
        if (!toInt(l.arg(2), &v) || v < 0 || v > 0xFFFFFFFFll) return err("io value is a 32-bit number");
        controller_.setIoWord(static_cast<int>(w), static_cast<std::uint32_t>(v));
    }
    return "ok " + std::to_string(controller_.ioWord(static_cast<int>(w)));
}

// A comma is refused because the text becomes a field of the comma-separated status record.
std::string ControlChannel::teachModeOp(const Line &l) {
    if (l.words.size() != 2 || l.arg(1).find(',') != std::string::npos)
        return err("teachmode takes one word");
    controller_.setTeachModeFile(l.arg(1));
    return "ok";
}

// Exactly three words, so a value cannot contain blanks. Whether name and value fit is decided by
// the controller.
std::string ControlChannel::setOp(const Line &l) {
    std::string why;
    if (l.words.size() != 3) return err("set takes NAME VALUE");
    if (!controller_.setSetting(l.arg(1), l.arg(2), &why)) return err(why);
    return "ok";
}

// The callback runs before the reply is returned, so it has to return for the client to get its
// ok. An empty callback is allowed.
std::string ControlChannel::quitOp(const Line &) {
    if (quit_) quit_();
    return "ok";
}

} // namespace sim
