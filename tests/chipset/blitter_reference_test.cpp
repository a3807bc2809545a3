// Reference blits: the expected memory comes from a plain bit-by-bit model of
// what each blit draws, and is compared with chip memory word for word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "blit_setup.h"
#include "chipset/state.h"
#include "chipset_test_util.h"

namespace {

constexpr uint16_t USEA = 0x0800, USEB = 0x0400, USEC = 0x0200, USED = 0x0100;
// These meanings hold in area mode only. In line mode start_line uses the same BLTCON1 bits for
// single-dot mode and the octant.
constexpr uint16_t DESC = 0x02, FCI = 0x04, IFE = 0x08, EFE = 0x10;
// expect_same_memory stops here, so a new case must keep its writes below this address to be
// checked in full.
constexpr uint32_t REGION = 0x40000;  // every test blit stays below this

using Memory = std::vector<uint8_t>;

// Words are big-endian. The address is signed because descending offsets are subtracted, and the
// mask wraps it into chip memory, which needs CHIP_SIZE to be a power of two. Addresses must be
// even, or the second byte could fall past the end.
uint16_t word_at(const Memory& m, int64_t address) {
    const size_t a = size_t(address) & (CHIP_SIZE - 1);
    return uint16_t(m[a] << 8 | m[a + 1]);
}
void set_word(Memory& m, int64_t address, uint16_t v) {
    const size_t a = size_t(address) & (CHIP_SIZE - 1);
    m[a] = uint8_t(v >> 8);
    m[a + 1] = uint8_t(v);
}
// Bit p counted from the left (most significant) end of the word.
int bit_from_left(uint16_t w, int p) { return (w >> (15 - p)) & 1; }

// The three source bits form an index into fn, with A as the highest. With 0xCA, a=1 b=0 c=1
// selects bit 5, which is 0: where A is set the result follows B, elsewhere it follows C.
int minterm_bit(uint8_t fn, int a, int b, int c) { return (fn >> (a << 2 | b << 1 | c)) & 1; }

// The same seed gives the same bytes on every run, so a failing case can be repeated.
void fill_random(uint32_t from, uint32_t to, unsigned seed) {
    std::mt19937 rng(seed);
    for (uint32_t a = from; a < to; ++a) bus::chip()[a] = uint8_t(rng());
}

// Every differing word is counted but only the first eight are printed; the last check reports the
// total.
void expect_same_memory(const Memory& model) {
    int shown = 0;
    for (uint32_t a = 0; a < REGION; a += 2) {
        const uint16_t want = word_at(model, a), got = chip_word(a);
        if (want != got && shown++ < 8)
            ADD_FAILURE() << std::hex << "word at 0x" << a << ": model 0x" << want << ", chip 0x" << got;
    }
    EXPECT_EQ(shown, 0) << "words differ";
}

// ---- area mode ------------------------------------------------------------

// The words one channel sees, in the order the blit processes them.
std::vector<uint16_t> channel_words(const Memory& m, bool used, uint32_t pointer, int16_t modulo,
                                    uint16_t data, int height, int width, bool desc) {
    std::vector<uint16_t> words;
    for (int row = 0; row < height; ++row)
        for (int j = 0; j < width; ++j) {
            // The modulo is added once per row, after its words: 5 words with modulo 6 put the
            // next row 16 bytes on. Descending blits walk the same distances downwards from the
            // pointer.
            const int64_t offset = int64_t(row) * (2 * width + modulo) + 2 * j;
            // A disabled channel supplies its data register for every word, so the list has height
            // × width entries either way.
            words.push_back(used ? word_at(m, desc ? int64_t(pointer) - offset : int64_t(pointer) + offset) : data);
        }
    return words;
}

// Bit p of the n-th shifted word.  Ascending, the channel is one bit stream in
// processing order moved right by the shift; descending, the stream runs in
// memory order (the reverse) and moves left.
int shifted_bit(const std::vector<uint16_t>& s, int n, int p, int shift, bool desc) {
    const int64_t total = int64_t(s.size()) * 16;
    if (!desc) {
        // With shift 4, bit 0 of word 1 is stream bit 12, that is, one of the last four bits of
        // word 0. Row ends are not special, so a row's last word feeds the next row's first. Bits
        // before the stream starts are 0.
        const int64_t i = int64_t(n) * 16 + p - shift;
        return i < 0 ? 0 : bit_from_left(s[size_t(i / 16)], int(i % 16));
    }
    // The list is in processing order, so memory order is read from its end. With 3 words, n=1,
    // p=14 and shift 4, i is 34, which is bit 2 of s[0], the word processed just before. Bits
    // beyond the stream are 0.
    const int64_t i = (int64_t(s.size()) - 1 - n) * 16 + p + shift;
    if (i >= total) return 0;
    return bit_from_left(s[s.size() - 1 - size_t(i / 16)], int(i % 16));
}

void model_area(Memory& m, const BlitRegs& r, int height, int width) {
    const bool desc = r.con1 & DESC;
    const int ash = r.con0 >> 12, bsh = r.con1 >> 12;
    std::vector<uint16_t> a = channel_words(m, r.con0 & USEA, r.apt, r.amod, r.adat, height, width, desc);
    const std::vector<uint16_t> b = channel_words(m, r.con0 & USEB, r.bpt, r.bmod, r.bdat, height, width, desc);
    const std::vector<uint16_t> c = channel_words(m, r.con0 & USEC, r.cpt, r.cmod, r.cdat, height, width, desc);
    for (int n = 0; n < height * width; ++n) {
        // The masks act on A before the shift, and on the data register's words too when A is
        // disabled. In a blit one word wide both apply: 0x0FF0 and 0x3C3C leave 0x0C30.
        if (n % width == 0) a[size_t(n)] &= r.afwm;
        if (n % width == width - 1) a[size_t(n)] &= r.alwm;
    }
    const bool fill = r.con1 & (IFE | EFE), exclusive = r.con1 & EFE;
    for (int row = 0; row < height; ++row) {
        // The fill carry starts afresh on each row and passes from word to word within it.
        int carry = (r.con1 & FCI) ? 1 : 0;
        for (int j = 0; j < width; ++j) {
            const int n = row * width + j;
            int out[16];
            for (int p = 0; p < 16; ++p)
                out[p] = minterm_bit(uint8_t(r.con0), shifted_bit(a, n, p, ash, desc),
                                     shifted_bit(b, n, p, bsh, desc), bit_from_left(c[size_t(n)], p));
            if (fill)
                for (int p = 15; p >= 0; --p) {  // from the rightmost pixel leftwards
                    // The source bit is kept because the carry must flip on the edge itself, not
                    // on the filled result. With edges at p=12 and p=3 and carry 0, inclusive fill
                    // sets 3 to 12, while exclusive fill sets 4 to 12. Exclusive wins when both
                    // modes are on.
                    const int d = out[p];
                    out[p] = exclusive ? d ^ carry : d | carry;
                    carry ^= d;
                }
            uint16_t word = 0;
            for (int p = 0; p < 16; ++p) word = uint16_t(word | out[p] << (15 - p));
            // Without channel D the words are worked out but memory stays as it was.
            if (r.con0 & USED) {
                const int64_t offset = int64_t(row) * (2 * width + r.dmod) + 2 * j;
                set_word(m, desc ? int64_t(r.dpt) - offset : int64_t(r.dpt) + offset, word);
            }
        }
    }
}

// The height is in rows and the width in words; the name only labels failures.
struct AreaCase {
    const char* name;
    BlitRegs regs;
    int height, width;
};

// The data registers get fixed uneven patterns, so a disabled channel still feeds the minterm
// something that shows masking and shifting errors.
BlitRegs area(uint16_t con0, uint16_t con1, uint32_t apt, uint32_t bpt, uint32_t cpt, uint32_t dpt,
              int16_t amod, int16_t bmod, int16_t cmod, int16_t dmod, uint16_t afwm = 0xFFFF, uint16_t alwm = 0xFFFF) {
    BlitRegs r;
    r.con0 = con0;
    r.con1 = con1;
    r.apt = apt; r.bpt = bpt; r.cpt = cpt; r.dpt = dpt;
    r.amod = amod; r.bmod = bmod; r.cmod = cmod; r.dmod = dmod;
    r.afwm = afwm; r.alwm = alwm;
    r.adat = 0x9C3A; r.bdat = 0x5AF1; r.cdat = 0x0FF0;
    return r;
}

std::vector<AreaCase> area_cases() {
    std::vector<AreaCase> cases;
    // 0xF0 selects the four minterms with A set, so D is a plain copy of A. In the B copies 0xCC
    // does the same for B.
    const uint16_t AD = USEA | USED | 0xF0;
    for (int shift : {0, 1, 4, 9, 15}) {
        cases.push_back({"copy ascending", area(AD | shift << 12, 0, 0x10000, 0, 0, 0x30000, 6, 0, 0, 10), 7, 5});
        cases.push_back({"copy descending", area(AD | shift << 12, DESC, 0x10400, 0, 0, 0x30400, 6, 0, 0, 10), 7, 5});
        // Modulo -2 with 3 words steps the source by only 4 bytes a row, so each row's first word
        // is the previous row's last one read again.
        cases.push_back({"masked copy", area(AD | shift << 12, 0, 0x10000, 0, 0, 0x30000, -2, 0, 0, 30, 0x0FFF, 0xF000), 9, 3});
        cases.push_back({"B copy", area(USEB | USED | 0xCC, uint16_t(shift << 12), 0, 0x12000, 0, 0x32000, 0, 4, 0, 8), 6, 4});
        cases.push_back({"B copy descending", area(USEB | USED | 0xCC, uint16_t(shift << 12 | DESC), 0, 0x12400, 0, 0x32400, 0, 4, 0, 8), 6, 4});
    }
    // Cookie-cut: A mask, B image, C and D the background; one extra word for the shift.
    for (int shift : {0, 5, 11}) {
        const uint16_t con0 = uint16_t(USEA | USEB | USEC | USED | 0xCA | shift << 12);
        // Four words a row with modulo -2 advance the sources by three words. The last-word mask
        // of 0 blanks the fourth word of A, leaving room for the bits shifted out of the third.
        cases.push_back({"cookie ascending", area(con0, uint16_t(shift << 12), 0x14000, 0x16000, 0x34000, 0x34000, -2, -2, 32, 32, 0xFFFF, 0x0000), 12, 4});
        cases.push_back({"cookie descending", area(con0, uint16_t(shift << 12 | DESC), 0x14400, 0x16400, 0x34400, 0x34400, -2, -2, 32, 32, 0x0000, 0xFFFF), 12, 4});
        cases.push_back({"cookie separate D", area(con0, uint16_t(shift << 12), 0x14000, 0x16000, 0x18000, 0x36000, 2, 2, 4, 6, 0x7FFF, 0xFFFE), 5, 6});
    }
    // Fills, normally run descending over a plane holding only edges.
    for (uint16_t mode : {uint16_t(IFE), uint16_t(EFE), uint16_t(IFE | FCI), uint16_t(EFE | FCI), uint16_t(IFE | EFE)})
        for (uint16_t dir : {uint16_t(0), DESC}) {
            // These sources must stay within 0x1A000 to 0x1BFFF, the part the test thins out to a
            // few edge bits.
            const uint32_t from = dir ? 0x1A400 : 0x1A000, to = dir ? 0x3A400 : 0x3A000;
            cases.push_back({"fill", area(AD, uint16_t(mode | dir), from, 0, 0, to, 2, 0, 0, 2), 10, 6});
            cases.push_back({"fill with C", area(USEA | USEC | USED | 0x3C, uint16_t(mode | dir), from, 0, from + 0x800, to, 0, 0, 0, 0), 8, 5});
        }
    // A spread of minterms on all four channels with shifts and negative modulos.
    for (uint8_t fn : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x0F), uint8_t(0x3C), uint8_t(0x5A), uint8_t(0x96),
                       uint8_t(0xE2), uint8_t(0x1D), uint8_t(0x81), uint8_t(0x6B)}) {
        // A and B get different shifts, so mixing up the two would show in the result.
        cases.push_back({"minterm", area(uint16_t(USEA | USEB | USEC | USED | fn | 3 << 12), 7 << 12, 0x10000, 0x12000, 0x14000, 0x38000, -4, 2, -6, 0, 0xF00F, 0x3FFC), 6, 7});
        cases.push_back({"minterm descending", area(uint16_t(USEA | USEB | USEC | USED | fn | 13 << 12), 2 << 12 | DESC, 0x10800, 0x12800, 0x14800, 0x38800, -4, 2, -6, 0, 0xF00F, 0x3FFC), 6, 7});
    }
    // Clears and sets with no source: one word everywhere, the destination's modulo between rows.
    cases.push_back({"clear",
                     area(USED | 0x00 | 5 << 12, 0, 0, 0, 0, 0x30000, 0, 0, 0, 6, 0x0F0F, 0xF0F0),
                     9, 5});
    // Three words with modulo -4 move down just 2 bytes a row, so the rows overlap.
    cases.push_back(
        {"set descending", area(USED | 0xFF, DESC, 0, 0, 0, 0x30400, 0, 0, 0, -4), 7, 3});
    // Disabled sources run on their data registers, still masked and shifted.
    cases.push_back({"pattern from data registers", area(USEC | USED | 0xE2 | 6 << 12, 3 << 12, 0, 0, 0x14000, 0x3C000, 0, 0, 4, 4, 0x00FF, 0xFF00), 5, 5});
    cases.push_back({"pattern descending", area(USEC | USED | 0xE2 | 6 << 12, 3 << 12 | DESC, 0, 0, 0x14400, 0x3C400, 0, 0, 4, 4, 0x00FF, 0xFF00), 5, 5});
    cases.push_back({"one word wide", area(USEA | USEB | USED | 0xC0 | 8 << 12, 4 << 12, 0x10000, 0x12000, 0, 0x3E000, 0, 0, 0, 38, 0x0FF0, 0x3C3C), 20, 1});
    return cases;
}

