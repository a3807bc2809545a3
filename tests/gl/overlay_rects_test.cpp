// The overlay's content rectangles: every pixel with alpha covered, nothing
// outside the image, few rectangles for panels, one around everything when
// the content is scattered.
#include <gtest/gtest.h>

#include <vector>

#include "gl/overlay_rects.h"

namespace {

struct Dot {
  int x, y, w, h;
};

struct Case {
  const char* name;
  int w, h;
  std::vector<Dot> content;
  int rects;     // expected count, -1 when not fixed
  long max_area;  // what the rectangles may cover at most, -1 when not fixed
};

TEST(OverlayRects, CoverEveryPixelWithAlpha) {
  std::vector<Dot> scattered;
  for (int y = 5; y < 600; y += 40)
    for (int x = 3; x < 1000; x += 40) scattered.push_back({x, y, 1, 1});
  const Case cases[] = {
      {"empty", 640, 480, {}, 0, 0},
      // Each panel to the tiles around it: 208 x 672.
      {"two panels", 1600, 900, {{40, 120, 200, 660}, {1360, 120, 200, 660}}, 2, 2 * 208 * 672},
      {"banner and a line", 1600, 900, {{500, 300, 600, 200}, {0, 899, 1600, 1}}, 2, 608 * 224 + 1600 * 4},
      {"corner of an odd size", 1001, 37, {{1000, 36, 1, 1}}, 1, 9 * 5},
      {"an L shape", 800, 600, {{100, 100, 50, 300}, {100, 350, 400, 50}}, -1, 64 * 304 + 416 * 64},
      {"scattered", 1000, 600, scattered, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> img(size_t(c.w) * c.h * 4);
    for (const Dot& d : c.content)
      for (int y = d.y; y < d.y + d.h; ++y)
        for (int x = d.x; x < d.x + d.w; ++x) img[(size_t(y) * c.w + x) * 4 + 3] = 1;
    OverlayRects r;
    overlay_find_rects(img.data(), c.w, c.h, &r);
    if (c.rects >= 0) {
      EXPECT_EQ(r.count, c.rects);
    }
    std::vector<uint8_t> covered(size_t(c.w) * c.h);
    for (int i = 0; i < r.count; ++i) {
      const OverlayRect& q = r.rect[i];
      ASSERT_TRUE(q.x >= 0 && q.y >= 0 && q.w > 0 && q.h > 0 && q.x + q.w <= c.w && q.y + q.h <= c.h)
          << q.x << "," << q.y << " " << q.w << "x" << q.h;
      for (int y = q.y; y < q.y + q.h; ++y)
        for (int x = q.x; x < q.x + q.w; ++x) covered[size_t(y) * c.w + x] = 1;
    }
    long missed = 0, area = 0;
    for (size_t i = 0; i < covered.size(); ++i) missed += img[i * 4 + 3] && !covered[i], area += covered[i];
    EXPECT_EQ(missed, 0);
    if (c.max_area >= 0) {
      EXPECT_LE(area, c.max_area);
    }
  }
}

}  // namespace
