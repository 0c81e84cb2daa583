#include "sim/services/ftp_server.h"

#include "sim/services/spawn.h"

#include "platform/log.h"
#include "platform/pyjson.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace sim::services {

namespace {

// Settings arrive as one JSON line on standard input; "READY <port>" on
// standard output says the server listens. Later input lines are faults
// ("refuse STOR on", "drop"), each answered "OK" once in force.
const char *const kServerScript = R"PY(
import json, logging, os, socket, sys, threading
cfg = json.loads(sys.stdin.readline())
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
from pyftpdlib.log import config_logging
config_logging(level=logging.WARNING)
auth = DummyAuthorizer()
if cfg["password"]:
    auth.add_user(cfg["user"], cfg["password"], cfg["root"], perm="el")
    for d in cfg["writable"]:
        if os.path.isdir(d):
            auth.override_perm(cfg["user"], d, "elradfmwMT", recursive=True)
home = cfg["home"]
refused = {"STOR": False, "RETR": False}
live = set()
lock = threading.Lock()

class Handler(FTPHandler):
    banner = "qx90 FTP service ready."
    auth_failed_timeout = 0.5
    def on_connect(self):
        with lock:
            live.add(self)
    def on_disconnect(self):
        with lock:
            live.discard(self)
    def on_login(self, username):
        self.fs.cwd = home
    def ftp_STOR(self, file, mode="w"):
        if refused["STOR"]:
            self.respond("550 Store refused by the controller.")
            return
        return FTPHandler.ftp_STOR(self, file, mode)
    def ftp_RETR(self, file):
        if refused["RETR"]:
            self.respond("550 Retrieve refused by the controller.")
            return
        return FTPHandler.ftp_RETR(self, file)

Handler.authorizer = auth
server = FTPServer((cfg["host"], cfg["port"]), Handler)
# More clients than this are answered "421 Too many connections".
server.max_cons = 16

def watch_parent():
    for line in sys.stdin:
        w = line.split()
        if len(w) == 3 and w[0] == "refuse" and w[1] in refused:
            refused[w[1]] = w[2] == "on"
        elif w == ["drop"]:
            # The sockets are shut from here; the server's loop then sees each
            # client gone and closes it, as after a service's idle limit.
            with lock:
                for h in list(live):
                    try:
                        h.socket.shutdown(socket.SHUT_RDWR)
                    except (OSError, AttributeError):
                        pass
        sys.stdout.write("OK\n")
        sys.stdout.flush()
    os._exit(0)

threading.Thread(target=watch_parent, daemon=True).start()
sys.stdout.write("READY %d\n" % server.socket.getsockname()[1])
sys.stdout.flush()
server.serve_forever(handle_exit=False)
)PY";

} // namespace

FtpServer::FtpServer(FtpServerConfig config) : config_(std::move(config)) {}

FtpServer::~FtpServer() { stop(); }

void FtpServer::start() {
    // Ends a child left from an earlier start, which would otherwise still hold the port.
    stop();
    // Started again, it serves on the port clients already know.
    if (port_ > 0) config_.port = port_;
    SpawnOptions o;
    o.argv = {config_.python, "-c", kServerScript};
    o.env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "PYTHONDONTWRITEBYTECODE=1"};
    o.cwd = config_.root;
    o.pipeStdin = true;
    o.pipeStdout = true;
    // Python's warnings go to the simulator's own standard error; a pipe here would need a reader,
    // or it could fill and block the child.
    o.pipeStderr = false;
    o.ownGroup = true;
    Child c = spawnChild(o);
    // Stored before anything below can fail, because fail() relies on stop() finding the child and
    // its pipes here.
    pid_ = c.pid;
    stdin_ = c.in;
    stdout_ = c.out;

    auto fail = [&](const std::string &why) {
        stop();
        throw std::runtime_error("ftp: " + why);
    };
    pyjson::Value::Array writable;
    // The script works with host paths, so each controller path gets the root in front: root
    // /srv/c and /tmp give /srv/c/tmp.
    for (const auto &w : config_.writable)
        writable.push_back(config_.root + w);
    pyjson::Value settings = pyjson::Value::object();
    settings.set("host", config_.bindAddress);
    settings.set("port", config_.port);
    settings.set("root", config_.root);
    settings.set("user", config_.user);
    settings.set("password", config_.password);
    settings.set("home", config_.home);
    settings.set("writable", pyjson::Value(writable));
    const std::string line = pyjson::dumps(settings) + "\n";
    // The newline ends the script's readline(). A short write counts as a failure, since the
    // script would wait for the rest of the line.
    if (::write(stdin_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        fail("cannot hand the settings to the server process");

    std::string out;
    // One deadline covers the whole wait, however many pieces the line arrives in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) fail("server process did not report ready");
        pollfd p{c.out, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(c.out, buf, sizeof buf);
        if (n <= 0)
            fail("server process ended at start (is python3-pyftpdlib installed for " + config_.python +
                 "?)");
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (out.rfind("READY ", 0) != 0) fail("unexpected answer from the server process: " + out);
    // Skips the six characters of "READY "; atoi stops at the newline, so "READY 2121" gives 2121.
    // With a configured port of 0, this is where the chosen port becomes known.
    port_ = std::atoi(out.c_str() + 6);
    qCInfo(lcSim, "ftp: serving %s:%d", config_.bindAddress.c_str(), port_);
}

void FtpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A frozen process acts on no signal but SIGKILL until it runs again.
        if (hung_ && pid_ > 0) ::kill(pid_, SIGCONT);
        hung_ = false;
    }
    if (stdin_ >= 0) {
        ::close(stdin_);
        stdin_ = -1;
    }
    if (stdout_ >= 0) {
        ::close(stdout_);
        stdout_ = -1;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitChild(pid_);
        pid_ = -1;
    }
}

void FtpServer::tell(const std::string &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stdin_ < 0 || stdout_ < 0) throw std::runtime_error("ftp service is stopped");
    if (hung_) throw std::runtime_error("ftp service hangs (ftp hang off first)");
    const std::string text = line + "\n";
    if (::write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("ftp service does not take faults");
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("ftp service did not answer a fault");
        pollfd p{stdout_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        if (::read(stdout_, &c, 1) != 1) throw std::runtime_error("ftp service ended");
        out += c;
    }
}

// The script also answers OK to a command it does not know and then changes nothing, so a misspelt
// name goes unnoticed here.
void FtpServer::refuse(const std::string &command, bool on) {
    tell("refuse " + command + (on ? " on" : " off"));
}

void FtpServer::dropSessions() { tell("drop"); }

void FtpServer::hang(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ <= 0) throw std::runtime_error("ftp service is stopped");
    if (on == hung_) return;
    // The whole server stops where it stands, with every connection it holds.
    if (::kill(pid_, on ? SIGSTOP : SIGCONT) != 0) throw std::runtime_error(std::strerror(errno));
    hung_ = on;
}

} // namespace sim::services
