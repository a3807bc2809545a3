// The presenter in a real window (Xvfb with Mesa's software OpenGL): every
// frame is read back through the presenter's own screenshot and compared
// with the picture program's arithmetic done on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "files.h"
#include "gl/gl.h"
#include "reference.h"
#include "window.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using gl_test::Picture;

// Every texel a colour of its own: x in the low 10 bits, y in the next 9,
// and a tag above that tells one picture from the next.
Picture numbered(int w, int h, uint32_t tag = 0) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px[size_t(y) * w + x] = uint32_t(x) | uint32_t(y) << 10 | (tag & 31) << 19;
  return p;
}

// Something to look at: a colour ramp under a checkerboard, a bright grid of
// one-pixel lines and a disc in the middle, so sharp edges, thin lines and
// smooth areas all take part.
Picture pattern(int w, int h) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1)), b = 96;
      if ((x / 24 + y / 24) & 1) r = r / 3, g = g / 3, b = 40;
      if (x % 48 == 0 || y % 48 == 0) r = g = b = 235;
      const int dx = x - w / 2, dy = 2 * (y - h / 2);
      if (dx * dx + dy * dy < 70 * 70) r = 250, g = 60, b = 30;
      p.px[size_t(y) * w + x] = r << 16 | g << 8 | b;
    }
  return p;
}

int channel_delta(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(a >> s & 255) - int(b >> s & 255)));
  return d;
}

class Presenter : public testing::Test {
 protected:
  void SetUp() override {
    look = PictureLook{};
    shot = (dir.path / "shot.bmp").string();
  }
  void TearDown() override { gl_test::close_window(); }

  void open(int w, int h) {
    const std::string err = gl_test::open_window(w, h);
    ASSERT_EQ(err, "");
  }
  Picture present(const Picture& src, const uint8_t* overlay = nullptr, int changed = 0) {
    return gl_test::present_and_shoot(shot, look, src, overlay, changed);
  }

  PictureLook look;
  kv_test::TempDir dir;
  std::string shot;
};

