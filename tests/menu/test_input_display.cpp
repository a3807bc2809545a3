// The input display: the rows of runs and what they paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "menu/input_display.h"
#include "menu_test.h"
#include "profile/game_profile.h"

namespace {

using History = std::vector<std::array<uint32_t, 2>>;

Pixels draw(const History& hist, int W, int H, int x0, int x1, int beside) {
  Pixels p(W, H);
  std::vector<uint32_t> flat;
  for (const auto& f : hist) flat.insert(flat.end(), f.begin(), f.end());
  input_display_draw(p.px.data(), W, H, reinterpret_cast<const uint32_t(*)[2]>(flat.data()),
                     int(hist.size()), x0, x1, 0, H, beside);
  return p;
}

// Player 1 (port 1) holds `word` for `frames`, player 2 nothing.
History held(uint32_t word, int frames) { return History(size_t(frames), {0u, word}); }

struct Box {
  int x0, y0, x1, y1, n;
};
// The bounding box of the pixels left of x_end that differ between a and b.
Box diff(const Pixels& a, const Pixels& b, int x_end = 1 << 30) {
  Box r{a.w, a.h, -1, -1, 0};
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < std::min(a.w, x_end); ++x)
      if (std::memcmp(a.at(x, y), b.at(x, y), 4)) {
        r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
        ++r.n;
      }
  return r;
}

int count_near(const Pixels& p, int x0, int x1, int r, int g, int b) {
  int n = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* q = p.at(x, y);
      if (q[3] == 255 && std::abs(q[0] - r) < 12 && std::abs(q[1] - g) < 12 && std::abs(q[2] - b) < 12) ++n;
    }
  return n;
}

}  // namespace

TEST(InputDisplay, RunsGroupEqualWordsNewestFirst) {
  uint32_t words[45][2] = {};
  for (int i = 0; i < 45; ++i) words[i][1] = i < 3 ? PAD_RED : i < 10 ? PAD_UP | PAD_RED : 0;
  words[0][0] = PAD_LEFT;
  InputRun runs[40];
  ASSERT_EQ(input_runs(words, 45, 1, runs, 40), 3);
  EXPECT_EQ(runs[0].word, PAD_RED);
  EXPECT_EQ(runs[0].frames, 3);
  EXPECT_EQ(runs[1].word, PAD_UP | PAD_RED);
  EXPECT_EQ(runs[1].frames, 7);
  EXPECT_EQ(runs[2].word, 0u);
  EXPECT_EQ(runs[2].frames, 30);  // only the last 40 frames count
  ASSERT_EQ(input_runs(words, 45, 0, runs, 40), 2);
  EXPECT_EQ(runs[0].frames, 1);
  EXPECT_EQ(runs[1].frames, 39);
  // Fewer slots than runs: the newest are kept.
  ASSERT_EQ(input_runs(words, 45, 1, runs, 2), 2);
  EXPECT_EQ(runs[1].frames, 7);
  EXPECT_EQ(input_runs(words, 45, 2, runs, 40), 0);
  EXPECT_EQ(input_runs(nullptr, 45, 1, runs, 40), 0);
}

TEST(InputDisplay, PressedButtonLightsItsCapInThePlayersBox) {
  // 1920 x 1080 with the picture at 240-1680: player 1 on the left.
  const int W = 1920, H = 1080, x0 = 240, x1 = 1680;
  const Pixels idle = draw(held(0, 12), W, H, x0, x1, 1);
  struct Case {
    uint32_t bit;
    int r, g, b;
  } cases[] = {{PAD_RED, 225, 45, 40}, {PAD_BLUE, 55, 110, 240}, {PAD_GREEN, 40, 185, 75},
               {PAD_YELLOW, 240, 205, 40}, {PAD_PLAY, 205, 205, 220}};
  for (const Case& k : cases) {
    Pixels lit = draw(held(k.bit, 12), W, H, x0, x1, 1);
    Box d = diff(idle, lit);
    ASSERT_GT(d.n, 0) << k.bit;
    EXPECT_LT(d.x1, x0) << "only the left box changes";
    EXPECT_GT(count_near(lit, 0, x0, k.r, k.g, k.b), 50) << k.bit;
    EXPECT_EQ(count_near(idle, 0, x0, k.r, k.g, k.b), 0) << k.bit;
  }
  // Nothing is painted over the picture.
  for (int y = 0; y < H; y += 7)
    for (int x = x0; x < x1; x += 5) ASSERT_EQ(idle.at(x, y)[3], 0) << x << "," << y;
}

