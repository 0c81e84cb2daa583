// qx90-sim: a virtual QX90 robot controller on TCP, for running and testing the
// pendant without a robot.
//
// On start it prints one line per service ("listening <service> <host> <port>",
// "shm <name>") and then "ready"; ports given as 0 are chosen by the system, so
// a test reads the real ones from these lines.
#include "link/ports.h"
#include "platform/thread_name.h"
#include "sim/command_server.h"
#include "sim/control_channel.h"
#include "sim/controller.h"
#include "sim/services/services.h"
#include "sim/shm_publisher.h"

#include <QtGlobal>

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

struct Option {
    std::string name;    // without the leading "--"
    std::string argName; // empty for a switch
    std::string help;
    std::function<bool(const std::string &)> apply; // false: bad value
};

// What the command line asks for.
struct Config {
    sim::Settings settings;
    std::string host = "127.0.0.1", controlHost = "127.0.0.1";
    int port = ports::kCommand;
    int controlPort = -2; // -2: command port + 1 (any free port when that is 0); -1: off
    std::string shmName;  // empty: derived from the command port
    bool console = false, help = false;
    sim::services::ServicesConfig services; // secure shell and FTP, on when --root is given
    std::string servicesConfigFile;
};

bool parseInt(const std::string &s, long lo, long hi, int *out) {
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseJoints(const std::string &v, sim::Joints *q) {
    std::string s = v;
    for (char &c : s)
        if (c == ',') c = ' ';
    std::istringstream in(s);
    int n = 0;
    for (double x; n < 6 && in >> x; ++n)
        (*q)[n] = x;
    std::string extra;
    return n == 6 && !(in >> extra);
}

void printHelp(const std::vector<Option> &options) {
    std::printf(
        "usage: qx90-sim [options]\n\nA virtual QX90 robot controller: the JSON command server, a control\n"
        "channel for tests and the status record in shared memory.\n\noptions:\n");
    for (const auto &o : options) {
        std::string left = "--" + o.name + (o.argName.empty() ? "" : " " + o.argName);
        std::printf("  %-26s %s\n", left.c_str(), o.help.c_str());
    }
}

// Where the servers listen and what they publish.
std::vector<Option> serverOptions(Config &c) {
    return {
        {"host", "ADDR", "address of the command server (default 127.0.0.1)",
         [&](const std::string &v) { return !(c.host = v).empty(); }},
        {"port", "N",
         "command server port (default " + std::to_string(ports::kCommand) + ", 0 = any free port)",
         [&](const std::string &v) { return parseInt(v, 0, 65535, &c.port); }},
        {"control-host", "ADDR", "address of the control channel (default 127.0.0.1)",
         [&](const std::string &v) { return !(c.controlHost = v).empty(); }},
        {"control-port", "N|off", "control channel port (default: command port + 1; 0 = any free port)",
         [&](const std::string &v) {
             return v == "off" ? (c.controlPort = -1, true) : parseInt(v, 0, 65535, &c.controlPort);
         }},
        {"shm-name", "NAME|none", "shared-memory object of the status record (default /qx90sim-<port>)",
         [&](const std::string &v) { return !(c.shmName = v).empty(); }},
        {"console", "", "also read control lines from standard input",
         [&](const std::string &) { return c.console = true; }},
    };
}

// The arm and the controller it stands for.
std::vector<Option> armOptions(Config &c) {
    // Checked and applied the same way as at run time.
    auto setting = [&c](const std::string &name) {
        return [&c, name](const std::string &v) {
            sim::ControllerState probe(c.settings);
            if (!probe.setSetting(name, v, nullptr)) return false;
            c.settings = probe.settings;
            return true;
        };
    };
    return {
        {"model", "TEXT", "model string (default QMH0650P; QMJ... and QMN... are SCARA arms)",
         setting("model")},
        {"serial", "TEXT", "manipulator serial number (default QX90SIM-0001)", setting("serial")},
        {"mcs-version", "TEXT", "controller software version (default V1.3.1-r2)", setting("mcs-version")},
        {"mcs-build", "TEXT", "controller software build (default 20261201)", setting("mcs-build")},
        {"api-version", "A.B[.C]",
         "answer of the version command (default 0.7.0; 0.8 or 1.0 and later: joints in degrees)",
         setting("api-version")},
        {"hw-version", "N", "hardware version bits 0 ... 15 (default 1)", setting("hw-version")},
        {"joints", "J1,...,J6", "start joints in degrees / mm (default 0,0,90,0,90,0; SCARA 0,90,100,0,0,0)",
         [&](const std::string &v) {
             sim::Joints q{};
             return parseJoints(v, &q) && (c.settings.startJoints = q, true);
         }},
        {"servo", "on|off", "servo state at start (default on)",
         [&](const std::string &v) {
             return (v == "on" || v == "off") && ((c.settings.servoOn = v == "on"), true);
         }},
        {"key", "teach|auto", "key switch at start (default teach)",
         [&](const std::string &v) {
             return (v == "teach" || v == "auto") && ((c.settings.keyMode = v == "teach" ? 3 : 0), true);
         }},
        {"speedup", "F", "run motion F times faster than real time (default 1)", setting("speedup")},
    };
}

// The secure shell and FTP services. New services add their options here.
std::vector<Option> serviceOptions(Config &c) {
    return {
        {"root", "DIR", "controller root folder; turns on secure shell and FTP",
         [&](const std::string &v) { return !(c.services.root = v).empty(); }},
        {"ssh-port", "N",
         "secure shell port (default " + std::to_string(ports::kVirtualSsh) + ", 0 = any free port)",
         [&](const std::string &v) { return parseInt(v, 0, 65535, &c.services.sshPort); }},
        {"ftp-port", "N|off",
         "FTP port (default " + std::to_string(ports::kVirtualFtp) + ", 0 = any free port)",
         [&](const std::string &v) {
             return v == "off" ? (c.services.ftpPort = -1, true) : parseInt(v, 0, 65535, &c.services.ftpPort);
         }},
        {"config", "FILE", "settings of the services (JSON; the account passwords)",
         [&](const std::string &v) { return !(c.servicesConfigFile = v).empty(); }},
        {"help", "", "show this help", [&](const std::string &) { return c.help = true; }},
    };
}

// Applies the command line through `options`; false (with a message) on a bad one.
bool parseArgs(int argc, char **argv, const std::vector<Option> &options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], value;
        if (a.rfind("--", 0) != 0) {
            std::fprintf(stderr, "qx90-sim: unexpected argument %s (see --help)\n", a.c_str());
            return false;
        }
        a = a.substr(2);
        std::size_t eq = a.find('=');
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) value = a.substr(eq + 1), a = a.substr(0, eq);
        const Option *opt = nullptr;
        for (const auto &o : options)
            if (o.name == a) opt = &o;
        if (!opt) {
            std::fprintf(stderr, "qx90-sim: unknown option --%s (see --help)\n", a.c_str());
            return false;
        }
        if (!opt->argName.empty() && !inlineValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qx90-sim: --%s needs %s\n", a.c_str(), opt->argName.c_str());
                return false;
            }
            value = argv[++i];
        }
        if (!opt->apply(value)) {
            std::fprintf(stderr, "qx90-sim: bad value for --%s: %s\n", a.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

int failed(const std::string &error) {
    std::fprintf(stderr, "qx90-sim: %s\n", error.c_str());
    return 1;
}

// The services a run starts, stopped in the order that leaves no thread waiting.
struct Running {
    sim::Controller controller;
    sim::CommandServer server{controller};
    sim::ControlChannel control{controller, server, [] { kill(getpid(), SIGTERM); }};
    std::unique_ptr<sim::ShmPublisher> shm;
    std::unique_ptr<sim::services::Services> ssh;

    explicit Running(const sim::Settings &s) : controller(s) {}
    ~Running() {
        if (ssh) ssh->stop();
        controller.shutdown();
        control.stop();
        server.stop();
        if (shm) shm->stop();
    }
};

// Control lines for the secure shell's and FTP's faults:
//   ftp refuse store|retrieve on|off, ftp drop, ftp stop, ftp start,
//   ftp hang on|off, ssh drop [all], ssh hang on|off.
void addServiceFaults(sim::ControlChannel &control, sim::services::Services &services) {
    control.addServiceOp("ftp", [&services](const std::vector<std::string> &w) -> std::string {
        const std::string op = w.size() > 1 ? w[1] : "";
        std::string why;
        if (op == "refuse" && w.size() == 4 && (w[2] == "store" || w[2] == "retrieve") &&
            (w[3] == "on" || w[3] == "off"))
            why = services.ftpFault("refuse-" + w[2], w[3] == "on");
        else if ((op == "drop" || op == "stop" || op == "start") && w.size() == 2)
            why = services.ftpFault(op);
        else if (op == "hang" && w.size() == 3 && (w[2] == "on" || w[2] == "off"))
            why = services.ftpFault(op, w[2] == "on");
        else
            return "error ftp takes refuse store|retrieve on|off, drop, stop, start or hang on|off";
        return why.empty() ? "ok" : "error " + why;
    });
    control.addServiceOp("ssh", [&services](const std::vector<std::string> &w) -> std::string {
        if (w.size() == 3 && w[1] == "hang" && (w[2] == "on" || w[2] == "off")) {
            services.hangSsh(w[2] == "on");
            return "ok";
        }
        if (w.size() < 2 || w[1] != "drop" || w.size() > 3 || (w.size() == 3 && w[2] != "all"))
            return "error ssh takes drop [all] or hang on|off";
        return "ok " + std::to_string(services.dropSshSessions(w.size() == 3));
    });
}

// Opens every service of `c`; returns an exit status, 0 when all are up.
int openServices(Config &c, Running &r) {
    std::string error;
    if (!r.server.listen(c.host, c.port, &error)) return failed(error);
    if (c.controlPort == -2) c.controlPort = c.port == 0 ? 0 : c.port + 1;
    if (c.controlPort >= 0 && !r.control.listen(c.controlHost, c.controlPort, &error)) return failed(error);
    if (c.shmName.empty()) c.shmName = "/qx90sim-" + std::to_string(r.server.port());
    if (c.shmName != "none") {
        r.shm = std::make_unique<sim::ShmPublisher>(r.controller, c.shmName);
        if (!r.shm->open(&error)) return failed(error);
        r.shm->start();
    }
    if (c.services.root.empty()) return 0;
    try {
        if (!c.servicesConfigFile.empty())
            sim::services::loadServicesConfig(c.servicesConfigFile, c.services);
        c.services.bindAddress = c.host;
        c.services.shmName = r.shm ? r.shm->name() : std::string();
        c.services.commandPort = r.server.port();
        r.ssh = std::make_unique<sim::services::Services>(c.services);
        r.ssh->start();
        addServiceFaults(r.control, *r.ssh);
    } catch (const std::exception &e) {
        return failed(e.what());
    }
    return 0;
}

void announce(const Config &c, const Running &r) {
    std::printf("listening command %s %d\n", c.host.c_str(), r.server.port());
    if (c.controlPort >= 0) std::printf("listening control %s %d\n", c.controlHost.c_str(), r.control.port());
    if (r.shm) std::printf("shm %s\n", r.shm->name().c_str());
    if (r.ssh) {
        std::printf("listening ssh %s %d\n", c.host.c_str(), r.ssh->sshPort());
        if (r.ssh->ftpPort() > 0) std::printf("listening ftp %s %d\n", c.host.c_str(), r.ssh->ftpPort());
        std::printf("known-host %s\n", r.ssh->knownHostsLine().c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);
}

// Control lines from standard input, replies on standard output.
void startConsole(sim::ControlChannel &control) {
    std::thread([&control] {
        platform::nameThisThread("console");
        for (std::string line; std::getline(std::cin, line);) {
            std::string reply = control.handle(line);
            std::printf("%s\n", reply.c_str());
            std::fflush(stdout);
        }
    }).detach();
}

} // namespace

int main(int argc, char **argv) {
    // The console shows records as they are written, without their module's
    // category, as it did before the modules had one.
    qSetMessagePattern(QStringLiteral("%{message}"));
    Config c;
    std::vector<Option> options = serverOptions(c);
    for (auto *more : {armOptions, serviceOptions})
        for (auto &o : more(c))
            options.push_back(std::move(o));
    if (!parseArgs(argc, argv, options)) return 2;
    if (c.help) {
        printHelp(options);
        return 0;
    }
    if (c.settings.startJoints &&
        !sim::withinLimits(*sim::makeKinematics(c.settings.model), *c.settings.startJoints)) {
        std::fprintf(stderr, "qx90-sim: start joints outside the joint ranges\n");
        return 2;
    }

    // Files the controller's services write are the running user's alone.
    // Set here, for the program, not by the services themselves: tests run
    // those in their own process.
    ::umask(077);

    // Signals are taken by the main thread alone (sigwait below).
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Running r(c.settings);
    if (int status = openServices(c, r)) return status;
    r.server.start();
    r.control.start();
    announce(c, r);
    if (c.console) startConsole(r.control);
    int sig = 0;
    sigwait(&signals, &sig);
    return 0;
}
