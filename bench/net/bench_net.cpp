// Online play's costs on the demo game: a rollback of 1, 4 and 8 frames (the
// snapshot restored and the frames run again without picture or sound), a
// snapshot alone, and the bytes a peer sends per second of play.
//
//   bench_net DATA_FOLDER [REPEATS]
//
// DATA_FOLDER holds the installed demo game (kvinstall voltina.cue DIR).
// The match is started and played for a while first, so the rollbacks run
// over real fighting, not the title screen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hle/hle.h"
#include "machine/machine.h"
#include "net/machine_link.h"
#include "net/messages.h"
#include "net/rollback.h"

namespace {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

uint32_t pad_of(int port, uint64_t frame) {
    if (port == 1 && frame >= 100 && frame <= 104) return 0x20000;  // Play
    const uint64_t k = frame / (port ? 23 : 31);
    if (frame % (port ? 23 : 31) > 18) return k % 2 ? 0x400000 : 0x8;
    return (k % 3 != 2) == (port == 1) ? 0x1 : 0x2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_net DATA_FOLDER [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 40;
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", argv[1]);
    net::MachineLink link;
    machine_boot(link.machine, argv[1]);
    std::string error;
    if (!net::machine_link_open(link, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const net::RollbackGame game = net::machine_rollback_game(link);
    for (uint64_t f = 0; f < 600; ++f) game.advance(game.ctx, pad_of(0, f), pad_of(1, f), true);

    // One frame alone, for scale.
    double t = now_ms();
    for (int i = 0; i < repeats; ++i) game.advance(game.ctx, pad_of(0, i), pad_of(1, i), false);
    const double frame_ms = (now_ms() - t) / repeats;
    t = now_ms();
    for (int i = 0; i < repeats; ++i) game.save(game.ctx, uint32_t(i) % net::SNAPSHOT_SLOTS);
    const double save_ms = (now_ms() - t) / repeats;
    std::printf("one frame %.3f ms, one snapshot %.3f ms\n", frame_ms, save_ms);

    for (int depth : {1, 4, 8}) {
        // As the engine does: restore the snapshot of the first wrong frame,
        // then run each frame again, taking its snapshot on the way.
        game.save(game.ctx, 0);
        t = now_ms();
        for (int i = 0; i < repeats; ++i) {
            game.load(game.ctx, 0);
            for (int k = 0; k < depth; ++k) {
                game.save(game.ctx, uint32_t(k + 1) % net::SNAPSHOT_SLOTS);
                game.advance(game.ctx, pad_of(0, uint64_t(k)), 0x400000, false);
            }
        }
        const double ms = (now_ms() - t) / repeats;
        std::printf("rollback of %d frame%s: %.3f ms (%.0f%% of a 20 ms frame)\n", depth, depth > 1 ? "s" : "", ms, ms * 5);
    }

    // Bytes per second: an input message every frame carries the frames the
    // peer has not acknowledged yet (the round trip in frames plus the input
    // delay), plus ENet's and UDP's headers; a digest every 60 frames.
    constexpr int ENET_UDP_IP = 4 + 10 + 8 + 20;  // ENet protocol and command headers, UDP, IPv4
    for (int unacked : {1, 4, 8, 12}) {
        net::Input in;
        in.pads.assign(size_t(unacked), 0x400001);
        const size_t input_bytes = net::encode(in).size() + ENET_UDP_IP;
        const size_t digest_bytes = net::encode(net::Digest{60, 1}).size() + ENET_UDP_IP + 8;  // + its acknowledgement
        const double per_second = 50.0 * double(input_bytes) + 50.0 / 60.0 * double(digest_bytes);
        std::printf("%2d unacknowledged frames: %zu bytes a packet, %.0f bytes/s sent\n", unacked, input_bytes, per_second);
    }
    net::machine_link_close(link);
    return 0;
}
