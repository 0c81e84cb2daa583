// The server side of the socket layer: a connection cap with its refusal,
// reaping of finished connections, and a stop that interrupts the rest.
#include "platform/tcp_acceptor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using platform::TcpAcceptor;
using platform::TcpStream;

namespace {

// Waits for `cond` with a deadline long enough for any machine.
bool eventually(const std::function<bool()> &cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Echoes what it reads until the peer closes.
void echo(TcpStream &s) {
    for (std::string data; !(data = s.readSome(256)).empty();)
        s.writeAll(data);
}

std::string readAll(TcpStream &s) {
    std::string all;
    for (std::string data; !(data = s.readSome(256, 30)).empty();)
        all += data;
    return all;
}

} // namespace

TEST(TcpAcceptor, CapRefusesTheConnectionBeyondItAndFreesSlotsOfClosedOnes) {
    TcpAcceptor a("test-accept", "test-conn");
    ASSERT_TRUE(a.listen("127.0.0.1", 0, nullptr));
    a.limit(2, [](TcpStream &s) { s.writeAll("busy\n"); });
    a.start(echo);

    TcpStream c1 = TcpStream::connect("127.0.0.1", a.port(), 30);
    TcpStream c2 = TcpStream::connect("127.0.0.1", a.port(), 30);
    for (TcpStream *c : {&c1, &c2}) {
        c->writeAll("ping");
        EXPECT_EQ(c->readSome(16, 30), "ping");
    }
    ASSERT_TRUE(eventually([&] { return a.connectionCount() == 2; }));

    TcpStream refused = TcpStream::connect("127.0.0.1", a.port(), 30);
    EXPECT_EQ(readAll(refused), "busy\n"); // told, then closed
    EXPECT_EQ(a.connectionCount(), 2);

    c1.close();
    ASSERT_TRUE(eventually([&] { return a.connectionCount() == 1; }));
    TcpStream c3 = TcpStream::connect("127.0.0.1", a.port(), 30);
    c3.writeAll("again");
    EXPECT_EQ(c3.readSome(16, 30), "again");
    a.stop();
}

TEST(TcpAcceptor, InterruptAllEndsEveryHandlerAndStopReturnsWithClientsStillOpen) {
    TcpAcceptor a("test-accept", "test-conn");
    ASSERT_TRUE(a.listen("127.0.0.1", 0, nullptr));
    a.start(echo);
    TcpStream c1 = TcpStream::connect("127.0.0.1", a.port(), 30);
    TcpStream c2 = TcpStream::connect("127.0.0.1", a.port(), 30);
    ASSERT_TRUE(eventually([&] { return a.connectionCount() == 2; }));

    EXPECT_EQ(a.interruptAll(), 2);
    EXPECT_EQ(readAll(c1), "");
    EXPECT_EQ(readAll(c2), "");
    ASSERT_TRUE(eventually([&] { return a.connectionCount() == 0; }));

    TcpStream c3 = TcpStream::connect("127.0.0.1", a.port(), 30);
    ASSERT_TRUE(eventually([&] { return a.connectionCount() == 1; }));
    a.stop(); // c3 is still open on the client side
    EXPECT_EQ(readAll(c3), "");
    EXPECT_THROW(TcpStream::connect("127.0.0.1", a.port(), 30), platform::SocketError);
}
