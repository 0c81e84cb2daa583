// qx90-sim: a virtual QX90 robot controller on TCP, for running and testing the
// pendant without a robot.
//
// On start it prints one line per service ("listening <service> <host> <port>",
// "shm <name>") and then "ready"; ports given as 0 are chosen by the system, so
// a test reads the real ones from these lines.
#include "platform/thread_name.h"
#include "sim/command_server.h"
#include "sim/control_channel.h"
#include "sim/controller.h"
#include "sim/services/services.h"
#include "sim/shm_publisher.h"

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

bool parseInt(const std::string &s, long lo, long hi, int *out) {
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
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

} // namespace

int main(int argc, char **argv) {
    sim::Settings settings;
    std::string host = "127.0.0.1", controlHost = "127.0.0.1";
    int port = 12345;
    int controlPort = -2; // -2: command port + 1 (any free port when that is 0); -1: off
    std::string shmName;  // empty: derived from the command port
    bool console = false, help = false;
    sim::services::ServicesConfig services; // secure shell and FTP, on when --root is given
    std::string servicesConfigFile;

    auto settingSetter = [&](const std::string &name) {
        return [&, name](const std::string &v) {
            sim::Controller probe(settings); // validates the value the same way as at run time
            std::string why;
            if (!probe.setSetting(name, v, &why)) return false;
            if (name == "model")
                settings.model = v;
            else if (name == "serial")
                settings.serial = v;
            else if (name == "mcs-version")
                settings.mcsVersion = v;
            else if (name == "mcs-build")
                settings.mcsBuild = v;
            else if (name == "api-version") {
                settings.apiVersion = {0, 0, 0};
                std::sscanf(v.c_str(), "%d.%d.%d", &settings.apiVersion[0], &settings.apiVersion[1],
                            &settings.apiVersion[2]);
            } else if (name == "hw-version")
                settings.hwVersion = static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
            else if (name == "speedup")
                settings.speedup = std::strtod(v.c_str(), nullptr);
            return true;
        };
    };

    // New services add their options here.
    std::vector<Option> options = {
        {"host", "ADDR", "address of the command server (default 127.0.0.1)",
         [&](const std::string &v) { return !(host = v).empty(); }},
        {"port", "N", "command server port (default 12345, 0 = any free port)",
         [&](const std::string &v) { return parseInt(v, 0, 65535, &port); }},
        {"control-host", "ADDR", "address of the control channel (default 127.0.0.1)",
         [&](const std::string &v) { return !(controlHost = v).empty(); }},
        {"control-port", "N|off", "control channel port (default: command port + 1; 0 = any free port)",
         [&](const std::string &v) {
             return v == "off" ? (controlPort = -1, true) : parseInt(v, 0, 65535, &controlPort);
         }},
        {"shm-name", "NAME|none", "shared-memory object of the status record (default /qx90sim-<port>)",
         [&](const std::string &v) { return !(shmName = v).empty(); }},
        {"console", "", "also read control lines from standard input",
         [&](const std::string &) { return console = true; }},
        {"model", "TEXT", "model string (default QMH0650P; QMJ... and QMN... are SCARA arms)",
         settingSetter("model")},
        {"serial", "TEXT", "manipulator serial number (default QX90SIM-0001)", settingSetter("serial")},
        {"mcs-version", "TEXT", "controller software version (default V1.3.1-r2)",
         settingSetter("mcs-version")},
        {"mcs-build", "TEXT", "controller software build (default 20261201)", settingSetter("mcs-build")},
        {"api-version", "A.B[.C]",
         "answer of the version command (default 0.7.0; 0.8 or 1.0 and later: joints in degrees)",
         settingSetter("api-version")},
        {"hw-version", "N", "hardware version bits 0 ... 15 (default 1)", settingSetter("hw-version")},
        {"joints", "J1,...,J6", "start joints in degrees / mm (default 0,0,90,0,90,0; SCARA 0,90,100,0,0,0)",
         [&](const std::string &v) {
             std::string s = v;
             for (char &c : s)
                 if (c == ',') c = ' ';
             std::istringstream in(s);
             sim::Joints q{};
             int n = 0;
             for (double x; n < 6 && in >> x; ++n)
                 q[n] = x;
             std::string extra;
             if (n != 6 || (in >> extra)) return false;
             settings.startJoints = q;
             return true;
         }},
        {"servo", "on|off", "servo state at start (default on)",
         [&](const std::string &v) {
             return (v == "on" || v == "off") && ((settings.servoOn = v == "on"), true);
         }},
        {"key", "teach|auto", "key switch at start (default teach)",
         [&](const std::string &v) {
             return (v == "teach" || v == "auto") && ((settings.keyMode = v == "teach" ? 3 : 0), true);
         }},
        {"speedup", "F", "run motion F times faster than real time (default 1)", settingSetter("speedup")},
        {"root", "DIR", "controller root folder; turns on secure shell and FTP",
         [&](const std::string &v) { return !(services.root = v).empty(); }},
        {"ssh-port", "N", "secure shell port (default 2222, 0 = any free port)",
         [&](const std::string &v) { return parseInt(v, 0, 65535, &services.sshPort); }},
        {"ftp-port", "N|off", "FTP port (default 2121, 0 = any free port)",
         [&](const std::string &v) {
             return v == "off" ? (services.ftpPort = -1, true) : parseInt(v, 0, 65535, &services.ftpPort);
         }},
        {"config", "FILE", "settings of the services (JSON; the account passwords)",
         [&](const std::string &v) { return !(servicesConfigFile = v).empty(); }},
        {"help", "", "show this help", [&](const std::string &) { return help = true; }},
    };

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], value;
        if (a.rfind("--", 0) != 0) {
            std::fprintf(stderr, "qx90-sim: unexpected argument %s (see --help)\n", a.c_str());
            return 2;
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
            return 2;
        }
        if (!opt->argName.empty() && !inlineValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qx90-sim: --%s needs %s\n", a.c_str(), opt->argName.c_str());
                return 2;
            }
            value = argv[++i];
        }
        if (!opt->apply(value)) {
            std::fprintf(stderr, "qx90-sim: bad value for --%s: %s\n", a.c_str(), value.c_str());
            return 2;
        }
    }
    if (help) {
        printHelp(options);
        return 0;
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

    if (settings.startJoints) {
        sim::Joints q = *settings.startJoints;
        sim::Controller probe(settings);
        std::string why;
        if (!probe.place(q, &why)) {
            std::fprintf(stderr, "qx90-sim: start joints %s\n", why.c_str());
            return 2;
        }
    }
    sim::Controller controller(settings);
    sim::CommandServer server(controller);
    std::string error;
    if (!server.listen(host, port, &error)) {
        std::fprintf(stderr, "qx90-sim: %s\n", error.c_str());
        return 1;
    }
    sim::ControlChannel control(controller, server, [] { kill(getpid(), SIGTERM); });
    if (controlPort == -2) controlPort = port == 0 ? 0 : port + 1;
    if (controlPort >= 0 && !control.listen(controlHost, controlPort, &error)) {
        std::fprintf(stderr, "qx90-sim: %s\n", error.c_str());
        return 1;
    }
    if (shmName.empty()) shmName = "/qx90sim-" + std::to_string(server.port());
    std::unique_ptr<sim::ShmPublisher> shm;
    if (shmName != "none") {
        shm = std::make_unique<sim::ShmPublisher>(controller, shmName);
        if (!shm->open(&error)) {
            std::fprintf(stderr, "qx90-sim: %s\n", error.c_str());
            return 1;
        }
        shm->start();
    }
    std::unique_ptr<sim::services::Services> ssh;
    if (!services.root.empty()) {
        try {
            if (!servicesConfigFile.empty()) sim::services::loadServicesConfig(servicesConfigFile, services);
            services.bindAddress = host;
            services.shmName = shm ? shm->name() : std::string();
            services.commandPort = server.port();
            ssh = std::make_unique<sim::services::Services>(services);
            ssh->start();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "qx90-sim: %s\n", e.what());
            return 1;
        }
    }
    server.start();
    control.start();

    std::printf("listening command %s %d\n", host.c_str(), server.port());
    if (controlPort >= 0) std::printf("listening control %s %d\n", controlHost.c_str(), control.port());
    if (shm) std::printf("shm %s\n", shm->name().c_str());
    if (ssh) {
        std::printf("listening ssh %s %d\n", host.c_str(), ssh->sshPort());
        if (ssh->ftpPort() > 0) std::printf("listening ftp %s %d\n", host.c_str(), ssh->ftpPort());
        std::printf("known-host %s\n", ssh->knownHostsLine().c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);

    if (console) {
        std::thread([&control] {
            platform::nameThisThread("console");
            for (std::string line; std::getline(std::cin, line);) {
                std::string reply = control.handle(line);
                std::printf("%s\n", reply.c_str());
                std::fflush(stdout);
            }
        }).detach();
    }

    int sig = 0;
    sigwait(&signals, &sig);

    if (ssh) ssh->stop();
    controller.shutdown();
    control.stop();
    server.stop();
    if (shm) shm->stop();
    return 0;
}
