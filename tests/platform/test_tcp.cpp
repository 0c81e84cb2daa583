// The socket layer's receive time-out and its failures.
#include "platform/tcp.h"

#include <gtest/gtest.h>
#include <unistd.h>

using platform::SocketError;
using platform::SocketTimeout;
using platform::TcpListener;
using platform::TcpStream;

// Every time-out reaches the socket as a valid setting and ends as a time-out,
// including fractions that round up to a whole second.
TEST(TcpStream, ReceiveTimeOutsOfEveryShape) {
    TcpListener l = TcpListener::listen("127.0.0.1", 0);
    TcpStream c = TcpStream::connect("127.0.0.1", l.port(), 1.0);
    TcpStream s = l.accept(5.0);
    for (double t : {1e-9, 0.0000004, 0.2, 0.9999999, 0.99999999999, 1.0, 1.9999999}) {
        try {
            c.readSome(16, t);
            ADD_FAILURE() << t << ": read returned without data";
        } catch (const SocketTimeout &) {
        } catch (const SocketError &e) {
            ADD_FAILURE() << t << ": " << e.what();
        }
    }
    s.writeAll("x");
    EXPECT_EQ(c.readSome(16, 0.9999999), "x");
}

// A socket option the system refuses is a SocketError, not a crash or a time-out.
TEST(TcpStream, RefusedSocketOptionIsASocketError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TcpStream notASocket(fds[0]);
    try {
        notASocket.readSome(16, 0.5);
        ADD_FAILURE() << "no error";
    } catch (const SocketTimeout &) {
        ADD_FAILURE() << "reported as a time-out";
    } catch (const SocketError &e) {
        EXPECT_NE(std::string(e.what()).find("setsockopt"), std::string::npos) << e.what();
    }
    ::close(fds[1]);
}
