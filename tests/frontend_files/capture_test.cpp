// Portraits and name plates taken from the selection screen, the title logo
// cut out of the title screen, and the menu logo.
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "chipset/display.h"
#include "chipset/state.h"
#include "files.h"
#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "pictures.h"
#include "settings/settings.h"
#include "standins.h"

namespace {

using kv_test::fs::path;

constexpr uint32_t kKey = 0x000010;  // the selection screen's background

void fb_set(int row, int col, uint32_t c) { chipset::output->picture[row * FB_COLS + col] = c; }
uint32_t fb_get(int row, int col) { return chipset::output->picture[row * FB_COLS + col]; }

// A selection screen: the background colour with a portrait and a name plate
// drawn in it, each a pattern that differs from column to column.
void draw_selection_screen(uint32_t seed) {
    for (int i = 0; i < FB_ROWS * FB_COLS; ++i) chipset::output->picture[i] = kKey;
    // 228 screen columns give 114 portrait pixels, as every second column is taken. Where r + c
    // divides by 5 the background shows through, as at row 80, column 50, so the keying has holes
    // to find. The mask is needed because the product outgrows 24 bits: row 80, column 48 gives
    // 1184 * 0x10101 = 0x4A4A4A0, kept as 0xA4A4A0.
    for (int r = 80; r < 176; ++r)
        for (int c = 48; c < 48 + 228; ++c)
            if ((r + c) % 5) fb_set(r, c, ((r * 7 + c * 13 + seed) * 0x10101u) & 0xFFFFFF);
    // 194 columns give the 97 pixels of the plate. Columns that divide by 7, such as 294, stay
    // background.
    for (int r = 82; r < 110; ++r)
        for (int c = 290; c < 290 + 194; ++c)
            if (c % 7) fb_set(r, c, (0x800000 + r * 256 + c + seed) & 0xFFFFFF);
}

class Capture : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    void SetUp() override {
        std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", dir.str().c_str());
        standin::reset();
        fe_images_reset();
        std::memset(bus::chip(), 0, CHIP_SIZE);
    }
    void TearDown() override { fe_images_reset(); }
    path file(const char* kind, int k) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d.png", kind, k);
        return dir.path / "ritratti" / name;
    }
};

TEST_F(Capture, PortraitIsTakenWhenTheCursorRestedTwentyFramesOnAStillPicture) {
    draw_selection_screen(0);
    fe_images_load();
    standin::select_screen = 1;
    bus::chip()[0x3AA75] = 4;
    // First frame: a new fighter under the cursor; second: a new picture.
    for (int f = 0; f < 21; ++f) fe_capture_after_frame();
    EXPECT_EQ(fe_portrait(4), nullptr) << "19 still frames";
    fe_capture_after_frame();
    ASSERT_NE(fe_portrait(4), nullptr);

    const uint32_t* p = fe_portrait(4);
    const uint32_t* l = fe_plate(4);
    for (int j = 0; j < 96; ++j)
        for (int i = 0; i < 114; ++i) {
            const uint32_t q = fb_get(80 + j, 48 + 2 * i);
            // The background test comes before the fade, so a background pixel is clear in every
            // column; the fade covers only the first 14, with 127 at i = 7.
            const uint32_t a = q == kKey ? 0 : i < 14 ? 255u * i / 14 : 255;
            ASSERT_EQ(p[j * 114 + i], a << 24 | q) << i << "," << j;
        }
    for (int j = 0; j < 28; ++j)
        for (int i = 0; i < 97; ++i) {
            const uint32_t q = fb_get(82 + j, 290 + 2 * i);
            // The plate has no fade: a pixel is either fully opaque or the bare background colour
            // with alpha 0.
            ASSERT_EQ(l[j * 97 + i], q == kKey ? kKey : 0xFF000000u | q) << i << "," << j;
        }
    EXPECT_EQ(standin::art[4].portrait, p);
    EXPECT_EQ(standin::art[4].plate, l);
    EXPECT_EQ(standin::art[4].pw, 114);
    EXPECT_EQ(standin::art[4].lh, 28);

    // The files hold the same pictures, and nothing half-written is left.
    uint32_t* again = img_load(file("ritratto", 4).string().c_str(), 114, 96);
    uint32_t* again_plate = img_load(file("nome", 4).string().c_str(), 97, 28);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again_plate, nullptr);
    EXPECT_EQ(std::memcmp(again, p, 114 * 96 * 4), 0);
    EXPECT_EQ(std::memcmp(again_plate, l, 97 * 28 * 4), 0);
    std::free(again);
    std::free(again_plate);
    for (const auto& e : kv_test::fs::directory_iterator(dir.path / "ritratti"))
        EXPECT_EQ(e.path().extension(), ".png") << e.path();
}

