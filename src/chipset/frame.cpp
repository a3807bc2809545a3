// Frame buffers, widescreen rows, end-of-frame diagnostics and screen recognition.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bus/clock.h"
#include "bus/debug_options.h"
#include "chipset/blitter.h"
#include "chipset/display.h"
#include "chipset/display_internal.h"

namespace {

// The game's wide playfields: 576 pixels, six planes interleaved per row.
constexpr int WS_BITMAP_PIXELS = 576;
constexpr uint32_t WS_PLANE_BYTES = 72;
// Six planes of 72 bytes (576 / 8) follow one another in each row: 6 * 72 = 432.
constexpr uint32_t WS_ROW_BYTES = 432;
constexpr uint32_t WS_ROW_PHASE = 24;
// 95 = 24 + 71, which keeps the offset o below 72, inside plane 1's part of the row.
constexpr uint32_t WS_FETCH_PHASE_LAST = 95;   // latest fetch start within a row that is accepted

// A WAIT for horizontal 0xFE, past the last position the copper works at (226), so it is never
// met; the list walks below take it as the end.
constexpr uint32_t COPPER_END_1 = 0xFFFF, COPPER_END_2 = 0xFFFE;

// f is null when the open failed, so test it before use. Copying is deleted because two owners
// would close the same file twice.
struct HostFile {
    std::FILE* f;
    explicit HostFile(const char* path, const char* mode) : f(std::fopen(path, mode)) {}
    ~HostFile() {
        if (f) std::fclose(f);
    }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
};

void chip_dump() {
    const chipset::State& S = *chipset::state;
    const uint16_t* custom = S.regs.custom;
    const uint32_t* palette = S.display.palette;
    const chipset::Sprites& spr = S.sprites;
    std::fprintf(stderr,
                 "dmacon=%04x bplcon0=%04x 1=%04x 2=%04x 3=%04x 4=%04x fmode=%04x diw=%04x/%04x "
                 "ddf=%04x/%04x cop1=%06x\n",
                 unsigned(S.regs.dmacon), unsigned(custom[dreg::BPLCON0]),
                 unsigned(custom[dreg::BPLCON1]), unsigned(custom[dreg::BPLCON2]),
                 unsigned(custom[dreg::BPLCON3]), unsigned(custom[dreg::BPLCON4]),
                 unsigned(custom[dreg::FMODE]), unsigned(custom[dreg::DIWSTRT]),
                 unsigned(custom[dreg::DIWSTOP]), unsigned(custom[dreg::DDFSTRT]),
                 unsigned(custom[dreg::DDFSTOP]), unsigned(S.regs.cop1lc));
    for (int n = 0; n < 8; ++n)
        std::fprintf(stderr, " spr%d pt=%06x pos=%04x ctl=%04x st=%d\n", n,
                     unsigned(S.regs.sprpt[n]), unsigned(spr.pos[n]), unsigned(spr.ctl[n]),
                     spr.state[n]);
    for (int i = 0; i < 64; ++i)
        std::fprintf(stderr, "%s%06x", i % 16 == 0 ? "\n pal " : " ", unsigned(palette[i]));
    std::fprintf(stderr, "\n");
    uint32_t address = debug_options->chip_dump_cop2 ? S.regs.cop2lc : S.regs.cop1lc;
    // Goes straight through memory without following jumps or SKIPs, and gives up after 2000
    // instructions if no end marker turns up.
    for (int step = 0; step < 2000; ++step, address += 4) {
        const uint32_t w1 = chip_dma_r16(address), w2 = chip_dma_r16(address + 2);
        std::fprintf(stderr, "  cop %06x: %04x %04x\n", unsigned(address), unsigned(w1), unsigned(w2));
        if (w1 == COPPER_END_1 && w2 == COPPER_END_2) break;
    }
}

void write_snapshot() {
    char path[64];
    std::snprintf(path, sizeof path, "frames/f%05llu.ppm",
                  static_cast<unsigned long long>(bus::clock->frame_no));
    HostFile out(path, "wb");
    // fopen creates no directories, so without an existing frames directory the snapshot is
    // silently skipped.
    if (!out.f) return;
    std::fprintf(out.f, "P6 %d %d 255\n", FB_COLS, FB_ROWS);
    static uint8_t line[FB_COLS * 3];
    for (int r = 0; r < FB_ROWS; ++r) {
        const uint32_t* src = chipset::output->picture + size_t(r) * FB_COLS;
        for (int x = 0; x < FB_COLS; ++x) {
            line[3 * x] = uint8_t(src[x] >> 16);
            line[3 * x + 1] = uint8_t(src[x] >> 8);
            line[3 * x + 2] = uint8_t(src[x]);
        }
        std::fwrite(line, 1, sizeof line, out.f);
    }
}

}  // namespace

