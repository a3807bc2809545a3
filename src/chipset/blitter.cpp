// The blitter: area and line mode, done at once; the end time comes from a
// per-word cost table scaled by the speed setting.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/debug_options.h"
#include "chipset/chipset.h"

namespace {

// Colour clocks per word, indexed by BLTCON0 bits 8-11 (USED, USEC, USEB, USEA).
constexpr int blit_cyc[16] = {2, 2, 2, 3, 3, 3, 3, 4, 2, 2, 2, 3, 3, 3, 4, 4};

// A blit can write to the custom registers through the bus; a BLTSIZE write
// from inside a blit is stored but does not start another one.
// Blits are done at once, so a program that starts them without waiting
// could ask for far more work than the blitter does in any time and stall
// the machine.  With more than two seconds of work queued ahead of the beam
// a new blit is dropped (its interrupt still comes at the end of the queue).
constexpr uint64_t QUEUE_LIMIT_CCK = 2ull * 50 * 313 * 227;
bool queue_full_told;

// The logic function as a three-level choice: A picks one of two functions
// of B and C, B one of two functions of C, C one of the two bits of a pair of
// the function's bits.  The bits are turned into masks once per blit.
struct Minterm {
    uint16_t bit[8];
    explicit Minterm(uint8_t fn) {
        for (int i = 0; i < 8; ++i) bit[i] = uint16_t(-((fn >> i) & 1));
    }
    [[gnu::always_inline]] uint16_t operator()(uint16_t a, uint16_t b, uint16_t c) const {
        const auto pick = [](uint16_t sel, uint16_t on, uint16_t off) {
            return uint16_t((sel & on) | (~sel & off));
        };
        const uint16_t not_a_not_b = pick(c, bit[1], bit[0]), not_a_b = pick(c, bit[3], bit[2]);
        const uint16_t a_not_b = pick(c, bit[5], bit[4]), a_b = pick(c, bit[7], bit[6]);
        return pick(a, pick(b, a_b, a_not_b), pick(b, not_a_b, not_a_not_b));
    }
};

// Channel words read and written through the bus, or straight in chip
// memory when a whole row lies there (where the bus does the same).
struct BusWords {
    uint16_t read(uint32_t address) const { return uint16_t(mem_r16(address)); }
    void write(uint32_t address, uint16_t value) const { mem_w16(address, value); }
};
struct ChipWords {
    uint8_t* chip;  // held here: byte stores could otherwise reach the pointer it is read from
    uint16_t read(uint32_t address) const {
        uint16_t v;
        std::memcpy(&v, chip + address, 2);
        return uint16_t(v << 8 | v >> 8);
    }
    void write(uint32_t address, uint16_t value) const {
        const uint16_t v = uint16_t(value << 8 | value >> 8);
        std::memcpy(chip + address, &v, 2);
    }
};

// Whether the words address, address + step, ... (count of them) all lie in
// chip memory as the bus sees it, without wrapping the 24-bit address.
bool row_in_chip(uint32_t address, int count, int32_t step) {
    const int64_t first = address, last = int64_t(address) + int64_t(count - 1) * step;
    constexpr int64_t LAST_WORD = CHIP_SIZE - 2;
    return first <= LAST_WORD && last >= 0 && last <= LAST_WORD;
}

// The lowest address a row of words touches and the bytes from there.
void mark_row(uint32_t address, int count, int32_t step) {
    const int64_t last = int64_t(address) + int64_t(count - 1) * step;
    const int64_t low = step < 0 ? last : int64_t(address);
    bus_mark_written(uint32_t(low), uint32_t(int64_t(count - 1) * (step < 0 ? -step : step) + 2));
}

// Returns true when any result word was non-zero.
bool blit_area(chipset::Registers& R, int height, int width) {
    uint16_t* const custom = R.custom;
    uint32_t* const bltpt = R.bltpt;
    const uint16_t con0 = custom[0x040 >> 1], con1 = custom[0x042 >> 1];
    const bool use_a = con0 & 0x0800, use_b = con0 & 0x0400, use_c = con0 & 0x0200,
               use_d = con0 & 0x0100;
    const bool desc = con1 & 0x02;
    const bool fill = con1 & 0x18;
    const int32_t step = desc ? -2 : 2;
    const int32_t cmod = int16_t(custom[0x060 >> 1]), bmod = int16_t(custom[0x062 >> 1]);
    const int32_t amod = int16_t(custom[0x064 >> 1]), dmod = int16_t(custom[0x066 >> 1]);
    const int32_t sign = desc ? -1 : 1;

    // A function of none of its inputs (all clear or all set) that fills
    // nothing, with no source fetched, writes one word everywhere: only the
    // destination moves.  Screens and buffers are cleared this way.
    const uint8_t fn = uint8_t(con0);
    if ((fn == 0x00 || fn == 0xFF) && !fill && !use_a && !use_b && !use_c) {
        const uint16_t r = fn ? 0xFFFF : 0;
        if (use_d) {
            uint32_t pd = bltpt[3];
            for (int row = 0; row < height; ++row, pd += uint32_t(sign * dmod)) {
                if (width > 0 && row_in_chip(pd, width, step)) {
                    mark_row(pd, width, step);
                    // One value in both bytes of every word: the row is a run of bytes.
                    const int64_t last = int64_t(pd) + int64_t(width - 1) * step;
                    std::memset(bus::chip() + (step < 0 ? last : int64_t(pd)), uint8_t(r),
                                size_t(width) * 2);
                    pd += uint32_t(width * step);
                } else {
                    for (int j = 0; j < width; ++j, pd += uint32_t(step)) mem_w16(pd, r);
                }
            }
            bltpt[3] = pd;
        }
        return r != 0 && height > 0 && width > 0;
    }

    const Minterm minterm{uint8_t(con0)};
    const bool exclusive = con1 & 0x10;
    const unsigned ash = con0 >> 12, bsh = con1 >> 12;
    const uint16_t fci = (con1 >> 2) & 1;
    const uint16_t afwm = custom[0x044 >> 1], alwm = custom[0x046 >> 1];
    uint32_t pa = bltpt[0], pb = bltpt[1], pc = bltpt[2], pd = bltpt[3];
    uint16_t a = custom[0x074 >> 1], b = custom[0x072 >> 1], c = custom[0x070 >> 1];
    uint32_t prev_a = 0, prev_b = 0;
    bool nonzero = false;

    const auto run_row = [&](auto words) {
        uint16_t carry = fci;
        for (int j = 0; j < width; ++j) {
            if (use_a) {
                a = words.read(pa);
                pa += step;
            }
            if (use_b) {
                b = words.read(pb);
                pb += step;
            }
            if (use_c) {
                c = words.read(pc);
                pc += step;
            }
            uint32_t masked_a = a;
            if (j == 0) masked_a &= afwm;
            if (j == width - 1) masked_a &= alwm;
            uint16_t sa, sb;
            if (!desc) {
                sa = uint16_t((prev_a << 16 | masked_a) >> ash);
                sb = uint16_t((prev_b << 16 | b) >> bsh);
            } else {
                sa = uint16_t((masked_a << 16 | prev_a) >> (16 - ash));
                sb = uint16_t((uint32_t(b) << 16 | prev_b) >> (16 - bsh));
            }
            prev_a = masked_a;
            prev_b = b;
            uint16_t r = minterm(sa, sb, c);
            if (fill) {
                uint16_t out = 0;
                for (int bit = 0; bit < 16; ++bit) {
                    const uint16_t d = (r >> bit) & 1;
                    out |= uint16_t((exclusive ? (d ^ carry) : (d | carry)) << bit);
                    carry ^= d;
                }
                r = out;
            }
            if (r) nonzero = true;
            if (use_d) {
                words.write(pd, r);
                pd += step;
            }
        }
    };
    for (int row = 0; row < height; ++row) {
        const bool direct = width > 0 && (!use_a || row_in_chip(pa, width, step)) &&
                            (!use_b || row_in_chip(pb, width, step)) &&
                            (!use_c || row_in_chip(pc, width, step)) &&
                            (!use_d || row_in_chip(pd, width, step));
        if (direct) {
            if (use_d) mark_row(pd, width, step);
            run_row(ChipWords{bus::chip()});
        } else {
            run_row(BusWords{});
        }
        if (use_a) pa += sign * amod;
        if (use_b) pb += sign * bmod;
        if (use_c) pc += sign * cmod;
        if (use_d) pd += sign * dmod;
    }
    bltpt[0] = pa;
    bltpt[1] = pb;
    bltpt[2] = pc;
    bltpt[3] = pd;
    custom[0x074 >> 1] = a;
    custom[0x072 >> 1] = b;
    custom[0x070 >> 1] = c;
    return nonzero;
}

bool blit_line(chipset::Registers& R, int height) {
    uint16_t* const custom = R.custom;
    uint32_t* const bltpt = R.bltpt;
    const uint16_t con0 = custom[0x040 >> 1], con1 = custom[0x042 >> 1];
    const bool use_a = con0 & 0x0800, use_d = con0 & 0x0100;
    const Minterm minterm{uint8_t(con0)};
    const bool single = con1 & 0x02, aul = con1 & 0x04, sul = con1 & 0x08, sud = con1 & 0x10;
    const uint16_t amod = custom[0x064 >> 1], bmod = custom[0x062 >> 1];
    const int32_t cmod = int16_t(custom[0x060 >> 1]);
    const uint16_t texture = custom[0x072 >> 1];
    const uint16_t dot = custom[0x044 >> 1] & custom[0x074 >> 1];

    uint32_t address = bltpt[2] & 0x1FFFFE;
    unsigned x = con0 >> 12;
    unsigned tex = con1 >> 12;
    uint16_t error = uint16_t(bltpt[0]);
    bool negative = con1 & 0x40;
    bool same_row = false;  // the previous step stayed on its row
    bool nonzero = false;

    auto step_right = [&] { if (x == 15) { x = 0; address += 2; } else ++x; };
    auto step_left = [&] { if (x == 0) { x = 15; address -= 2; } else --x; };
    auto step_down = [&] { address += cmod; };
    auto step_up = [&] { address -= cmod; };

    for (int i = 0; i < height; ++i) {
        const uint16_t sa = (single && same_row) ? 0 : uint16_t(dot >> x);
        const uint16_t sb = ((texture >> tex) & 1) ? 0xFFFF : 0;
        const uint16_t r = minterm(sa, sb, uint16_t(mem_r16(address)));
        if (use_d) mem_w16(address, r);
        if (r) nonzero = true;
        if (use_a) error = uint16_t(error + (negative ? bmod : amod));
        if (sud) {
            same_row = negative;
            if (!negative) { if (sul) step_up(); else step_down(); }
            if (aul) step_left(); else step_right();
        } else {
            same_row = false;
            if (!negative) { if (sul) step_left(); else step_right(); }
            if (aul) step_up(); else step_down();
        }
        address &= 0x1FFFFE;
        tex = (tex - 1) & 15;
        negative = error & 0x8000;
    }
    bltpt[0] = (bltpt[0] & 0xFFFF0000u) | error;
    bltpt[2] = bltpt[3] = address;
    custom[0x040 >> 1] = uint16_t((con0 & 0x0FFF) | x << 12);
    return nonzero;
}

}  // namespace

