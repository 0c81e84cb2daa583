// The server side of the socket layer: accepts connections on a listener and
// serves each in its own named thread. Threads of finished connections are
// joined as new connections arrive and on stop. An optional cap bounds the
// connections served at once: one more is handed to the refusal, then closed.
#pragma once

#include "platform/tcp.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class TcpAcceptor {
public:
    // Serves (or refuses) one connection; runs in the connection's own thread
    // (the refusal in the accepting one). The acceptor closes the stream after.
    using Handler = std::function<void(TcpStream &)>;

    // Thread names as `top -H` shows them (at most 15 characters).
    TcpAcceptor(std::string acceptThreadName, std::string connectionThreadName);
    ~TcpAcceptor();
    TcpAcceptor(const TcpAcceptor &) = delete;
    TcpAcceptor &operator=(const TcpAcceptor &) = delete;

    // Binds to a numeric address; port 0 takes a free one. False with the
    // system's reason in `error` when the address cannot be bound.
    bool listen(const std::string &address, int port, std::string *error);
    bool isListening() const { return listener_.isOpen(); }
    int port() const { return listener_.port(); }
    // At most `max` connections at once (0: no cap).
    void limit(int max, Handler refuse);
    // Starts accepting (nothing when not listening).
    void start(Handler serve);
    // Stops accepting, interrupts every connection and joins every thread.
    void stop();

    // Interrupts every open connection: its handler reads end-of-stream.
    // Returns how many there were.
    int interruptAll();
    int connectionCount() const;

private:
    struct Connection {
        TcpStream stream;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void reap(bool all);

    std::string acceptName_, connectionName_;
    TcpListener listener_;
    Handler serve_, refuse_;
    int max_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::list<Connection> connections_;
};

} // namespace platform
