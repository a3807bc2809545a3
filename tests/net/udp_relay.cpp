// A UDP relay for the network tests: a client sends to our port, we forward
// to the target port on 127.0.0.1 and carry the answers back, each way with
// a delay, jitter, loss and duplication (jitter also reorders).  It talks to
// loopback only and ends by itself: after its time limit, its packet limit,
// or a few idle seconds once traffic has begun.
//
//   udp_relay LISTEN_PORT TARGET_PORT ONE_WAY_MS JITTER_MS LOSS_PERCENT DUP_PERCENT SECONDS [MAX_PACKETS]
//
// It prints "relay ready PORT" once it listens, and at the end a line with
// the packets it forwarded, dropped and duplicated.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint64_t now_us() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t rng_state = 0x853c49e6748fea9bull;
uint32_t rnd() {
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(rng_state >> 33);
}

struct Held {
    uint64_t due;
    bool to_target;
    std::vector<uint8_t> bytes;
};

int udp_socket(uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: udp_relay LISTEN_PORT TARGET_PORT ONE_WAY_MS JITTER_MS LOSS DUP SECONDS [MAX_PACKETS]\n");
        return 2;
    }
    const uint16_t listen_port = uint16_t(std::atoi(argv[1]));
    const uint16_t target_port = uint16_t(std::atoi(argv[2]));
    const uint64_t delay_us = uint64_t(std::atoi(argv[3])) * 1000;
    const uint32_t jitter_us = uint32_t(std::atoi(argv[4])) * 1000;
    const uint32_t loss = uint32_t(std::atoi(argv[5]));
    const uint32_t dup = uint32_t(std::atoi(argv[6]));
    const uint64_t end_us = now_us() + uint64_t(std::atoi(argv[7])) * 1000000;
    const uint64_t max_packets = argc > 8 ? uint64_t(std::atoll(argv[8])) : 2000000;
    rng_state ^= uint64_t(listen_port) << 16 | target_port;

    const int outside = udp_socket(listen_port);  // the client's side
    const int inside = udp_socket(0);             // towards the target
    if (outside < 0 || inside < 0) {
        std::fprintf(stderr, "udp_relay: cannot bind port %u\n", listen_port);
        return 1;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(target_port);
    sockaddr_in client{};
    bool have_client = false;

    std::printf("relay ready %u\n", listen_port);
    std::fflush(stdout);

    std::vector<Held> held;
    uint64_t packets = 0, forwarded = 0, dropped = 0, duplicated = 0, last_traffic = 0;
    std::vector<uint8_t> buf(65536);
    while (now_us() < end_us && packets < max_packets) {
        if (last_traffic && now_us() - last_traffic > 5000000) break;  // both sides have gone
        uint64_t wait_us = 20000;
        for (const Held& h : held) {
            const uint64_t t = now_us();
            wait_us = h.due <= t ? 0 : std::min(wait_us, h.due - t);
        }
        pollfd fds[2] = {{outside, POLLIN, 0}, {inside, POLLIN, 0}};
        poll(fds, 2, int((wait_us + 999) / 1000));
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fds[k].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            ++packets;
            last_traffic = now_us();
            if (k == 0) {
                client = from;
                have_client = true;
            }
            if (rnd() % 100 < loss) {
                ++dropped;
                continue;
            }
            const int copies = rnd() % 100 < dup ? 2 : 1;
            duplicated += uint64_t(copies - 1);
            for (int c = 0; c < copies; ++c) {
                const uint64_t due = now_us() + delay_us + (jitter_us ? rnd() % (jitter_us + 1) : 0);
                held.push_back({due, k == 0, std::vector<uint8_t>(buf.begin(), buf.begin() + n)});
            }
        }
        const uint64_t t = now_us();
        for (size_t i = 0; i < held.size();) {
            if (held[i].due > t) {
                ++i;
                continue;
            }
            const Held& h = held[i];
            if (h.to_target) {
                sendto(inside, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
            } else if (have_client) {
                sendto(outside, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
            }
            ++forwarded;
            held[i] = std::move(held.back());
            held.pop_back();
        }
    }
    std::printf("relay forwarded %llu dropped %llu duplicated %llu\n", (unsigned long long)forwarded,
                (unsigned long long)dropped, (unsigned long long)duplicated);
    return 0;
}
