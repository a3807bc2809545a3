// The picture and the overlay decisions: gamepix from the frame buffers, the
// tribute painting, the pause test, and the screens recognised from 68k
// programs that put the game's memory in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "booted_program.h"
#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/display.h"
#include "chipset/state.h"
#include "data/art.h"
#include "frontend/fe_internal.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "menu/menu.h"
#include "settings/settings.h"

namespace {

// The + 1 keeps even pixel (0, 0) from being black, so a copied pixel can't pass for a black side
// bar. A row step of 1000 leaves room for every column probed here: fb_px(0, 82) is 83 and
// fb_px(16, 82) is 16083.
uint32_t fb_px(int r, int c) { return uint32_t(r * 1000 + c + 1) & 0xFFFFFF; }
// Bit 23 is set here and stays clear in fb_px for the rows probed, so a wide pixel can't be
// mistaken for a classic one. Example: ws_px(1, 47) is 0x800000 | 559 = 0x80022F.
uint32_t ws_px(int r, int i) { return (0x800000u | uint32_t(r * 512 + i)) & 0xFFFFFF; }

void fill_frame() {
    for (int r = 0; r < FB_ROWS; ++r) {
        for (int c = 0; c < FB_COLS; ++c) chipset::output->picture[r * FB_COLS + c] = fb_px(r, c);
        for (int i = 0; i < WS_COLS; ++i) chipset::output->wide[r * WS_COLS + i] = ws_px(r, i);
        // Rows cycle through the values 0, 1 and 2, so the row number alone tells which
        // composition a probe should meet.
        chipset::output->wide_rows[r] = uint8_t(r % 3);
    }
}

TEST(GamePicture, ClassicWideAndClampedRows) {
    fill_frame();
    // Static because the buffer holds at least 288 rows of 832 32-bit pixels, close to a megabyte,
    // which is a lot for a stack.
    static uint32_t pix[GP_ROWS * GP_MAX_W];
    build_gamepix(pix, PIC_W, 0, GP_ROWS);
    // These rows have wide_rows values 0, 1, 2 and 2: at the classic width the value must make no
    // difference. Output column 0 is frame column 82, so column 639 is 721.
    for (int r : {0, 1, 143, 287})
        for (int x : {0, 1, 320, 639}) EXPECT_EQ(pix[r * 640 + x], fb_px(r, 82 + x)) << r << "," << x;

    build_gamepix(pix, WIDE_W, 0, GP_ROWS);
    struct Probe {
        int row, x;
        uint32_t want;
    };
    // The 832 columns are 96 + 640 + 96. In the middle, x maps to frame column x - 96 + 82, so 735
    // gives 721. In doubled wide pixels x maps to x / 2 rounded down, so 0 and 1 share column 0,
    // and 95 gives 47.
    const Probe probes[] = {
        // ws_ok 0: black sides, the classic picture in the middle.
        {0, 0, 0}, {0, 95, 0}, {0, 96, fb_px(0, 82)}, {0, 735, fb_px(0, 721)}, {0, 736, 0}, {0, 831, 0},
        // ws_ok 1: the wide row doubled, the native picture over its middle.
        {1, 0, ws_px(1, 0)}, {1, 1, ws_px(1, 0)}, {1, 95, ws_px(1, 47)}, {1, 96, fb_px(1, 82)},
        {1, 735, fb_px(1, 721)}, {1, 736, ws_px(1, 368)}, {1, 831, ws_px(1, 415)},
        // ws_ok 2: the doubled wide row everywhere, the middle included.
        {2, 96, ws_px(2, 48)}, {2, 400, ws_px(2, 200)}, {2, 831, ws_px(2, 415)},
    };
    for (const Probe& p : probes) EXPECT_EQ(pix[p.row * WIDE_W + p.x], p.want) << p.row << "," << p.x;

    // The crop moves the first output row to frame row 16; the last of its 266 rows, 265,
    // therefore shows row 16 + 265 = 281.
    build_gamepix(pix, PIC_W, CROP_ROW, CROP_ROWS);
    EXPECT_EQ(pix[0], fb_px(16, 82));
    EXPECT_EQ(pix[265 * 640 + 639], fb_px(281, 721));
}

TEST(GamePicture, TributeOverTheTitleScreenKeepsTheGamesText) {
    static uint32_t pix[GP_ROWS * PIC_W];
    for (int i = 0; i < GP_ROWS * PIC_W; ++i) pix[i] = (i % 2) ? 0x123456 : 0;  // every 2x black
    pix[250 * 640 + 10] = 0x00FF00;  // the game's text at the bottom
    std::memset(bus::chip(), 0, CHIP_SIZE);
    uint32_t logo[168 * 46] = {};
    // The top byte is opacity: this pixel is opaque blue, and it must arrive in the picture as
    // 0x0000FF with that byte gone.
    logo[0] = 0xFF0000FF;
    logo[1] = 0x00FFFFFF;  // transparent: not copied
    frontend::runner.captured_title_logo = logo;
    bus::chip()[0x3AEA2] = 1;
    paint_tribute(pix);
    // The painting has half the picture's horizontal resolution and starts at row 18, so x here
    // counts pixel pairs. Picture pixels 40 and 41 on row 100 both come from column 20 of painting
    // row 82.
    auto trib = [](int x, int y) { return tribute_pal[tribute_px[(y - 18) * TRIBUTE_W + x] & 31]; };
    EXPECT_EQ(pix[17 * 640 + 1], 0x123456u);             // above the painting
    EXPECT_EQ(pix[100 * 640 + 41], trib(20, 100));        // both pixels of a pair
    EXPECT_EQ(pix[100 * 640 + 40], trib(20, 100));
    EXPECT_EQ(pix[250 * 640 + 10], 0x00FF00u);            // text kept
    EXPECT_EQ(pix[250 * 640 + 11], 0x123456u);
    // Pixel 13 held 0x123456 before, yet it is painted along with its black neighbour 12. The pair
    // 10 and 11 has no black pixel and stays whole.
    EXPECT_EQ(pix[250 * 640 + 12], trib(6, 250));         // black: painted
    EXPECT_EQ(pix[250 * 640 + 13], trib(6, 250));
    EXPECT_EQ(pix[274 * 640 + 1], 0x123456u);             // below it
    EXPECT_EQ(pix[78 * 640 + 52], 0x0000FFu);             // the captured logo, opaque
    EXPECT_EQ(pix[78 * 640 + 53], trib(26, 78));
    // The pointer refers to an array on this test's stack, so it has to be cleared before the test
    // returns.
    frontend::runner.captured_title_logo = nullptr;
}

// ---- The pause test ------------------------------------------------------------
struct PauseTest : ::testing::Test {
    // Also called by hand for each row of the case table, so that no signature, stack or
    // remembered search result carries over from the case before.
    void SetUp() override {
        std::memset(bus::chip(), 0, CHIP_SIZE);
        std::memset(&cpu::regs(), 0, sizeof(cpu::Registers));
        pause_reset();
    }
    // The strict form is the loose one's 8 bytes plus 6 more, so a strict signature also matches
    // as a loose one.
    static void plant(uint32_t at, bool strict) {
        const uint8_t code[14] = {0x10, 0x3A, 0x00, 0x20, 0x0C, 0x00, 0x00, 0xBF, 0x66, 0x04, 0x0C, 0x00, 0x00, 0xE6};
        std::memcpy(bus::chip() + at, code, strict ? 14 : 8);
    }
    // Stores the value big-endian, as the 68k reads it: 0x2DC40 becomes the bytes 00 02 DC 40.
    static void stack_top(uint32_t sp, uint32_t value) {
        cpu::regs().a[7] = sp;
        for (int i = 0; i < 4; ++i) bus::chip()[sp + uint32_t(i)] = uint8_t(value >> (24 - 8 * i));
    }
};

TEST_F(PauseTest, TheReturnAddressOnTheStackDecides) {
    struct Case {
        const char* what;
        uint32_t loose_at, strict_at;  // 0: none
        uint32_t sp, top;
        uint32_t want_ret;
        int paused;
    };
    // want_ret is the signature found and paused says whether the stack's top equals it. The
    // second case therefore still finds 0x2DC40 but isn't paused, because the stack holds 0x2DC44.
    const Case cases[] = {
        {"strict signature, stack on it", 0, 0x2DC40, 0x1F7000, 0x2DC40, 0x2DC40, 1},
        {"strict signature, elsewhere in the game", 0, 0x2DC40, 0x1F7000, 0x2DC44, 0x2DC40, 0},
        {"the strict one wins over an earlier loose one", 0x2DB90, 0x2DC40, 0x1F7000, 0x2DC40, 0x2DC40, 1},
        {"only a loose one", 0x2DB90, 0, 0x1F7000, 0x2DB90, 0x2DB90, 1},
        {"an odd address is never searched", 0x2DB91, 0, 0x1F7000, 0x2DB91, 0, 0},
        {"past the searched range", 0x2DB88 + 0x8FFC, 0, 0x1F7000, 0x2DB88 + 0x8FFC, 0, 0},
        {"stack pointer at the end of chip memory", 0, 0x2DC40, 0x1FFFFD, 0, 0x2DC40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.loose_at) plant(c.loose_at, false);
        if (c.strict_at) plant(c.strict_at, true);
        bus::chip()[0x2DB88] ^= 1;  // the searched region changed since last time
        // A long at 0x1FFFFD would run to 0x200001, past chip memory, so that case sets only the
        // register and writes nothing.
        if (c.sp + 4 <= CHIP_SIZE) stack_top(c.sp, c.top);
        else cpu::regs().a[7] = c.sp;
        EXPECT_EQ(pause_test(), c.paused);
        EXPECT_EQ(pause_ret(), c.want_ret);
    }
}

// The signature lies 0xB8 bytes beyond 0x2DB88, while the byte changed later lies only 8 beyond
// it. Wiping the signature alone therefore leaves the remembered address in use.
TEST_F(PauseTest, SearchesAgainOnlyWhenItsRegionChanges) {
    plant(0x2DC40, true);
    stack_top(0x1F7000, 0x2DC40);
    EXPECT_EQ(pause_test(), 1);
    std::memset(bus::chip() + 0x2DC40, 0, 14);  // outside the hashed 64 bytes: still remembered
    EXPECT_EQ(pause_test(), 1);
    bus::chip()[0x2DB90] = 0x55;  // inside: searched again, nothing found
    EXPECT_EQ(pause_test(), 0);
    EXPECT_EQ(pause_ret(), 0u);
}

// The presenter gets the settings' look, except that the classic picture is
// sharp and never fills the window.
TEST(GamePicture, LookFollowsTheSettings) {
    struct Case {
        int classic, aspect, filter;
        int want_aspect, want_filter;
    };
    // Classic turns aspect 2 into 0 but keeps aspect 1, and forces the filter to 0 in both cases.
    // Without classic both values pass through.
    constexpr Case cases[] = {{0, 2, 3, 2, 3}, {0, 1, 2, 1, 2}, {1, 2, 3, 0, 0}, {1, 1, 2, 1, 0}};
    const Settings saved = settings::current;
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "classic " << c.classic << " aspect " << c.aspect);
        settings::current = Settings{};
        settings::current.classic = c.classic, settings::current.aspect = c.aspect, settings::current.filter = c.filter;
        settings::current.scanlines = 65, settings::current.curvature = 15, settings::current.mask = 0, settings::current.glow = 1, settings::current.vignette = 0;
        const PictureLook look = picture_look();
        EXPECT_EQ(look.aspect, c.want_aspect);
        EXPECT_EQ(look.filter, c.want_filter);
        EXPECT_EQ(look.scanlines, 65);
        EXPECT_EQ(look.curvature, 15);
        EXPECT_EQ(look.mask, 0);
        EXPECT_EQ(look.glow, 1);
        EXPECT_EQ(look.vignette, 0);
    }
    // The settings are global, so later tests would otherwise inherit the last case.
    settings::current = saved;
}

