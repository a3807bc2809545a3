// Portrait and title-logo capture from the frames of a 68k program that
// shows a still selection or title screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/display.h"
#include "chipset/state.h"
#include "files.h"
#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "standins.h"

#ifdef STILL_SCREEN_HUNK
namespace {

using kv_test::fs::path;

// Each test boots the program as KVCD from its own temporary folder, and the captured pictures are
// written to that folder too, so a test can read the files back and compare them with the pictures
// in memory.
class StillScreen : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    void SetUp() override {
        std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", dir.str().c_str());
        standin::reset();
        standin::follow_copper = 1;
        // The captured pictures are global state, so they are dropped before a test and again in
        // TearDown.
        fe_images_reset();
        std::memset(bus::chip(), 0, CHIP_SIZE);
        hle_keep_running = 1;
        hle::state->exited = 0;
        verbose = 0;
        kv_test::fs::copy_file(STILL_SCREEN_HUNK, dir.path / "KVCD");
    }
    void TearDown() override { fe_images_reset(); }
    // Boots the program showing screen `mode`; runs frames with the capture
    // after each, as the main loop does, until done() or 200 frames.
    int run(uint32_t mode, const std::function<bool()>& done) {
        core_start(frontend::runner.data_folder);
        // The mode is stored after core_start and before the first run_frames, so it is in place
        // for the first frame counted here.
        mem_w32(0x1F9000, mode);
        int n = 0;
        // done() is asked before each frame, so the result is the number of frames run until it
        // held. A result of 200 alone does not tell success from giving up, which is why the
        // callers assert the picture as well.
        while (n < 200 && !done()) {
            audio_frame_start();
            run_frames(1);
            fe_capture_after_frame();
            ++n;
        }
        return n;
    }
    void keep_picture(const char* file) {
        if (const char* out = std::getenv("KV_TEST_PICTURES"))
            kv_test::fs::copy_file(dir.path / file, path(out) / path(file).filename(),
                                   kv_test::fs::copy_options::overwrite_existing);
    }
};

uint32_t fb_at(int row, int col) { return chipset::output->picture[row * FB_COLS + col]; }

TEST_F(StillScreen, SelectionScreenGivesThePortraitAndNamePlateOfTheFighterUnderTheCursor) {
    fe_images_load();
    const int frames = run(0, [] { return fe_portrait(7) != nullptr; });
    ASSERT_NE(fe_portrait(7), nullptr) << "after " << frames << " frames";
    // One frame for a new fighter, one for a new picture and 20 still ones make 22 at the least.
    EXPECT_GE(frames, 22);
    const uint32_t key = fb_at(2, 300) & 0xFFFFFF;
    const uint32_t* p = fe_portrait(7);
    int opaque = 0, clear = 0;
    for (int j = 0; j < 96; ++j)
        for (int i = 0; i < 114; ++i) {
            const uint32_t q = fb_at(80 + j, 48 + 2 * i) & 0xFFFFFF;
            // The left 14 columns fade in: i = 0 gives 0, i = 7 gives 127, i = 13 gives 236.
            // Column 0 therefore counts as clear even where the figure covers it.
            const uint32_t a = q == key ? 0 : i < 14 ? 255u * i / 14 : 255;
            ASSERT_EQ(p[j * 114 + i], a << 24 | q) << i << "," << j;
            (a ? opaque : clear)++;
        }
    EXPECT_GT(opaque, 2000) << "the figure was seen";
    EXPECT_GT(clear, 2000) << "the background was keyed out";
    uint32_t* file = img_load((dir.path / "ritratti/ritratto07.png").string().c_str(), 114, 96);
    uint32_t* plate = img_load((dir.path / "ritratti/nome07.png").string().c_str(), 97, 28);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(std::memcmp(file, p, 114 * 96 * 4), 0);
    EXPECT_EQ(std::memcmp(plate, fe_plate(7), 97 * 28 * 4), 0);
    std::free(file);
    std::free(plate);
    EXPECT_EQ(standin::art[7].portrait, p);
    keep_picture("ritratti/ritratto07.png");
    keep_picture("ritratti/nome07.png");
}

TEST_F(StillScreen, TitleScreenGivesTheLogo) {
    fe_images_load();
    const int frames = run(1, [] { return frontend::runner.captured_title_logo != nullptr; });
    ASSERT_NE(frontend::runner.captured_title_logo, nullptr) << "after " << frames << " frames";
    EXPECT_GE(frames, 60);
    int solid = 0, outline = 0;
    for (int i = 0; i < 168 * 46; ++i) {
        // The outline is opaque too, so its colour is tested first; otherwise it would be counted
        // as solid.
        if (frontend::runner.captured_title_logo[i] == 0xFF200808u)
            ++outline;
        else if (frontend::runner.captured_title_logo[i] >> 24)
            ++solid;
    }
    // 3840 - 168 - 200: more than 3472 of the 7728 pixels must be solid.
    EXPECT_GT(solid, 64 * 30 * 2 - 6 * 14 * 2 - 200) << "the logo shape, at full horizontal resolution";
    EXPECT_GT(outline, 300);
    uint32_t* file = img_load((dir.path / "super.png").string().c_str(), 168, 46);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::memcmp(file, frontend::runner.captured_title_logo, 168 * 46 * 4), 0);
    std::free(file);
    keep_picture("super.png");
}

}  // namespace
#endif
