// The picture rectangle and the BMP file layout: no window needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "gl/bmp.h"
#include "gl/gl.h"

namespace {

using kv_test::le16;
using kv_test::le32;

struct LayoutCase {
  int aspect, W, H, lw, lh;
  int x, y, w, h;
};

// clang-format off
constexpr LayoutCase layout_cases[] = {
  // 1600 x 900 with the classic picture in the three modes.
  {0, 1600, 900, 640, 288,   266,   0, 1067, 900},
  {1, 1600, 900, 640, 288,   288,  18, 1024, 864},
  {2, 1600, 900, 640, 288,     0,   0, 1600, 900},
  // Narrower than the picture: full width, centred vertically.
  {0,  800, 900, 640, 288,     0, 112,  800, 675},
  {1,  800, 900, 640, 288,    58, 162,  683, 576},
  // Wide and cropped pictures.
  {0, 1600, 900, 832, 288,   106,   0, 1387, 900},
  {0, 1600, 900, 640, 266,   222,   0, 1155, 900},
  {1, 1600, 900, 640, 266,   288,  51, 1024, 798},
  {0, 1600, 900, 832, 266,    49,   0, 1501, 900},
  {1, 1600, 900, 832, 266,   134,  51, 1331, 798},
  // Rounding: H r = 1066.67 rounds to 1067, which still fits a 1067 window...
  {0, 1067, 900, 640, 288,     0,   0, 1067, 900},
  // ... but not a 1066 one: h = [899.44] = 899, w = [1065.48] = 1065.
  {0, 1066, 900, 640, 288,     0,   0, 1065, 899},
  // W / r = 877.5 exactly: a half rounds up (and w = [1040.59] overhangs by one).
  {0, 1040, 900, 640, 288,     0,  11, 1041, 878},
  // Whole-number scale only from one picture height up.
  {1,  400, 300, 640, 288,    29,   6,  341, 288},
  {1,  300, 200, 640, 288,    31,   0,  237, 200},
};
// clang-format on

TEST(GlLayout, RectangleForEachModeAndSize) {
  for (const LayoutCase& c : layout_cases) {
    PictureLook look;
    look.aspect = c.aspect;
    int x = -1, y = -1, w = -1, h = -1;
    gl_layout(look, c.W, c.H, c.lw, c.lh, &x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.x, c.y, c.w, c.h}))
        << "aspect " << c.aspect << ", " << c.W << "x" << c.H << " window, " << c.lw
        << "x" << c.lh << " picture";
  }
}

// Pixel (x, y) of the BGRA input gets bytes that name it.
uint8_t byte_of(int x, int y, int channel) { return uint8_t(x * 7 + y * 31 + channel * 85 + 1); }

TEST(GlBmp, HeaderRowsAndPadding) {
  kv_test::TempDir dir;
  struct Case {
    int width, height;
    size_t row;
  };
  // 1366 pixels are 4,098 bytes of pixels, padded with 2 zero bytes to 4,100.
  for (const Case c : {Case{1366, 5, 4100}, Case{1, 2, 4}, Case{2, 1, 8}, Case{3, 2, 12}, Case{4, 1, 12}, Case{5, 1, 16}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    ASSERT_EQ(bmp_row_bytes(c.width), c.row);
    std::vector<uint8_t> bgra(size_t(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int ch = 0; ch < 4; ++ch) bgra[(size_t(y) * c.width + x) * 4 + ch] = byte_of(x, y, ch);
    const auto path = dir.path / "shot.bmp";
    ASSERT_EQ(bmp_write(path.string().c_str(), bgra.data(), c.width, c.height), 1);
    const std::vector<uint8_t> f = kv_test::read_bytes(path);
    ASSERT_EQ(f.size(), 54 + c.height * c.row);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(f, 2), 54 + c.height * c.row);  // file size
    EXPECT_EQ(le32(f, 6), 0u);
    EXPECT_EQ(le32(f, 10), 54u);  // pixel data offset
    EXPECT_EQ(le32(f, 14), 40u);  // header size
    EXPECT_EQ(le32(f, 18), uint32_t(c.width));
    EXPECT_EQ(le32(f, 22), uint32_t(c.height));  // positive: bottom-up
    EXPECT_EQ(le16(f, 26), 1u);
    EXPECT_EQ(le16(f, 28), 24u);
    for (size_t at = 30; at < 54; ++at) EXPECT_EQ(f[at], 0) << "header byte " << at;
    // The input is bottom row first already, so stored row k is input row k.
    for (int y = 0; y < c.height; ++y) {
      const size_t row = 54 + y * c.row;
      for (int x = 0; x < c.width; ++x)
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(f[row + x * 3 + ch], byte_of(x, y, ch)) << x << "," << y;
      for (size_t pad = c.width * 3; pad < c.row; ++pad) ASSERT_EQ(f[row + pad], 0) << "padding of row " << y;
    }
  }
}

TEST(GlBmp, UnwritablePathWritesNothing) {
  kv_test::TempDir dir;
  const uint8_t px[4] = {1, 2, 3, 4};
  const auto path = dir.path / "no_such_folder" / "shot.bmp";
  EXPECT_EQ(bmp_write(path.string().c_str(), px, 1, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(bmp_write((dir.path / "empty.bmp").string().c_str(), px, 0, 1), 0);
}


}  // namespace