// ---- Screens from 68k programs --------------------------------------------------
struct Screens : kv_test::BootedProgram {
    void SetUp() override {
        BootedProgram::SetUp();
        settings::current = Settings{};
        frontend::runner.title_reached = 0;
        frontend::runner.use_gl = 1;  // decisions only: without a window nothing is drawn
        frontend::runner.window = nullptr;
        if (menu_is_open()) menu_toggle();
        pause_reset();
    }
    void TearDown() override {
        if (menu_is_open()) menu_toggle();
        frontend::runner.use_gl = 0;
        frontend::runner.title_reached = 0;
        chipset::host.ws_extra = 0;
        BootedProgram::TearDown();
    }
    // The number picks the memory layout: 0 title, 1 fighter selection, 2 match, 3 paused match.
    // The program must still be running afterwards, since the tests inspect the memory it set up.
    void boot(int screen) {
        start_hunk(std::string(FE_SCREEN_HUNKS) + std::to_string(screen) + ".hunk");
        run_until_exit(5);
        ASSERT_FALSE(hle::state->exited) << log;
    }
};

TEST_F(Screens, TitleScreenGetsTheTribute) {
    boot(0);
    EXPECT_TRUE(screen_title());
    EXPECT_FALSE(screen_select());
    EXPECT_FALSE(screen_match());
    settings::current.tribute = 1;
    settings::current.crop = 1;  // no crop outside a match
    present();
    EXPECT_EQ(present_info.tribute, 1);
    EXPECT_EQ(present_info.H, 288);
    EXPECT_EQ(gamepix[100 * 640 + 40], tribute_pal[tribute_px[82 * TRIBUTE_W + 20] & 31]);
    settings::current.tribute = 0;
    present();
    EXPECT_EQ(present_info.tribute, 0);
}