#ifndef _WIN32  // a file-size limit stands in for the full disk
TEST_F(Capture, WriteCutShortLeavesNoPictureToLoad) {
    draw_selection_screen(0);
    standin::select_screen = 1;
    bus::chip()[0x3AA75] = 6;
    // Files may grow to 300 bytes: both PNG files stop half-way.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    small.rlim_cur = 300;
    // By default SIGXFSZ ends the process; when it is ignored, a write past the limit fails with
    // an error instead.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int f = 0; f < 22; ++f) fe_capture_after_frame();
    // The limit is restored before the assertions, since a failing ASSERT leaves the function at
    // once and would pass the limit on to later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    ASSERT_NE(fe_portrait(6), nullptr) << "taken, kept in memory";

    EXPECT_FALSE(kv_test::fs::exists(file("ritratto", 6)));
    EXPECT_FALSE(kv_test::fs::exists(file("nome", 6)));
    EXPECT_TRUE(kv_test::fs::is_empty(dir.path / "ritratti")) << "no temporary file left";
    // So the next start takes it again, and writes it whole.
    fe_images_reset();
    fe_images_load();
    EXPECT_EQ(fe_portrait(6), nullptr);
    for (int f = 0; f < 22; ++f) fe_capture_after_frame();
    uint32_t* again = img_load(file("ritratto", 6).c_str(), 114, 96);
    EXPECT_NE(again, nullptr);
    std::free(again);
}
#endif

TEST_F(Capture, MovingPictureOrOtherScreensTakeNothing) {
    draw_selection_screen(0);
    bus::chip()[0x3AA75] = 2;
    standin::select_screen = 1;
    for (int f = 0; f < 60; ++f) {
        // The spot moves with f from row 80, column 48 to row 139, column 225, and so stays within
        // the portrait's area.
        fb_set(80 + f % 90, 48 + 3 * (f % 70), 0x123456 + f);  // a sampled pixel changes every frame
        fe_capture_after_frame();
    }
    EXPECT_EQ(fe_portrait(2), nullptr);

    // Leaving the screen forgets the fighter; a cursor past 11 is no fighter.
    draw_selection_screen(1);
    for (int f = 0; f < 15; ++f) fe_capture_after_frame();
    // One frame off the screen splits 30 still frames into two runs of 15, and neither reaches the
    // 22 needed.
    standin::select_screen = 0;
    fe_capture_after_frame();
    standin::select_screen = 1;
    for (int f = 0; f < 15; ++f) fe_capture_after_frame();
    EXPECT_EQ(fe_portrait(2), nullptr) << "the stillness count started again";
    bus::chip()[0x3AA75] = 12;
    for (int f = 0; f < 40; ++f) fe_capture_after_frame();
    for (int k = 0; k < 12; ++k) EXPECT_EQ(fe_portrait(k), nullptr);
}

