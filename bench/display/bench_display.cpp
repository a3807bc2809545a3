// Renders six-plane low-resolution frames (with eight 16-pixel sprites, and in
// dual playfield, the playfields at one scroll and apart) as the per-line
// driver would, with the processor's vector units and without, and reports the
// time per frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "chipset/chipset.h"
#include "chipset/display.h"

namespace {

constexpr uint32_t PLANE_BASE = 0x20000;
constexpr uint32_t SPRITE_BASE = 0x180000;

// Starts from cleared registers, so anything a caller sets itself, such as the scroll, must be
// written after this call. Registers are indexed by byte offset halved.
void set_up(bool with_sprites, uint16_t con0 = 0x6200) {  // default: six planes, extra-half-brite
    std::memset(chipset::state->regs.custom, 0, sizeof chipset::state->regs.custom);
    // Bits 12 to 14 hold the plane count, 6 in 0x6200; 0x6600 adds bit 10, dual playfield.
    chipset::state->regs.custom[0x100 / 2] = con0;
    chipset::state->regs.custom[0x104 / 2] = 0x0024;  // sprites between the playfields
    // Fetching from 0x38 to 0xD0 in steps of 8 gives 20 words, the 40 bytes per line that the
    // plane layout assumes.
    chipset::state->regs.custom[0x092 / 2] = 0x38;
    chipset::state->regs.custom[0x094 / 2] = 0xD0;
    chipset::state->regs.custom[0x08E / 2] = 0x2C81;
    chipset::state->regs.custom[0x090 / 2] = 0x2CC1;
    chipset::state->regs.dmacon = uint16_t(0x0300 | (with_sprites ? 0x0020 : 0));
    // A fixed seed gives the same planes each time, which keeps the picture checksum comparable
    // between runs.
    uint32_t s = 1;
    for (uint32_t i = 0; i < 6 * 40 * 256; ++i)
        bus::chip()[PLANE_BASE + i] = uint8_t((s = s * 1664525u + 1013904223u) >> 24);
    for (int n = 0; n < 32; ++n) color_write(n, uint16_t(n * 0x0123 & 0x0FFF));
    // Each sprite: 200 lines tall, 16 pixels wide, spread across the screen.
    for (int n = 0; n < 8; ++n) {
        uint32_t a = SPRITE_BASE + 0x1000 * uint32_t(n);
        const int vstart = 50, vstop = 250, hstart = 140 + 36 * n;
        // Sprite 1 has hstart 176, so pos is 0x3258 and ctl 0xFA00. Bit 8 of vstart is not
        // encoded, so vstart must stay below 256.
        const uint16_t pos = uint16_t((vstart & 0xFF) << 8 | (hstart >> 1));
        const uint16_t ctl = uint16_t((vstop & 0xFF) << 8 | (vstop >> 8 & 1) << 1 | (hstart & 1));
        auto put = [&](uint16_t w) {
            bus::chip()[a] = uint8_t(w >> 8), bus::chip()[a + 1] = uint8_t(w), a += 2;
        };
        put(pos), put(ctl);
        for (int l = 0; l < vstop - vstart; ++l) put(uint16_t(0x0FF0 ^ l)), put(uint16_t(0x3C3C + l));
        // A zero pair ends the sprite's list. The whole list takes 808 bytes, well inside the
        // 0x1000 between sprites.
        put(0), put(0);
    }
}

// Puts every pointer back to the start of its data, so each frame draws the same picture wherever
// the last one left them.
void frame() {
    for (int p = 0; p < 6; ++p) chipset::state->regs.bplpt[p] = PLANE_BASE + 40 * 256 * uint32_t(p);
    for (int n = 0; n < 8; ++n) chipset::state->regs.sprpt[n] = SPRITE_BASE + 0x1000 * uint32_t(n);
    for (int line = 0; line < 313; ++line) {
        sprite_dma_line(line);
        render_line(line);
    }
}

// Keeps the fastest of the rounds, the one least disturbed by other work on the host. frames must
// be above zero, as it divides the time.
double us_per_frame(int frames) {
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) frame();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / frames);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    set_up(true);
    frame();
    const double with_sprites = us_per_frame(frames);
    set_up(false);
    const double planes_only = us_per_frame(frames);
    uint32_t check = 0;
    // Sums the last frame without sprites, so it must run before the next setting is drawn over
    // it.
    for (int i = 0; i < FB_ROWS * FB_COLS; ++i) check = check * 31 + chipset::output->picture[i];
    set_up(false, 0x6600);  // three planes for each playfield
    const double dual = us_per_frame(frames);
    set_up(false, 0x6600);
    // Delays one playfield by 1 pixel and the other by 3.
    chipset::state->regs.custom[0x102 / 2] = 0x0031;  // the playfields scrolled apart
    const double dual_apart = us_per_frame(frames);
    // The same frames without the processor's vector units.
    render_allow_vector_units(false);
    // Needed again because the last setting left dual playfield and a scroll in the registers.
    set_up(true);
    const double plain_with_sprites = us_per_frame(frames);
    set_up(false, 0x6600);
    const double plain_dual = us_per_frame(frames);
    set_up(false, 0x6600);
    chipset::state->regs.custom[0x102 / 2] = 0x0031;
    const double plain_dual_apart = us_per_frame(frames);
    render_allow_vector_units(true);
    std::printf("six-plane low-resolution frame, eight sprites: %.1f us/frame\n", with_sprites);
    std::printf("six-plane low-resolution frame, no sprites:    %.1f us/frame\n", planes_only);
    std::printf("dual-playfield six-plane frame, no sprites:    %.1f us/frame\n", dual);
    std::printf("the same, playfields scrolled apart:           %.1f us/frame\n", dual_apart);
    std::printf(
        "plain code: eight sprites %.1f, dual playfield %.1f, scrolled apart %.1f us/frame\n",
        plain_with_sprites, plain_dual, plain_dual_apart);
    std::printf("(best of 20 rounds of %d frames; picture checksum %08x)\n", frames, check);
    return 0;
}
