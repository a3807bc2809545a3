// Switches read once at start-up: NORENDER freezes the picture, SNAP and
// SNAPSTART write PPM snapshots. main() sets them before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chipset/state.h"
#include "debugenv/debug_environment.h"
#include "display_rig.h"

using namespace rig;

namespace {

// Two frames run with bitplane and sprite DMA on and random data in chip memory. The picture and
// the eight plane pointers must come out exactly as they went in.
TEST(Norender, FrameBufferAndPointersNeverChange) {
    reset();
    set(BPLCON0, 0x5200);
    set(DDFSTRT, 0x38);
    set(DDFSTOP, 0xD0);
    set(DIWSTRT, 0x2C81);
    set(DIWSTOP, 0x2CC1);
    // DMAEN, BPLEN and SPREN together, so a frame that did render would draw and also advance the
    // pointers.
    chipset::state->regs.dmacon = 0x0320;
    chipset::state->display.palette[0] = 0x222222;
    fill_random(0, 0x100000, 3);
    for (int p = 0; p < 8; ++p) chipset::state->regs.bplpt[p] = 0x1000 * uint32_t(p);
    // The multiplier is odd, so modulo 2^24 it gives each of the 221184 pixels a different colour,
    // and a stray write can hardly match what was there.
    for (int i = 0; i < FB_ROWS * FB_COLS; ++i)
        chipset::output->picture[i] = uint32_t(i) * 2654435761u & 0xFFFFFF;
    const std::vector<uint32_t> before(chipset::output->picture,
                                       chipset::output->picture + FB_ROWS * FB_COLS);
    run_frame();
    run_frame();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), chipset::output->picture));
    for (int p = 0; p < 8; ++p) EXPECT_EQ(chipset::state->regs.bplpt[p], 0x1000u * uint32_t(p));
}

// Snapshots go to the relative folder frames, so the test moves into a fresh directory of its own.
// The destructor steps back out before deleting it, so the process is not left in a removed
// directory.
struct TempDir {
    std::filesystem::path old, dir;
    TempDir() : old(std::filesystem::current_path()) {
        char name[] = "/tmp/kv_snap_XXXXXX";
        dir = mkdtemp(name);
        std::filesystem::current_path(dir);
    }
    ~TempDir() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

TEST(Snap, EveryTenthFrameFromStartAsP6) {
    TempDir tmp;
    // Without the folder nothing is written and nothing fails.
    bus::clock->frame_no = 100;
    chipset_frame_done();
    EXPECT_FALSE(std::filesystem::exists("frames/f00100.ppm"));

    std::filesystem::create_directory("frames");
    for (int i = 0; i < FB_ROWS * FB_COLS; ++i) chipset::output->picture[i] = 0;
    chipset::output->picture[0] = 0x112233;
    chipset::output->picture[FB_COLS * 287 + 767] = 0xA0B0C0;
    chipset::output->picture[FB_COLS + 5] = 0x010203;
    // Frame 90 is a multiple of 10 but lies before SNAPSTART, so only 100, 110 and 120 in this
    // range give a file.
    for (uint64_t f = 90; f <= 125; ++f) {
        bus::clock->frame_no = f;
        chipset_frame_done();
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("frames")) names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f00100.ppm", "f00110.ppm", "f00120.ppm"}));

    // 15 header bytes plus 768 * 288 * 3 = 663552 bytes of pixels.
    EXPECT_EQ(std::filesystem::file_size("frames/f00110.ppm"), 663567u);
    std::FILE* f = std::fopen("frames/f00110.ppm", "rb");
    ASSERT_TRUE(f);
    std::vector<unsigned char> data(663567);
    ASSERT_EQ(std::fread(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 15), "P6 768 288 255\n");
    const unsigned char* px = data.data() + 15;
    EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{0x11, 0x22, 0x33}));
    // Row 1, column 5 is 3 * (768 + 5) = 2319 bytes past the header, which shows that rows follow
    // each other without padding.
    const size_t second_row = 3 * (FB_COLS + 5);
    EXPECT_EQ(std::vector<int>(px + second_row, px + second_row + 3), (std::vector<int>{1, 2, 3}));
    const size_t last = 3 * size_t(FB_COLS * FB_ROWS - 1);
    EXPECT_EQ(std::vector<int>(px + last, px + last + 3), (std::vector<int>{0xA0, 0xB0, 0xC0}));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("NORENDER", "1", 1);
    setenv("SNAP", "10", 1);
    setenv("SNAPSTART", "100", 1);
    debug_options_load_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
