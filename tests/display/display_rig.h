/*
 * Half of these helpers write registers, palette and chip memory directly and drive the emulated
 * sprite fetch and line renderer; the other half computes the expected row from a Screen and a
 * list of sprites. Both halves share the live palette, chip memory, BPLCON2 and BPLCON4, so a row
 * has to be modelled while the state that produced the picture is still in place. Because reset
 * clears that shared state, chip memory included, it comes before any setup, followed by run_frame
 * and the comparison. Expected sprite bits come from the SpriteImage values, not from chip memory,
 * so write_sprite and the model need the same images.
 */
#pragma once
// Test rig for the display: resets the chipset state, writes bitmaps and
// sprite lists into chip memory, runs frames, and models the expected picture
// one output column at a time from the register values.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bus/bus.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "machine/scheduler.h"

namespace rig {

enum Reg : uint32_t {
    DIWSTRT = 0x08E, DIWSTOP = 0x090, DDFSTRT = 0x092, DDFSTOP = 0x094,
    BPLCON0 = 0x100, BPLCON1 = 0x102, BPLCON2 = 0x104, BPLCON3 = 0x106,
    BPL1MOD = 0x108, BPL2MOD = 0x10A, BPLCON4 = 0x10C, DIWHIGH = 0x1E4, FMODE = 0x1FC,
};

// Stores the word and does nothing else: state held outside the custom array, such as dmacon,
// bplpt and sprpt, does not follow. Offsets are in bytes, so BPLCON0 at 0x100 is element 0x80.
inline void set(uint32_t offset, uint16_t value) {
    chipset::state->regs.custom[offset / 2] = value;
}
inline uint16_t get(uint32_t offset) { return chipset::state->regs.custom[offset / 2]; }

inline void reset() {
    std::memset(chipset::state->regs.custom, 0, sizeof chipset::state->regs.custom);
    std::memset(chipset::state->display.palette, 0, sizeof chipset::state->display.palette);
    std::memset(chipset::state->regs.bplpt, 0, sizeof chipset::state->regs.bplpt);
    std::memset(chipset::state->regs.sprpt, 0, sizeof chipset::state->regs.sprpt);
    std::memset(bus::chip(), 0, CHIP_SIZE);
    std::memset(chipset::output->picture, 0, sizeof(uint32_t) * FB_ROWS * FB_COLS);
    std::memset(chipset::output->wide_rows, 0, FB_ROWS);
    for (int n = 0; n < 8; ++n) {
        chipset::state->sprites.pos[n] = chipset::state->sprites.ctl[n] = 0;
        chipset::state->sprites.data[n] = chipset::state->sprites.datb[n] = 0;
        chipset::state->sprites.state[n] = 3;
    }
    chipset::state->regs.dmacon = 0;
    chipset::state->regs.diwhigh_valid = 0;
    chipset::host.ws_extra = 0;
}

// Big-endian, high byte first. The address is not wrapped here, unlike in chip_bit and
// fill_random, so a + 1 must lie inside chip memory.
inline void poke16(uint32_t a, uint32_t v) {
    bus::chip()[a] = uint8_t(v >> 8);
    bus::chip()[a + 1] = uint8_t(v);
}
// Bit index 10 reads the next byte and shifts it by 5. The index must not be negative; model_row
// rejects such pixels before calling.
inline int chip_bit(uint32_t byte_address, int bit_index) {  // bit 0 = leftmost pixel
    return (bus::chip()[(byte_address + uint32_t(bit_index / 8)) % CHIP_SIZE] >>
            (7 - bit_index % 8)) &
           1;
}

// Deterministic filler so every pixel value turns up.
struct Lcg {
    uint32_t s;
    // The low eight bits are dropped because the low bits of a generator modulo a power of two
    // repeat after short periods.
    uint32_t next() { return s = s * 1664525u + 1013904223u, s >> 8; }
};

inline void fill_random(uint32_t from, uint32_t bytes, uint32_t seed) {
    Lcg r{seed};
    for (uint32_t i = 0; i < bytes; ++i) bus::chip()[(from + i) % CHIP_SIZE] = uint8_t(r.next());
}

// Every palette entry through the colour registers: a high-nibble write with
// LOCT clear, then the low nibbles with LOCT set, bank by bank.
inline void random_palette(uint32_t seed) {
    Lcg r{seed};
    // The loop uses BPLCON3 to select bank and nibble, so the caller's value is kept and put back
    // at the end.
    const uint16_t con3 = get(BPLCON3);
    for (int bank = 0; bank < 8; ++bank) {
        for (int n = 0; n < 32; ++n) {
            const uint32_t hi = r.next() & 0xFFF, lo = r.next() & 0xFFF;
            set(BPLCON3, uint16_t(bank << 13));
            // The high nibbles go first because a write with LOCT clear also fills the low ones.
            // With hi 0xA5C and lo 0x123 the entry ends as 0xA152C3.
            color_write(n, uint16_t(hi));
            set(BPLCON3, uint16_t(bank << 13 | 1 << 9));
            color_write(n, uint16_t(lo));
        }
    }
    set(BPLCON3, con3);
}

inline uint32_t pixel(int row, int x) {
    return chipset::output->picture[size_t(row) * FB_COLS + size_t(x)];
}

// Runs lines 0-312 the way the per-line driver orders the display's work.
inline void run_frame() {
    for (int line = 0; line < 313; ++line) {
        // Sprite data for a line has to be fetched before that line is drawn.
        sprite_dma_line(line);
        render_line(line);
    }
}

// What a screen should look like, stated from the hardware's point of view.
struct Screen {
    // 1, 2 or 4. A framebuffer column is half a low-resolution pixel wide, so 1 covers two columns
    // per pixel, 2 covers one, and 4 shows every second pixel.
    int g = 1;                  // output pixels per low-resolution pixel
    int planes = 0;
    int words = 0;              // words fetched per plane per line
    int fetch_column = 0;       // fb column where the first fetched pixel lands
    int vstart = 0, vstop = 0;  // display window, lines
    int hstart = 0, hstop = 0;  // display window, low-resolution beam positions
    uint32_t base[8] = {};
    // In bytes, added to the 2 * words fetched; may be negative.
    int mod[2] = {};            // odd planes, even planes
    // In low-resolution pixels; model_row multiplies by g, so a delay of 3 at g = 2 moves the
    // plane 6 pixels right.
    int delay[2] = {};          // playfield 1 (odd planes), playfield 2 (even planes)
    enum Kind { Normal, HalfBrite, Dual, Ham6, Ham8 } kind = Normal;
    uint32_t bplam = 0;
    int pf2of = 0;
    bool pf2pri = false;
    bool border_black = false;
};

// Expected row of line `line` and the playfield marker of each column.
inline void model_row(const Screen& s, int line, uint32_t* out, uint8_t* marker) {
    const uint32_t border = s.border_black ? 0 : chipset::state->display.palette[0];
    for (int x = 0; x < FB_COLS; ++x) out[x] = border, marker[x] = 0;
    if (line < s.vstart || line >= s.vstop || s.planes == 0) return;
    const int i = line - s.vstart;
    // The held colour restarts from entry 0 on every line. Columns outside the window or left of
    // the fetch are skipped before they can change it.
    uint32_t hold = chipset::state->display.palette[0];
    int last_q = -1;
    for (int x = 0; x < FB_COLS; ++x) {
        // Column 0 is beam position 88 and two columns share each position; position 129 starts at
        // column 82.
        const int h = (x + 176) / 2;
        if (h < s.hstart || h >= s.hstop) continue;
        const int d = x - s.fetch_column;
        if (d < 0) continue;
        const int q = s.g == 1 ? d / 2 : s.g == 2 ? d : 2 * d;   // playfield pixel index
        uint32_t v = 0;
        for (int p = 0; p < s.planes; ++p) {
            const int k = q - s.delay[p & 1] * s.g;
            // Pixels outside the fetched words read as 0 instead of picking up neighbouring
            // memory.
            if (k < 0 || k >= 16 * s.words) continue;
            // With 20 words and a modulo of 40 a row is 80 bytes, so the fourth window line starts
            // at base + 240.
            const uint32_t row_address = s.base[p] + uint32_t(i * (2 * s.words + s.mod[p & 1]));
            v |= uint32_t(chip_bit(row_address, k)) << p;
        }
        uint32_t c = 0;
        // Taken from the raw plane bits, before bplam is applied: value 0 stays transparent to
        // sprites even if the XOR selects another entry.
        uint8_t m = v != 0;
        switch (s.kind) {
        case Screen::Normal:
            c = chipset::state->display.palette[(v ^ s.bplam) & 0xFF];
            break;
        case Screen::HalfBrite:
            if (v & 0x20) {
                const uint32_t e = chipset::state->display.palette[(v ^ s.bplam) & 0x1F];
                // Halves each component; the 0x7F masks stop a neighbour's low bit from leaking
                // in. 0xF08040 becomes 0x784020.
                c = ((e >> 17 & 0x7F) << 16) | ((e >> 9 & 0x7F) << 8) | (e >> 1 & 0x7F);
                m = 1;
            } else {
                c = chipset::state->display.palette[(v ^ s.bplam) & 0xFF];
            }
            break;
        case Screen::Dual: {
            uint32_t a = 0, b = 0;
            // Even bits of v form playfield 1 and odd bits playfield 2: v = 6 gives a = 2, b = 1.
            for (int k = 0; k < 4; ++k) {
                a |= ((v >> (2 * k)) & 1) << k;
                b |= ((v >> (2 * k + 1)) & 1) << k;
            }
            const uint32_t ca = chipset::state->display.palette[(a ^ s.bplam) & 0xFF];
            const uint32_t cb =
                chipset::state->display.palette[((b + uint32_t(s.pf2of)) ^ s.bplam) & 0xFF];
            // Both playfields are transparent, so the column keeps the colour and marker 0 it was
            // given at the start.
            if (!a && !b) continue;
            if (s.pf2pri) {
                c = b ? cb : ca;
                m = b ? (a ? 1 : 2) : 1;
            } else {
                c = a ? ca : cb;
                m = a ? 1 : 2;
            }
            break;
            }
            case Screen::Ham6:
            case Screen::Ham8: {
                const bool eight = s.kind == Screen::Ham8;
                const uint32_t control = eight ? v & 3 : (v >> 4) & 3;
                const uint32_t data = eight ? v >> 2 : v & 15;
                uint32_t r = hold >> 16 & 0xFF, gr = hold >> 8 & 0xFF, bl = hold & 0xFF;
                if (control == 0) {
                    c = eight ? chipset::state->display.palette[(s.bplam >> 2) ^ data]
                              : chipset::state->display.palette[data];
                } else {
                    // HAM6 repeats its nibble, 0xA becoming 0xAA. HAM8 replaces the upper six bits
                    // and keeps the held lower two: data 0x2A over 0x57 gives 0xAB.
                    const uint32_t value = eight ? (data << 2) : data * 17;
                    const uint32_t keep = eight ? 3 : 0;
                    if (control == 1) bl = (bl & keep) | value;
                    if (control == 2) r = (r & keep) | value;
                    if (control == 3) gr = (gr & keep) | value;
                    c = r << 16 | gr << 8 | bl;
                }
                if (q != last_q) hold = c;   // a low-resolution pixel spans two columns
                else c = hold;
                last_q = q;
                m = 1;
                break;
            }
        }
        out[x] = c;
        marker[x] = m;
    }
}

// A sprite list: POS/CTL, one DATA/DATB group per line, then the end words.
struct SpriteImage {
    // vstop is exclusive, and lines needs vstop - vstart entries, since bits_at indexes it without
    // a check.
    int vstart, vstop, hstart;
    bool attach;
    std::vector<std::pair<uint64_t, uint64_t>> lines;  // DATA, DATB, width-many bits
};

inline uint16_t sprite_pos(const SpriteImage& s) { return uint16_t((s.vstart & 0xFF) << 8 | (s.hstart >> 1 & 0xFF)); }
inline uint16_t sprite_ctl(const SpriteImage& s) {
    return uint16_t((s.vstop & 0xFF) << 8 | (s.attach ? 0x80 : 0) | (s.vstart >> 8 & 1) << 2 |
                    (s.vstop >> 8 & 1) << 1 | (s.hstart & 1));
}

// Writes the list at `address` for a fetch of `words` words; returns the end-words address.
inline uint32_t write_sprite(uint32_t address, int words, const std::vector<SpriteImage>& parts) {
    auto put = [&](uint32_t a, uint64_t bits) {
        // The most significant word goes to the lowest address; for four words the shifts are 48,
        // 32, 16 and 0.
        for (int w = 0; w < words; ++w) poke16(a + 2 * uint32_t(w), uint32_t(bits >> (16 * (words - 1 - w))) & 0xFFFF);
    };
    for (const SpriteImage& s : parts) {
        // POS and CTL each occupy the first word of a whole fetch, the rest being zero. At four
        // words CTL therefore lies 8 bytes after POS.
        put(address, uint64_t(sprite_pos(s)) << (16 * (words - 1)));
        put(address + 2 * uint32_t(words), uint64_t(sprite_ctl(s)) << (16 * (words - 1)));
        address += 4 * uint32_t(words);
        for (const auto& [a, b] : s.lines) {
            put(address, a);
            put(address + 2 * uint32_t(words), b);
            address += 4 * uint32_t(words);
        }
    }
    put(address, 0);
    put(address + 2 * uint32_t(words), 0);
    return address;
}

struct SpriteSpec {
    // Must be 0 to 7, as it indexes by_n directly; if two specs share a number, the later one
    // counts.
    int n;
    std::vector<SpriteImage> parts;
};

inline const SpriteImage* part_at(const SpriteSpec& s, int line) {
    for (const SpriteImage& p : s.parts)
        if (line >= p.vstart && line < p.vstop) return &p;
    return nullptr;
}

inline uint64_t bits_at(const SpriteSpec* s, int line, bool datb) {
    // A missing sprite reads as zero bits, so an attached odd sprite can be modelled without its
    // even partner.
    if (!s) return 0;
    const SpriteImage* p = part_at(*s, line);
    if (!p) return 0;
    const auto& d = p->lines[size_t(line - p->vstart)];
    return datb ? d.second : d.first;
}

// Expected sprite colour index of each column, lowest sprite number on top.
inline void model_sprites(const std::vector<SpriteSpec>& specs, int width, int cols_per_pixel, uint16_t con4, int line,
                   uint8_t* index, uint8_t* pair) {
    const SpriteSpec* by_n[8] = {};
    for (const SpriteSpec& s : specs) by_n[s.n] = &s;
    for (int x = 0; x < FB_COLS; ++x) index[x] = 0, pair[x] = 0;
    // Drawn from 7 down, so lower numbers overwrite higher ones.
    for (int n = 7; n >= 0; --n) {
        if (!by_n[n]) continue;
        const SpriteImage* p = part_at(*by_n[n], line);
        if (!p) continue;
        if (n % 2 == 0 && by_n[n + 1]) {
            const SpriteImage* odd = part_at(*by_n[n + 1], line);
            // The odd sprite has already drawn this pair, with the even sprite's bits mixed in.
            if (odd && odd->attach) continue;
        }
        const bool attached = n % 2 == 1 && p->attach;
        for (int k = 0; k < width; ++k) {
            const int bit = width - 1 - k;
            int px = int((bits_at(by_n[n], line, false) >> bit) & 1) | int((bits_at(by_n[n], line, true) >> bit) & 1) << 1;
            int colour;
            if (attached) {
                // The odd sprite supplies the upper two bits: odd 2 with even 1 gives 9. The even
                // bits are placed at the odd sprite's hstart, so both must share it.
                px = px << 2 | int((bits_at(by_n[n - 1], line, false) >> bit) & 1) |
                     int((bits_at(by_n[n - 1], line, true) >> bit) & 1) << 1;
                colour = (con4 & 0xF) * 16 + px;
            } else {
                // With con4 = 0x21, pixel value 3 is colour 39 for sprite 2 and 23 for sprite 3.
                const int bank = n % 2 ? (con4 & 0xF) : (con4 >> 4 & 0xF);
                colour = bank * 16 + (n / 2) * 4 + px;
            }
            // Value 0 is transparent and leaves the sprite behind it. Drawn colours are therefore
            // nonzero, which lets index 0 mean no sprite.
            if (!px) continue;
            for (int c = 0; c < cols_per_pixel; ++c) {
                const int x = 2 * p->hstart - 176 + k * cols_per_pixel + c;
                if (x >= 0 && x < FB_COLS) index[x] = uint8_t(colour), pair[x] = uint8_t(n / 2);
            }
        }
    }
}

// The whole expected row: playfields, then sprites by their priority.
inline void model_line(const Screen& screen, const std::vector<SpriteSpec>& specs, int width, int cols_per_pixel,
                       int line, uint32_t* out) {
    uint8_t marker[FB_COLS], index[FB_COLS], pair[FB_COLS];
    model_row(screen, line, out, marker);
    model_sprites(specs, width, cols_per_pixel, get(BPLCON4), line, index, pair);
    // Each field counts the sprite pairs in front of its playfield. BPLCON2 = 0x0A gives 2 and 1,
    // so pair 1 shows over playfield 1 but not over playfield 2.
    const int pf1p = get(BPLCON2) & 7, pf2p = get(BPLCON2) >> 3 & 7;
    for (int x = 0; x < FB_COLS; ++x) {
        if (!index[x]) continue;
        const int m = marker[x];
        if (m == 0 || (m == 1 && pair[x] < pf1p) || (m == 2 && pair[x] < pf2p))
            out[x] = chipset::state->display.palette[index[x]];
    }
}

}  // namespace rig
