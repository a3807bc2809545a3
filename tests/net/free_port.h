#pragma once
// A loopback UDP port for the network tests to play on.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv_test {

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int free_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

}  // namespace kv_test