TEST(BlitterReference, AreaBlitsMatchTheBitModel) {
    for (const AreaCase& c : area_cases()) {
        SCOPED_TRACE(testing::Message() << c.name << " con0=" << std::hex << c.regs.con0 << " con1=" << c.regs.con1);
        reset_chipset();
        // The seed comes from the control words, so cases with different settings mostly start
        // from different memory.
        fill_random(0x10000, REGION, 7 + c.regs.con0 + c.regs.con1);
        // Sparse edge bits for the fills.
        for (uint32_t a = 0x1A000; a < 0x1C000; a += 2) {
            // Anding the word with shifted copies of itself leaves at most bits 6, 3 and 0 set, so
            // fills have gaps to work across. This must come before the copy for the model is
            // taken.
            const uint16_t w = chip_word(a);
            put_words(a, {uint16_t(w & (w >> 3) & (w >> 7) & 0x9249)});
        }
        // The model gets its own copy before the blit starts, so both sides begin from identical
        // memory.
        Memory model(bus::chip(), bus::chip() + CHIP_SIZE);
        model_area(model, c.regs, c.height, c.width);
        load_blit(c.regs);
        start_blit(c.height, c.width);
        expect_same_memory(model);
        // Each enabled pointer has moved past its rows and modulos.
        const bool desc = c.regs.con1 & DESC;
        // The modulo counts after the last row too. For 7 rows of 5 words with modulo 6, a pointer
        // at 0x10000 ends at 0x10070, and a descending one at 0x10400 ends at 0x10390.
        auto moved = [&](uint32_t start, int16_t mod) {
            const int64_t d = int64_t(c.height) * (2 * c.width + mod);
            return uint32_t(desc ? int64_t(start) - d : int64_t(start) + d);
        };
        if (c.regs.con0 & USEA) {
            EXPECT_EQ(chipset::state->regs.bltpt[0], moved(c.regs.apt, c.regs.amod));
        }
        if (c.regs.con0 & USEB) {
            EXPECT_EQ(chipset::state->regs.bltpt[1], moved(c.regs.bpt, c.regs.bmod));
        }
        if (c.regs.con0 & USEC) {
            EXPECT_EQ(chipset::state->regs.bltpt[2], moved(c.regs.cpt, c.regs.cmod));
        }
        if (c.regs.con0 & USED) {
            EXPECT_EQ(chipset::state->regs.bltpt[3], moved(c.regs.dpt, c.regs.dmod));
        }
    }
}

