// Plain POSIX TCP helpers for the virtual controller's servers.
#pragma once

#include <string>

namespace sim {

// Opens a listening TCP socket on `host` (IPv4 or IPv6 text) and `port`
// (0 picks a free one). Returns the descriptor or -1 with `error` set.
int listenTcp(const std::string &host, int port, std::string *error);
int localPort(int fd);
// Writes all bytes; false when the peer is gone.
bool sendAll(int fd, const std::string &data);

} // namespace sim
