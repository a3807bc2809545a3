// Bitplane modes against the per-column model: every row of a frame and the
// playfield marker of every column, plus the plane pointers after the frame.
#include <gtest/gtest.h>

#include <string>

#include "chipset/state.h"
#include "display_rig.h"

using namespace rig;

namespace {

constexpr uint16_t DMA_ON = 0x0200 | 0x0100;   // DMAEN, BPLEN

// One display mode: the register values to write, and in expect the same screen in the terms of
// the model. The two are stated separately, so the expected picture does not depend on the
// renderer's own decoding.
struct PlayfieldCase {
    const char* name;
    uint16_t con0, con1, con2, con3, con4, fmode, ddfstrt, ddfstop;
    int16_t mod1, mod2;
    Screen expect;   // bases, window and modulos are filled in by the test
    uint16_t diwstrt = 0x2C81, diwstop = 0x2CC1;
};
// Found by GoogleTest through argument-dependent lookup; failures then show the case name instead
// of the bytes of the struct.
void PrintTo(const PlayfieldCase& c, std::ostream* os) { *os << c.name; }

// Standard window 0x2C81-0x2CC1: lines 44-299, beam 129-448.
constexpr int VS = 44, VE = 300, HS = 129, HE = 449;

// With fmode 0 the word count is (ddfstop - ddfstrt) / step + 1, where step is 8 in lowres, 4 in
// hires and 2 in superhires: 0x38 to 0xD0 gives 20 in lowres and 77 in superhires. Starting the
// fetch 8 earlier moves fetch_column 32 to the left, from 82 to 50 to 18. For the delays, 0x7F35
// gives 5 + 3 * 16 = 53 and 3 + 1 * 16 = 19.
const PlayfieldCase cases[] = {
    {"lowres_5_planes", 0x5200, 0, 0, 0, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 5, .words = 20, .fetch_column = 82}},
    {"halfbrite_6_planes", 0x6200, 0, 0, 0, 0, 0, 0x38, 0xD0, 4, 2,
     {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .kind = Screen::HalfBrite}},
    {"killehb_6_planes", 0x6200, 0, 0x0200, 0, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 6, .words = 20, .fetch_column = 82}},
    {"bplam_8_planes", 0x0210, 0, 0, 0, 0xA500, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 8, .words = 20, .fetch_column = 82, .bplam = 0xA5}},
    // BPLAM's high bits choose the palette block, its low bits reorder the block.
    {"bplam_3_planes", 0x3200, 0, 0, 0, 0xE700, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 3, .words = 20, .fetch_column = 82, .bplam = 0xE7}},
    {"bplam_halfbrite", 0x6200, 0, 0, 0, 0x5A00, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .kind = Screen::HalfBrite,
      .bplam = 0x5A}},
    {"bplam_hires_7_planes", 0xF200, 0, 0, 0, 0xC300, 0, 0x38, 0xD4, 0, 0,
     {.g = 2, .planes = 7, .words = 40, .fetch_column = 82, .bplam = 0xC3}},
    {"dual_pf1_front", 0x6600, 0, 0, 0x0C00, 0x1000, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .kind = Screen::Dual, .bplam = 0x10, .pf2of = 8}},
    {"dual_pf2_front", 0x0610, 0, 0x0040, 0x1400, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 8, .words = 20, .fetch_column = 82, .kind = Screen::Dual, .pf2of = 32, .pf2pri = true}},
    {"dual_single_plane", 0x1600, 0, 0, 0, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 1, .words = 20, .fetch_column = 82, .kind = Screen::Dual}},
    {"ham6", 0x6A00, 0, 0, 0, 0x3300, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .kind = Screen::Ham6}},
    {"ham8", 0x0A10, 0, 0, 0, 0x5C00, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 8, .words = 20, .fetch_column = 82, .kind = Screen::Ham8, .bplam = 0x5C}},
    {"hires_4_planes", 0xC200, 0, 0, 0, 0, 0, 0x38, 0xD4, 0, 0,
     {.g = 2, .planes = 4, .words = 40, .fetch_column = 82}},
    {"hires_dual_scrolled", 0xE600, 0x0073, 0, 0, 0, 0, 0x30, 0xD4, 6, 10,
     {.g = 2, .planes = 6, .words = 42, .fetch_column = 50, .delay = {3, 7}, .kind = Screen::Dual}},
    {"superhires_2_planes", 0x2240, 0, 0, 0, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 4, .planes = 2, .words = 77, .fetch_column = 82}},
    {"lowres_fmode3", 0x5200, 0, 0, 0, 0, 3, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 5, .words = 24, .fetch_column = 82}},
    {"hires_fmode1", 0xC200, 0, 0, 0, 0, 1, 0x38, 0xD0, 0, 0,
     {.g = 2, .planes = 4, .words = 40, .fetch_column = 82}},
    {"superhires_fmode3", 0x1240, 0, 0, 0, 0, 3, 0x38, 0xD0, 0, 0,
     {.g = 4, .planes = 1, .words = 80, .fetch_column = 82}},
    // Delays of 53 and 19 use the high bits 10-11 and 14-15; bits 8-9 and 12-13 are ignored.
    {"lowres_scrolled", 0x4200, 0x7F35, 0, 0, 0, 0, 0x28, 0xD0, -4, 12,
     {.g = 1, .planes = 4, .words = 22, .fetch_column = 18, .delay = {53, 19}}},
    // Window edges that cut into a group of eight pixels, on either side.
    {"lowres_window_cuts_groups", 0x5200, 0, 0, 0, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 1, .planes = 5, .words = 20, .fetch_column = 82}, 0x2C85, 0x2CBE},
    {"dual_window_cuts_groups", 0x6600, 0x0003, 0x0040, 0x0800, 0, 0, 0x30, 0xD0, 0, 0,
     {.g = 1, .planes = 6, .words = 21, .fetch_column = 50, .delay = {3, 0}, .kind = Screen::Dual,
      .pf2of = 4, .pf2pri = true}, 0x2C83, 0x2CC0},
    {"hires_dual_window_cuts_groups", 0xE600, 0x0021, 0, 0, 0, 0, 0x38, 0xD4, 0, 0,
     {.g = 2, .planes = 6, .words = 40, .fetch_column = 82, .delay = {1, 2}, .kind = Screen::Dual},
     0x2C82, 0x2CBF},
    {"superhires_window_cuts_groups", 0x2240, 0, 0, 0, 0, 0, 0x38, 0xD0, 0, 0,
     {.g = 4, .planes = 2, .words = 77, .fetch_column = 82}, 0x2C83, 0x2CBD},
};