TEST(InputDisplay, FrameCountsAndDirectionsAreDrawn) {
  const int W = 1920, H = 1080, x0 = 240, x1 = 1680;
  // The count text: 7 and 9 frames of the same word differ only at the
  // right end of the row, in the count's colour (player 1's box here).
  Pixels seven = draw(held(PAD_RED, 7), W, H, x0, x1, 1);
  Pixels nine = draw(held(PAD_RED, 9), W, H, x0, x1, 1);
  Box d = diff(seven, nine, x0);
  ASSERT_GT(d.n, 0);
  EXPECT_LT(d.x1 - d.x0, 40);
  Pixels down = draw(held(PAD_DOWN, 7), W, H, x0, x1, 1);
  Box cap = diff(seven, down, x0);  // red cap and arrow both change
  EXPECT_GT(d.x0, cap.x0 + 100) << "the count is right of the icons";
  int warm = 0;
  for (int y = d.y0; y <= d.y1; ++y)
    for (int x = d.x0; x <= d.x1; ++x)
      if (nine.at(x, y)[0] > 200 && nine.at(x, y)[1] > 150 && nine.at(x, y)[2] < 170) ++warm;
  EXPECT_GT(warm, 5);
  // A change of direction between two runs gives two rows: the newest (down)
  // above the older (up).
  History two = held(PAD_UP, 10);
  for (int i = 0; i < 4; ++i) two[size_t(i)][1] = PAD_DOWN;
  Pixels rows = draw(two, W, H, x0, x1, 1);
  Pixels one = draw(held(PAD_UP, 10), W, H, x0, x1, 1);
  Box grown = diff(one, rows, x0);
  EXPECT_LT(grown.y0, H - 100);
  EXPECT_GT(grown.y1 - grown.y0, 20);
}

TEST(InputDisplay, OverThePictureItStaysInItsLowerEdge) {
  const int W = 1280, H = 720, x0 = 160, x1 = 1120;
  History hist;
  for (int i = 0; i < 40; ++i) hist.push_back({i % 2 ? PAD_BLUE : 0u, uint32_t(i % 3 ? PAD_LEFT : PAD_RED)});
  Pixels p = draw(hist, W, H, x0, x1, 0);
  int left = 0, right = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (p.at(x, y)[3]) {
        ASSERT_GE(y, H * 2 / 3 - 1) << x << "," << y;
        ASSERT_TRUE(x >= x0 && x < x1) << x << "," << y;
        (x < W / 2 ? left : right)++;
      }
  EXPECT_GT(left, 1000);
  EXPECT_GT(right, 1000);
  EXPECT_GT(count_near(p, W / 2, x1, 55, 110, 240), 50) << "player 2's blue on the right";
}

TEST(InputDisplay, TooSmallOrEmptyDrawsNothing) {
  struct Case {
    int W, H, x0, x1, beside, frames;
  } cases[] = {{1920, 1080, 240, 1680, 1, 0}, {1920, 1080, 0, 1920, 1, 5}, {40, 30, 0, 40, 0, 5},
               {1920, 1080, -50, 5000, 0, 0}};
  for (const Case& k : cases) {
    Pixels p = draw(held(PAD_RED, k.frames), k.W, k.H, k.x0, k.x1, k.beside);
    for (uint8_t v : p.px) ASSERT_EQ(v, 0) << k.W << "x" << k.H << " " << k.x0;
  }
  // Edges outside the overlay are clamped, not written past.
  Pixels p = draw(held(PAD_RED, 5), 320, 200, -500, 900, 0);
  EXPECT_GT(count_near(p, 0, 320, 225, 45, 40), 0);
}
