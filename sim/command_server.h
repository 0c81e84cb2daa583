// The JSON command server: one thread per connection (at most kMaxConnections), one reply per request,
// and the injectable link faults the control channel asks for.
#pragma once

#include "platform/tcp_acceptor.h"
#include "sim/controller.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace sim {

struct Fault {
    enum Kind {
        Refuse,   // reply [false, a, b] without running the command
        WrongCmd, // `count` replies with another "cmd", `b` ms apart, before the right one (none if `drop`)
        Empty,    // no reply; the sending side of the connection is shut
        Close,    // no reply; the connection is closed
        Long,     // the reply padded to `a` bytes
        Split,    // the reply sent in `a` pieces, `b` ms apart
        Delay,    // the reply sent after `a` ms
        Garbage,  // a reply that is not JSON
        Hold,     // the reply kept back until the control channel releases it
    };
    Kind kind = Refuse;
    int a = 0, b = 0;
    int count = 1;
    bool drop = false;
    int cmd = -1; // only for requests of this command; -1 = the next request
};

// What one request text asks for: its command and parameters, or the refusal
// it gets without running (`refusal` is null when it may run).
struct Request {
    int cmd = 0;
    pyjson::Value params;
    pyjson::Value refusal;
};
Request decodeRequest(const std::string &text);

class CommandServer {
public:
    // Connections served at once; one more is answered [false, 2, 1] and closed.
    static constexpr int kMaxConnections = 16;

    explicit CommandServer(Controller &controller);
    ~CommandServer();

    bool listen(const std::string &host, int port, std::string *error);
    int port() const { return acceptor_.port(); }
    void start();
    void stop();

    void addFault(const Fault &f);
    // Drops pending faults and lets held replies go.
    void clearFaults();
    // Lets every reply held now go; returns how many there were.
    int releaseHeld();
    // Replies held now.
    int heldCount();
    // Closes every open command connection; returns how many there were.
    int closeAll();
    int connectionCount() const;

private:
    struct Connection;
    void serve(platform::TcpStream &stream);
    bool drain(Connection &c);
    bool answer(Connection &c, const std::string &text);
    bool takeFault(int cmd, Fault *f);
    void hold();

    Controller &controller_;
    platform::TcpAcceptor acceptor_;
    std::mutex mu_; // guards faults_ and the held replies' count and releases
    std::deque<Fault> faults_;
    std::condition_variable released_;
    int held_ = 0;
    unsigned releases_ = 0; // a held reply goes when this moves on
    bool stopping_ = false;
};

} // namespace sim
