// The side panels and the pause banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "data/kv_moves.h"
#include "lang/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "menu_test.h"

namespace {

struct Place {
  int m, pw, ph, lx, rx;
};

// Where the two panels go for an overlay W x H with the picture between left and right.
Place place(int W, int H, int left, int right) {
  Place p;
  p.m = left / 22 + 2;
  p.pw = left - 2 * p.m;
  p.ph = H - 2 * p.m;
  p.lx = p.m;
  if (p.pw > 0.62 * p.ph) {
    p.pw = int(0.62 * p.ph);
    p.lx = (left - p.pw) / 2;
  }
  p.rx = right + (W - right - p.pw) / 2;
  return p;
}

Pixels panels(int W, int H, int left, int right, int lf, int rf) {
  Pixels p(W, H);
  panels_invalidate();
  EXPECT_EQ(panels_render(p.px.data(), W, H, left, right, lf, rf), 1);
  return p;
}

}  // namespace

TEST(Panels, TitlesAndContentsForEachPairOfFighters) {
  const int W = 1920, H = 1080, left = 240, right = 1680;
  struct Case {
    int lf, rf;
    const char* title_l;
    const char* title_r;
  } cases[] = {
      {-1, -1, "KELVARO CD32", "REMASTER"},
      {3, -1, "SELEZIONE", "REMASTER"},
      {3, 7, "GIOCATORE 1", "GIOCATORE 2"},
      {-1, 7, "GIOCATORE 1", "GIOCATORE 2"},
  };
  for (const Case& k : cases) {
    for (int lang : {0, 1}) {
      Lang l(lang);
      Pixels got = panels(W, H, left, right, k.lf, k.rf);
      // The same panels drawn one by one with the expected titles; the right
      // fighter mirrored, a right panel without one not.
      Pixels want(W, H);
      Place pl = place(W, H, left, right);
      panel_fit(want.canvas(), pl.lx, pl.m, pl.pw, pl.ph, k.lf, 0, k.title_l);
      panel_fit(want.canvas(), pl.rx, pl.m, pl.pw, pl.ph, k.rf, k.rf >= 0, k.title_r);
      EXPECT_EQ(got.px, want.px) << k.title_l << " / " << k.title_r;
      // And a different title would not match.
      Pixels other(W, H);
      panel_fit(other.canvas(), pl.lx, pl.m, pl.pw, pl.ph, k.lf, 0, "SELEZIONE2");
      panel_fit(other.canvas(), pl.rx, pl.m, pl.pw, pl.ph, k.rf, k.rf >= 0, k.title_r);
      EXPECT_NE(got.px, other.px);
    }
  }
}

TEST(Panels, FighterAndTipsPanelsShowDifferentHeadings) {
  // With a fighter the panel lists the moves, without one the tips; both
  // stop above the content bottom.
  const int w = 300, h = 900;
  for (int f : {-1, 0, 6, 11}) {
    Pixels p(w + 40, h + 40);
    int end = panel_fit(p.canvas(), 20, 20, w, h, f, 0, "T");
    EXPECT_LE(end, 20 + h);
    Pixels blank(w + 40, h + 40);
    EXPECT_NE(p.px, blank.px);
  }
  Pixels a(340, 940), b(340, 940);
  panel_fit(a.canvas(), 20, 20, 300, 900, 0, 0, "T");
  panel_fit(b.canvas(), 20, 20, 300, 900, -1, 0, "T");
  EXPECT_NE(a.px, b.px);
}

TEST(Panels, MirroredInputsSwapLeftAndRight) {
  Font s = body_font(20);
  const int d = 40, g = 8;
  Pixels mirrored(600, 60), plain(600, 60), other(600, 60);
  input_row(mirrored.canvas(), "6 3 2 1 4+F", 5, 5, d, g, s, 1);
  input_row(plain.canvas(), "4 1 2 3 6+F", 5, 5, d, g, s, 0);
  input_row(other.canvas(), "6 3 2 1 4+F", 5, 5, d, g, s, 0);
  EXPECT_EQ(mirrored.px, plain.px);
  EXPECT_NE(mirrored.px, other.px);
}

