// Bitplane line renderer and the colour registers.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chipset/copper.h"
#include "chipset/display.h"
#include "chipset/display_internal.h"
#include "machine/scheduler.h"

uint8_t linebuf[FB_COLS];

namespace {

constexpr int PLANE_ROW_PIXELS = 2176;           // pixels past this are dropped
constexpr int PLANE_ROW_PAD = 16;                // room for the last partial word
constexpr std::array<int, 8> pf2of_tab = {0, 2, 4, 8, 16, 32, 64, 128};

int norender = -1;
int linedbg = -1;

// Plane byte -> eight pixel bytes of 0 or 1, leftmost pixel first in memory.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            const uint64_t bit = (b >> (7 - i)) & 1;
            const int byte_pos = std::endian::native == std::endian::little ? i : 7 - i;
            v |= bit << (8 * byte_pos);
        }
        t[b] = v;
    }
    return t;
}
constexpr std::array<uint64_t, 256> spread = make_spread();

// Dual playfield: playfield 1 from planes 1, 3, 5, 7, playfield 2 from 2, 4, 6, 8.
constexpr std::array<uint8_t, 256> make_pf_bits(int first) {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int k = 0; k < 4; ++k) r |= ((v >> (2 * k + first)) & 1) << k;
        t[v] = uint8_t(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> pf1_bits = make_pf_bits(0);
constexpr std::array<uint8_t, 256> pf2_bits = make_pf_bits(1);

enum class Mode { Normal, HalfBrite, Dual, Ham6, Ham8 };

inline uint32_t half(uint32_t c) { return (c >> 1) & 0x7F7F7F; }

struct LineSetup {
    const uint8_t* pix;   // chunky pixel values, one per bitplane pixel
    uint32_t* row;
    int j0, j1;           // drawn pixel range
    int x0;               // column of pixel 0
    uint32_t bplam;
    int pf2of;
    bool pf2pri;
};

// One template per resolution and mode keeps the inner loop free of tests.
template <int G, Mode M>
void draw_pixels(const LineSetup& s) {
    uint32_t hold = palette[0];
    const uint32_t bplam = s.bplam;
    int j = s.j0;
    if constexpr (G == 4) j += j & 1;   // super-high resolution shows every second pixel
    constexpr int step = G == 4 ? 2 : 1;
    for (; j < s.j1; j += step) {
        const uint32_t v = s.pix[j];
        const int x = s.x0 + (2 * j) / G;
        uint32_t c;
        uint8_t m = 1;
        if constexpr (M == Mode::Normal) {
            c = palette[(v ^ bplam) & 0xFF];
            m = v != 0;
        } else if constexpr (M == Mode::HalfBrite) {
            if (v & 0x20) {
                c = half(palette[(v ^ bplam) & 0x1F]);
            } else {
                c = palette[(v ^ bplam) & 0xFF];
                m = v != 0;
            }
        } else if constexpr (M == Mode::Dual) {
            const uint32_t a = pf1_bits[v], b = pf2_bits[v];
            if (s.pf2pri && b) {
                c = palette[((b + s.pf2of) ^ bplam) & 0xFF];
                m = a ? 1 : 2;
            } else if (a) {
                c = palette[(a ^ bplam) & 0xFF];
            } else if (b) {
                c = palette[((b + s.pf2of) ^ bplam) & 0xFF];
                m = 2;
            } else {
                continue;   // both transparent: the border colour stays
            }
        } else if constexpr (M == Mode::Ham8) {
            const uint32_t data = v >> 2;
            switch (v & 3) {
                case 0: c = palette[((bplam >> 2) ^ data) & 0x3F]; break;
                case 1: c = (hold & 0xFFFF03) | data << 2; break;
                case 2: c = (hold & 0x03FFFF) | data << 18; break;
                default: c = (hold & 0xFF03FF) | data << 10; break;
            }
            hold = c;
        } else {
            const uint32_t data = v & 0xF;
            switch ((v >> 4) & 3) {
                case 0: c = palette[data]; break;
                case 1: c = (hold & 0xFFFF00) | data * 17; break;
                case 2: c = (hold & 0x00FFFF) | data * 17 << 16; break;
                default: c = (hold & 0xFF00FF) | data * 17 << 8; break;
            }
            hold = c;
        }
        s.row[x] = c;
        linebuf[x] = m;
        if constexpr (G == 1) {   // x is even here, so x + 1 <= 767
            s.row[x + 1] = c;
            linebuf[x + 1] = m;
        }
    }
}

template <int G>
void draw_mode(Mode mode, const LineSetup& s) {
    switch (mode) {
        case Mode::Normal: draw_pixels<G, Mode::Normal>(s); break;
        case Mode::HalfBrite: draw_pixels<G, Mode::HalfBrite>(s); break;
        case Mode::Dual: draw_pixels<G, Mode::Dual>(s); break;
        case Mode::Ham6: draw_pixels<G, Mode::Ham6>(s); break;
        case Mode::Ham8: draw_pixels<G, Mode::Ham8>(s); break;
    }
}

int ceil_div(int a, int b) { return a <= 0 ? -((-a) / b) : (a + b - 1) / b; }

// Reads one plane's words into the chunky row as bit p of each pixel.
void fetch_plane(uint8_t* pix, int p, uint32_t address, int words, int first_pixel) {
    for (int i = 0; i < words; ++i) {
        const int pos = first_pixel + 16 * i;
        if (pos >= PLANE_ROW_PIXELS) break;
        const uint32_t w = chip_dma_r16(address + 2 * uint32_t(i));
        uint64_t lo, hi;
        std::memcpy(&hi, pix + pos, 8);
        std::memcpy(&lo, pix + pos + 8, 8);
        hi |= spread[w >> 8] << p;
        lo |= spread[w & 0xFF] << p;
        std::memcpy(pix + pos, &hi, 8);
        std::memcpy(pix + pos + 8, &lo, 8);
    }
}

void line_debug(int line, const DisplayWindow& w, bool active) {
    if (linedbg < 0 || uint64_t(linedbg) != frame_no || line < 246 || line > 269) return;
    std::fprintf(stderr, "L%d con0=%04x vs=%x ve=%x dma=%d cop_pc=%06x\n", line,
                 unsigned(custom[dreg::BPLCON0]), unsigned(w.vstart), unsigned(w.vstop),
                 active ? 1 : 0, unsigned(cop_pc));
}

}  // namespace

