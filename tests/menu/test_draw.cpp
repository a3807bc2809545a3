// The drawing operations against their arithmetic, pixel by pixel.
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "lang/lang.h"
#include "menu_test.h"

// Each test paints on a small Pixels canvas and compares it with values worked out from the
// formula, with a simpler drawing of the same thing, or with the font library's own numbers. The
// tests climb from put(), which blends one pixel, through UTF-8 decoding and font metrics to text,
// wrapped paragraphs, scaled images and the framed box. ink(), footprint() and lines_of() reduce a
// canvas to a box, a set of pixels or a number of lines by looking at alpha alone, so they need
// one that started transparent.
TEST(Put, BlendsStraightAlphaInIntegers) {
  struct Case {
    uint8_t dst[4];
    int r, g, b, a;
    // In the half over half case red is 255 * 128 / 191 = 170 and blue 255 * 63 / 191 = 84, both
    // cut down to whole numbers.
    uint8_t out[4];
  } cases[] = {
      {{10, 20, 30, 40}, 200, 100, 50, 255, {200, 100, 50, 255}},  // opaque replaces
      {{0, 0, 0, 0}, 200, 100, 50, 128, {200, 100, 50, 128}},      // over transparent keeps colour
      // over opaque: k = 127 * 255 / 255 = 127, out alpha 255, (200*128 + 0*127)/255
      {{0, 0, 0, 255}, 200, 100, 50, 128, {100, 50, 25, 255}},
      // half over half: k = 127*128/255 = 63, out alpha 191
      {{0, 0, 255, 128}, 255, 0, 0, 128, {170, 0, 84, 191}},
      {{1, 2, 3, 4}, 9, 9, 9, 0, {1, 2, 3, 4}},  // alpha 0: nothing
  };
  for (const Case& k : cases) {
    Pixels p(1, 1);
    std::copy(k.dst, k.dst + 4, p.px.begin());
    put(p.canvas(), 0, 0, k.r, k.g, k.b, k.a);
    EXPECT_TRUE(p.is(0, 0, k.out[0], k.out[1], k.out[2], k.out[3]))
        << int(p.px[0]) << " " << int(p.px[1]) << " " << int(p.px[2]) << " " << int(p.px[3]);
  }
}

TEST(Put, OutsideTheCanvasWritesNothing) {
  // The fill of 7 differs from the 255 written below, so a stray write shows.
  Pixels p(3, 2, 7);
  // A point is out on one axis only, so both have to be checked. Testing the buffer index would
  // not do: (3, 0) has index 3, which is the valid pixel (0, 1).
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {1000000, 1}};
  for (auto [x, y] : outside) put(p.canvas(), x, y, 255, 255, 255, 255);
  for (uint8_t v : p.px) EXPECT_EQ(v, 7);
}

TEST(Utf8, DecodesAndNeverPassesTheEnd) {
  struct Case {
    const char* s;
    std::vector<uint32_t> cps;
  } cases[] = {
      {"S\xC3\xAC", {0x53, 0xEC}},                 // "Sì"
      {"\xE2\x82\xAC!", {0x20AC, 0x21}},           // three bytes
      {"\xF0\x9F\x98\x80", {0x1F600}},             // four bytes
      {"a\xC3", {0x61, 0x3}},                      // cut short by the NUL
      {"\xF0\x9F", {0x1F}},                        // the same for four bytes
      {"\x80x", {0x80, 0x78}},                     // a stray continuation byte is itself
  };
  // A lead byte gives its low bits and a continuation byte adds six more: C3 AC is 3 * 64 + 0x2C =
  // 0xEC. When the text ends early, the bits gathered so far are the result, so F0 9F gives 0x1F.
  for (const Case& k : cases) {
    const char* p = k.s;
    std::vector<uint32_t> got;
    while (*p) got.push_back(utf8_next(&p));
    EXPECT_EQ(got, k.cps) << k.s;
    // The pointer has to rest on the NUL; one step further and the loop above would read beyond
    // the string.
    EXPECT_EQ(p, k.s + std::strlen(k.s));
  }
}

TEST(Fonts, MetricsFollowTheEmSize) {
  struct Case {
    bool title;
    int px, ascent, height;
  } cases[] = {{false, 20, 20, 24}, {true, 20, 24, 30}, {false, 43, 43, 52}, {true, 40, 47, 60}};
  // The Wrap cases below count on the first row: they write the body line height at size 20 as a
  // plain 24.
  for (const Case& k : cases) {
    Font f = k.title ? title_font(k.px) : body_font(k.px);
    EXPECT_EQ(f.ascent, k.ascent) << k.px;
    EXPECT_EQ(f.height, k.height) << k.px;
  }
}