// ---- line mode ------------------------------------------------------------

constexpr uint32_t PLANE = 0x20000;
constexpr int ROW_BYTES = 40;  // 320 pixels

struct LineCase {
    int x0, y0, x1, y1;
};

// The texture start is the bit number used for the first pixel, and fn is the minterm that
// combines dot, texture and background.
struct LineStyle {
    const char* name;
    bool single;
    uint16_t texture;
    int texture_start;
    uint8_t fn;
};

// Where the registers must stand afterwards: one step past the last pixel, with the error already
// updated.
struct LineEnd {
    uint32_t address;
    int x;
    uint16_t error;
};

// A plain Bresenham walk, one pixel per step along the longer axis.
LineEnd model_line(Memory& m, const LineCase& l, const LineStyle& s) {
    const int dx = std::abs(l.x1 - l.x0), dy = std::abs(l.y1 - l.y0);
    const int sx = l.x1 < l.x0 ? -1 : 1, sy = l.y1 < l.y0 ? -1 : 1;
    const bool flat = dx >= dy;
    const int dmax = flat ? dx : dy, dmin = flat ? dy : dx;
    // The error is half the register's value. From (100,20) to (140,30) it starts at -20, reaches
    // 0 for the second pixel and then drops to -60, so the row changes every four pixels after
    // that.
    int x = l.x0, y = l.y0, e = 2 * dmin - dmax, tex = s.texture_start;
    bool same_row = false;
    for (int k = 0; k <= dmax; ++k) {
        const int64_t address = PLANE + y * ROW_BYTES + (x >> 4) * 2;
        // In single mode a pixel is left out if the step to it stayed on the same row. Steep lines
        // change row at each step, so they lose none.
        const bool dot = !(s.single && same_row);
        const int b = (s.texture >> tex) & 1;
        const uint16_t c = word_at(m, address);
        uint16_t out = 0;
        // All 16 bits go through the minterm, not just the dot. The styles used here give back C
        // where A is 0, which keeps the background.
        for (int p = 0; p < 16; ++p) {
            const int a = dot && p == (x & 15);
            out = uint16_t(out | minterm_bit(s.fn, a, b, bit_from_left(c, p)) << (15 - p));
        }
        set_word(m, address, out);
        if (flat) {
            // Noted before the error changes, because it tells whether the next pixel shares this
            // row.
            same_row = e < 0;
            if (e >= 0) { y += sy; e -= 2 * dmax; }
            x += sx;
        } else {
            if (e >= 0) { x += sx; e -= 2 * dmax; }
            y += sy;
        }
        e += 2 * dmin;
        // Adding 15 modulo 16 steps one texture bit down, and bit 0 is followed by bit 15.
        tex = (tex + 15) & 15;
    }
    return {uint32_t(PLANE + y * ROW_BYTES + (x >> 4) * 2), x & 15, uint16_t(2 * e)};
}