TEST_F(Capture, SavedPortraitsAreLoadedAndAWrongSizeIsTakenAgain) {
    const auto solid = [](int, int) { return 0xFF336699u; };
    pictures::png(file("ritratto", 3), 114, 96, solid);
    pictures::png(file("nome", 3), 97, 28, solid);
    pictures::png(file("ritratto", 5), 120, 96, solid);
    fe_images_load();
    ASSERT_NE(fe_portrait(3), nullptr);
    EXPECT_NE(fe_plate(3), nullptr);
    EXPECT_EQ(fe_portrait(3)[0], 0xFF336699u);
    EXPECT_EQ(standin::art[3].portrait, fe_portrait(3));
    EXPECT_EQ(fe_portrait(5), nullptr) << "120 x 96 is ignored";
    // The load hands fighter 5 over once, with a null picture, even though it has no usable
    // portrait.
    EXPECT_EQ(standin::art[5].calls, 1);
    EXPECT_EQ(standin::art[5].portrait, nullptr);

    draw_selection_screen(0);
    standin::select_screen = 1;
    for (int k : {3, 5}) {
        bus::chip()[0x3AA75] = uint8_t(k);
        for (int f = 0; f < 25; ++f) fe_capture_after_frame();
    }
    // A fresh capture would have alpha 0 in its first pixel, at the start of the fade, so this
    // opaque value can only come from the file.
    EXPECT_EQ(fe_portrait(3)[0], 0xFF336699u) << "a saved portrait is not taken again";
    ASSERT_NE(fe_portrait(5), nullptr);
    uint32_t* reread = img_load(file("ritratto", 5).string().c_str(), 114, 96);
    EXPECT_NE(reread, nullptr) << "the file now has the right size";
    std::free(reread);
}

// The title screen's logo area: a large letter shape in logo colours, small
// specks and a part that only just survives.
void draw_title_screen() {
    for (int i = 0; i < FB_ROWS * FB_COLS; ++i) chipset::output->picture[i] = 0x101830;
    auto block = [](int r0, int c0, int h, int w, uint32_t colour) {
        for (int r = r0; r < r0 + h; ++r)
            for (int c = c0; c < c0 + w; ++c) fb_set(r, c, colour);
    };
    block(50, 200, 20, 30, 0xE0A040);  // 600 pixels
    block(52, 240, 3, 13, 0xF0C060);   // a speck of 39
    block(52, 270, 4, 10, 0xF0C060);   // 40 pixels: kept
    block(75, 300, 1, 1, 0xFFFFFF);    // one white speck
    // Drawn after the large block, since it overwrites part of that block's left edge; blue 255 is
    // far above green + 10 = 138.
    block(60, 200, 4, 4, 0x8080FF);    // bluish: never logo
}

TEST_F(Capture, TitleLogoOpacityFollowsTheColourTest) {
    // Most cases sit just on either side of a limit. 0x96C864 passes the red and blue limits (150,
    // and 100 against 210) and is still clear, with a sum of 1750; 0x8D0000 is logo with a sum of
    // only 423, so a high sum is not demanded of every colour.
    struct Case {
        uint32_t colour;
        bool opaque;
    } cases[] = {
        {0x8D0000, true},  {0x8C0000, false},  // red above 140
        {0xC83C46, true},  {0xC83C47, false},  // blue at most green + 10
        {0x96C864, false}, {0x96F064, false},  // 3R + 6G + B: 1990
        {0x96F364, false}, {0x96F464, true},   // 2008, 2014
        {0xFFFFFF, true},  {0x000000, false},
    };
    for (const Case& c : cases) {
        // Fills the whole cut area, rows 40 to 85 and columns 178 to 345, so px[0], taken from row
        // 40, column 178, can speak for all of it.
        for (int r = 40; r < 86; ++r)
            for (int col = 178; col < 346; ++col) fb_set(r, col, c.colour);
        std::vector<uint32_t> px(168 * 46);
        title_logo_cut(px.data());
        EXPECT_EQ(px[0], (c.opaque ? 0xFF000000u : 0) | c.colour) << std::hex << c.colour;
    }
}