TEST(Panels, HeldDirectionShowsItsSeconds) {
  Font s = body_font(20);
  const int d = 40, g = 8, x = 5, ty = 5;
  Pixels got(600, 60), want(600, 60);
  input_row(got.canvas(), "4h1 6+F", x, ty, d, g, s, 0);
  // A left arrow, "1s" beside it on the icon's bottom, then 6, "+" and the button.
  input_row(want.canvas(), "4", x, ty, d, 0, s, 0);
  int w1 = text_raw(want.canvas(), s, x + d + 1, ty + d - s.height, "1s", 0, 255, 210, 120);
  input_row(want.canvas(), "6+F", x + d + w1 + 2 + g, ty, d, g, s, 0);
  EXPECT_EQ(got.px, want.px);
}

TEST(Panels, ArrowsPointAlongTheirAngles) {
  // A pixel inside the arrow head, fully covered, and the pixel opposite it
  // through the centre, which holds only the key cap.
  const int d = 60;
  struct Case {
    const char* in;
    int x, y;
  } cases[] = {{"6", 39, 36}, {"4", 20, 23}, {"8", 36, 20}, {"2", 23, 39}};
  Font s = body_font(10);
  for (const Case& k : cases) {
    Pixels p(d, d);
    input_row(p.canvas(), k.in, 0, 0, d, 0, s, 0);
    EXPECT_TRUE(p.is(k.x, k.y, 236, 190, 110, 255)) << k.in;
    EXPECT_TRUE(p.is(d - 1 - k.x, d - 1 - k.y, 40, 30, 22, 255)) << k.in;
    EXPECT_TRUE(p.is(0, 0, 0, 0, 0, 0)) << k.in;  // the cap has round corners
  }
}

TEST(Panels, NarrowBandStartsAtTheMarginWideBandIsCentred) {
  struct Case {
    int W, H, left, right;
    bool centred;
  } cases[] = {
      {1600, 1000, 200, 1400, false},  // pw 180 <= 0.62 ph
      {3000, 800, 1100, 1900, true},   // pw would be 1096: limited to 0.62 x 700
  };
  for (const Case& k : cases) {
    Pixels p = panels(k.W, k.H, k.left, k.right, -1, -1);
    Place pl = place(k.W, k.H, k.left, k.right);
    EXPECT_EQ(pl.lx != pl.m, k.centred);
    int mid = pl.m + pl.ph / 2;
    EXPECT_TRUE(p.is(pl.lx, mid, 214, 158, 82, 255));
    EXPECT_TRUE(p.is(pl.lx + pl.pw - 1, mid, 214, 158, 82, 255));
    EXPECT_TRUE(p.is(pl.lx - 1, mid, 0, 0, 0, 0));
    EXPECT_TRUE(p.is(pl.rx, mid, 214, 158, 82, 255));
    EXPECT_TRUE(p.is(pl.rx + pl.pw, mid, 0, 0, 0, 0));
  }
}

TEST(Panels, PortraitIsFlippedForTheRightFighter) {
  std::vector<uint32_t> port(114 * 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 114; ++x) port[size_t(y) * 114 + x] = x < 57 ? 0xFFFF0000u : 0xFF0000FFu;
  panels_set_art(4, port.data(), 114, 96, nullptr, 0, 0);
  const int W = 1920, H = 1080, left = 240, right = 1680;
  Pixels p = panels(W, H, left, right, 4, 4);
  Place pl = place(W, H, left, right);
  double u = std::min(pl.pw / 100.0, pl.ph / 170.0);
  int ixl = pl.lx + int(7 * u), ixr = pl.rx + int(7 * u), iw = pl.pw - int(14 * u);
  int cy = pl.m + int(6 * u) + body_font(int(5.6 * u)).height + int(2 * u);
  int py = cy + 10;
  // Bilinear weights may sum to a hair below one, so allow a unit.
  auto red = [&](int x) { return p.at(x, py)[0] >= 254 && p.at(x, py)[2] <= 1; };
  auto blue = [&](int x) { return p.at(x, py)[2] >= 254 && p.at(x, py)[0] <= 1; };
  EXPECT_TRUE(red(ixl + 3));
  EXPECT_TRUE(blue(ixl + iw - 4));
  EXPECT_TRUE(blue(ixr + 3));
  EXPECT_TRUE(red(ixr + iw - 4));
  panels_set_art(4, nullptr, 0, 0, nullptr, 0, 0);
  // Indices outside 0-11 are ignored.
  panels_set_art(12, port.data(), 114, 96, nullptr, 0, 0);
  panels_set_art(-1, port.data(), 114, 96, nullptr, 0, 0);
}