TEST(TextWidth, EmptyIsZeroAndTranslatedTextsMeasureInEnglish) {
  Font f = body_font(20);
  EXPECT_EQ(text_w(f, ""), 0);
  Lang en(1);
  // text_w() looks the text up in the interface language before measuring, while text_w_raw()
  // measures the bytes as given.
  EXPECT_EQ(text_w(f, "COMANDI"), text_w_raw(f, "CONTROLS"));
  // Rules out that the check above holds merely because both words are equally wide.
  EXPECT_NE(text_w(f, "COMANDI"), text_w_raw(f, "COMANDI"));
}

namespace {

struct Box {
  // Starts inside out, so the first inked pixel sets all four edges; without ink x1 and y1 stay
  // -1.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
};

Box ink(const Pixels& p) {
  Box b;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.at(x, y)[3]) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

}  // namespace

TEST(Text, PenStartsAtXAndTheBaselineLiesAtYPlusAscent) {
  for (int size : {14, 20, 37}) {
    Font f = body_font(size);
    Pixels p(200, 120);
    text(p.canvas(), f, 30, 20, "I", 0, 255, 255, 255);
    int x0, y0, x1, y1;
    // The box is relative to the pen on the baseline with y growing downwards, so y0 is negative
    // here. x1 and y1 lie one past the last pixel, hence the - 1 in the checks.
    stbtt_GetCodepointBitmapBox(f.info, 'I', f.scale, f.scale, &x0, &y0, &x1, &y1);
    Box b = ink(p);
    EXPECT_EQ(b.x0, 30 + x0) << size;
    EXPECT_EQ(b.x1, 30 + x1 - 1) << size;
    EXPECT_EQ(b.y0, 20 + f.ascent + y0) << size;
    EXPECT_EQ(b.y1, 20 + f.ascent + y1 - 1) << size;  // "I" stands on the baseline
    // The ink is the plain colour where fully covered.
    EXPECT_TRUE(p.is((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 255, 255, 255, 255));
  }
}

namespace {

// Where a decorated line puts any alpha: the plain coverage grown by the glow
// (a rounded disc, or a square for the outline) plus the drop shadow.
std::set<std::pair<int, int>> footprint_expected(const Pixels& plain, int R, bool disc, int shadow_shift,
                                                 int shadow_num, int shadow_den) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < plain.h; ++y)
    for (int x = 0; x < plain.w; ++x) {
      int c = plain.at(x, y)[3];
      // Any coverage above 0 counts, so even the faint edge of a glyph grows a full glow.
      if (!c) continue;
      out.insert({x, y});
      // The disc limit R * R + R rounds outwards. At R = 1 it is 2, so the corner (1, 1) belongs
      // and the disc equals the square; at R = 2 it is 6, so (2, 1) with 5 belongs and (2, 2) with
      // 8 does not.
      for (int dy = -R; dy <= R; ++dy)
        for (int dx = -R; dx <= R; ++dx)
          if (!disc || dx * dx + dy * dy <= R * R + R) out.insert({x + dx, y + dy});
      // Integer division drops the faintest shadow: coverage 1 gives 1 * 3 / 5 = 0 or 1 * 3 / 4 =
      // 0, while 2 gives 1 either way. A shift of 0 stands for a style without shadow.
      if (shadow_shift && c * shadow_num / shadow_den > 0) out.insert({x + shadow_shift, y + shadow_shift});
    }
  return out;
}

std::set<std::pair<int, int>> footprint(const Pixels& p) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.at(x, y)[3]) out.insert({x, y});
  return out;
}

}  // namespace

TEST(Text, GlowRadiusAndShadowOffsetSwitchWithTheLineHeight) {
  struct Case {
    int style, height, radius;
  } cases[] = {
      {1, 51, 1}, {1, 52, 2},  // fire: a / 26 above 51
      {2, 59, 1}, {2, 60, 2},  // red: a / 30 above 59
      {3, 59, 1}, {3, 60, 2},  // blue outline, no shadow
      {1, 104, 4},
  };
  for (const Case& k : cases) {
    Font f = title_font(40);
    f.height = k.height;  // the switch depends on the line height alone
    Pixels plain(260, 160), deco(260, 160);
    text(plain.canvas(), f, 40, 30, "I", 0, 255, 255, 255);
    text(deco.canvas(), f, 40, 30, "I", k.style, 0, 0, 0);
    bool disc = k.style != 3;
    // The shadow falls one pixel further than the glow reaches, on both axes: radius 1 gives an
    // offset of 2, radius 2 an offset of 3.
    int shift = k.style == 3 ? 0 : k.radius + 1;
    int num = k.style == 1 ? 3 : 3, den = k.style == 1 ? 5 : 4;
    auto want = footprint_expected(plain, k.radius, disc, shift, num, den);
    EXPECT_EQ(footprint(deco), want) << "style " << k.style << " height " << k.height;
    // The same glyph with a wrong radius and its matching shadow. It must differ, or the
    // comparison above could not tell the two sizes apart.
    auto other = footprint_expected(plain, k.radius == 1 ? 2 : 1, disc, k.style == 3 ? 0 : (k.radius == 1 ? 3 : 2),
                                    num, den);
    EXPECT_NE(footprint(deco), other);
  }
}