TEST_F(Capture, TitleLogoIsTakenAfterSixtyFramesWithItsOutlineAndWithoutSpecks) {
    draw_title_screen();
    fe_images_load();
    standin::title_screen = 1;
    bus::chip()[0x3AEA2] = 1;
    for (int f = 0; f < 50; ++f) fe_capture_after_frame();
    bus::chip()[0x3AEA2] = 0;
    fe_capture_after_frame();  // the count starts again
    bus::chip()[0x3AEA2] = 3;
    for (int f = 0; f < 59; ++f) fe_capture_after_frame();
    // 109 frames with the byte set have passed, but only 59 in a row.
    EXPECT_EQ(frontend::runner.captured_title_logo, nullptr);
    fe_capture_after_frame();
    ASSERT_NE(frontend::runner.captured_title_logo, nullptr);

    // Takes screen positions and gives the pixel of the 168 x 46 cut, whose corner is row 40,
    // column 178: (50, 200) becomes 10 * 168 + 22 = 1702.
    auto at = [](int fb_row, int fb_col) { return frontend::runner.captured_title_logo[(fb_row - 40) * 168 + (fb_col - 178)]; };
    EXPECT_EQ(at(50, 200), 0xFFE0A040u);
    EXPECT_EQ(at(55, 275), 0xFFF0C060u) << "a group of 40 stays";
    EXPECT_EQ(at(53, 245), 0x00F0C060u) << "a speck of 39 goes";
    EXPECT_EQ(at(75, 300), 0x00FFFFFFu);
    EXPECT_EQ(at(60, 201), 0xFF200808u) << "bluish pixels inside the outline";
    EXPECT_EQ(at(48, 200), 0xFF200808u) << "two rows above: outline";
    EXPECT_EQ(at(47, 200), 0x00101830u) << "three rows above: clear";
    // Row 50 is two rows above the speck's top row, 52, where an outline would reach; the specks
    // must therefore go before the outline is drawn.
    EXPECT_EQ(at(50, 245), 0x00101830u) << "a removed speck draws no outline";

    uint32_t* file_logo = img_load((dir.path / "super.png").string().c_str(), 168, 46);
    ASSERT_NE(file_logo, nullptr);
    EXPECT_EQ(std::memcmp(file_logo, frontend::runner.captured_title_logo, 168 * 46 * 4), 0);
    std::free(file_logo);
    if (const char* out = std::getenv("KV_TEST_PICTURES")) kv_test::fs::copy_file(dir.path / "super.png", path(out) / "super.png", kv_test::fs::copy_options::overwrite_existing);

    // The next start loads it and takes no other.
    fe_images_reset();
    fe_images_load();
    ASSERT_NE(frontend::runner.captured_title_logo, nullptr);
    const auto written = kv_test::fs::last_write_time(dir.path / "super.png");
    // The title flag and the byte 3 are still set, so the loaded logo is what keeps these 80
    // frames from taking this other picture.
    draw_selection_screen(0);
    for (int f = 0; f < 80; ++f) fe_capture_after_frame();
    EXPECT_EQ(kv_test::fs::last_write_time(dir.path / "super.png"), written);
}

TEST_F(Capture, TributeLogoHasSoftEdgesAndIsBuiltOnce) {
    fe_images_load();
    settings::current.tribute = 1;
    tribute_menu_logo();
    ASSERT_NE(standin::logo.px, nullptr);
    ASSERT_EQ(standin::logo.w, 320);
    ASSERT_EQ(standin::logo.h, 138);
    const uint32_t* t = standin::logo.px;
    // The sides fade over 16 columns: x = 8 gives 255 * 8 / 16 = 127, and x = 304 mirrors x = 15
    // with 239. The bottom fade starts at row 123 with 255 * 14 / 16 = 223 and ends at 0 in row
    // 137. In a corner the two multiply: 127 * 7 / 16 = 55 at (8, 130).
    struct Case {
        int x, y;
        uint32_t alpha;
    } cases[] = {
        {0, 50, 0},     {8, 50, 127},   {15, 50, 239}, {16, 50, 255}, {303, 50, 255}, {304, 50, 239},
        {319, 50, 0},   {100, 122, 255}, {100, 123, 223}, {100, 137, 0}, {8, 130, 55},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t[c.y * 320 + c.x] >> 24, c.alpha) << c.x << "," << c.y;
        EXPECT_EQ(t[c.y * 320 + c.x] & 0xFFFFFF, 0x102030u);
    }
    settings::current.tribute = 0;
    tribute_menu_logo();
    EXPECT_EQ(standin::logo.px, nullptr) << "the embedded logo does not decode here";
    settings::current.tribute = 1;
    tribute_menu_logo();
    // The same pointer comes back after the switch off and on, so the picture must stay allocated
    // while another logo is shown.
    EXPECT_EQ(standin::logo.px, t) << "built once";
    EXPECT_EQ(standin::logo.calls, 3);
    settings::current.tribute = 0;
}

}  // namespace