// With the sharp filter each pixel whose centre lies in the picture rectangle
// shows texel floor(uv * size) exactly; everything else is black. Computed here
// in exact integers: a centre that falls exactly on a texel boundary may go
// either way in single precision, so there the texel before is accepted too.
TEST_F(Presenter, SharpShowsTheTexelUnderEachPixel) {
  struct Case {
    int aspect, w, h;
  };
  // One after another in one window: the texture follows each change of
  // size, including a change of the height alone (832 x 266, 640 x 266, 640 x 288).
  constexpr Case cases[] = {{0, 640, 288}, {0, 832, 288}, {0, 640, 288}, {0, 832, 266}, {0, 640, 266},
                            {0, 640, 288}, {1, 640, 288}, {2, 640, 288}, {2, 832, 266}};
  open(1600, 900);
  look.filter = 0;
  uint32_t tag = 0;
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << ", " << c.w << "x" << c.h);
    look.aspect = c.aspect;
    const Picture src = numbered(c.w, c.h, ++tag);
    const Picture got = present(src);
    ASSERT_EQ(got.w, 1600);
    ASSERT_EQ(got.h, 900);
    int vx, vy, vw, vh;
    gl_layout(look, 1600, 900, c.w, c.h, &vx, &vy, &vw, &vh);
    auto pick = [](int p, int v, int size, int src_size, bool* tie) {
      const int64_t num = int64_t(2 * (p - v) + 1) * src_size, den = 2 * int64_t(size);
      *tie = num % den == 0;
      return int(num / den);
    };
    int wrong = 0, ties = 0;
    for (int y = 0; y < 900; ++y)
      for (int x = 0; x < 1600; ++x) {
        const uint32_t g = got.at(x, y);
        const bool inside = x >= vx && x < vx + vw && y >= vy && y < vy + vh;
        if (!inside) {
          if (g != 0 && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " outside is " << std::hex << g;
          continue;
        }
        bool tie_x, tie_y;
        const int tx = pick(x, vx, vw, c.w, &tie_x), ty = pick(y, vy, vh, c.h, &tie_y);
        const int gx = int(g & 1023), gy = int(g >> 10 & 511);
        const bool ok_x = gx == tx || (tie_x && gx == tx - 1), ok_y = gy == ty || (tie_y && gy == ty - 1);
        if (g >> 19 != tag && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is from an older picture";
        ties += (tie_x && gx != tx) || (tie_y && gy != ty);
        if ((!ok_x || !ok_y) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " shows texel " << gx << "," << gy << ", wanted " << tx << "," << ty;
      }
    EXPECT_EQ(wrong, 0);
    std::printf("aspect %d %dx%d: pixel centres on a texel boundary that went to the texel before: %d\n", c.aspect,
                c.w, c.h, ties);
  }
}

// The soft, scanline and CRT looks against the CPU reference. GPU and CPU
// may round differently (Mesa's exp and pow are approximations, a division
// may become a reciprocal) and a pixel centre on a texel or scanline boundary
// may land on either side, so each channel must be within 2 of the reference
// on at least 99.9 % of the pixels. A boundary pixel can be far off, but
// only a few: more than 8 off on at most 0.1 %.
TEST_F(Presenter, FiltersMatchTheReference) {
  struct Case {
    const char* name;
    int filter, scanlines, curvature, mask, glow, vignette, aspect, w, h;
  };
  constexpr Case cases[] = {
      {"soft", 1, 50, 30, 1, 1, 1, 0, 640, 288},
      {"soft_fill", 1, 50, 30, 1, 1, 1, 2, 640, 288},
      {"soft_wide_cropped", 1, 50, 30, 1, 1, 1, 1, 832, 266},
      {"scanline", 2, 50, 30, 1, 1, 1, 0, 640, 288},
      {"scanline_full", 2, 100, 30, 1, 1, 1, 1, 640, 288},
      {"crt", 3, 50, 30, 1, 1, 1, 0, 640, 288},
      {"crt_flat", 3, 50, 0, 1, 1, 0, 0, 640, 288},
      {"crt_bare", 3, 0, 0, 0, 0, 0, 0, 640, 288},
      {"crt_strong", 3, 100, 100, 1, 0, 1, 2, 832, 288},
  };
  open(1600, 900);
  const char* keep = std::getenv("KV_GL_TEST_SHOTS");  // a folder to keep the screenshots in
  for (const Case c : cases) {
    SCOPED_TRACE(c.name);
    look.filter = c.filter, look.scanlines = c.scanlines, look.curvature = c.curvature;
    look.mask = c.mask, look.glow = c.glow, look.vignette = c.vignette, look.aspect = c.aspect;
    const Picture src = pattern(c.w, c.h);
    const Picture got = present(src);
    ASSERT_EQ(got.w, 1600);
    if (keep) std::filesystem::copy_file(shot, std::string(keep) + "/" + c.name + ".bmp",
                                         std::filesystem::copy_options::overwrite_existing);
    const gl_test::Uniforms u = gl_test::uniforms_for(look, 1600, 900, src);
    long off = 0, far = 0;
    int worst = 0;
    for (int y = 0; y < 900; ++y)
      for (int x = 0; x < 1600; ++x) {
        const int d = channel_delta(got.at(x, y), gl_test::reference_pixel(u, src, nullptr, x, y));
        worst = std::max(worst, d);
        off += d > 2;
        far += d > 8;
      }
    const long total = 1600L * 900;
    EXPECT_LE(off * 1000, total) << off << " pixels off by more than 2, worst " << worst;
    EXPECT_LE(far * 1000, total) << far << " pixels off by more than 8";
    std::printf("%-18s pixels off by >2: %ld, by >8: %ld, worst channel delta %d\n", c.name, off, far, worst);
  }
}

// The looks with an overlay whose content lies only beside the picture (side
// panels), in it and beside it (a banner too), and with a logical size other
// than the texture's (the scanlines and the glow follow the logical lines),
// against the same reference and tolerance as above.
TEST_F(Presenter, LooksWithPanelsAndAnotherLogicalSize) {
  struct Case {
    const char* name;
    int filter, aspect, logical_scale, overlay;  // overlay: 0 none, 1 panels, 2 panels and a banner
  };
  constexpr Case cases[] = {
      {"crt_panels", 3, 0, 1, 1},   {"soft_banner", 1, 0, 1, 2},   {"sharp_banner", 0, 0, 1, 2},
      {"crt_banner", 3, 0, 1, 2},   {"crt_logical", 3, 0, 2, 0},   {"scanline_logical", 2, 0, 2, 0},
      {"crt_fill_banner", 3, 2, 1, 2},
  };
  constexpr int W = 1600, H = 900;
  open(W, H);
  const Picture src = pattern(640, 288);
  for (const Case c : cases) {
    SCOPED_TRACE(c.name);
    look = PictureLook{};
    look.filter = c.filter, look.aspect = c.aspect;
    int vx, vy, vw, vh;
    gl_layout(look, W, H, src.w, src.h, &vx, &vy, &vw, &vh);
    std::vector<uint8_t> overlay(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* o = &overlay[(size_t(y) * W + x) * 4];
        const bool panel = y >= 100 && y < 800 && ((x >= 30 && x < vx - 30) || (x >= vx + vw + 30 && x < W - 30));
        const bool banner = c.overlay == 2 && y >= 380 && y < 520 && x >= 500 && x < 1100;
        o[0] = uint8_t(x), o[1] = uint8_t(y), o[2] = 200;
        o[3] = banner ? uint8_t(80 + x % 100) : panel ? uint8_t(255 - y % 128) : 0;
      }
    const uint8_t* ovl = c.overlay ? overlay.data() : nullptr;
    std::remove(shot.c_str());
    gl_shot_path = shot.c_str();
    gl_present(look, src.px.data(), src.w, src.h, src.w * c.logical_scale, src.h * c.logical_scale, ovl, 1);
    const Picture got = gl_test::read_bmp(shot);
    ASSERT_EQ(got.w, W);
    gl_test::Uniforms u = gl_test::uniforms_for(look, W, H, src);
    u.logW = float(src.w * c.logical_scale), u.logH = float(src.h * c.logical_scale);
    long off = 0, far = 0;
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int d = channel_delta(got.at(x, y), gl_test::reference_pixel(u, src, ovl, x, y));
        worst = std::max(worst, d);
        off += d > 2;
        far += d > 8;
      }
    const long total = long(W) * H;
    EXPECT_LE(off * 1000, total) << off << " pixels off by more than 2, worst " << worst;
    EXPECT_LE(far * 1000, total) << far << " pixels off by more than 8";
    std::printf("%-18s pixels off by >2: %ld, by >8: %ld, worst channel delta %d\n", c.name, off, far, worst);
  }
}