TEST(Text, RedTitleGradientFollowsTheRow) {
  Font f = title_font(60);
  Pixels p(300, 160), plain(300, 160);
  const int X = 20, Y = 10;
  // The black passed here must not show: style 2 brings its own colours.
  text(p.canvas(), f, X, Y, "I", 2, 0, 0, 0);
  text(plain.canvas(), f, X, Y, "I", 0, 255, 255, 255);
  // o + 1 equals m, so row - m below comes down to y - Y, the distance from the top of the line.
  int a = f.height, q = a / 14, m = q + 3, o = q + 2;
  // The gradient runs from one sixth to five sixths of the line and is flat outside. For a line
  // height of 90 that is 15 to 75, so 45 pixels down t is 0.5 and the colour is (210, 39, 29).
  int lo = a / 6, hi = 5 * a / 6;
  int checked = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      if (plain.at(x, y)[3] != 255) continue;  // where the fill covers fully
      int row = y - (Y - o - 1);
      double t = double(row - m - lo) / (hi - lo);
      int r = t < 0 ? 255 : t > 1 ? 165 : int(255 - 90 * t);
      int g = t < 0 ? 70 : t > 1 ? 8 : int(70 - 62 * t);
      int b = t < 0 ? 50 : t > 1 ? 8 : int(50 - 42 * t);
      ASSERT_TRUE(p.is(x, y, r, g, b, 255)) << x << "," << y;
      ++checked;
    }
  // Without a minimum the test would also pass when no pixel is fully covered and nothing was
  // compared.
  EXPECT_GT(checked, 200);
}

namespace {

// Counts bands of lh rows that hold any ink and stops at the first empty one, so lines after a gap
// are not seen.
int lines_of(const Pixels& p, int y0, int lh) {
  int n = 0;
  for (int y = y0;; y += lh) {
    if (y >= p.h) break;
    bool any = false;
    for (int yy = y; yy < y + lh && yy < p.h; ++yy)
      for (int x = 0; x < p.w; ++x) any |= p.at(x, yy)[3] != 0;
    if (!any) break;
    ++n;
  }
  return n;
}

}  // namespace

TEST(Wrap, BreaksBetweenWordsAndStopsAtTheBottom) {
  Font f = body_font(20);
  int wide = text_w_raw(f, "WWWWWWWW");
  struct Case {
    const char* s;
    int max_w, max_y;  // max_y relative to the start
    int ret_lines, drawn_lines;
  } cases[] = {
      {"", 500, 500, 0, 0},
      {"aa bb cc", 500, 500, 1, 1},
      {"a WWWWWWWW b", wide - 1, 500, 3, 3},  // the long word sits alone and overflows
      {"aa bb cc dd", text_w_raw(f, "aa bb"), 500, 2, 2},
      {"aa bb cc dd ee ff", text_w_raw(f, "aa bb"), 2 * 24, 2, 2},  // a third line would pass max_y
      {"aa bb cc dd ee ff", text_w_raw(f, "aa bb"), 2 * 24 + 23, 2, 2},
      {"aa bb cc dd ee ff", text_w_raw(f, "aa bb"), 3 * 24, 3, 3},
  };
  for (const Case& k : cases) {
    Pixels p(400, 400);
    int y = wrap(p.canvas(), f, 5, 10, k.s, k.max_w, 10 + k.max_y, 255, 255, 255);
    // The result is the top of the next free line, so an empty text returns the y it was given.
    EXPECT_EQ(y, 10 + k.ret_lines * f.height) << k.s;
    EXPECT_EQ(lines_of(p, 10, f.height), k.drawn_lines) << k.s;
  }
}

TEST(Wrap, KeepsADoubledBlankInsideTheLine) {
  Font f = body_font(20);
  Pixels a(300, 60), b(300, 60);
  wrap(a.canvas(), f, 5, 5, "aa  bb", 300, 60, 255, 255, 255);
  text(b.canvas(), f, 5, 5, "aa  bb", 0, 255, 255, 255);
  // Equal pixels show that splitting into words and joining them again loses no blank and shifts
  // no glyph.
  EXPECT_EQ(a.px, b.px);
}

