// Plain POSIX TCP helpers for the virtual controller's servers.
#pragma once

#include <iterator>
#include <list>
#include <mutex>
#include <string>

namespace sim {

// Opens a listening TCP socket on `host` (IPv4 or IPv6 text) and `port`
// (0 picks a free one). Returns the descriptor or -1 with `error` set.
int listenTcp(const std::string &host, int port, std::string *error);
int localPort(int fd);
// Writes all bytes; false when the peer is gone.
bool sendAll(int fd, const std::string &data);

// Joins the threads of finished connections (of all with `all`), taking them
// out of `conns` under `mu` and joining outside it. Conn has `done` and `thread`.
template <class Conn> void reapConnections(std::mutex &mu, std::list<Conn> &conns, bool all) {
    std::list<Conn> finished;
    {
        std::lock_guard<std::mutex> lk(mu);
        for (auto it = conns.begin(); it != conns.end();) {
            auto next = std::next(it);
            if (all || it->done) finished.splice(finished.end(), conns, it);
            it = next;
        }
    }
    for (auto &c : finished)
        if (c.thread.joinable()) c.thread.join();
}

} // namespace sim
