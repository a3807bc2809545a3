// A whole replay file: checked, and when it is taken, its start state loaded
// into a freshly booted machine and its first frames played.  At start-up an
// empty corpus folder gets a real replay of the busy machine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "chipset/pad.h"
#include "machine/state_file.h"
#include "replay/replay_session.h"

namespace {
constexpr int PLAYED_FRAMES = 3;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_data_folder(fuzz_seed_program());
    fuzz_boot();
    fuzz_frames(10);
    ReplaySession session;
    if (replay_record_start(session, 0)) {
        for (int f = 0; f < 40; ++f) {
            pad_set(1, f % 7 < 3 ? 0x400008u : 0x1u);
            replay_frame(session);
            fuzz_frames(1);
            replay_frame_done(session);
        }
        Replay replay;
        replay_stop(session, &replay);
        std::vector<uint8_t> seed;
        if (replay_encode(replay, seed)) fuzz_seed_corpus(*argc, *argv, "busy-machine.kvr", seed);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_boot();
    Replay replay;
    if (replay_decode({data, size}, 0, replay) == ReplayError::none) {
        ReplaySession session;
        if (replay_play_start(session, std::move(replay)) == ReplayError::none) {
            for (int f = 0; f < PLAYED_FRAMES && replay_frame(session); ++f) fuzz_frames(1);
        }
    }
    fuzz_check_scratch();
    return 0;
}
