// Line-based control console of the virtual controller, for tests and
// demonstrations: one command per line, one reply line "ok[ data]" or
// "error <reason>". Served on a loopback TCP port and, optionally, on stdin.
#pragma once

#include "sim/command_server.h"
#include "sim/controller.h"

#include "platform/tcp_acceptor.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

class ControlChannel {
public:
    ControlChannel(Controller &controller, CommandServer &server, std::function<void()> quit);
    ~ControlChannel();

    bool listen(const std::string &host, int port, std::string *error);
    int port() const { return acceptor_.port(); }
    void start();
    void stop();

    // Runs one control line and returns the reply line (without line break).
    std::string handle(const std::string &line);

    // A control line of a service outside the command server (secure shell,
    // FTP): `op` gets the line's words, the first being its own name, and
    // returns the reply line. Added before start().
    using ServiceOp = std::function<std::string(const std::vector<std::string> &words)>;
    void addServiceOp(const std::string &name, ServiceOp op);

private:
    struct Line; // one control line in words
    void serve(platform::TcpStream &stream);
    std::string switchOp(const Line &l);
    std::string keyOp(const Line &l);
    std::string alarmOp(const Line &l);
    std::string refuseOp(const Line &l);
    std::string faultOp(const Line &l);
    std::string jointsOp(const Line &l);
    std::string placeOp(const Line &l);
    std::string ioOp(const Line &l);
    std::string teachModeOp(const Line &l);
    std::string setOp(const Line &l);
    std::string quitOp(const Line &l);

    Controller &controller_;
    CommandServer &server_;
    std::function<void()> quit_;
    platform::TcpAcceptor acceptor_;
    std::map<std::string, ServiceOp> serviceOps_;
};

} // namespace sim