// The register set-up of the hardware manual for a line from (x0, y0) to (x1, y1).
void start_line(const LineCase& l, const LineStyle& s) {
    const int dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    const int adx = std::abs(dx), ady = std::abs(dy);
    const bool flat = adx >= ady;
    const int dmax = flat ? adx : ady, dmin = flat ? ady : adx;
    uint16_t con1 = 0x0001;
    if (flat) {
        con1 |= 0x10;                 // SUD: the sometimes-step is vertical
        if (dy < 0) con1 |= 0x08;     // SUL: ... and up
        if (dx < 0) con1 |= 0x04;     // AUL: always left
    } else {
        // On a steep line the sometimes-step is horizontal, so the two direction bits swap axes:
        // 0x08 now means left and 0x04 up.
        if (dx < 0) con1 |= 0x08;
        if (dy < 0) con1 |= 0x04;
    }
    // This is twice the model's starting error. The sign also goes into BLTCON1 separately, as bit
    // 0x40, and an error of exactly 0 counts as not negative.
    const int error = 4 * dmin - 2 * dmax;
    if (error < 0) con1 |= 0x40;
    if (s.single) con1 |= 0x02;
    con1 = uint16_t(con1 | s.texture_start << 12);
    BlitRegs r;
    r.con0 = uint16_t((l.x0 & 15) << 12 | USEA | USEC | USED | s.fn);
    r.con1 = con1;
    r.afwm = 0xFFFF;
    // A single pixel at the left end of the word; the A shift, x0 & 15, moves it to the starting
    // column.
    r.adat = 0x8000;
    r.bdat = s.texture;
    // The amount added when the sometimes-step is taken; BLTBMOD is added when it is not. For a 40
    // by 10 line these are -120 and 40, twice the model's changes.
    r.amod = int16_t(4 * (dmin - dmax));
    r.bmod = int16_t(4 * dmin);
    r.cmod = r.dmod = ROW_BYTES;
    r.apt = uint16_t(error);
    r.cpt = r.dpt = PLANE + l.y0 * ROW_BYTES + (l.x0 >> 4) * 2;
    load_blit(r);
    // One row per pixel, counting both ends, and a width of 2 words.
    start_blit(dmax + 1, 2);
}

