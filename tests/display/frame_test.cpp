// Widescreen rows, screen recognition from the copper list, and the
// end-of-frame and per-line diagnostics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chipset/blitter.h"
#include "chipset/state.h"
#include "debugenv/debug_environment.h"
#include "display_rig.h"

using namespace rig;

namespace {

// The wide playfield: 576 pixels, six planes interleaved, rows 432 bytes apart,
// every row at an address that is 24 modulo 432.
constexpr uint32_t WIDE_BASE = 0x40000 - (0x40000 % 432) + 24;
// One plane row is 576 / 8 = 72 bytes, and six interleaved planes make 6 * 72 = 432.
constexpr uint32_t ROW_BYTES = 432, PLANE_BYTES = 72;

// Sets up a 320-pixel view into the wide bitmap, starting byte_offset bytes into each row. A line
// fetches 40 bytes per plane, so the modulo of 432 - 40 = 392 takes every pointer to the same
// place one row down.
void wide_screen(int byte_offset, uint16_t con1) {
    reset();
    set(BPLCON0, 0x6200);
    set(BPLCON1, con1);
    set(DDFSTRT, 0x38);
    set(DDFSTOP, 0xD0);
    set(DIWSTRT, 0x2C81);
    set(DIWSTOP, 0x2CC1);
    set(BPL1MOD, uint16_t(ROW_BYTES - 40));
    set(BPL2MOD, uint16_t(ROW_BYTES - 40));
    chipset::state->regs.dmacon = 0x0300;
    random_palette(11);
    fill_random(WIDE_BASE, ROW_BYTES * 300, 21);
    for (int p = 0; p < 6; ++p)
        chipset::state->regs.bplpt[p] =
            WIDE_BASE + uint32_t(byte_offset) + PLANE_BYTES * uint32_t(p);
    // 48 extra pixels on each side of the native 320 make rows of 416.
    chipset::host.ws_extra = 48;
}

// Works out the expected colour straight from chip memory: bit k of each of the six planes forms
// the value, plane 1 lowest, and bplam is XORed in before the palette lookup.
uint32_t wide_colour(int bitmap_row, int k, uint32_t bplam, bool halfbrite) {
    uint32_t v = 0;
    for (int l = 0; l < 6; ++l)
        v |= uint32_t(chip_bit(WIDE_BASE + ROW_BYTES * uint32_t(bitmap_row) + PLANE_BYTES * uint32_t(l), k)) << l;
    // Value bit 5 selects half brightness and is left out of the index. The mask drops bits that
    // the shift carries into the next component: 0xFFFFFF >> 1 is 0x7FFFFF, masked to 0x7F7F7F.
    if (halfbrite && (v & 0x20))
        return (chipset::state->display.palette[(v ^ bplam) & 0x1F] >> 1) & 0x7F7F7F;
    return chipset::state->display.palette[(v ^ bplam) & 0xFF];
}

// want_ok is the value expected in wide_rows for lines inside the window: 1 when the wide row
// lines up with the native picture, 2 when it had to be clamped to an edge of the bitmap.
struct WideCase {
    const char* name;
    int byte_offset;
    uint16_t con1, con2, con4;
    int want_ok;
    int want_first;   // bitmap pixel shown at wsfb column 0
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class Widescreen : public ::testing::TestWithParam<WideCase> {};

TEST_P(Widescreen, RowsComeFromTheWideBitmap) {
    const WideCase& c = GetParam();
    wide_screen(c.byte_offset, c.con1);
    set(BPLCON2, c.con2);
    set(BPLCON4, c.con4);
    // Lines are drawn in order from 0 because each one leaves the plane pointers at the start of
    // the next bitmap row.
    for (int line = 0; line < 313; ++line) render_line(line);
    const uint32_t bplam = c.con4 >> 8;
    const bool halfbrite = !(c.con2 & 0x0200);
    for (int row = 0; row < 287; ++row) {
        const int line = row + 26;
        const bool active = line >= 44 && line < 300;
        ASSERT_EQ(chipset::output->wide_rows[row], active ? c.want_ok : 0) << "row " << row;
        if (!active) continue;
        const uint32_t* ws = chipset::output->wide + size_t(row) * WS_COLS;
        for (int i = 0; i < 416; ++i)
            ASSERT_EQ(ws[i], wide_colour(line - 44, c.want_first + i, bplam, halfbrite)) << "row " << row << " i " << i;
        // A lowres pixel fills two picture columns, hence 82 + 2 * i. Clamped rows are shifted
        // against the native picture, so they are not compared.
        if (c.want_ok == 1) {
            // Aligned: the middle 320 pixels are the native picture (past the
            // scroll, which the native fetch fills with colour 0).
            for (int i = c.con1 & 0xF; i < 320; ++i)
                ASSERT_EQ(ws[48 + i], pixel(row, 82 + 2 * i)) << "row " << row << " i " << i;
        }
    }
}

// want_first is byte_offset * 8 - scroll - 48, held between 0 and 576 - 416 = 160. Offset 16 with
// scroll 5 gives 128 - 5 - 48 = 75; offset 2 gives -32, clamped to 0; offset 60 gives 432, clamped
// to 160.
const WideCase wide_cases[] = {
    {"aligned", 16, 0, 0, 0, 1, 80},
    {"aligned_scrolled", 16, 0x0055, 0, 0, 1, 75},
    {"aligned_killehb_bplam", 20, 0, 0x0200, 0x2D00, 1, 112},
    {"aligned_bplam_halfbrite", 20, 0, 0, 0x0700, 1, 112},
    {"left_edge_clamped", 2, 0, 0, 0, 2, 0},
    {"right_edge_clamped", 60, 0, 0, 0, 2, 160},
};
INSTANTIATE_TEST_SUITE_P(Rows, Widescreen, ::testing::ValuesIn(wide_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case changes one thing in a setup that otherwise yields a wide row, so a 0 can be put down
// to that one condition.
TEST(Widescreen, OtherScreensGiveNoRows) {
    struct Case {
        const char* what;
        uint16_t con0;
        int byte_offset;
        int extra;
        bool break_pair;
    };
    const Case cases[] = {
        {"ham", 0x6A00, 16, 48, false},          {"dual playfield", 0x6600, 16, 48, false},
        {"high resolution", 0xE200, 16, 48, false}, {"super-high resolution", 0x6240, 16, 48, false},
        {"five planes", 0x5200, 16, 48, false},    {"widescreen off", 0x6200, 16, 0, false},
        {"planes not interleaved", 0x6200, 16, 48, true}, {"fetch past the row phase", 0x6200, 72, 48, false},
        {"too wide for the row buffer", 0x6200, 16, 65, false},
    };
    for (const Case& c : cases) {
        wide_screen(c.byte_offset, 0);
        set(BPLCON0, c.con0);
        chipset::host.ws_extra = c.extra;
        // Plane 2 now starts 74 bytes after plane 1 instead of 72.
        if (c.break_pair) chipset::state->regs.bplpt[1] += 2;
        std::memset(chipset::output->wide_rows, 7, FB_ROWS);
        render_line(100);
        EXPECT_EQ(chipset::output->wide_rows[74], 0) << c.what;
    }
}

struct CopperCase {
    const char* what;
    std::vector<uint16_t> words;
    uint32_t want;
};

// The list is read as pairs of register and value. Both halves of the pointer, 0x00E0 high and
// 0x00E2 low, must turn up before the end marker and within 300 pairs, otherwise the result is 0.
TEST(CopperScan, Bpl1ptFromTheFirstList) {
    std::vector<uint16_t> long_list;
    for (int i = 0; i < 299; ++i) long_list.insert(long_list.end(), {0x0180, 0x0000});
    std::vector<uint16_t> just_in = long_list, just_out = long_list;
    just_in.insert(just_in.begin(), {0x00E0, 0x0001});
    // One pair at the front and 298 of the fillers come before this position, so the new pair is
    // number 300.
    just_in.insert(just_in.begin() + 2 * 299, {0x00E2, 0x2000});   // pair 300
    just_out.insert(just_out.begin(), {0x00E0, 0x0001});
    just_out.insert(just_out.end(), {0x00E2, 0x2000});               // pair 301
    const CopperCase cases[] = {
        {"high then low", {0x0100, 0x6200, 0x00E0, 0x0012, 0x00E2, 0x3456, 0xFFFF, 0xFFFE}, 0x123456},
        {"low then high", {0x00E2, 0x3456, 0x0180, 0x0FFF, 0x00E0, 0x0012, 0xFFFF, 0xFFFE}, 0x123456},
        {"latest of each", {0x00E0, 0x0007, 0x00E0, 0x0001, 0x00E2, 0x0010, 0xFFFF, 0xFFFE}, 0x010010},
        {"end before both", {0x00E0, 0x0012, 0xFFFF, 0xFFFE, 0x00E2, 0x3456}, 0},
        {"other registers only", {0x00E4, 0x0012, 0x00E6, 0x3456, 0xFFFF, 0xFFFE}, 0},
        {"300th pair counts", just_in, 0x012000},
        {"301st pair does not", just_out, 0},
    };
    for (const CopperCase& c : cases) {
        reset();
        // The two lists have different addresses and the words go only to the first, so a scan of
        // the second would not find them.
        chipset::state->regs.cop1lc = 0x2000;
        chipset::state->regs.cop2lc = 0x3000;
        for (size_t i = 0; i < c.words.size(); ++i) poke16(0x2000 + 2 * uint32_t(i), c.words[i]);
        EXPECT_EQ(chipset_cop1_bpl1pt(), c.want) << c.what;
    }
}

TEST(FrameDone, ChipdumpListsRegistersSpritesPaletteAndCopper) {
    reset();
    chipset::state->regs.dmacon = 0x0380;
    set(BPLCON0, 0x6200);
    set(DIWSTRT, 0x2C81);
    chipset::state->regs.cop1lc = 0x1000;
    poke16(0x1000, 0x0180);
    poke16(0x1002, 0x0F00);
    poke16(0x1004, 0xFFFF);
    poke16(0x1006, 0xFFFE);
    // This word lies behind the end marker; the dump has to stop before it, which the check on the
    // tail of the output confirms.
    poke16(0x1008, 0x0182);
    chipset::state->regs.sprpt[3] = 0x4321;
    chipset::state->sprites.state[3] = 2;
    chipset::state->display.palette[17] = 0xABCDEF;
    bus::clock->frame_no = 7;
    setenv("CHIPDUMP", "7", 1);
    debug_options_load_environment();
    testing::internal::CaptureStderr();
    chipset_frame_done();
    std::string out = testing::internal::GetCapturedStderr();
    // The switch is cleared before the first ASSERT, which could leave the test early and pass the
    // setting on to later tests.
    unsetenv("CHIPDUMP");
    debug_options_load_environment();
    EXPECT_EQ(out.find("dmacon=0380 bplcon0=6200 1=0000 2=0000 3=0000 4=0000 fmode=0000 diw=2c81/0000 "
                       "ddf=0000/0000 cop1=001000\n"),
              0u)
        << out;
    EXPECT_NE(out.find(" spr3 pt=004321 pos=0000 ctl=0000 st=2\n"), std::string::npos);
    EXPECT_NE(out.find("\n pal 000000 abcdef 000000"), std::string::npos);
    const std::string tail = "  cop 001000: 0180 0f00\n  cop 001004: ffff fffe\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);

    // Other frames, and values that are not a frame number, print nothing.
    const std::pair<uint64_t, const char*> quiet[] = {{8, "7"}, {0, ""}, {0, "x"}, {7, "7x"}, {7, "-7"}};
    // Frame 0 is paired with the empty and the non-numeric value because a plain conversion would
    // turn both into 0 and match.
    for (const auto& [f, value] : quiet) {
        bus::clock->frame_no = f;
        setenv("CHIPDUMP", value, 1);
        debug_options_load_environment();
        testing::internal::CaptureStderr();
        chipset_frame_done();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "CHIPDUMP='" << value << "' frame " << f;
    }
    unsetenv("CHIPDUMP");
    debug_options_load_environment();
}

// The report comes at multiples of 50 except frame 0, while the blitter count is cleared after
// every frame, printed or not.
TEST(FrameDone, BlitstatEveryFiftyFramesAndTheCountClears) {
    setenv("BLITSTAT", "1", 1);
    debug_options_load_environment();
    const std::pair<uint64_t, const char*> frames[] = {
        {0, ""}, {49, ""}, {50, "[blit] f50 cck/frame ~1234 (frame = 71000 cck)\n"},
        {100, "[blit] f100 cck/frame ~1234 (frame = 71000 cck)\n"}};
    for (const auto& [f, want] : frames) {
        chipset::state->blitter.cck_this_frame = 1234;
        bus::clock->frame_no = f;
        testing::internal::CaptureStderr();
        chipset_frame_done();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want) << f;
        EXPECT_EQ(chipset::state->blitter.cck_this_frame, 0u);
    }
    unsetenv("BLITSTAT");
    debug_options_load_environment();
}

TEST(FrameDone, SwapstatCountsBufferFlipsAtLine96) {
    reset();
    setenv("SWAPSTAT", "1", 1);
    debug_options_load_environment();
    bus::clock->frame_no = 500;
    testing::internal::CaptureStderr();
    // Flip every second frame, with small scrolls between flips that do not count.
    for (int f = 0; f < 250; ++f) {
        // f / 2 % 2 swaps the buffer every second frame, and f % 2 adds a 40-byte scroll. 250
        // frames hold 124 changes of buffer, so the expected 125 takes in the first frame too;
        // over 250 frames at 50 per second that is 25.0.
        chipset::state->regs.bplpt[0] = (f / 2 % 2 ? 0x30000 : 0x10000) + 40 * uint32_t(f % 2);
        frame_stat_line(95);
        frame_stat_line(96);
        frame_stat_line(97);
    }
    const std::string out = testing::internal::GetCapturedStderr();
    unsetenv("SWAPSTAT");
    debug_options_load_environment();
    EXPECT_EQ(out, "[swap] f500 scambi buffer in 250 frame: 125 (25.0 immagini/s)\n");
}

}  // namespace
