// What the OS emulation does once per frame and for the runner: the game
// cheats, completion of timed I/O requests, recognising the game's main
// module, the loading flag and skipping a wait for CD music.
#include <cstdlib>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/debug_options.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "hle/hle_internal.h"
#include "profile/game_profile.h"

int32_t cheat_flags;

namespace {

constexpr uint32_t RESIDENT_AT = 0x32250;
constexpr uint32_t RESIDENT_LEN = 16;
constexpr uint64_t RESIDENT_DIGEST = 0xBF3AA6089C4CD3BBull;
constexpr uint64_t FNV_BASIS = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

constexpr uint64_t LOADING_FRAMES = 1500;  // 30 seconds
constexpr uint64_t CD_WAIT_POLL_FRAMES = 2;

// Variables of the game's main module.
constexpr uint32_t CHEAT_FLAGS_A = game::TITLE_FLAGS;
constexpr uint32_t CHEAT_FLAGS_B = 0x3AEA3;
constexpr uint32_t CHEAT_FLAGS_C = 0x3AEB3;
constexpr uint32_t CHEAT0_WORD = 0x3AAC2;
constexpr uint32_t CHEAT0_BYTE = 0x3AA68;
constexpr uint32_t REDRAW_C = 0x33C50, REDRAW_B = 0x33C58, REDRAW_A = 0x33C60, REDRAW_D = 0x33C68;
constexpr uint32_t REDRAW_SIZE_WORD = 0x33C70;
constexpr uint32_t REDRAW_BLTSIZE = 0x2BC5;  // 5 words by 175 lines
constexpr uint32_t REDRAW_REACH = 60000;

struct BlitWrite {
    uint16_t reg, value;
};
constexpr BlitWrite redraw_setup[] = {
    {0x044, 0xFFFF}, {0x046, 0xFFFF}, {0x064, 0}, {0x066, 30}, {0x060, 30},
    {0x062, 0},      {0x040, 0x0FCA}, {0x042, 0},
};

void poke_pointer(uint32_t high_reg, uint32_t value) {
    chipset_poke(high_reg, value >> 16);
    chipset_poke(high_reg + 2, value & 0xFFFF);
}

// The bar of the first cheat is drawn again from the game's own buffers.
void redraw_bar() {
    const uint32_t d = mem_r32(REDRAW_C), e = mem_r32(REDRAW_B), f = mem_r32(REDRAW_A), g = mem_r32(REDRAW_D);
    const uint32_t h = chipset_cop1_bpl1pt();
    if (h < 1 || d < h || uint64_t(d) >= uint64_t(h) + REDRAW_REACH || d != g) return;
    if (mem_r16(REDRAW_SIZE_WORD) != REDRAW_BLTSIZE) return;
    for (const BlitWrite& w : redraw_setup) chipset_poke(w.reg, w.value);
    poke_pointer(0x048, d);
    poke_pointer(0x04C, e);
    poke_pointer(0x050, f);
    poke_pointer(0x054, g);
    chipset_poke(0x058, REDRAW_BLTSIZE);
}

void apply_cheats() {
    if (cheat_flags & 1) {
        if (!(bus::chip()[CHEAT_FLAGS_A] & 1)) {
            mem_w16(CHEAT0_WORD, 12);
            mem_w8(CHEAT_FLAGS_A, bus::chip()[CHEAT_FLAGS_A] | 1u);
            mem_w8(CHEAT0_BYTE, 0xFF);
            redraw_bar();
        }
    }
    if (cheat_flags & 2) mem_w8(CHEAT_FLAGS_B, bus::chip()[CHEAT_FLAGS_B] | 0x20u);
    if (cheat_flags & 4) mem_w8(CHEAT_FLAGS_C, bus::chip()[CHEAT_FLAGS_C] | 0x10u);
}


}  // namespace

int cdmain_resident_pub() {
    uint64_t h = FNV_BASIS;
    for (uint32_t k = 0; k < RESIDENT_LEN; ++k) {
        h ^= bus::chip()[RESIDENT_AT + k];
        h *= FNV_PRIME;
    }
    return h == RESIDENT_DIGEST ? 1 : 0;
}

void hle_frame_tick() {
    if (option_caches.cheats_generation != debug_options_generation) {
        option_caches.cheats_generation = debug_options_generation;
        cheat_flags |= debug_options->cheats;
        option_caches.cheats_from = debug_options->cheats_at;
    }
    if (int32_t(uint32_t(bus::clock->frame_no)) >= option_caches.cheats_from && cheat_flags != 0 &&
        cdmain_resident_pub())
        apply_cheats();
    for (int k = 0; k < hle::state->npio;) {
        if (hle::state->pio[k].due > bus::clock->frame_no) {
            ++k;
            continue;
        }
        const uint32_t req = hle::state->pio[k].request;
        io_complete(req, 0);  // moves the last entry here: look at k again
        if (req == hle::state->cd_track_playing) hle::state->cd_track_playing = 0;
    }
}

int hle_is_loading() {
    if (hle::state->hle_loading != 1) return 0;
    if (bus::clock->frame_no - hle::state->hle_loading_from <= LOADING_FRAMES) return 1;
    hle::state->hle_loading = 0;
    return 0;
}

int hle_skip_cd_wait() {
    const uint32_t req = hle::state->cd_track_playing;
    // Only a request that is still pending can be ended: an aborted one has
    // had its reply already.
    if (req == 0 || !io_pending(req) ||
        bus::clock->frame_no > hle::state->cd_wait_poll_frame + CD_WAIT_POLL_FRAMES ||
        !cdmain_resident_pub())
        return 0;
    hle::state->cd_track_playing = 0;
    io_complete(req, 0);
    audio_cd_play(0, 0);
    return 1;
}

void frame_services_reset() {
    option_caches.cheats_generation = 0;
    option_caches.cheats_from = -1;
}

void services_reset() {
    interrupts_reset();
    devices_reset();
    hle::state->cd_wait_poll_frame = 0;
    hle::state->cd_wait_port = 0;
}