void do_blit(int height, int width) {
    chipset::State& S = *chipset::state;
    chipset::Blitter& blit = S.blitter;
    int& blit_speed = chipset::host.blit_speed;
    if (blit.in_progress) return;
    if (blit_speed < 0) blit_speed = debug_options->blit_speed;

    const bool line_mode = S.regs.custom[0x042 >> 1] & 1;
    const uint64_t per_word = line_mode ? 4 : blit_cyc[(S.regs.custom[0x040 >> 1] >> 8) & 0xF];
    const uint64_t cost = uint64_t(height) * uint64_t(width) * per_word + 4;
    if (blit_speed != 0) {
        const uint64_t now = now_cck();
        if (blit.end > now && blit.end - now > QUEUE_LIMIT_CCK) {
            if (!queue_full_told) std::fprintf(stderr, "[blit] oltre due secondi di blit in coda: blit ignorato\n");
            queue_full_told = true;
            blit.irq_pending = 1;
            return;
        }
    }
    blit.cck_this_frame += cost;
    if (blit_speed != 0) {
        const uint64_t now = now_cck();
        blit.end = (now > blit.end ? now : blit.end) + cost * 100 / uint64_t(blit_speed);
    }

    blit.in_progress = true;
    const bool nonzero = line_mode ? blit_line(S.regs, height) : blit_area(S.regs, height, width);
    blit.in_progress = false;
    blit.bzero = nonzero ? 0 : 1;

    if (blit_speed == 0)
        S.regs.intreq |= INTF_BLIT;
    else
        blit.irq_pending = 1;
}

int blitter_busy_now() {
    return chipset::host.blit_speed != 0 && now_cck() < chipset::state->blitter.end ? 1 : 0;
}

void blitter_poll_irq() {
    chipset::State& S = *chipset::state;
    if (S.blitter.irq_pending && now_cck() >= S.blitter.end) {
        S.regs.intreq |= INTF_BLIT;
        S.blitter.irq_pending = 0;
    }
}