// Straight alpha: colour = mix(picture, overlay, alpha); the overlay is
// uploaded again only when it is flagged as changed, and null turns it off.
TEST_F(Presenter, OverlayBlendsWithStraightAlpha) {
  constexpr int W = 1024, H = 600;
  open(W, H);
  look.filter = 0;
  const Picture src = pattern(640, 288);
  auto overlay = [&](int seed) {
    std::vector<uint8_t> o(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* p = &o[(size_t(y) * W + x) * 4];
        p[0] = uint8_t(x + seed), p[1] = uint8_t(y * 3), p[2] = uint8_t(200 - seed);
        // Left quarter transparent, right quarter opaque, a ramp between;
        // bands of rows check that row 0 of the overlay is the top.
        p[3] = x < W / 4 ? 0 : x >= 3 * W / 4 ? 255 : uint8_t((x - W / 4) * 255 / (W / 2));
        if (y < 20) p[3] = 255, p[0] = p[1] = p[2] = uint8_t(seed);
      }
    return o;
  };
  const std::vector<uint8_t> first = overlay(10), second = overlay(90);
  gl_test::Uniforms u = gl_test::uniforms_for(look, W, H, src);
  auto worst_against = [&](const Picture& got, const uint8_t* ovl) {
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        worst = std::max(worst, channel_delta(got.at(x, y), gl_test::reference_pixel(u, src, ovl, x, y)));
    return worst;
  };
  EXPECT_LE(worst_against(present(src, first.data(), 1), first.data()), 1);
  // Not flagged as changed: the first overlay is still the one shown.
  EXPECT_LE(worst_against(present(src, second.data(), 0), first.data()), 1);
  EXPECT_LE(worst_against(present(src, second.data(), 1), second.data()), 1);
  EXPECT_EQ(worst_against(present(src, nullptr, 1), nullptr), 0);
}

// A new drawable size brings a new overlay texture with the overlay's
// contents, whether or not the caller flags it as changed.
TEST_F(Presenter, ResizedWindowTakesTheNewOverlay) {
  open(800, 600);
  look.filter = 0;
  const Picture src = pattern(640, 288);
  auto overlay = [](int w, int h, uint8_t red) {
    std::vector<uint8_t> o(size_t(w) * h * 4);
    for (size_t i = 0; i < o.size(); i += 4) o[i] = red, o[i + 3] = (i / 4) % w < size_t(w) / 2 ? 255 : 0;
    return o;
  };
  const std::vector<uint8_t> small = overlay(800, 600, 50), large = overlay(1000, 700, 200);
  Picture got = present(src, small.data(), 1);
  ASSERT_EQ(got.w, 800);
  EXPECT_EQ(got.at(10, 300), 50u << 16);
  int dw = 0, dh = 0;
  gl_test::resize_window(1000, 700, &dw, &dh);
  ASSERT_EQ(dw, 1000);
  ASSERT_EQ(dh, 700);
  got = present(src, large.data(), 0);
  ASSERT_EQ(got.w, 1000);
  ASSERT_EQ(got.h, 700);
  const gl_test::Uniforms u = gl_test::uniforms_for(look, 1000, 700, src);
  int worst = 0;
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1000; ++x)
      worst = std::max(worst, channel_delta(got.at(x, y), gl_test::reference_pixel(u, src, large.data(), x, y)));
  EXPECT_EQ(worst, 0);
}

