// Our own artwork as compiled in.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>

#include "data/art.h"

namespace {

struct Decoded {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  Decoded(const unsigned char* data, std::size_t n) {
    int comp = 0;
    px = stbi_load_from_memory(data, int(n), &w, &h, &comp, 4);
  }
  ~Decoded() { stbi_image_free(px); }
};

}  // namespace

TEST(Art, LogoAndIconArePngsWithTransparency) {
  struct Case {
    const unsigned char* data;
    std::size_t size;
    int w, h;  // 0: any
  } cases[] = {{art_logo, art_logo_size, 0, 0}, {art_icon, art_icon_size, 256, 256}};
  for (const Case& k : cases) {
    Decoded d(k.data, k.size);
    ASSERT_NE(d.px, nullptr);
    if (k.w) {
      EXPECT_EQ(d.w, k.w);
      EXPECT_EQ(d.h, k.h);
    }
    int clear = 0, opaque = 0;
    for (int i = 0; i < d.w * d.h; ++i) {
      clear += d.px[i * 4 + 3] == 0;
      opaque += d.px[i * 4 + 3] == 255;
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, d.w * d.h / 4);
  }
  // The wordmark is wide: the menu scales it to at most 0.62 of the panel.
  Decoded logo(art_logo, art_logo_size);
  EXPECT_GT(logo.w, 2 * logo.h);
}

TEST(Art, TributePictureUsesItsPaletteAndLeavesTheBottomBlack) {
  int used[32] = {};
  for (int i = 0; i < TRIBUTE_W * TRIBUTE_H; ++i) {
    ASSERT_LT(tribute_px[i], 32);
    ++used[tribute_px[i]];
  }
  for (uint32_t c : tribute_pal) EXPECT_EQ(c >> 24, 0u);
  int colours = 0;
  for (int n : used) colours += n > 0;
  EXPECT_GE(colours, 24);
  // Rows shown over the game's own texts at the bottom of the title screen
  // are black, so those texts stay visible.
  for (int y = 216; y < TRIBUTE_H; ++y)
    for (int x = 0; x < TRIBUTE_W; ++x) ASSERT_EQ(tribute_pal[tribute_px[y * TRIBUTE_W + x]] & 0xFFFFFF, 0u);
  // The menu logo part (rows 0-137) carries the title: plenty of bright pixels.
  int bright = 0;
  for (int y = 0; y < 138; ++y)
    for (int x = 0; x < TRIBUTE_W; ++x) {
      uint32_t c = tribute_pal[tribute_px[y * TRIBUTE_W + x]];
      bright += (c >> 16 & 255) > 200;
    }
  EXPECT_GT(bright, 4000);
}