class Playfield : public ::testing::TestWithParam<PlayfieldCase> {};

// With the processor's vector units and with plain code alike.
TEST_P(Playfield, FrameMatchesModel) {
    const PlayfieldCase& c = GetParam();
    // Both passes start from reset() and use fixed seeds, so they draw the same screen and must
    // both agree with the same model.
    for (const bool vector_units : {true, false}) {
        SCOPED_TRACE(vector_units ? "vector units" : "plain code");
        render_allow_vector_units(vector_units);
        reset();
        set(BPLCON0, c.con0);
        set(BPLCON1, c.con1);
        set(BPLCON2, c.con2);
        set(BPLCON3, c.con3);
        set(BPLCON4, c.con4);
        set(FMODE, c.fmode);
        set(DDFSTRT, c.ddfstrt);
        set(DDFSTOP, c.ddfstop);
        set(DIWSTRT, c.diwstrt);
        set(DIWSTOP, c.diwstop);
        set(BPL1MOD, uint16_t(c.mod1));
        set(BPL2MOD, uint16_t(c.mod2));
        // The seed depends on the mode but not on the pass, so a failure can be repeated.
        random_palette(0xC0FFEE ^ c.con0);
        chipset::state->regs.dmacon = DMA_ON;

        Screen s = c.expect;
        s.vstart = VS, s.vstop = VE;
        // DIWHIGH is not written here, so the horizontal stop has an implied 256: 0xC1 gives 193 +
        // 256 = 449.
        s.hstart = c.diwstrt & 0xFF, s.hstop = (c.diwstop & 0xFF) + 256;
        // Entry 0 serves planes 1, 3, 5 and 7, entry 1 the even planes; the index is p & 1 with p
        // counted from 0.
        s.mod[0] = c.mod1, s.mod[1] = c.mod2;
        for (int p = 0; p < 8; ++p) {
            // Planes lie 0x20000 apart, well over the largest one in the table (160 bytes on 256
            // lines, 0xA000), so they never overlap. The extra 2 * p gives each plane a different
            // offset within its block.
            s.base[p] = 0x10000 + 0x20000 * uint32_t(p) + 0x400 + 2 * uint32_t(p);
            chipset::state->regs.bplpt[p] = s.base[p];
        }
        fill_random(0x10000, 0x100000, 1234);

        std::vector<uint32_t> want(FB_COLS);
        std::vector<uint8_t> want_marker(FB_COLS);
        // Reports stop after five wrong columns, since one mistake in a mode can spoil the whole
        // picture.
        int mismatches = 0;
        for (int line = 0; line < 313 && mismatches < 5; ++line) {
            sprite_dma_line(line);
            render_line(line);
            if (line < 26) continue;
            model_row(s, line, want.data(), want_marker.data());
            for (int x = 0; x < FB_COLS && mismatches < 5; ++x) {
                // The marker is compared at once, before the next line is drawn, because
                // playfield_marker takes a column and no row. It can reveal a wrong playfield even
                // where two colours happen to agree.
                if (pixel(line - 26, x) != want[x] || playfield_marker(x) != want_marker[x]) {
                    ADD_FAILURE() << "line " << line << " column " << x << ": got " << std::hex
                                  << pixel(line - 26, x) << "/" << int(playfield_marker(x))
                                  << " want " << want[x] << "/" << int(want_marker[x]);
                    ++mismatches;
                }
            }
        }
        const int lines = VE - VS;
        for (int p = 0; p < 8; ++p) {
            // Every line of the window moves a plane on by its fetched bytes plus its modulo;
            // planes not in use stay put. For halfbrite_6_planes that is 256 * (40 + 4) = 11264
            // for plane 1 and 256 * (40 + 2) = 10752 for plane 2. If the line loop stopped early
            // on mismatches, these checks fail as well.
            const uint32_t advanced =
                p < s.planes ? uint32_t(lines * (2 * s.words + s.mod[p & 1])) : 0;
            EXPECT_EQ(chipset::state->regs.bplpt[p], s.base[p] + advanced) << "plane " << p + 1;
        }
    }
    // The setting outlives reset() and the test, so it is put back for the tests that follow.
    render_allow_vector_units(true);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Playfield, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Common base for the tests below: a 320 x 256 lowres window without scroll or modulo. The plane
// count goes in bits 12-14, so it can be at most 7. Callers set the palette and plane pointers
// afterwards, because this starts with reset().
void standard_screen(int planes) {
    reset();
    set(BPLCON0, uint16_t(planes << 12 | 0x0200));
    set(DDFSTRT, 0x38);
    set(DDFSTOP, 0xD0);
    set(DIWSTRT, 0x2C81);
    set(DIWSTOP, 0x2CC1);
    chipset::state->regs.dmacon = DMA_ON;
}

// A solid plane 1 shows exactly where the 320 x 256 window is.
TEST(DisplayWindow, StandardScreenFillsColumns82To721OfRows18To273) {
    standard_screen(1);
    chipset::state->display.palette[0] = 0x000011;
    chipset::state->display.palette[1] = 0xABCDEF;
    std::memset(bus::chip() + 0x8000, 0xFF, 40 * 256);
    chipset::state->regs.bplpt[0] = 0x8000;
    run_frame();
    // The modulos are 0, so 256 lines of 40 bytes take the pointer exactly to the end of the
    // filled area.
    EXPECT_EQ(chipset::state->regs.bplpt[0], 0x8000u + 40 * 256);
    for (int r = 0; r < 287; ++r)
        for (int x = 0; x < FB_COLS; ++x) {
            // Rows are line - 26, so 44 to 299 become 18 to 273. Columns are 2 * (beam - 88), so
            // beam 129 starts at 82 and the stop at 449 ends the window before 722.
            const bool inside = r >= 18 && r <= 273 && x >= 82 && x <= 721;
            ASSERT_EQ(pixel(r, x), inside ? 0xABCDEFu : 0x000011u) << "row " << r << " column " << x;
        }
}

struct StopCase {
    uint16_t diwstop;
    int diwhigh;    // -1: never written
    int last_line;  // last line with bitplanes
};

TEST(DisplayWindow, VerticalStopFromDiwstopAndDiwhigh) {
    const StopCase stops[] = {
        {0xF0C1, -1, 239},       // bit 15 set: below 256
        {0x2CC1, -1, 299},       // bit 15 clear: plus 256
        {0x2CC1, 0x2000, 43},    // DIWHIGH written: no implied 256, stop 0x2C before start
        {0x10C1, 0x2100, 271},   // DIWHIGH bits 8-10 give bit 8 of the stop
    };
    // standard_screen resets the chipset each time, which also keeps a DIWHIGH from one case out
    // of the next.
    for (const StopCase& c : stops) {
        standard_screen(1);
        chipset::state->display.palette[1] = 0xFFFFFF;
        std::memset(bus::chip() + 0x8000, 0xFF, 40 * 300);
        chipset::state->regs.bplpt[0] = 0x8000;
        set(DIWSTOP, c.diwstop);
        if (c.diwhigh >= 0) {
            set(DIWHIGH, uint16_t(c.diwhigh));
            chipset::state->regs.diwhigh_valid = 1;
        }
        run_frame();
        for (int line = 26; line < 313; ++line) {
            // For the stop at 0x2C the last line is 43, before the start at 44, so no line of the
            // frame may show the plane.
            const bool shown = line >= 44 && line <= c.last_line;
            EXPECT_EQ(pixel(line - 26, 400), shown ? 0xFFFFFFu : 0u)
                << std::hex << "DIWSTOP " << c.diwstop << std::dec << " line " << line;
        }
    }
}

TEST(DisplayWindow, HorizontalBitsFromDiwhigh) {
    standard_screen(1);
    chipset::state->display.palette[1] = 0xFFFFFF;
    std::memset(bus::chip() + 0x8000, 0xFF, 40 * 300);
    chipset::state->regs.bplpt[0] = 0x8000;
    set(DIWSTRT, 0x2C90);   // start 0x90 = 144 -> column 112
    set(DIWSTOP, 0x2CA0);   // with DIWHIGH bit 13 -> 0x1A0 = 416 -> last column 655
    set(DIWHIGH, 0x2100);
    chipset::state->regs.diwhigh_valid = 1;
    render_line(100);
    for (int x = 0; x < FB_COLS; ++x) ASSERT_EQ(pixel(74, x), (x >= 112 && x <= 655) ? 0xFFFFFFu : 0u) << x;
}

TEST(Border, BrdrblnkBlacksTheBorderNotColour0InsideTheWindow) {
    for (bool blank : {false, true}) {
        standard_screen(2);
        set(BPLCON3, blank ? 0x0020 : 0);
        chipset::state->display.palette[0] = 0x123456;
        chipset::state->display.palette[1] = 0xFFFFFF;
        // Plane 1: first word solid, rest clear, so the window shows colour 0 too.
        for (int i = 0; i < 256; ++i) poke16(0x8000 + 40 * uint32_t(i), 0xFFFF);
        chipset::state->regs.bplpt[0] = 0x8000;
        chipset::state->regs.bplpt[1] = 0x20000;
        render_line(100);
        const uint32_t border = blank ? 0 : 0x123456;
        EXPECT_EQ(pixel(74, 81), border);
        EXPECT_EQ(pixel(74, 82), 0xFFFFFFu);
        EXPECT_EQ(pixel(74, 200), 0x123456u);   // colour 0 inside the window
        EXPECT_EQ(pixel(74, 722), border);
        EXPECT_EQ(pixel(10, 400), 0u) << "rows above the window are rendered only on their own line";
    }
}

// With dual playfields on and both planes empty, no playfield covers the pixel. Unlike colour 0 of
// a single playfield, it then follows the border, turning black when BPLCON3 bit 5 is set, and its
// marker is 0.
TEST(Border, DualPlayfieldTransparentPixelsShowTheBorderColour) {
    for (bool blank : {false, true}) {
        standard_screen(2);
        set(BPLCON0, 0x2600);
        set(BPLCON3, blank ? 0x0020 : 0);
        chipset::state->display.palette[0] = 0x123456;
        chipset::state->regs.bplpt[0] = 0x8000;
        chipset::state->regs.bplpt[1] = 0x20000;
        render_line(100);
        EXPECT_EQ(pixel(74, 400), blank ? 0u : 0x123456u);
        EXPECT_EQ(playfield_marker(400), 0);
    }
}

TEST(Border, LineWithoutBitplaneDmaKeepsPointers) {
    // The master bit alone, then the bitplane bit alone, on a line inside the window; then both
    // bits on a line above it. In none of these may a fetch happen.
    for (uint16_t dma : {uint16_t(0x0200), uint16_t(0x0100), uint16_t(0x0300)}) {
        standard_screen(3);
        chipset::state->regs.dmacon = dma;
        chipset::state->display.palette[0] = 0x445566;
        chipset::state->display.palette[7] = 0xFFFFFF;
        std::memset(bus::chip() + 0x8000, 0xFF, 0x1000);
        // All three planes point at solid data, so a fetch would show value 7, which is white,
        // against the expected colour 0.
        chipset::state->regs.bplpt[0] = chipset::state->regs.bplpt[1] =
            chipset::state->regs.bplpt[2] = 0x8000;
        const int line = dma == 0x0300 ? 30 : 100;   // above the window, or DMA off
        render_line(line);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(chipset::state->regs.bplpt[p], 0x8000u);
        for (int x = 0; x < FB_COLS; ++x) ASSERT_EQ(pixel(line - 26, x), 0x445566u);
        EXPECT_EQ(chipset::output->wide_rows[line - 26], 0);
    }
}

// A normal write sets both nibbles of each component, a LOCT write only the low one. 0x0FFF gives
// 0xFFFFFF, LOCT 0x0000 leaves 0xF0F0F0, LOCT 0x0A5C gives 0xFAF5FC, and a normal 0x0123 replaces
// everything with 0x112233.
TEST(Colour, LoctWritesChangeOnlyTheLowNibbles) {
    reset();
    color_write(0, 0x0FFF);
    EXPECT_EQ(chipset::state->display.palette[0], 0xFFFFFFu);
    set(BPLCON3, 0x0200);
    color_write(0, 0x0000);
    EXPECT_EQ(chipset::state->display.palette[0], 0xF0F0F0u);
    color_write(0, 0x0A5C);
    EXPECT_EQ(chipset::state->display.palette[0], 0xFAF5FCu);
    set(BPLCON3, 0x0000);
    color_write(0, 0x0123);
    EXPECT_EQ(chipset::state->display.palette[0], 0x112233u);
}

// BPLCON3 bits 13-15 select one of eight blocks of 32 entries, so colour n lands in entry bank *
// 32 + n.
TEST(Colour, BankSelectsTheEntry) {
    reset();
    for (int bank = 0; bank < 8; ++bank) {
        set(BPLCON3, uint16_t(bank << 13));
        color_write(31, uint16_t(bank + 1));
        color_write(5, 0x0F00);
    }
    // Checked only after all banks are written, so a write that reached the wrong bank cannot go
    // unnoticed. Bank 7 wrote 8 to blue, which reads back as 8 * 0x11 = 0x88.
    for (int bank = 0; bank < 8; ++bank) {
        EXPECT_EQ(chipset::state->display.palette[bank * 32 + 31], uint32_t(bank + 1) * 0x11);
        EXPECT_EQ(chipset::state->display.palette[bank * 32 + 5], 0xFF0000u);
    }
}

// Value 0x20 has only the half-bright bit set, so the window shows colour 0 at half strength,
// while column 80 in the border keeps the full white.
TEST(Modes, HalfBriteOfWhiteIs7F7F7F) {
    standard_screen(6);
    chipset::state->display.palette[0] = 0xFFFFFF;
    for (int i = 0; i < 40; ++i) bus::chip()[0x60000 + i] = 0xFF;  // plane 6 only: value 0x20
    for (int p = 0; p < 6; ++p) chipset::state->regs.bplpt[p] = 0x10000 + 0x10000 * uint32_t(p);
    render_line(100);
    EXPECT_EQ(pixel(74, 82), 0x7F7F7Fu);
    EXPECT_EQ(pixel(74, 721), 0x7F7F7Fu);
    EXPECT_EQ(pixel(74, 80), 0xFFFFFFu);
}

// Hold-and-modify at the left edge has no earlier pixel to hold, so colour 0 is the starting
// point. Control 1 replaces blue with 0xA doubled to 0xAA and keeps red and green: 0x336699
// becomes 0x3366AA.
TEST(Modes, Ham6StartingWithModifyBlueChangesColour0) {
    standard_screen(6);
    set(BPLCON0, 0x6A00);
    chipset::state->display.palette[0] = 0x336699;
    // Pixel 0: control 1 (plane 5) with data 0xA (planes 2 and 4).
    bus::chip()[0x11000] = 0x80;
    bus::chip()[0x13000] = 0x80;
    bus::chip()[0x14000] = 0x80;
    for (int p = 0; p < 6; ++p) chipset::state->regs.bplpt[p] = 0x10000 + 0x1000 * uint32_t(p);
    render_line(100);
    EXPECT_EQ(pixel(74, 82), 0x3366AAu);
    // Columns 82 and 83 are the same lowres pixel; column 84 begins the next one.
    EXPECT_EQ(pixel(74, 83), 0x3366AAu);
    EXPECT_EQ(pixel(74, 84), 0x336699u);   // value 0: colour 0 again
}

// One line of a lowres screen against the model, the plane pointers set to
// `bases` first; returns the columns that differ.
int line_mismatches(Screen s, const uint32_t (&bases)[8], int line) {
    s.vstart = VS, s.vstop = VE, s.hstart = HS, s.hstop = HE;
    // The model and the chipset get the same start addresses. They are set on every call, because
    // drawing a line moves the registers on.
    for (int p = 0; p < 8; ++p) s.base[p] = chipset::state->regs.bplpt[p] = bases[p];
    render_line(line);
    // The model reads row line - VS of its bases; the line drew from the bases themselves.
    for (int p = 0; p < 8; ++p) s.base[p] -= uint32_t((line - VS) * 2 * s.words);
    std::vector<uint32_t> want(FB_COLS);
    std::vector<uint8_t> want_marker(FB_COLS);
    model_row(s, line, want.data(), want_marker.data());
    int bad = 0;
    for (int x = 0; x < FB_COLS; ++x)
        bad += pixel(line - 26, x) != want[x] || playfield_marker(x) != want_marker[x];
    return bad;
}

// A line drawn again after the palette changed behind the colour registers
// (as a state load or a restore changes it) shows the new colours, and planes
// whose fetch runs over the end of chip memory wrap to its start.
TEST(Colour, LinesFollowThePaletteWhateverChangesIt) {
    struct Case {
        const char* name;
        uint16_t con0, con2, con3, con4;
        Screen screen;
    };
    const Case cases[] = {
        {"six_planes",
         0x6200,
         0x0200,
         0,
         0,
         {.g = 1, .planes = 6, .words = 20, .fetch_column = 82}},
        {"halfbrite",
         0x6200,
         0,
         0,
         0,
         {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .kind = Screen::HalfBrite}},
        {"eight_planes",
         0x0210,
         0,
         0,
         0x3C00,
         {.g = 1, .planes = 8, .words = 20, .fetch_column = 82, .bplam = 0x3C}},
        {"dual",
         0x0610,
         0x0040,
         0x1400,
         0,
         {.g = 1,
          .planes = 8,
          .words = 20,
          .fetch_column = 82,
          .kind = Screen::Dual,
          .pf2of = 32,
          .pf2pri = true}},
        {"five_planes", 0x5200, 0, 0, 0, {.g = 1, .planes = 5, .words = 20, .fetch_column = 82}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        set(BPLCON0, c.con0), set(BPLCON2, c.con2), set(BPLCON3, c.con3), set(BPLCON4, c.con4);
        set(DDFSTRT, 0x38), set(DDFSTOP, 0xD0), set(DIWSTRT, 0x2C81), set(DIWSTOP, 0x2CC1);
        chipset::state->regs.dmacon = DMA_ON;
        fill_random(0, CHIP_SIZE, 99);
        random_palette(7);
        uint32_t bases[8], wrapping[8];
        for (int p = 0; p < 8; ++p) {
            bases[p] = 0x10000 + 0x1000 * uint32_t(p);
            // Plane 1 starts 12 bytes before the end and plane 8 starts 26 before it. A line
            // fetches 40 bytes, so every plane crosses the end: plane 1 reads its last 28 bytes
            // from address 0 on.
            wrapping[p] = CHIP_SIZE - 12 - 2 * uint32_t(p);
        }
        EXPECT_EQ(line_mismatches(c.screen, bases, 100), 0);
        // Entries 1 to 255 are inverted straight in the palette, without color_write, so any
        // colours the renderer keeps from the first drawing would now show as mismatches.
        for (int i = 1; i < 256; ++i)
            chipset::state->display.palette[i] =
                ~chipset::state->display.palette[i] & 0xFFFFFF;  // the border colour stays
        EXPECT_EQ(line_mismatches(c.screen, bases, 100), 0) << "after the palette changed";
        // Colour 0 is changed on its own because it also colours the border; a change noticed only
        // through the other entries would miss it.
        chipset::state->display.palette[0] ^= 0x123456;
        EXPECT_EQ(line_mismatches(c.screen, bases, 100), 0) << "after colour 0 changed";
        EXPECT_EQ(line_mismatches(c.screen, wrapping, 101), 0)
            << "planes wrapping at the end of chip memory";
    }
}

// Whatever the registers say, nothing is written outside the buffers and chip
// reads wrap; run under the sanitizer build this catches stray indexing.
TEST(Robustness, ArbitraryRegistersStayInBounds) {
    reset();
    Lcg r{77};
    fill_random(0, CHIP_SIZE, 5);
    // The extremes first: everything set, then the widest fetch with the largest delays.
    struct Extreme {
        uint16_t con0, con1, fmode, ddfstrt, ddfstop, diwstrt, diwstop;
    };
    const Extreme extremes[] = {
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x0250, 0xFFFF, 0x000F, 0x0000, 0x00FC, 0x0001, 0xFFFF},
        {0xC210, 0xCCFF, 0x0003, 0x0000, 0x00FC, 0x0001, 0x00FF},
        {0x7A00, 0x0000, 0x0000, 0x00FC, 0x0000, 0x0000, 0xFFFF},
    };
    for (const Extreme& e : extremes) {
        set(BPLCON0, e.con0), set(BPLCON1, e.con1), set(FMODE, e.fmode), set(DDFSTRT, e.ddfstrt);
        set(DDFSTOP, e.ddfstop), set(DIWSTRT, e.diwstrt), set(DIWSTOP, e.diwstop);
        set(BPL1MOD, 0x8000), set(BPL2MOD, 0x7FFF);
        // The extremes run with the implied stop bits; the random rounds below cover both settings
        // of this flag.
        chipset::state->regs.diwhigh_valid = 0;
        chipset::state->regs.dmacon = 0x03FF;
        chipset::host.ws_extra = 64;
        // Plane pointers run from 3 bytes below the end of chip memory to 4 past it, odd addresses
        // included, so wrapping is needed from the first fetch.
        for (int p = 0; p < 8; ++p) chipset::state->regs.bplpt[p] = CHIP_SIZE - 3 + uint32_t(p);
        for (int n = 0; n < 8; ++n) chipset::state->regs.sprpt[n] = CHIP_SIZE - 2 * uint32_t(n) - 1;
        for (int line = 0; line < 313; ++line) sprite_dma_line(line), render_line(line);
    }
    // The generator starts from a fixed seed, so a round that fails can be run again.
    for (int round = 0; round < 400; ++round) {
        for (uint32_t off : {BPLCON0, BPLCON1, BPLCON2, BPLCON3, BPLCON4, FMODE, DDFSTRT, DDFSTOP, DIWSTRT,
                             DIWSTOP, DIWHIGH, BPL1MOD, BPL2MOD})
            set(off, uint16_t(r.next()));
        chipset::state->regs.diwhigh_valid = int(r.next() & 1);
        // DMAEN, BPLEN and SPREN are forced on; otherwise many random rounds would fetch nothing
        // and test little.
        chipset::state->regs.dmacon = uint16_t(r.next() | 0x0320);
        // Gives -8 to 71, so negative widths and widths above the 64 used earlier both occur.
        chipset::host.ws_extra = int(r.next() % 80) - 8;
        for (int p = 0; p < 8; ++p) chipset::state->regs.bplpt[p] = r.next() << 8 | r.next();
        for (int n = 0; n < 8; ++n)
            chipset::state->regs.sprpt[n] = CHIP_SIZE - 2 + (r.next() & 0xFF);
        for (int line = 24; line < 30; ++line) {
            sprite_dma_line(line);
            // The rendered line runs from 24 to 318 and need not match the sprite line before it,
            // so lines past the last one, 312, are tried too.
            render_line(line + int(r.next() % 290));
        }
    }
    // Line numbers before the frame and far behind it must be tolerated as well.
    for (int line = -5; line < 0; ++line) render_line(line);
    render_line(400);
    // Nothing is compared here: the test passes by getting this far without a crash or a sanitizer
    // report.
    SUCCEED();
}

}  // namespace