TEST(Wrap, TranslatesTheParagraph) {
  Lang en(1);
  Font f = body_font(20);
  Pixels a(600, 60), b(600, 60);
  wrap(a.canvas(), f, 5, 5, "F5 / F9: salva e carica lo stato.", 600, 60, 255, 255, 255);
  // text_raw() draws its bytes without a lookup, so the canvases agree only if wrap() fetched the
  // English text itself.
  text_raw(b.canvas(), f, 5, 5, "F5 / F9: save and load the state.", 0, 255, 255, 255);
  EXPECT_EQ(a.px, b.px);
}

TEST(Wrap, AWordLongerThanTheLineBufferIsBrokenNotOverflowed) {
  Font f = body_font(6);
  struct Case {
    std::string word;
    int lines;
  } cases[] = {
      {std::string(600, 'x'), 3},  // 255 + 255 + 90 bytes
      {[] {
         std::string s;
         // At two bytes each, 127 characters or 254 bytes fit below the limit of 255, so the 600
         // bytes split into 254 + 254 + 92.
         for (int i = 0; i < 300; ++i) s += "\xC3\xA8";  // "è": cut between whole characters
         return s;
       }(),
       3},
      {"ab " + std::string(300, 'y') + " cd", 3},  // "ab", 255 bytes, then the rest with "cd"
  };
  for (const Case& k : cases) {
    Pixels p(4000, 200);
    // 1 << 20 is far wider than any line here, so the breaks come from the buffer limit and not
    // from the width.
    int y = wrap(p.canvas(), f, 0, 0, k.word.c_str(), 1 << 20, 200, 255, 255, 255);
    EXPECT_EQ(y, k.lines * f.height);
  }
}

TEST(BlitImg, TransparentSourceLeavesTheCanvasAlone) {
  // Alpha 0 over full red and blue: if alpha were ignored, the colour would show.
  std::vector<uint32_t> src(16 * 8, 0x00FF00FFu);
  Pixels p(40, 30, 0);
  // The bytes vary from one to the next, so the canvas cannot match a wrongly drawn flat colour by
  // chance.
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = uint8_t(i * 7);
  Pixels before = p;
  blit_img(p.canvas(), src.data(), 16, 8, 3, 4, 30, 20, 0);
  blit_img(p.canvas(), src.data(), 16, 8, 3, 4, 30, 20, 1);
  EXPECT_EQ(p.px, before.px);
}

TEST(BlitImg, ScalesMirrorsAndClips) {
  const uint32_t src[2] = {0xFFFF0000u, 0xFF0000FFu};  // red | blue
  Pixels p(4, 1), m(4, 1);
  blit_img(p.canvas(), src, 2, 1, 0, 0, 4, 1, 0);
  blit_img(m.canvas(), src, 2, 1, 0, 0, 4, 1, 1);
  // Column j reads the source at (j + 0.5) * 2 / 4 - 0.5. Column 0 gives -0.25 and column 3 gives
  // 1.25; both are clamped to the nearest source pixel and stay pure.
  EXPECT_TRUE(p.is(0, 0, 255, 0, 0, 255));
  EXPECT_TRUE(p.is(3, 0, 0, 0, 255, 255));
  // j = 1: sx = 0.25, three quarters red.
  EXPECT_TRUE(p.is(1, 0, 191, 0, 63, 255));
  EXPECT_TRUE(m.is(0, 0, 0, 0, 255, 255));
  EXPECT_TRUE(m.is(3, 0, 255, 0, 0, 255));
  // A huge destination far off the canvas costs nothing and draws nothing.
  Pixels c(8, 8);
  // The last four numbers before the flag are x, y, width and height, so this one ends at column
  // 0, just left of the canvas.
  blit_img(c.canvas(), src, 2, 1, -2000000000, 0, 2000000000, 8, 0);
  blit_img(c.canvas(), src, 2, 1, 0, 0, 0, 8, 0);
  for (uint8_t v : c.px) EXPECT_EQ(v, 0);
}