TEST(Panels, RepaintOnlyWhenSomethingChanged) {
  Pixels p(1920, 1080);
  panels_invalidate();
  EXPECT_EQ(panels_render(p.px.data(), 1920, 1080, 240, 1680, 1, 2), 1);
  p.px[0] = 9;
  EXPECT_EQ(panels_render(p.px.data(), 1920, 1080, 240, 1680, 1, 2), 0);
  EXPECT_EQ(p.px[0], 9);
  EXPECT_EQ(panels_render(p.px.data(), 1920, 1080, 240, 1680, 1, 3), 1);
  EXPECT_EQ(panels_render(p.px.data(), 1920, 1080, 240, 1680, 1, 3), 0);
  EXPECT_EQ(panels_render(p.px.data(), 1920, 1080, 241, 1680, 1, 3), 1);
  panels_invalidate();
  EXPECT_EQ(panels_render(p.px.data(), 1920, 1080, 241, 1680, 1, 3), 1);
}

TEST(Panels, TooNarrowBandsDrawNothing) {
  Pixels p(800, 600);
  panels_invalidate();
  EXPECT_EQ(panels_render(p.px.data(), 800, 600, 4, 796, -1, -1), 1);
  for (uint8_t v : p.px) ASSERT_EQ(v, 0);
}

TEST(PauseBanner, FramedAndCentredOverWhatIsThere) {
  // A wide picture area: the banner keeps its proportions of it.
  Pixels p(1000, 800, 0);
  for (size_t i = 3; i < p.px.size(); i += 4) p.px[i] = 255;  // an opaque picture underneath
  pause_banner(p.px.data(), 1000, 800, 100, 900, 200, 600);
  int bw = 800 * 56 / 100, bh = 400 * 34 / 100;
  int bx = 100 + (800 - bw) / 2;
  double f = bw / 100.0;
  Font T = title_font(int(14 * f)), L = body_font(int(4.6 * f));
  int need = int(6 * f) + T.height + 3 * L.height + 2 * int(1.2 * f) + int(f * 0.5) + 2 + int(f * 0.7) + 2;
  bh = std::max(bh, need);
  int by = 200 + (400 - bh) / 2;
  int bt = int(f * 0.5) + 1;
  EXPECT_TRUE(p.is(bx, by + bh / 2, 214, 158, 82, 255));
  EXPECT_TRUE(p.is(bx + bt - 1, by + bh / 2, 214, 158, 82, 255));
  EXPECT_FALSE(p.is(bx + bt, by + bh / 2, 214, 158, 82, 255));
  EXPECT_TRUE(p.is(bx + bw - 1, by + bh / 2, 214, 158, 82, 255));
  EXPECT_TRUE(p.is(bx + bw / 2, by + bh - 1, 214, 158, 82, 255));
  EXPECT_TRUE(p.is(5, 5, 0, 0, 0, 255));  // outside the banner nothing changed
  // "PAUSA" is drawn in the fire style: its lightest colours show in the banner.
  bool fire = false;
  for (int y = by; y < by + bh; ++y)
    for (int x = bx; x < bx + bw; ++x) {
      const uint8_t* q = p.at(x, y);
      fire |= q[0] == 255 && q[1] >= 210 && q[3] == 255;
    }
  EXPECT_TRUE(fire);
}

