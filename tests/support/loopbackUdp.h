// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A UDP socket bound to an ephemeral port on 127.0.0.1, shared by the end-to-end tests
// and the benchmarks that talk to the real program.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Returns the descriptor and stores the port it was given.
inline int boundUdpSocket(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}