// Decodes the row afresh from chip memory, since the wide picture needs pixels beyond both sides
// of the display window. wide_rows records the result: 0 not built, 1 built where the scroll puts
// it, 2 shifted to stay inside the bitmap. p1 and p2 must predate the fetch, because render_line
// has already advanced the live pointers.
void widescreen_row(int row, uint32_t p1, uint32_t p2, const DisplayWindow& w) {
    chipset::Output& out_frame = *chipset::output;
    out_frame.wide_rows[row] = 0;
    const int ws_extra = chipset::host.ws_extra;
    // Rows wider than the wide picture cannot be built; such a setting means no widescreen.
    if (ws_extra <= 0 || ws_extra > WS_EXTRA_MAX) return;
    const uint16_t* custom = chipset::state->regs.custom;
    const uint32_t* palette = chipset::state->display.palette;
    const uint32_t con0 = custom[dreg::BPLCON0];
    if (bitplane_count_field(custom) != 6) return;
    // Hold-and-modify, dual playfield, high and super-high resolution are turned down: the loop
    // below decodes only low-resolution palette or half-brite pixels.
    if (con0 & ((1u << 11) | (1u << 10) | (1u << 15) | (1u << 6))) return;
    const uint32_t phase = p1 % WS_ROW_BYTES;
    if (phase < WS_ROW_PHASE || phase > WS_FETCH_PHASE_LAST || p2 != p1 + WS_PLANE_BYTES) return;

    const int o = int(phase - WS_ROW_PHASE);
    const uint32_t base = p1 - uint32_t(o);
    const int ddf = custom[dreg::DDFSTRT] & 0xFC;
    // Bitmap pixel at the wide row's left edge. With hstart 129, ddf 56, no delay and ws_extra 64,
    // o = 20 gives 160 + 0 - 64 = 96, while o = 0 gives -64, which is clamped to 0 and marked 2.
    const int first = 8 * o + (w.hstart - (2 * ddf + 17)) - pf1_delay(custom) - ws_extra;
    const int width = 320 + 2 * ws_extra;
    int p = first > 0 ? first : 0;
    // width is at most 448, so this limit is at least 128 and p cannot become negative.
    if (p + width > WS_BITMAP_PIXELS) p = WS_BITMAP_PIXELS - width;

    const uint32_t bplam = custom[dreg::BPLCON4] >> 8;
    const bool halfbrite = !(custom[dreg::BPLCON2] & (1u << 9));
    uint32_t* out = out_frame.wide + size_t(row) * WS_COLS;
    for (int k = p; k < p + width; ++k) {
        const uint32_t byte = base + uint32_t(k / 8);
        const int shift = 7 - (k % 8);
        uint32_t v = 0;
        for (uint32_t l = 0; l < 6; ++l) v |= uint32_t((chip_dma_r8(byte + WS_PLANE_BYTES * l) >> shift) & 1) << l;
        uint32_t c;
        // The mask removes the bit each component shifts into its neighbour: 0xFF8040 becomes
        // 0x7FC020, then 0x7F4020.
        if (halfbrite && (v & 0x20)) c = (palette[(v ^ bplam) & 0x1F] >> 1) & 0x7F7F7F;
        else c = palette[(v ^ bplam) & 0xFF];
        out[k - p] = c;
    }
    out_frame.wide_rows[row] = p == first ? 1 : 2;
}

// Reads the list as data, without running it, until both halves of plane 1's pointer have been
// seen, in either order. Returns 0 if the end marker or 300 instructions come first.
uint32_t chipset_cop1_bpl1pt() {
    uint32_t high = 0, low = 0;
    bool have_high = false, have_low = false;
    uint32_t address = chipset::state->regs.cop1lc;
    for (int i = 0; i < 300; ++i, address += 4) {
        const uint32_t w1 = chip_dma_r16(address), w2 = chip_dma_r16(address + 2);
        if (w1 == COPPER_END_1 && w2 == COPPER_END_2) return 0;
        if (w1 == 0x00E0) {
            high = w2;
            have_high = true;
        } else if (w1 == 0x00E2) {
            low = w2;
            have_low = true;
        }
        if (have_high && have_low) return high << 16 | low;
    }
    return 0;
}

void frame_stat_line(int line) {
    if (line != 96 || !debug_options->swap_stat) return;
    static int frames = 0, swaps = 0;
    static uint32_t last = 0;
    ++frames;
    const uint32_t now = chipset::state->regs.bplpt[0];
    const uint32_t diff = now > last ? now - last : last - now;
    // Scrolling moves the pointer a little, a change of buffer moves it far; only jumps over 16384
    // bytes count.
    if (diff > 0x4000) ++swaps;
    last = now;
    if (frames >= 250) {
        // 250 frames last 5 seconds at 50 frames a second, hence the division: 125 swaps print as
        // 25.0.
        std::fprintf(stderr, "[swap] f%llu scambi buffer in 250 frame: %d (%.1f immagini/s)\n",
                     static_cast<unsigned long long>(bus::clock->frame_no), swaps, swaps / 5.0);
        frames = swaps = 0;
    }
}

void chipset_frame_done() {
    const DebugOptions& debug = *debug_options;
    if (debug.chip_dump && debug.chip_dump_frame == bus::clock->frame_no) chip_dump();
    if (debug.blit_stat && bus::clock->frame_no != 0 && bus::clock->frame_no % 50 == 0)
        std::fprintf(stderr, "[blit] f%llu cck/frame ~%llu (frame = 71000 cck)\n",
                     static_cast<unsigned long long>(bus::clock->frame_no),
                     static_cast<unsigned long long>(chipset::state->blitter.cck_this_frame));
    // Cleared whether or not it was printed, so the statistic covers a single frame, not the 50
    // between prints.
    chipset::state->blitter.cck_this_frame = 0;

    const long long snap_every = debug.snap_every, snap_start = debug.snap_start;
    const long long since_start =
        static_cast<long long>(bus::clock->frame_no & 0x3FFFFFFFFFFFFFFFull) - snap_start;
    // The zero test must come before the remainder, which would otherwise divide by zero. A start
    // of 100 and a step of 50 give frames 100, 150, 200.
    if (snap_every != 0 && since_start >= 0 && since_start % snap_every == 0)
        write_snapshot();
}
