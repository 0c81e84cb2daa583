/*
 * Owns socket descriptors in move-only streams and listeners, where -1 means there is none, and
 * reports failures as SocketError. A stream comes from connect, which tries the resolved addresses
 * in turn, or from a listener's accept. Connect and accept bound their wait with poll, while reads
 * use a time-out stored in the socket. Interrupting shuts a socket down but keeps its number, so a
 * thread blocked on it can return before close gives the number back.
 */
#include "tcp.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

// The default argument reads errno at the call, so a caller that must close a descriptor first
// saves the code and passes it in.
[[noreturn]] void fail(const std::string &what, int err = errno) {
    throw SocketError(what + ": " + std::strerror(err));
}

// Rounds up because poll returns at once on 0: 0.0004 s becomes 1 ms, not 0. The cap keeps the
// cast within int, as converting a larger double would be undefined.
int toMillis(double seconds) {
    double ms = std::ceil(seconds * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// Waits until `fd` is ready for `events`; false on time-out. Restarts after signals.
bool waitFor(int fd, short events, double timeoutSeconds) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutSeconds > 0 ? toMillis(timeoutSeconds) : -1);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) fail("poll");
    }
}

// Connects one resolved address, honouring an optional time-out.
int connectOne(const addrinfo *ai, double timeoutSeconds, int &err) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (timeoutSeconds > 0) {
        // A non-blocking connect returns at once with EINPROGRESS, which lets poll bound the wait.
        // The saved flags go back after success, since later sends and reads count on a blocking
        // socket.
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int pr;
            do
                pr = ::poll(&p, 1, toMillis(timeoutSeconds));
            while (pr < 0 && errno == EINTR);
            if (pr == 0) {
                err = ETIMEDOUT;
                ::close(fd);
                return -1;
            }
            // POLLOUT tells that the attempt has ended, not how. SO_ERROR gives the outcome: 0
            // when connected, otherwise a code such as ECONNREFUSED, which lands in err for the
            // caller.
            socklen_t len = sizeof err;
            if (pr < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
            r = err == 0 ? 0 : -1;
        } else if (r < 0) {
            err = errno;
        }
        if (r < 0) {
            ::close(fd);
            return -1;
        }
        ::fcntl(fd, F_SETFL, flags);
    } else {
        int r;
        do
            r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        while (r < 0 && errno == EINTR);
        if (r < 0) {
            err = errno;
            ::close(fd);
            return -1;
        }
    }
    // Requests are small and answered one by one: send them at once.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

TcpStream::~TcpStream() { close(); }

// The source gives up its descriptor, or its destructor would close the one now owned here.
TcpStream::TcpStream(TcpStream &&o) noexcept : fd_(o.fd_), readTimeout_(o.readTimeout_) { o.fd_ = -1; }

TcpStream &TcpStream::operator=(TcpStream &&o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        // The recorded time-out describes this very socket, so it moves along; a stale value would
        // make readSome skip a setsockopt it needs.
        readTimeout_ = o.readTimeout_;
        o.fd_ = -1;
    }
    return *this;
}

TcpStream TcpStream::connect(const std::string &host, int port, double timeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    // getaddrinfo returns its own error codes, which strerror can't translate.
    if (rc != 0) throw SocketError("resolve " + host + ": " + ::gai_strerror(rc));
    int err = ECONNREFUSED;
    int fd = -1;
    // The time-out applies to each address: three silent ones at 2 s take about 6 s. A failed
    // attempt overwrites err, so the exception names the last address's error.
    for (const addrinfo *ai = list; ai && fd < 0; ai = ai->ai_next)
        fd = connectOne(ai, timeoutSeconds, err);
    ::freeaddrinfo(list);
    if (fd < 0) fail("connect " + host + ":" + service, err);
    return TcpStream(fd);
}

std::size_t TcpStream::writeAll(const char *data, std::size_t size) {
    if (fd_ < 0) throw SocketError("write: socket is closed");
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a lost peer show up as an error instead of a SIGPIPE that could end
        // the process. A short send resumes where it stopped: if 4 of 10 bytes went out, the next
        // call offers 6 from data + 4.
        ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("send");
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string TcpStream::readSome(std::size_t maxBytes, double timeoutSeconds) {
    if (fd_ >= 0 && timeoutSeconds != readTimeout_) {
        // The time-out lives in the socket, so a read costs one call, not a poll and a read.
        timeval tv{};
        // A zero timeval means no time-out to the kernel, so tv stays cleared for 0 or less.
        if (timeoutSeconds > 0) {
            // Whole microseconds split with integer arithmetic: splitting the
            // double first can round the fraction up to 1 000 000 µs, which
            // the kernel refuses. A day is more than any exchange waits.
            const long long us =
                std::max(1LL, static_cast<long long>(std::ceil(std::min(timeoutSeconds, 86400.0) * 1e6)));
            // For example, 1.5 s is 1500000 µs, stored as 1 s and 500000 µs.
            tv.tv_sec = static_cast<time_t>(us / 1000000);
            tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
        }
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) fail("setsockopt");
        // Recorded after the call has succeeded, so a failed setting is tried again by the next
        // read.
        readTimeout_ = timeoutSeconds;
    }
    if (fd_ < 0) throw SocketError("read: socket is closed");
    // The buffer starts at full size and shrinks to what arrived. Since an empty result means end
    // of stream, maxBytes must be above 0.
    std::string buf(maxBytes, '\0');
    for (;;) {
        ssize_t n = ::recv(fd_, buf.data(), maxBytes, 0);
        if (n >= 0) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw SocketTimeout("read: no data within " + std::to_string(timeoutSeconds) + " s");
        if (errno != EINTR) fail("recv");
    }
}

void TcpStream::shutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpStream::interrupt() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close, such as the destructor's, do nothing; the number may by then
        // belong to another open file.
        fd_ = -1;
    }
}

TcpListener::~TcpListener() { close(); }

TcpListener::TcpListener(TcpListener &&o) noexcept : fd_(o.fd_), port_(o.port_) { o.fd_ = -1; }

TcpListener &TcpListener::operator=(TcpListener &&o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        port_ = o.port_;
        o.fd_ = -1;
    }
    return *this;
}

TcpListener TcpListener::listen(const std::string &address, int port, int backlog) {
    sockaddr_storage ss{};
    socklen_t len;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&ss);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&ss);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        len = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof *v6;
    } else {
        throw SocketError("listen: not a numeric address: " + address);
    }
    int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    // Lets a restarted server bind while connections of the previous run linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&ss), len) < 0 || ::listen(fd, backlog) < 0) {
        int err = errno;
        ::close(fd);
        fail("listen " + address + ":" + std::to_string(port), err);
    }
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    TcpListener l;
    l.fd_ = fd;
    // getsockname has filled ss with the bound address, so after a request for port 0 this is the
    // port the system chose.
    l.port_ = ntohs(ss.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    return l;
}

TcpStream TcpListener::accept(double timeoutSeconds) {
    if (fd_ < 0) throw SocketError("accept: listener is closed");
    if (timeoutSeconds > 0 && !waitFor(fd_, POLLIN, timeoutSeconds))
        throw SocketTimeout("accept: no connection within " + std::to_string(timeoutSeconds) + " s");
    for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return TcpStream(c);
        }
        // ECONNABORTED concerns a client that left while queued, not the listener, so the next one
        // is awaited. Other errors, including the one interrupt causes, end the wait with an
        // exception.
        if (errno != EINTR && errno != ECONNABORTED) fail("accept");
    }
}

void TcpListener::interrupt() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpListener::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace platform
