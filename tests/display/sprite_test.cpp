// Sprite DMA and sprite drawing: widths, attached pairs, overlaps, priorities
// against both playfields, and the DMA state machine across a frame.
#include <gtest/gtest.h>

#include <string>

#include "chipset/state.h"
#include "display_rig.h"

using namespace rig;

namespace {

// These values go straight into the dmacon field rather than through a register write, so they
// carry no set/clear bit. 0x0200 is the master enable, 0x0100 the bitplanes and 0x0020 the
// sprites.
constexpr uint16_t DMA_SPRITES_ONLY = 0x0200 | 0x0020;
constexpr uint16_t DMA_ALL = 0x0200 | 0x0100 | 0x0020;

// Makes one pair of data words per sprite line, each cut to the sprite's width. At width 16 only
// the unshifted draw reaches the result, but three draws are used up for each value at every
// width.
std::vector<std::pair<uint64_t, uint64_t>> random_lines(int count, int width, Lcg& r) {
    std::vector<std::pair<uint64_t, uint64_t>> v;
    // Width 64 is a case of its own because shifting a 64-bit value by 64 is undefined.
    const uint64_t mask = width == 64 ? ~0ull : (1ull << width) - 1;
    for (int i = 0; i < count; ++i) {
        const uint64_t a = (uint64_t(r.next()) << 40 ^ uint64_t(r.next()) << 16 ^ r.next()) & mask;
        const uint64_t b = (uint64_t(r.next()) << 40 ^ uint64_t(r.next()) << 16 ^ r.next()) & mask;
        v.emplace_back(a, b);
    }
    return v;
}

// vstop is exclusive: part(50, 60, ...) has ten lines, 50 to 59. The pixels come from r, so adding
// or reordering calls changes the images of the parts made after them.
SpriteImage part(int vstart, int vstop, int hstart, bool attach, int width, Lcg& r) {
    return SpriteImage{vstart, vstop, hstart, attach, random_lines(vstop - vstart, width, r)};
}

// Writes every sprite list (sprites without one point at an empty list).
void load_sprites(const std::vector<SpriteSpec>& specs, int width, uint32_t* end_words) {
    // Words per fetch: 1, 2 or 4 for widths of 16, 32 or 64.
    const int words = width / 16;
    for (int n = 0; n < 8; ++n) {
        // The lists are 0x4000 bytes apart, from 0x180000 for sprite 0 to 0x19C000 for sprite 7,
        // well above the bitplanes that the tests put at 0x10000 and up.
        const uint32_t address = 0x180000 + 0x4000 * uint32_t(n);
        chipset::state->regs.sprpt[n] = address;
        std::vector<SpriteImage> none;
        const std::vector<SpriteImage>* parts = &none;
        // If two specs name the same sprite, the last one wins; several images for one sprite
        // belong in the parts of a single spec.
        for (const SpriteSpec& s : specs)
            if (s.n == n) parts = &s.parts;
        end_words[n] = write_sprite(address, words, *parts);
    }
}

// Runs the lines in order, sprite DMA before drawing, and compares each visible row with the
// model. After five mismatches it stops in mid-frame, so the sprite pointers and states are then
// not those of a finished frame.
void check_one_frame(const Screen& screen, const std::vector<SpriteSpec>& specs, int width, int cols_per_pixel) {
    std::vector<uint32_t> want(FB_COLS);
    int mismatches = 0;
    for (int line = 0; line < 313 && mismatches < 5; ++line) {
        sprite_dma_line(line);
        render_line(line);
        if (line < 26) continue;
        model_line(screen, specs, width, cols_per_pixel, line, want.data());
        for (int x = 0; x < FB_COLS && mismatches < 5; ++x) {
            if (pixel(line - 26, x) != want[x]) {
                ADD_FAILURE() << "line " << line << " column " << x << ": got " << std::hex << pixel(line - 26, x)
                              << " want " << want[x];
                ++mismatches;
            }
        }
    }
}

// Runs a frame and checks every row against the composed model, twice from
// the same start: with the processor's vector units and with plain code.
void check_frame(const Screen& screen, const std::vector<SpriteSpec>& specs, int width, int cols_per_pixel) {
    uint32_t sprites_at[8], planes_at[8];
    std::memcpy(sprites_at, chipset::state->regs.sprpt, sizeof sprites_at);
    std::memcpy(planes_at, chipset::state->regs.bplpt, sizeof planes_at);
    for (const bool vector_units : {true, false}) {
        SCOPED_TRACE(vector_units ? "vector units" : "plain code");
        render_allow_vector_units(vector_units);
        std::memcpy(chipset::state->regs.sprpt, sprites_at, sizeof sprites_at);
        std::memcpy(chipset::state->regs.bplpt, planes_at, sizeof planes_at);
        check_one_frame(screen, specs, width, cols_per_pixel);
    }
    // The switch outlives this call, so it is turned back on for the tests that follow.
    render_allow_vector_units(true);
}

// fmode and width describe the same setting twice, once for the register and once for the model,
// and so do con3 and cols_per_pixel: a sprite pixel is two columns wide for 0 and 0x40, one for
// 0x80 and 0xC0.
struct WidthCase {
    const char* name;
    uint16_t fmode;
    int width;
    uint16_t con3;   // SPRES
    int cols_per_pixel;
    uint16_t con4 = 0x0053;   // even sprites bank 5, odd sprites bank 3
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class SpriteWidth : public ::testing::TestWithParam<WidthCase> {};

// Sprite 0 has three parts (the second starting on the line the first
// stops), sprite 5 overlaps it, sprite 7 runs off the right edge.
TEST_P(SpriteWidth, FrameMatchesModel) {
    const WidthCase& c = GetParam();
    reset();
    set(FMODE, c.fmode);
    set(BPLCON3, c.con3);
    set(BPLCON4, c.con4);
    random_palette(99);
    chipset::state->regs.dmacon = DMA_SPRITES_ONLY;
    // The seed depends on the width and con3 only, so w16 and w16_last_banks draw the same images
    // and differ just in their colour banks.
    Lcg r{uint32_t(c.width + c.con3)};
    const int w = c.width;
    const std::vector<SpriteSpec> specs = {
        {0, {part(50, 60, 150, false, w, r), part(60, 70, 171, false, w, r), part(100, 105, 96, false, w, r)}},
        {5, {part(55, 81, 160, false, w, r)}},
        {7, {part(200, 203, 460, false, w, r)}},
        {2, {part(290, 300, 300, false, w, r)}},
    };
    uint32_t end_words[8];
    load_sprites(specs, w, end_words);
    Screen background;
    check_frame(background, specs, w, c.cols_per_pixel);
    // Size in bytes of one pair of control words at this fetch width: 4 for 16 pixels, 16 for 64.
    const uint32_t step = 4 * uint32_t(w / 16);
    for (int n = 0; n < 8; ++n) {
        // State 3 means the list is finished. The pointer must have moved just past the closing
        // control words, and this holds for the sprites with empty lists too.
        EXPECT_EQ(chipset::state->sprites.state[n], 3) << "sprite " << n;
        EXPECT_EQ(chipset::state->regs.sprpt[n], end_words[n] + step) << "sprite " << n;
    }
}

const WidthCase widths[] = {
    {"w16", 0x0, 16, 0, 2},         {"w32_fmode1", 0x4, 32, 0, 2}, {"w32_fmode2", 0x8, 32, 0x40, 2},
    {"w64", 0xC, 64, 0, 2},         {"w16_spres2", 0x0, 16, 0x80, 1}, {"w64_spres3", 0xC, 64, 0xC0, 1},
    {"w16_last_banks", 0x0, 16, 0, 2, 0x00FF},   // colours up to the palette's last entry
};
INSTANTIATE_TEST_SUITE_P(Widths, SpriteWidth, ::testing::ValuesIn(widths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sprites, AttachedPairUsesOddPositionAndSixteenColours) {
    reset();
    set(BPLCON4, 0x00C7);   // OSPRM 7, ESPRM 12
    random_palette(5);
    chipset::state->regs.dmacon = DMA_SPRITES_ONLY;
    Lcg r{17};
    std::vector<SpriteSpec> specs = {
        {2, {part(80, 90, 250, false, 16, r)}},   // its own position is not used
        {3, {part(80, 90, 200, true, 16, r)}},
        {6, {part(80, 90, 300, false, 16, r)}},   // unattached neighbour pair
    };
    // Make sure all sixteen colours occur.
    specs[0].parts[0].lines[0] = {0x5555, 0x3333};
    // With these four patterns pixel k has the value k. The even sprite supplies bits 0 and 1, the
    // odd one bits 2 and 3: at k = 6 they give 0, 1, 1, 0 from 0x5555 upwards, which is 6.
    specs[1].parts[0].lines[0] = {0x0F0F, 0x00FF};
    uint32_t end_words[8];
    load_sprites(specs, 16, end_words);
    check_frame(Screen{}, specs, 16, 2);
    // Line 80, sprite 3 at 200: column 224 + 2k shows 7 * 16 + pixel k.
    int seen = 0;
    // check_frame ends with the plain code pass, so these pixels are the ones drawn by that pass.
    for (int k = 0; k < 16; ++k) {
        const int px = (0x5555 >> (15 - k) & 1) | (0x3333 >> (15 - k) & 1) << 1 | (0x0F0F >> (15 - k) & 1) << 2 |
                       (0x00FF >> (15 - k) & 1) << 3;
        // Value 0 is transparent and shows no sprite colour. It occurs once, at k = 0, which is
        // why 15 pixels are counted.
        if (!px) continue;
        EXPECT_EQ(pixel(80 - 26, 224 + 2 * k), chipset::state->display.palette[112 + px]) << k;
        ++seen;
    }
    EXPECT_EQ(seen, 15);
}

// kind and pf2pri repeat for the model what con0 and con2 tell the chipset: 0x0400 in con0 selects
// dual playfield and 0x0040 in con2 puts playfield 2 in front.
struct PriorityCase {
    const char* name;
    uint16_t con0, con2;
    Screen::Kind kind;
    bool pf2pri;
};
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.name; }

class SpritePriority : public ::testing::TestWithParam<PriorityCase> {};

// Plane 1 covers words 0-9 and plane 2 words 5-14 of every line. Each of the
// four pairs puts a sprite into each region (playfield 1 only, both, playfield
// 2 only, background) on lines of its own.
TEST_P(SpritePriority, AgainstBothPlayfields) {
    const PriorityCase& c = GetParam();
    reset();
    set(BPLCON0, c.con0);
    set(BPLCON2, c.con2);
    set(DDFSTRT, 0x38);
    set(DDFSTOP, 0xD0);
    set(DIWSTRT, 0x2C81);
    set(DIWSTOP, 0x2CC1);
    random_palette(3);
    chipset::state->regs.dmacon = DMA_ALL;
    // A row is 40 bytes. The first fill covers bytes 0 to 19 and the second bytes 10 to 29, so
    // both planes are set in bytes 10 to 19.
    for (int line = 0; line < 256; ++line) {
        std::memset(bus::chip() + 0x10000 + 40 * line, 0xFF, 20);
        std::memset(bus::chip() + 0x20000 + 40 * line + 10, 0xFF, 20);
    }
    chipset::state->regs.bplpt[0] = 0x10000;
    chipset::state->regs.bplpt[1] = 0x20000;
    Screen s{.g = 1, .planes = 2, .words = 20, .fetch_column = 82, .vstart = 44, .vstop = 300, .hstart = 129,
             .hstop = 449, .base = {0x10000, 0x20000}, .kind = c.kind, .pf2pri = c.pf2pri};
    Lcg r{8};
    std::vector<SpriteSpec> specs;
    // The planes begin at position 129, so plane 1 covers 129 to 288 and plane 2 covers 209 to
    // 368. A 16-pixel sprite at 150, 215 or 300 lies wholly inside its region, and 455 is beyond
    // the window's end at 449.
    const int region_h[4] = {150, 215, 300, 455};   // pf1 only, both, pf2 only, past the window
    for (int q = 0; q < 4; ++q) {
        SpriteSpec spec{2 * q, {}};
        for (int region = 0; region < 4; ++region) {
            const int v = 60 + 12 * (4 * q + region);
            spec.parts.push_back(part(v, v + 10, region_h[region], false, 16, r));
        }
        specs.push_back(spec);
    }
    uint32_t end_words[8];
    load_sprites(specs, 16, end_words);
    check_frame(s, specs, 16, 2);
}

// In con2, bits 0 to 2 hold the number of sprite pairs in front of playfield 1 and bits 3 to 5 the
// number for playfield 2. 0x004B is thus 3 and 1, plus 0x0040 for playfield 2 in front.
const PriorityCase priorities[] = {
    {"dual_pf1p2_pf2p4", 0x2600, 0x0022, Screen::Dual, false},
    {"dual_pf1p4_pf2p1", 0x2600, 0x000C, Screen::Dual, false},
    {"dual_pf2pri_pf1p3_pf2p1", 0x2600, 0x004B, Screen::Dual, true},
    {"dual_pf2pri_pf1p0_pf2p4", 0x2600, 0x0060, Screen::Dual, true},
    {"single_pf1p3", 0x2200, 0x0003, Screen::Normal, false},
    {"single_pf1p0_pf2p4", 0x2200, 0x0020, Screen::Normal, false},
};
INSTANTIATE_TEST_SUITE_P(Priorities, SpritePriority, ::testing::ValuesIn(priorities),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpriteDma, EmptyListStaysFinishedUntilNextFrame) {
    reset();
    chipset::state->regs.dmacon = DMA_SPRITES_ONLY;
    chipset::state->display.palette[1] = 0xFFFFFF;
    chipset::state->regs.sprpt[0] = 0x1000;  // POS = CTL = 0
    for (int line = 0; line < 40; ++line) sprite_dma_line(line);
    EXPECT_EQ(chipset::state->sprites.state[0], 3);
    // Just the one pair of control words, four bytes, has been read.
    EXPECT_EQ(chipset::state->regs.sprpt[0], 0x1004u);
    // A list appearing behind the pointer later in the frame is not fetched.
    Lcg r{1};
    // The list is placed exactly where the pointer stands, so a machine that went on fetching
    // would pick it up.
    write_sprite(0x1004, 1, {part(60, 70, 200, false, 16, r)});
    for (int line = 40; line < 313; ++line) sprite_dma_line(line);
    EXPECT_EQ(chipset::state->sprites.state[0], 3);
    EXPECT_EQ(chipset::state->regs.sprpt[0], 0x1004u);
    // Next frame: line 25 restarts the machine from the pointer.
    for (int line = 0; line <= 25; ++line) sprite_dma_line(line);
    EXPECT_EQ(chipset::state->sprites.state[0], 1);
    EXPECT_EQ(chipset::state->regs.sprpt[0], 0x1008u);
}

TEST(SpriteDma, DmaOffFreezesStateAndHidesSprites) {
    reset();
    chipset::state->regs.dmacon = DMA_SPRITES_ONLY;
    chipset::state->display.palette[0] = 0x101010;
    chipset::state->display.palette[3] = 0xFF00FF;
    Lcg r{2};
    std::vector<SpriteSpec> specs = {{0, {part(40, 80, 200, false, 16, r)}}};
    // With both words all ones, every pixel has value 3, the palette entry set above, and all 40
    // lines look the same.
    specs[0].parts[0].lines.assign(40, {0xFFFF, 0xFFFF});
    uint32_t end_words[8];
    load_sprites(specs, 16, end_words);
    for (int line = 0; line < 50; ++line) sprite_dma_line(line), render_line(line);
    const uint32_t pt = chipset::state->regs.sprpt[0];
    EXPECT_EQ(chipset::state->sprites.state[0], 2);
    // The master enable stays on and only the sprite bit goes off.
    chipset::state->regs.dmacon = 0x0200;
    for (int line = 50; line < 60; ++line) sprite_dma_line(line), render_line(line);
    EXPECT_EQ(chipset::state->regs.sprpt[0], pt);
    EXPECT_EQ(chipset::state->sprites.state[0], 2);
    EXPECT_EQ(pixel(55 - 26, 224), 0x101010u);
    chipset::state->regs.dmacon = DMA_SPRITES_ONLY;
    // sprite_dma_line is not called for this line, so the sprite comes back purely from the state
    // kept while DMA was off.
    render_line(60);
    EXPECT_EQ(pixel(60 - 26, 224), 0xFF00FFu);
}

}  // namespace

// The registers and screen describe one mode in two forms and must be changed together. For
// example, con0 0xC200 is high resolution with four planes, which the model takes as g = 2 and
// planes = 4.
struct ModeCase {
    const char* name;
    uint16_t con0, con1, con2, ddfstrt, ddfstop;
    Screen screen;  // window and bases filled in by the test
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SpritesOverModes : public ::testing::TestWithParam<ModeCase> {};

// Random planes in every resolution and mode, eight sprites across the row
// (over the left and right borders, across the window's edges and in the
// middle); pairs 0 and 1 are in front of both playfields, 2 and 3 behind.
TEST_P(SpritesOverModes, FrameMatchesModel) {
    const ModeCase& c = GetParam();
    reset();
    set(BPLCON0, c.con0);
    set(BPLCON1, c.con1);
    set(BPLCON2, uint16_t(c.con2 | 0x0012));
    set(DDFSTRT, c.ddfstrt);
    set(DDFSTOP, c.ddfstop);
    set(DIWSTRT, 0x2C83);
    set(DIWSTOP, 0x2CBE);
    random_palette(0xBEEF ^ c.con0);
    chipset::state->regs.dmacon = DMA_ALL;
    fill_random(0x10000, 0x100000, 77);
    Screen s = c.screen;
    // The window runs from 131 to 446, slightly inside the usual 129 to 449, so its edges cut
    // through the fetched data and through the sprites at 127, 129 and 440.
    s.vstart = 44, s.vstop = 300, s.hstart = 0x83, s.hstop = 0xBE + 256;
    for (int p = 0; p < 8; ++p) {
        // The planes are 0x10000 bytes apart and end at 0x8FFFF. The longest, 77 words a row over
        // 256 rows, needs 39424 bytes and so does not reach the next.
        s.base[p] = 0x10000 + 0x10000 * uint32_t(p);
        chipset::state->regs.bplpt[p] = s.base[p];
    }
    Lcg r{uint32_t(c.con0)};
    const int hstarts[8] = {70, 127, 129, 200, 251, 300, 440, 455};
    std::vector<SpriteSpec> specs;
    for (int n = 0; n < 8; ++n) specs.push_back({n, {part(40 + 7 * n, 120 + 9 * n, hstarts[n], false, 16, r)}});
    uint32_t end_words[8];
    load_sprites(specs, 16, end_words);
    check_frame(s, specs, 16, 2);
}

// In the first row, con1 0x7F35 gives playfield 1 a delay of 5 from its low digit plus 48 from
// bits 10 and 11, which is 53, and playfield 2 a delay of 3 plus 16 from bit 14, which is 19. An
// earlier ddfstrt moves fetch_column left by 4 columns per unit: 0x38 gives 82, 0x30 gives 50 and
// 0x28 gives 18.
const ModeCase modes[] = {
    {"lowres_scrolled", 0x4200, 0x7F35, 0, 0x28, 0xD0,
     {.g = 1, .planes = 4, .words = 22, .fetch_column = 18, .delay = {53, 19}}},
    {"dual_scrolled_apart", 0x6600, 0x0003, 0x0040, 0x30, 0xD0,
     {.g = 1, .planes = 6, .words = 21, .fetch_column = 50, .delay = {3, 0}, .kind = Screen::Dual, .pf2pri = true}},
    {"ham6", 0x6A00, 0, 0, 0x38, 0xD0, {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .kind = Screen::Ham6}},
    {"ham8", 0x0A10, 0, 0, 0x38, 0xD0, {.g = 1, .planes = 8, .words = 20, .fetch_column = 82, .kind = Screen::Ham8}},
    {"hires_4_planes", 0xC200, 0, 0, 0x38, 0xD4, {.g = 2, .planes = 4, .words = 40, .fetch_column = 82}},
    {"hires_dual_scrolled", 0xE600, 0x0073, 0, 0x30, 0xD4,
     {.g = 2, .planes = 6, .words = 42, .fetch_column = 50, .delay = {3, 7}, .kind = Screen::Dual}},
    {"superhires_2_planes", 0x2240, 0, 0, 0x38, 0xD0, {.g = 4, .planes = 2, .words = 77, .fetch_column = 82}},
};
INSTANTIATE_TEST_SUITE_P(Modes, SpritesOverModes, ::testing::ValuesIn(modes),
                         [](const auto& info) { return std::string(info.param.name); });
