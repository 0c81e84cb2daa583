// A recording relay on loopback between the pendant's command client and the
// virtual controller: every byte is passed on unchanged, and each request and
// reply is kept with the time it reached the relay. Tests read what arrived
// at the controller, in order; the benchmark reads when.
//
// That time is the kernel's receive stamp of the bytes, not the moment this
// relay's thread got round to reading them: woken from a long sleep on an idle
// core the thread may be late by milliseconds, which would be counted against
// whichever side sent the frame.
//
//   simtest::SimProcess sim;
//   WireTap tap(sim.commandPort());
//   rblib3::Robot rb("127.0.0.1", tap.port());
#pragma once

#include "platform/pyjson.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

class WireTap {
public:
    using Clock = std::chrono::steady_clock;

    struct Frame {
        Clock::time_point at;
        bool request; // true: pendant to controller
        int cmd = 0;
        pyjson::Value body; // "params" of a request, "results" of a reply
    };

    explicit WireTap(int upstreamPort) : upstream_(upstreamPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_ < 0) throw std::runtime_error("socket failed");
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            throw std::runtime_error("bind/listen failed");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] { run(); });
    }

    ~WireTap() {
        quit_ = true;
        char c = 0;
        (void)!::write(wake_[1], &c, 1);
        thread_.join();
        for (auto &l : links_) {
            ::close(l.client);
            ::close(l.server);
        }
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    WireTap(const WireTap &) = delete;
    WireTap &operator=(const WireTap &) = delete;

    int port() const { return port_; }

    std::vector<Frame> frames() const {
        std::lock_guard<std::mutex> lk(mu_);
        return frames_;
    }
    std::vector<Frame> requests() const {
        std::vector<Frame> out;
        for (auto &f : frames())
            if (f.request) out.push_back(f);
        return out;
    }
    std::vector<Frame> requests(int cmd) const {
        std::vector<Frame> out;
        for (auto &f : frames())
            if (f.request && f.cmd == cmd) out.push_back(f);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lk(mu_);
        frames_.clear();
    }
    // Called on the relay thread for every frame as it arrives.
    void onFrame(std::function<void(const Frame &)> f) {
        std::lock_guard<std::mutex> lk(mu_);
        hook_ = std::move(f);
    }
    // Waits until `done(frames)` holds or `seconds` pass; returns whether it held.
    bool waitFor(const std::function<bool(const std::vector<Frame> &)> &done, double seconds = 10) {
        std::unique_lock<std::mutex> lk(mu_);
        return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return done(frames_); });
    }

private:
    struct Link {
        int client, server;
        std::string fromClient, fromServer;
    };

    static int connectUpstream(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        return fd;
    }
    static void noDelay(int fd) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    }
    // One read; `at` is when the kernel received the bytes (now when it does not say).
    static ssize_t receive(int fd, std::vector<char> &buf, Clock::time_point &at) {
        iovec io{buf.data(), buf.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &m, 0);
        at = Clock::now();
        for (cmsghdr *c = CMSG_FIRSTHDR(&m); n > 0 && c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            // The stamp is on the wall clock: its age, taken off the steady clock's now.
            const auto wall = std::chrono::system_clock::now().time_since_epoch();
            const auto age =
                wall - (std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
            if (age > Clock::duration::zero() && age < std::chrono::seconds(1))
                at -= std::chrono::duration_cast<Clock::duration>(age);
        }
        return n;
    }
    static bool sendAll(int fd, const char *p, std::size_t n) {
        while (n) {
            ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    void record(std::string &buf, bool request, Clock::time_point at) {
        for (;;) {
            std::size_t skip = buf.find_first_not_of(" \t\r\n");
            if (skip == std::string::npos) {
                buf.clear();
                return;
            }
            std::size_t len = 0;
            try {
                len = pyjson::completeLength(buf.substr(skip));
            } catch (...) {
                buf.clear(); // not JSON: passed on, not recorded
                return;
            }
            if (!len) return;
            Frame f;
            f.at = at;
            f.request = request;
            try {
                pyjson::Value v = pyjson::loads(buf.substr(skip, len));
                if (const pyjson::Value *c = v.find("cmd")) f.cmd = static_cast<int>(c->asInt());
                if (const pyjson::Value *b = v.find(request ? "params" : "results")) f.body = *b;
            } catch (...) {
            }
            buf.erase(0, skip + len);
            std::function<void(const Frame &)> hook;
            {
                std::lock_guard<std::mutex> lk(mu_);
                frames_.push_back(f);
                hook = hook_;
            }
            cv_.notify_all();
            if (hook) hook(f);
        }
    }

    void run() {
        std::vector<char> buf(65536);
        while (!quit_) {
            std::vector<pollfd> p{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (auto &l : links_) {
                p.push_back({l.client, POLLIN, 0});
                p.push_back({l.server, POLLIN, 0});
            }
            if (::poll(p.data(), p.size(), -1) < 0) continue;
            if (quit_) break;
            if (p[0].revents & POLLIN) {
                int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    int s = connectUpstream(upstream_);
                    if (s < 0) {
                        ::close(c);
                    } else {
                        noDelay(c);
                        noDelay(s);
                        links_.push_back({c, s, {}, {}});
                    }
                }
                continue; // the poll list changed
            }
            for (std::size_t i = 0; i < links_.size(); ++i) {
                Link &l = links_[i];
                bool closed = false;
                for (int side = 0; side < 2 && !closed; ++side) {
                    const pollfd &pf = p[2 + 2 * i + static_cast<std::size_t>(side)];
                    if (!(pf.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const bool request = side == 0;
                    Clock::time_point at;
                    ssize_t n = receive(request ? l.client : l.server, buf, at);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0 ||
                        !sendAll(request ? l.server : l.client, buf.data(), static_cast<std::size_t>(n))) {
                        closed = true;
                        break;
                    }
                    std::string &acc = request ? l.fromClient : l.fromServer;
                    acc.append(buf.data(), static_cast<std::size_t>(n));
                    record(acc, request, at);
                }
                if (closed) {
                    ::close(l.client);
                    ::close(l.server);
                    links_.erase(links_.begin() + static_cast<long>(i));
                    break; // indexes into the poll list are stale now
                }
            }
        }
    }

    int upstream_;
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> quit_{false};
    std::vector<Link> links_; // relay thread only
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Frame> frames_;
    std::function<void(const Frame &)> hook_;
    std::thread thread_;
};
