// 68k programs booted as the game by kvheadless put up a screen through the
// copper; the frame written by SNAP must match the model built from the same
// screen definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chipset/state.h"
#include "display_rig.h"
#include "files.h"
#include "process.h"
#include "programs/screens.h"

namespace fs = std::filesystem;
using namespace rig;
using kv_test::quote;

namespace {

// One screen to check. kind is the index into scr_screens and has to match the SCREEN_KIND built
// into the program at hunk. expect restates that screen's registers in the model's terms, so a
// change in screens.h must be carried over here.
struct ProgramCase {
    const char* name;
    int kind;
    const char* hunk;
    Screen expect;   // the fetch as the hardware does it; window and bases filled in below
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// Worked for the first row: 20 words are 40 bytes, which with the modulo of 4 gives the stride of
// 44, and 0x0033 in register 0x102 gives the delays {3, 3}.
const ProgramCase programs[] = {
    {"halfbrite_sprites", 0, HUNK_HALFBRITE_SPRITES,
     {.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .mod = {4, 4}, .delay = {3, 3}, .kind = Screen::HalfBrite}},
    {"dual_hires", 1, HUNK_DUAL_HIRES,
     {.g = 2, .planes = 4, .words = 40, .fetch_column = 82, .delay = {1, 2}, .kind = Screen::Dual, .pf2of = 4,
      .pf2pri = true}},
    {"ham8_fmode3", 2, HUNK_HAM8_FMODE3,
     {.g = 1, .planes = 8, .words = 24, .fetch_column = 82, .kind = Screen::Ham8, .bplam = 0x2C}},
};

class ScreenProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ScreenProgram, SnapshotMatchesModel) {
    const ProgramCase& c = GetParam();
    const fs::path dir = fs::path(PROGRAM_WORK) / c.name;
    // A snapshot left by an earlier run would otherwise satisfy the file check below.
    fs::remove_all(dir);
    fs::create_directories(dir / "frames");
    fs::copy_file(c.hunk, dir / "KVCD");
    const kv_test::ProcessResult run = kv_test::run_command("cd " + quote(dir.string()) +
                                                            " && KV_STDERR=1 SNAP=1000 SNAPSTART=120 " +
                                                            quote(KVHEADLESS) + " " + quote(dir.string()) + " 122");
    const std::string& log = run.output;
    ASSERT_EQ(run.status, 0) << log;

    const fs::path snapshot = dir / "frames" / "f00120.ppm";
    ASSERT_TRUE(fs::is_regular_file(snapshot)) << "no snapshot; log:\n" << log;
    const std::string ppm = kv_test::read_text(snapshot);
    // 15 header bytes plus 768 * 288 * 3 = 663552 pixel bytes. A wrong size ends the test here,
    // before the pixel loop indexes into the string.
    ASSERT_EQ(ppm.size(), 663567u);
    ASSERT_EQ(ppm.substr(0, 15), "P6 768 288 255\n");

    // The same screen, built in this process's chip memory for the model.
    const scr_screen& s = scr_screens[c.kind];
    reset();
    for (const scr_reg& r : s.regs) set(r.offset, r.value);
    for (int i = 0; i < 256; ++i) chipset::state->display.palette[i] = scr_colour(c.kind, i);
    Screen screen = c.expect;
    // The window follows from 0x2C81 and 0x2CC1 in the register lists: 0x2C = 44 and 0x81 = 129
    // for the start, 0x2C + 256 = 300 and 0xC1 + 256 = 449 for the stop.
    screen.vstart = 44, screen.vstop = 300, screen.hstart = 129, screen.hstop = 449;
    for (int pl = 0; pl < s.planes; ++pl) {
        // The program's own planes lie wherever AllocMem put them; only the bytes have to agree,
        // so any free place will do here.
        screen.base[pl] = 0x10000 + uint32_t(pl) * uint32_t(s.stride * SCR_ROWS);
        for (int y = 0; y < SCR_ROWS; ++y)
            for (int b = 0; b < s.stride; ++b)
                bus::chip()[screen.base[pl] + uint32_t(y * s.stride + b)] =
                    scr_plane_byte(c.kind, pl, y, b);
    }
    std::vector<SpriteSpec> specs;
    for (int i = 0; i < s.sprite_count; ++i) {
        const scr_sprite& sp = s.sprites[i];
        SpriteImage image{sp.vstart, sp.vstop, sp.hstart, sp.attach != 0, {}};
        for (int l = 0; l < sp.vstop - sp.vstart; ++l) {
            uint64_t a = 0, b = 0;
            // The first word ends up in the highest bits: with four words, word 0 lands in bits 48
            // to 63.
            for (int w = 0; w < s.sprite_words; ++w) {
                a = a << 16 | scr_sprite_word(c.kind, sp.n, l, 0, w);
                b = b << 16 | scr_sprite_word(c.kind, sp.n, l, 1, w);
            }
            image.lines.emplace_back(a, b);
        }
        specs.push_back({sp.n, {image}});
    }

    std::vector<uint32_t> want(FB_COLS);
    int mismatches = 0;
    for (int line = 26; line < 313 && mismatches < 5; ++line) {
        model_line(screen, specs, 16 * s.sprite_words, 2, line, want.data());
        for (int x = 0; x < FB_COLS && mismatches < 5; ++x) {
            const size_t at = 15 + 3 * (size_t(line - 26) * FB_COLS + size_t(x));
            // The casts to uint8_t keep a byte such as 0xFF from being sign-extended over the
            // other channels where char is signed.
            const uint32_t got = uint32_t(uint8_t(ppm[at])) << 16 | uint32_t(uint8_t(ppm[at + 1])) << 8 | uint8_t(ppm[at + 2]);
            if (got != want[x]) {
                ADD_FAILURE() << "line " << line << " column " << x << ": got " << std::hex << got << " want " << want[x];
                ++mismatches;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenProgram, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