TEST_F(Screens, FighterSelectionIsNoMatch) {
    boot(1);
    // Set so that screen_match() can't be false merely because the title was never seen.
    frontend::runner.title_reached = 1;
    EXPECT_TRUE(screen_select());
    EXPECT_FALSE(screen_title());
    EXPECT_FALSE(screen_match());
}

TEST_F(Screens, MatchGoesWideAndCroppedOnlyWithOpenGL) {
    boot(2);
    EXPECT_FALSE(screen_match());  // not before the title screen was seen
    frontend::runner.title_reached = 1;
    ASSERT_TRUE(screen_match());
    settings::current.widescreen = 1;
    settings::current.crop = 1;
    present();
    // 48 extra wide pixels on each side, doubled, are the 96 columns that take 640 to 832.
    // present() asks for them first; the picture widens only once a row is marked wide.
    EXPECT_EQ(chipset::host.ws_extra, 48);
    EXPECT_EQ(present_info.W, 640);  // no wide rows yet: the first frame is classic
    EXPECT_EQ(present_info.H, 266);
    EXPECT_EQ(present_info.r0, 16);
    run_frames(1);
    chipset::output->wide_rows[100] = 1;  // a row the chipset made wide
    present();
    EXPECT_EQ(present_info.W, 832);
    // Frame row 100 is row 84 after the crop. A row marked 1 keeps the classic picture in its
    // middle, so column 96 is frame column 82.
    EXPECT_EQ(gamepix[(100 - 16) * 832 + 96], chipset::output->picture[100 * FB_COLS + 82]);
    frontend::runner.use_gl = 0;
    present();
    EXPECT_EQ(chipset::host.ws_extra, 0);
    EXPECT_EQ(present_info.W, 640);
    EXPECT_EQ(present_info.H, 288);
}

TEST_F(Screens, PausedMatchShowsTheBannerUnlessTheMenuIsOpen) {
    boot(3);
    frontend::runner.title_reached = 1;
    ASSERT_TRUE(screen_match());
    present();
    EXPECT_EQ(pause_ret(), 0x2DC40u);
    EXPECT_EQ(present_info.banner, 1);
    menu_toggle();
    present();
    EXPECT_EQ(present_info.banner, 0);
    // Closed again before the stack moves, so the missing banner below can only be due to the
    // stack pointer.
    menu_toggle();
    // The same match, its stack elsewhere: no banner.
    cpu::regs().a[7] -= 4;
    present();
    EXPECT_EQ(present_info.banner, 0);
}

}  // namespace