void color_write(int reg_index, uint16_t value) {
    const uint32_t con3 = custom[dreg::BPLCON3];
    const uint32_t bank = (con3 >> 13) & 7;
    uint32_t& entry = palette[bank * 32 + (uint32_t(reg_index) & 31)];
    const uint32_t r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
    if (con3 & (1u << 9)) {   // LOCT: only the low nibbles change
        entry = (entry & 0xF0F0F0) | r << 16 | g << 8 | b;
    } else {
        entry = r * 0x110000 + g * 0x1100 + b * 0x11;
    }
}

void render_line(int line) {
    if (norender < 0) {
        norender = std::getenv("NORENDER") ? 1 : 0;
        const char* dbg = std::getenv("LINEDBG");
        linedbg = dbg ? std::atoi(dbg) : -1;
    }
    if (norender) return;
    if (line < FB_FIRST_LINE || line > FB_FIRST_LINE + FB_ROWS - 1) return;
    const int row_index = line - FB_FIRST_LINE;
    uint32_t* row = fb + size_t(row_index) * FB_COLS;

    const DisplayWindow w = display_window();
    const uint32_t con0 = custom[dreg::BPLCON0];
    const uint32_t con2 = custom[dreg::BPLCON2];
    const uint32_t con3 = custom[dreg::BPLCON3];
    const uint32_t border = (con3 & (1u << 5)) ? 0 : palette[0];
    std::fill(row, row + FB_COLS, border);
    std::memset(linebuf, 0, sizeof linebuf);

    const int count = std::min(bitplane_count_field(), 8);
    const bool active = (dmacon & (DMA_MASTER | DMA_BITPLANES)) == (DMA_MASTER | DMA_BITPLANES) &&
                        count > 0 && w.vstart <= line && line < w.vstop;
    if (linedbg >= 0) line_debug(line, w, active);

    if (!active) {
        ws_ok[row_index] = 0;
    } else {
        const bool shres = con0 & (1u << 6);
        const bool hires = !shres && (con0 & (1u << 15));
        const int G = shres ? 4 : hires ? 2 : 1;
        const int fmode = custom[dreg::FMODE] & 3;
        const int fetch_words = fmode == 0 ? 1 : fmode == 3 ? 4 : 2;
        const int block = (shres ? 2 : hires ? 4 : 8) * fetch_words;

        const int start = custom[dreg::DDFSTRT] & 0xFC;
        const int stop = custom[dreg::DDFSTOP] & 0xFC;
        const int span = stop >= start ? block * (ceil_div(stop - start, block) + 1) : block;
        const int pixels = 2 * G * span;
        const int words = ceil_div(ceil_div(pixels, 16), fetch_words) * fetch_words;

        const int d1 = pf1_delay() * G, d2 = pf2_delay() * G;
        const int j_total = pixels + 64 * G;
        alignas(8) uint8_t pix[PLANE_ROW_PIXELS + PLANE_ROW_PAD];
        const int clear_end = std::min(PLANE_ROW_PIXELS + PLANE_ROW_PAD,
                                       std::max(j_total, std::max(d1, d2) + 16 * words));
        std::memset(pix, 0, size_t(clear_end));

        const uint32_t p1_before = bplpt[0], p2_before = bplpt[1];
        const int32_t mod1 = int16_t(custom[dreg::BPL1MOD]);
        const int32_t mod2 = int16_t(custom[dreg::BPL2MOD]);
        for (int p = 0; p < count; ++p) {
            const bool even_plane = p & 1;   // planes 2, 4, 6, 8
            fetch_plane(pix, p, bplpt[p], words, even_plane ? d2 : d1);
            bplpt[p] += uint32_t(2 * words + (even_plane ? mod2 : mod1));
        }

        Mode mode = Mode::Normal;
        if (con0 & (1u << 11)) mode = count == 8 ? Mode::Ham8 : Mode::Ham6;
        else if (con0 & (1u << 10)) mode = Mode::Dual;
        else if (count == 6 && !(con2 & (1u << 9))) mode = Mode::HalfBrite;

        // Pixel j sits at beam position 2*start + 17 + j/G and column x0 + 2j/G.
        const int x0 = 4 * start - 142;
        const int h0 = 2 * start + 17;
        int j0 = std::max({0, ceil_div(-x0 * G, 2), G * (w.hstart - h0)});
        int j1 = std::min({j_total, PLANE_ROW_PIXELS, ceil_div((FB_COLS - x0) * G, 2),
                           G * (w.hstop - h0)});
        if (j0 < j1) {
            LineSetup s{pix, row, j0, j1, x0, uint32_t(custom[dreg::BPLCON4] >> 8),
                        pf2of_tab[(con3 >> 10) & 7], bool(con2 & (1u << 6))};
            if (G == 1) draw_mode<1>(mode, s);
            else if (G == 2) draw_mode<2>(mode, s);
            else draw_mode<4>(mode, s);
        }
        widescreen_row(row_index, p1_before, p2_before, w);
    }

    if ((dmacon & (DMA_MASTER | DMA_SPRITES)) == (DMA_MASTER | DMA_SPRITES)) draw_sprites(row);
}