// Null pixels at an unchanged size leave the picture as it was.
TEST_F(Presenter, NullPixelsKeepThePicture) {
  open(800, 600);
  look.filter = 0;
  const Picture src = numbered(640, 288);
  const Picture before = present(src);
  const Picture after = present(Picture{640, 288, {}});
  ASSERT_EQ(before.w, 800);
  EXPECT_TRUE(before.px == after.px);
}

// The screenshot of a 1366-wide window: 4,098 bytes of pixels and 2 zero
// bytes a row, the file size field 54 + H x 4,100, bottom row first, and the
// picture itself as drawn.
TEST_F(Presenter, ScreenshotOfAWindowWithPaddedRows) {
  constexpr int W = 1366, H = 768;
  open(W, H);
  look.filter = 0;
  const Picture src = numbered(640, 288);
  const Picture got = present(src);
  const std::vector<uint8_t> f = kv_test::read_bytes(shot);
  auto le32 = [&](size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24; };
  ASSERT_EQ(f.size(), 54u + H * 4100u);
  EXPECT_EQ(le32(2), 54u + H * 4100u);
  EXPECT_EQ(le32(10), 54u);
  EXPECT_EQ(le32(14), 40u);
  EXPECT_EQ(le32(18), uint32_t(W));
  EXPECT_EQ(le32(22), uint32_t(H));
  EXPECT_EQ(le32(26), 1u | 24u << 16);
  for (int y = 0; y < H; ++y) {
    ASSERT_EQ(f[54 + y * 4100 + 4098], 0) << "row " << y;
    ASSERT_EQ(f[54 + y * 4100 + 4099], 0) << "row " << y;
  }
  const gl_test::Uniforms u = gl_test::uniforms_for(look, W, H, src);
  // Top-left texel at the picture's first row, bottom row black bars: orientation.
  int vx, vy, vw, vh;
  gl_layout(look, W, H, 640, 288, &vx, &vy, &vw, &vh);
  EXPECT_EQ(got.at(vx, vy), 0u);  // texel (0, 0) is colour 0
  EXPECT_EQ(got.at(vx + vw - 1, vy + vh - 1), 639u | 287u << 10);
  EXPECT_EQ(got.at(W / 2, H / 2), gl_test::reference_pixel(u, src, nullptr, W / 2, H / 2));
  EXPECT_EQ(got.at(0, 0), 0u);
}

// The path is used for one frame only.
TEST_F(Presenter, ShotPathIsUsedOnce) {
  open(640, 480);
  const Picture src = pattern(640, 288);
  ASSERT_EQ(present(src).w, 640);
  EXPECT_EQ(gl_shot_path, nullptr);
  std::remove(shot.c_str());
  gl_present(look, src.px.data(), 640, 288, 640, 288, nullptr, 0);
  EXPECT_FALSE(std::filesystem::exists(shot));
  EXPECT_EQ(gl_screenshot((dir.path / "missing" / "x.bmp").string().c_str()), 0);
  EXPECT_EQ(gl_screenshot(shot.c_str()), 1);
}

TEST_F(Presenter, VsyncFollowsTheSwitch) {
  open(320, 200);
  // Mesa under Xvfb has no swap control; the switch is checked where it exists.
  if (SDL_GL_SetSwapInterval(0) != 0) GTEST_SKIP() << "no swap control here: " << SDL_GetError();
  gl_set_vsync(1);
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
  gl_set_vsync(0);
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

#ifndef _WIN32
// A window without OpenGL: gl_init says why and fails, and the presenter then
// stays out of the way.
TEST(PresenterInit, FailsOnAWindowWithoutOpenGL) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 320, 200, 0);
  ASSERT_NE(plain, nullptr) << SDL_GetError();
  kv_test::TempDir dir;
  const auto log = dir.path / "stderr.txt";
  std::fflush(stderr);
  const int saved = dup(2);
  std::FILE* f = std::fopen(log.c_str(), "w");
  dup2(fileno(f), 2);
  const int ok = gl_init(plain);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(kv_test::read_text(log).rfind("OpenGL: ", 0), 0u) << kv_test::read_text(log);
  const Picture src = pattern(640, 288);
  gl_present(PictureLook{}, src.px.data(), 640, 288, 640, 288, nullptr, 0);
  EXPECT_EQ(gl_screenshot((dir.path / "x.bmp").c_str()), 0);
  gl_set_vsync(1);
  SDL_DestroyWindow(plain);
}
#endif

}  // namespace
