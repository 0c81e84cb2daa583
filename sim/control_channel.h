// Line-based control console of the virtual controller, for tests and
// demonstrations: one command per line, one reply line "ok[ data]" or
// "error <reason>". Served on a loopback TCP port and, optionally, on stdin.
#pragma once

#include "sim/command_server.h"
#include "sim/controller.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class ControlChannel {
public:
    ControlChannel(Controller &controller, CommandServer &server, std::function<void()> quit);
    ~ControlChannel();

    bool listen(const std::string &host, int port, std::string *error);
    int port() const { return port_; }
    void start();
    void stop();

    // Runs one control line and returns the reply line (without line break).
    std::string handle(const std::string &line);

private:
    void acceptLoop();
    struct Conn {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void serve(Conn *c);
    void reap(bool all);

    Controller &controller_;
    CommandServer &server_;
    std::function<void()> quit_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mu_;
    std::list<Conn> conns_;
};

} // namespace sim
