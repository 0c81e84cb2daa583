// Runs the built virtual controller (qx90-sim) for one test.
//
//   SimProcess sim;                        // starts it on free loopback ports
//   Robot rb("127.0.0.1", sim.commandPort());
//   sim.control("estop on");               // control-channel line, returns the reply
//   sim.controlOk("fault wrongcmd");       // throws unless the reply starts with "ok"
//
// The process is stopped when the object goes out of scope. Extra command-line
// options go to the constructor, e.g. SimProcess sim({"--model", "QMJ0600A"}).
// A test using it should depend on the program: add_dependencies(<test> qx90-sim).
// The program is also ended when the thread that started it ends, so make the
// object on the test's own thread.
//
// SimConnection is a bare command connection for tests that look at the wire
// itself: it sends request text and returns whole replies.
#pragma once

#include "platform/pyjson.h"
#include "platform/thread_name.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef PENDANT_BINARY_DIR
#error "sim_process.h needs PENDANT_BINARY_DIR (set by pendant_add_test)"
#endif

namespace simtest {

// Connects to 127.0.0.1:port; throws on failure.
inline int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        int e = errno;
        ::close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port) + ": " + std::strerror(e));
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline void sendText(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("send failed");
        done += static_cast<std::size_t>(n);
    }
}

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extraArgs = {}) { start(extraArgs); }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    int commandPort() const { return port("command"); }
    int controlPort() const { return port("control"); }
    // Port of a service by the name the program prints ("command", "control",
    // and whatever else it offers, e.g. "ssh", "ftp"); -1 when absent.
    int port(const std::string &service) const {
        auto it = ports_.find(service);
        return it == ports_.end() ? -1 : it->second;
    }
    const std::string &shmName() const { return shm_; }
    pid_t pid() const { return pid_; }

    // Sends one control line and returns the reply line (without line break).
    std::string control(const std::string &line) {
        std::lock_guard<std::mutex> lk(controlMu_);
        if (controlFd_ < 0) controlFd_ = connectLoopback(controlPort());
        sendText(controlFd_, line + "\n");
        for (;;) {
            std::size_t nl = controlBuf_.find('\n');
            if (nl != std::string::npos) {
                std::string reply = controlBuf_.substr(0, nl);
                controlBuf_.erase(0, nl + 1);
                return reply;
            }
            char buf[4096];
            ssize_t n = ::recv(controlFd_, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("control channel closed");
            controlBuf_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // As control(), but throws unless the reply is "ok..."; returns the data
    // after "ok ".
    std::string controlOk(const std::string &line) {
        std::string r = control(line);
        if (r.rfind("ok", 0) != 0) throw std::runtime_error("control '" + line + "' answered: " + r);
        return r.size() > 3 ? r.substr(3) : std::string();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lk(controlMu_);
            if (controlFd_ >= 0) ::close(controlFd_);
            controlFd_ = -1;
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            bool gone = false;
            for (int i = 0; i < 500 && !gone; ++i) {
                gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
                if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!gone) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (drain_.joinable()) drain_.join();
        if (outFd_ >= 0) ::close(outFd_);
        outFd_ = -1;
    }

private:
    void start(const std::vector<std::string> &extraArgs) {
        std::string program = PENDANT_BINARY_DIR "/sim/qx90-sim";
        std::vector<std::string> args = {program, "--port", "0", "--control-port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
#ifdef PENDANT_TEST_EMULATOR
        if (*PENDANT_TEST_EMULATOR) args.insert(args.begin(), PENDANT_TEST_EMULATOR);
#endif
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // The simulator must not outlive a test that crashed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            std::fprintf(stderr, "cannot run %s: %s\n", program.c_str(), std::strerror(errno));
            ::_exit(127);
        }
        ::close(out[1]);
        outFd_ = out[0];

        // Read the announcement lines up to "ready".
        std::string buf, seen;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool ready = false; !ready;) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            pollfd p{outFd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) fail("qx90-sim did not get ready", seen);
            char tmp[1024];
            ssize_t n = ::read(outFd_, tmp, sizeof tmp);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("qx90-sim ended before it was ready", seen);
            buf.append(tmp, static_cast<std::size_t>(n));
            seen.append(tmp, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
                std::string line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                std::istringstream in(line);
                std::string word, name, host;
                int port = -1;
                in >> word;
                if (word == "listening" && (in >> name >> host >> port))
                    ports_[name] = port;
                else if (word == "shm")
                    in >> shm_;
                else if (word == "ready")
                    ready = true;
            }
        }
        if (commandPort() <= 0) fail("qx90-sim announced no command port", seen);
        // Later output is passed on to the test's error stream.
        drain_ = std::thread([fd = outFd_, rest = buf] {
            platform::nameThisThread("sim-output");
            if (!rest.empty()) std::cerr << "[qx90-sim] " << rest;
            char tmp[1024];
            for (;;) {
                ssize_t n = ::read(fd, tmp, sizeof tmp);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                std::cerr.write(tmp, n);
            }
        });
    }

    [[noreturn]] void fail(const std::string &why, const std::string &output) {
        stop();
        throw std::runtime_error(why + "; output: " + output);
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::thread drain_;
    std::map<std::string, int> ports_;
    std::string shm_;
    std::mutex controlMu_;
    int controlFd_ = -1;
    std::string controlBuf_;
};

// A bare command connection: request text out, whole JSON replies back.
class SimConnection {
public:
    explicit SimConnection(int port) : fd_(connectLoopback(port)) {}
    // Takes over a socket already connected to the command port.
    struct Adopt {
        int fd;
    };
    explicit SimConnection(Adopt connected) : fd_(connected.fd) {}
    ~SimConnection() { close(); }
    SimConnection(const SimConnection &) = delete;
    SimConnection &operator=(const SimConnection &) = delete;

    void send(const std::string &text) { sendText(fd_, text); }

    // Next complete JSON reply; "" when the controller closed the connection.
    std::string readReply() {
        for (;;) {
            std::size_t skip = buf_.find_first_not_of(" \t\r\n");
            if (skip != std::string::npos) {
                std::size_t len = pyjson::completeLength(buf_.substr(skip));
                if (len) {
                    std::string r = buf_.substr(skip, len);
                    buf_.erase(0, skip + len);
                    return r;
                }
            }
            char tmp[4096];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::string();
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
    }

    // Bytes of one read (at most `max`), as a client that reads once sees them.
    std::string readOnce(std::size_t max = 1024) {
        std::string out(max, '\0');
        ssize_t n;
        do
            n = ::recv(fd_, &out[0], max, 0);
        while (n < 0 && errno == EINTR);
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }

    // Sends {"cmd": cmd, "params": params} and returns the reply's "results".
    pyjson::Value call(int cmd, pyjson::Value params = pyjson::Value::array()) {
        pyjson::Value req = pyjson::Value::object();
        req.set("cmd", cmd);
        req.set("params", std::move(params));
        send(pyjson::dumps(req));
        std::string text = readReply();
        if (text.empty()) throw std::runtime_error("connection closed on command " + std::to_string(cmd));
        pyjson::Value reply = pyjson::loads(text);
        if (reply.at("cmd").asInt() != cmd) throw std::runtime_error("reply for another command: " + text);
        return reply.at("results");
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::string buf_;
};

} // namespace simtest