TEST(BlitSub, AveragesSamplesAndWritesOpaque) {
  // The last value is 0x41 so that the sum, 161, does not divide by 4: the average 40.25 must be
  // cut to 40.
  const uint32_t src[4] = {0x00100000u, 0x00200000u, 0x00300000u, 0x00410000u};  // alpha ignored
  Pixels p(3, 3);
  blit_sub(p.canvas(), src, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1);  // n = 2: four samples
  EXPECT_TRUE(p.is(1, 1, (0x10 + 0x20 + 0x30 + 0x41) / 4, 0, 0, 255));
  EXPECT_TRUE(p.is(0, 0, 0, 0, 0, 0));
  // Panned past the image, samples are clamped into it.
  blit_sub(p.canvas(), src, 2, 2, 5.0, 5.0, 2, 2, 0, 0, 1, 1);
  EXPECT_TRUE(p.is(0, 0, 0x41, 0, 0, 255));
}

TEST(FrameBox, UnitTenGivesBorderSixInsetFourteenAndMedallionsEighteen) {
  Pixels p(200, 160);
  const int X = 40, Y = 30, W = 120, H = 100;
  frame_box(p.canvas(), X, Y, W, H, 10);
  // The middles of the sides are 50 or 60 pixels from the corners, out of reach of the medallions,
  // so the checks there see only border, line and background.
  const int mid = Y + H / 2;
  // Border: six columns and rows of gold.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(p.is(X + i, mid, 214, 158, 82, 255)) << i;
    EXPECT_TRUE(p.is(X + W - 1 - i, mid, 214, 158, 82, 255)) << i;
    EXPECT_TRUE(p.is(X + W / 2, Y + H - 1 - i, 214, 158, 82, 255)) << i;
  }
  EXPECT_FALSE(p.is(X + 6, mid, 214, 158, 82, 255));
  // Background rows below 18 % are (10, 13, 32 - 10e) at alpha 235.
  EXPECT_TRUE(p.is(X + 8, mid, 10, 13, int(32 - 10 * 0.5), 235));
  // Inner line 14 pixels in from each edge.
  EXPECT_TRUE(p.is(X + 14, mid, 70, 140, 255, 255));
  EXPECT_TRUE(p.is(X + W - 15, mid, 70, 140, 255, 255));
  EXPECT_TRUE(p.is(X + W / 2, Y + 14, 70, 140, 255, 255));
  EXPECT_TRUE(p.is(X + W / 2, Y + H - 15, 70, 140, 255, 255));
  EXPECT_FALSE(p.is(X + 13, mid, 70, 140, 255, 255));
  EXPECT_FALSE(p.is(X + 15, mid, 70, 140, 255, 255));
  // Medallions of radius 18 on the corner pixels: blue centre, gold ring,
  // nothing beyond 18.5.
  EXPECT_TRUE(p.is(X, Y, 40, 170, 220, 255));
  EXPECT_TRUE(p.is(X + W - 1, Y + H - 1, 40, 170, 220, 255));
  EXPECT_TRUE(p.is(X + 12, Y + 12, 226, 172, 92, 255));        // rho 16.97: opaque gold
  EXPECT_TRUE(p.is(X - 18, Y, 226, 172, 92, 127));             // rho 18: half covered, over nothing
  EXPECT_TRUE(p.is(X - 19, Y, 0, 0, 0, 0));                    // rho 19: outside
  // Green falls from 170 at the centre towards 90 at the radius: at distance 8.49 it is 90 + 80 *
  // (1 - 0.471), cut to 132.
  EXPECT_TRUE(p.is(X - 6, Y - 6, 40, int(90 + 80 * (1 - std::sqrt(72.0) / 18)), 220, 255));  // blue inside the ring
}

TEST(Put, FastBlendMatchesThePlainFormula) {
  // Twice the range the formula below needs: s * a + t * k is at most 255 * (a + k), and a + k
  // never exceeds 255.
  for (int d = 1; d < 256; ++d)
    for (int n = 0; n <= 2 * 255 * 255; ++n) ASSERT_EQ(blend_div(n, d), n / d) << n << " / " << d;
  const int colours[] = {0, 1, 127, 254, 255};
  // Alpha 0 is left out: put() writes nothing then, and over a transparent pixel the formula would
  // divide by 0.
  for (int a = 1; a < 256; ++a)
    for (int A = 0; A < 256; ++A)
      for (int s : colours)
        for (int t : colours) {
          Pixels p(1, 1);
          // The channels are given different values from t, so mixing up two of them shows for
          // most inputs.
          p.px = {uint8_t(t), uint8_t(255 - t), uint8_t(t / 2), uint8_t(A)};
          put(p.canvas(), 0, 0, s, 255 - s, s / 3, a);
          int k = (255 - a) * A / 255, oa = a + k;
          ASSERT_TRUE(p.is(0, 0, (s * a + t * k) / oa, ((255 - s) * a + (255 - t) * k) / oa, (s / 3 * a + t / 2 * k) / oa,
                           oa))
              << a << " " << A << " " << s << " " << t;
        }
}
