// The picture through the real OpenGL presenter (Mesa under the test's own
// X server): with the sharp filter in 4:3 mode every window pixel inside the
// picture rectangle is exactly the texel the layout picks, for the classic
// picture and for the wide, cropped picture of a match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "chipset/display.h"
#include "chipset/state.h"
#include "files.h"
#include "frontend/fe_internal.h"
#include "gl/gl.h"
#include "hle/hle.h"
#include "menu/menu.h"
#include "settings/settings.h"

namespace {

using kv_test::le32;

struct Presenter : ::testing::Test {
    kv_test::TempDir dir;
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        frontend::runner.window = SDL_CreateWindow("t", 0, 0, 1600, 900, SDL_WINDOW_OPENGL);
        ASSERT_NE(frontend::runner.window, nullptr) << SDL_GetError();
        ASSERT_EQ(gl_init(frontend::runner.window), 1);
        frontend::runner.use_gl = 1;
        settings::current = Settings{};
        settings::current.filter = 0;
        settings::current.aspect = 0;
        settings::current.panels = 0;
        std::memset(bus::chip(), 0, CHIP_SIZE);
        frontend::runner.title_reached = 0;
        if (menu_is_open()) menu_toggle();
        // Every source pixel its own colour.
        for (int r = 0; r < FB_ROWS; ++r) {
            for (int c = 0; c < FB_COLS; ++c)
                chipset::output->picture[r * FB_COLS + c] =
                    (uint32_t(r) * 7919u + uint32_t(c) * 104729u) & 0xFFFFFF;
            for (int i = 0; i < WS_COLS; ++i)
                chipset::output->wide[r * WS_COLS + i] =
                    (uint32_t(r) * 15485863u + uint32_t(i) * 32452843u) & 0xFFFFFF;
            chipset::output->wide_rows[r] = uint8_t(r % 3);
        }
    }
    void TearDown() override {
        frontend::runner.use_gl = 0;
        SDL_DestroyWindow(frontend::runner.window);
        frontend::runner.window = nullptr;
        SDL_Quit();
    }
    // Presents with a screenshot and compares the picture rectangle with
    // gamepix texel by texel; returns the number of differing pixels.
    int shot_matches_gamepix() {
        const std::string path = dir.str() + "/shot.bmp";
        std::remove(path.c_str());
        gl_shot_path = path.c_str();
        present();
        const PresentInfo p = present_info;
        const auto b = kv_test::read_bytes(path);
        EXPECT_GE(b.size(), 54u);
        if (b.size() < 54) return -1;
        const int w = int(le32(b, 18)), h = int(le32(b, 22));
        EXPECT_EQ(w, p.w);
        EXPECT_EQ(h, p.h);
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        int bad = 0;
        for (int y = p.y; y < p.y + p.dh; ++y)
            for (int x = p.x; x < p.x + p.dw; ++x) {
                // The texel under the pixel's centre, in single precision.
                const float u = (float(x) + 0.5f - float(p.x)) / float(p.dw);
                const float v = (float(y) + 0.5f - float(p.y)) / float(p.dh);
                const int tx = std::min(p.W - 1, int(std::floor(u * float(p.W))));
                const int ty = std::min(p.H - 1, int(std::floor(v * float(p.H))));
                const size_t o = 54 + size_t(h - 1 - y) * row + size_t(x) * 3;
                const uint32_t got = uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 1]) << 8 | b[o];
                if (got != (gamepix[size_t(ty) * size_t(p.W) + size_t(tx)] & 0xFFFFFF) && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " texel " << tx << "," << ty;
            }
        // Outside the rectangle: black bars.
        if (p.x > 0) {
            const size_t o = 54 + size_t(h / 2) * row;
            EXPECT_EQ(b[o] | b[o + 1] | b[o + 2], 0);
        }
        return bad;
    }
};

TEST_F(Presenter, SharpClassicPictureIsExactlyItsTexels) {
    EXPECT_EQ(shot_matches_gamepix(), 0);
    EXPECT_EQ(present_info.W, 640);
    EXPECT_EQ(present_info.H, 288);
    EXPECT_EQ(present_info.x, 266);
    EXPECT_EQ(present_info.dw, 1067);
}

TEST_F(Presenter, SharpWideCroppedMatchIsExactlyItsTexels) {
    frontend::runner.title_reached = 1;
    bus::chip()[0x195EEE] = 2;
    bus::chip()[0x195EEF] = 9;
    settings::current.widescreen = 1;
    settings::current.crop = 1;
    EXPECT_EQ(shot_matches_gamepix(), 0);
    EXPECT_EQ(present_info.W, 832);
    EXPECT_EQ(present_info.H, 266);
    EXPECT_EQ(chipset::host.ws_extra, 48);
}

TEST_F(Presenter, F12TwiceInASecondKeepsBothScreenshots) {
    // The F12 path with the presenter: the file is the presenter's own BMP.
    std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", dir.str().c_str());
    fe_screenshot();
    fe_screenshot();  // the same second: both kept
    int n = 0;
    for (const auto& e : kv_test::fs::directory_iterator(dir.path / "screenshot")) {
        const auto b = kv_test::read_bytes(e.path());
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(le32(b, 18), 1600u);
        EXPECT_EQ(le32(b, 2), 54u + 900u * 4800u);
        ++n;
    }
    EXPECT_EQ(n, 2);
}

}  // namespace

namespace {

std::vector<uint8_t> shot_of_next_frame(const std::string& path) {
    std::remove(path.c_str());
    gl_shot_path = path.c_str();
    present();
    return kv_test::read_bytes(path);
}

// A notice on screen while the window changes size: the overlay made for
// the new size shows it again at once, not an empty overlay.
TEST_F(Presenter, NoticeIsRepaintedAtTheNewSizeAfterAResize) {
    const std::string path = dir.str() + "/shot.bmp";
    fe_notice("Prova", "un avviso sopra il quadro");
    shot_of_next_frame(path);
    SDL_SetWindowSize(frontend::runner.window, 1200, 700);
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(frontend::runner.window, &w, &h);
    if (w != 1200 || h != 700) GTEST_SKIP() << "the window manager kept the size " << w << "x" << h;
    const auto after_resize = shot_of_next_frame(path);
    ASSERT_EQ(present_info.w, 1200);
    EXPECT_EQ(present_info.notice, 1);
    fe_notice("Prova", "un avviso sopra il quadro");  // a new notice: painted afresh
    const auto fresh = shot_of_next_frame(path);
    ASSERT_GE(fresh.size(), 54u);
    EXPECT_EQ(le32(fresh, 18), 1200u);
    EXPECT_TRUE(after_resize == fresh) << "the frame after the resize lost the notice";
}

}  // namespace
