// A thin blocking TCP stream over POSIX sockets, and a listener for local
// servers. All socket code of the program lives here.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform {

// Any failure the operating system reports on a socket (refused, reset,
// broken pipe, unknown host). The text names the call and the system error.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by a read that waited for its whole time-out without data.
class SocketTimeout : public SocketError {
public:
    using SocketError::SocketError;
};

class TcpStream {
public:
    TcpStream() = default;
    explicit TcpStream(int fd) : fd_(fd) {}
    ~TcpStream();
    TcpStream(TcpStream &&o) noexcept;
    TcpStream &operator=(TcpStream &&o) noexcept;
    TcpStream(const TcpStream &) = delete;
    TcpStream &operator=(const TcpStream &) = delete;

    // Resolves `host` (name or numeric, v4 or v6) and connects to the first
    // address that answers. timeoutSeconds <= 0 leaves the wait to the system.
    static TcpStream connect(const std::string &host, int port, double timeoutSeconds = 0);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes every byte (retrying short writes); returns the count written.
    // A peer that has gone raises SocketError rather than a signal.
    std::size_t writeAll(const char *data, std::size_t size);
    std::size_t writeAll(const std::string &data) { return writeAll(data.data(), data.size()); }

    // One read of at most `maxBytes`. Returns "" when the peer closed the
    // connection. timeoutSeconds <= 0 waits for ever; otherwise a wait that
    // long with nothing to read raises SocketTimeout.
    std::string readSome(std::size_t maxBytes, double timeoutSeconds = 0);

    // Stops further sends; the peer reads end-of-stream.
    void shutdownWrite();
    // Shuts both directions down: a read blocked in another thread returns "".
    void interrupt();
    void close();

private:
    int fd_ = -1;
    double readTimeout_ = 0; // what the socket's receive time-out is set to
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(TcpListener &&o) noexcept;
    TcpListener &operator=(TcpListener &&o) noexcept;
    TcpListener(const TcpListener &) = delete;
    TcpListener &operator=(const TcpListener &) = delete;

    // Binds to `address` (numeric) and `port`; port 0 takes a free one.
    static TcpListener listen(const std::string &address, int port, int backlog = 16);

    bool isOpen() const { return fd_ >= 0; }
    int port() const { return port_; }

    // Waits for one connection. timeoutSeconds <= 0 waits for ever; otherwise
    // raises SocketTimeout. A closed listener raises SocketError.
    TcpStream accept(double timeoutSeconds = 0);
    // Wakes an accept blocked in another thread (it then raises SocketError).
    void interrupt();
    void close();

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace platform