TEST(PauseBanner, ItsLinesStayInsideTheFrameOverA43Picture) {
  // 34 % of a 4:3 picture's height is too little for the title and three
  // lines: the banner grows so the last line ends above the inner line.
  for (auto [W, H] : {std::pair{1440, 1080}, std::pair{960, 720}, std::pair{640, 480}}) {
    Pixels p(W, H);
    pause_banner(p.px.data(), W, H, 0, W, 0, H);
    int bw = W * 56 / 100;
    double f = bw / 100.0;
    // The bottom inner line, found beside the frame's left edge, clear of text.
    int bx = (W - bw) / 2, line_y = -1;
    int R = int(f * 1.6) + 2;
    for (int y = H - 1; y >= 0 && line_y < 0; --y)
      if (p.is(bx + R + 2, y, 70, 140, 255, 255) && p.is(bx + R + 6, y, 70, 140, 255, 255)) line_y = y;
    ASSERT_GT(line_y, 0) << W;
    // No text pixel (light, opaque) on or below the inner line, between the
    // corner medallions.
    for (int y = line_y; y < H; ++y)
      for (int x = bx + R + 1; x < bx + bw - R - 1; ++x) {
        const uint8_t* q = p.at(x, y);
        ASSERT_FALSE(q[0] > 200 && q[1] > 150 && q[3] == 255 && !(q[0] == 214 && q[1] == 158))
            << W << " at " << x << "," << y;
      }
  }
}

TEST(Panels, NeutralFiveIsADotNotAnArrow) {
  // "5" is the stick at rest: a cap with a round dot in the middle, the same
  // mirrored, and unlike the right arrow its table angle would give.
  const int d = 60;
  Font s = body_font(10);
  Pixels five(d, d), mirrored(d, d), right(d, d);
  input_row(five.canvas(), "5", 0, 0, d, 0, s, 0);
  input_row(mirrored.canvas(), "5", 0, 0, d, 0, s, 1);
  input_row(right.canvas(), "6", 0, 0, d, 0, s, 0);
  EXPECT_EQ(five.px, mirrored.px);
  EXPECT_NE(five.px, right.px);
  EXPECT_TRUE(five.is(d / 2, d / 2, 236, 190, 110, 255));
  EXPECT_TRUE(five.is(39, 36, 40, 30, 22, 255));  // where the right arrow's head would be
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x)
      if (five.at(x, y)[0] == 236) {
        EXPECT_LT(std::hypot(x + 0.5 - d / 2.0, y + 0.5 - d / 2.0), 0.2 * d / 2 + 1);
      }
}

TEST(Panels, ContentIsMadeSmallerOnlyWhenItWouldNotFit) {
  std::vector<uint32_t> port(114 * 96, 0xFF405060u);
  for (int k = 0; k < 12; ++k) panels_set_art(k, port.data(), 114, 96, nullptr, 0, 0);
  struct Case {
    int w, h;
    bool fits_at_full_size;
  } cases[] = {{216, 1056, true}, {654, 1056, false}, {300, 500, false}, {120, 900, true}};
  for (const Case& k : cases) {
    for (int f : {0, 6, 11, -1}) {
      Pixels p(k.w + 20, k.h + 20);
      int end = panel_fit(p.canvas(), 10, 10, k.w, k.h, f, f == 6, "T");
      Canvas none{p.px.data(), 0, 0};
      int full = panel_one(none, 10, 10, k.w, k.h, f, f == 6, "T", 0, 1.0);
      int bottom = 10 + k.h - int(0.04 * k.h);
      if (full <= bottom) {
        // Fitting content keeps the full size: the same pixels as panel_one at scale 1.
        int gap = std::min((bottom - full) / 5, k.h / 25);
        Pixels q(k.w + 20, k.h + 20);
        panel_one(q.canvas(), 10, 10, k.w, k.h, f, f == 6, "T", gap, 1.0);
        EXPECT_EQ(p.px, q.px) << k.w << "x" << k.h << " fighter " << f;
      } else {
        EXPECT_FALSE(k.fits_at_full_size) << k.w << "x" << k.h;
      }
      EXPECT_LE(end, bottom) << k.w << "x" << k.h << " fighter " << f;
    }
  }
  for (int k = 0; k < 12; ++k) panels_set_art(k, nullptr, 0, 0, nullptr, 0, 0);
}