TEST(BlitterReference, LinesInAllOctantsMatchBresenham) {
    // The first eight lines cover the octants. The others add long and diagonal lines, flat and
    // upright ones, a single point and one across the full width.
    const LineCase lines[] = {
        {100, 20, 140, 30}, {100, 20, 110, 45}, {100, 20, 90, 45}, {100, 20, 60, 30},
        {100, 30, 60, 20},  {100, 45, 90, 20},  {100, 45, 110, 20}, {100, 30, 140, 20},
        {15, 5, 200, 9},    {200, 9, 15, 5},    {31, 0, 33, 47},    {50, 40, 90, 0},
        {70, 10, 170, 10},  {70, 10, 70, 40},   {64, 3, 64, 3},     {0, 47, 319, 0},
    };
    const LineStyle styles[] = {
        {"solid", false, 0xFFFF, 15, 0xCA},
        {"single xor", true, 0xFFFF, 15, 0x4A},
        {"textured", false, 0xF0F0, 7, 0xCA},
        {"single textured", true, 0x3333, 3, 0xCA},
        {"or", false, 0xFFFF, 0, 0xEA},
    };
    for (const LineCase& l : lines)
        for (const LineStyle& s : styles) {
            SCOPED_TRACE(testing::Message() << s.name << " (" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ")");
            reset_chipset();
            // 48 rows are filled because the lines reach down to row 47.
            fill_random(PLANE, PLANE + 48 * ROW_BYTES, unsigned(l.x0 * 7 + l.y1));
            Memory model(bus::chip(), bus::chip() + CHIP_SIZE);
            const LineEnd end = model_line(model, l, s);
            start_line(l, s);
            expect_same_memory(model);
            EXPECT_EQ(chipset::state->regs.bltpt[2], end.address);
            EXPECT_EQ(chipset::state->regs.bltpt[3], end.address);
            // The A shift in BLTCON0 follows the pixel column, so it ends on the column after the
            // last pixel.
            EXPECT_EQ(chipset::state->regs.custom[0x040 / 2] >> 12, end.x);
            EXPECT_EQ(uint16_t(chipset::state->regs.bltpt[0]), end.error);
        }
}

TEST(BlitterReference, SingleModeDrawsOneDotPerRowOfAFlatLine) {
    reset_chipset();
    const LineCase l = {10, 5, 200, 25};
    start_line(l, {"single xor", true, 0xFFFF, 15, 0x4A});
    // Rows above and below the line are counted too and must stay empty. The line covers rows 5 to
    // 25, 21 in all.
    for (int y = 0; y < 48; ++y) {
        int dots = 0;
        for (int i = 0; i < ROW_BYTES; ++i)
            dots += __builtin_popcount(bus::chip()[PLANE + y * ROW_BYTES + i]);
        EXPECT_EQ(dots, (y >= 5 && y <= 25) ? 1 : 0) << "row " << y;
    }
    // The line has 190 + 1 steps of 2 words at 4 each, plus 4 more for the blit: 1532.
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, uint64_t(191 * 2 * 4 + 4))
        << "a line step costs 4 per word";
}

}  // namespace
