// Draws the project's own artwork with the overlay's drawing code and the
// embedded fonts, and writes it into a folder (normally assets/art):
//   logo.png          the KELVARO wordmark (RGBA)
//   icon.png          the program icon, 256 x 256 (RGBA)
//   tribute.bmp       the 32-colour tribute title picture, 320 x 256, 8-bit indexed
//   tribute_preview.png  the same picture as RGB, for looking at
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "menu/draw.h"

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // RGBA
  Canvas canvas() { return {px.data(), w, h}; }
};

Image make(int w, int h) {
  Image im;
  im.w = w;
  im.h = h;
  im.px.assign(size_t(w) * h * 4, 0);
  return im;
}

// The smallest rectangle holding every pixel with alpha, grown by `margin`.
Image crop(const Image& im, int margin) {
  int x0 = im.w, y0 = im.h, x1 = -1, y1 = -1;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x)
      if (im.px[(size_t(y) * im.w + x) * 4 + 3]) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return im;
  x0 = std::max(0, x0 - margin);
  y0 = std::max(0, y0 - margin);
  x1 = std::min(im.w - 1, x1 + margin);
  y1 = std::min(im.h - 1, y1 + margin);
  Image out = make(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = 0; y < out.h; ++y)
    std::copy_n(&im.px[(size_t(y + y0) * im.w + x0) * 4], size_t(out.w) * 4, &out.px[size_t(y) * out.w * 4]);
  return out;
}

bool write_png(const std::string& path, const Image& im) {
  if (!stbi_write_png(path.c_str(), im.w, im.h, 4, im.px.data(), im.w * 4)) {
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// ---- the wordmark ----------------------------------------------------------

Image logo() {
  Font big = title_font(200);
  int w = text_w_raw(big, "KELVARO");
  Image im = make(w + 120, big.height + 120);
  Canvas c = im.canvas();
  // A thin gold rule under the letters, with a blue medallion at each end.
  int base = 40 + big.ascent;
  fill_rect(c, 52, base + 18, w + 16, 6, 214, 158, 82, 255);
  fill_rect(c, 52, base + 26, w + 16, 2, 70, 140, 255, 255);
  medallion(c, 52, base + 22, 12, 5);
  medallion(c, 52 + w + 16, base + 22, 12, 5);
  text_raw(c, big, 60, 40, "KELVARO", 1, 0, 0, 0);
  return crop(im, 4);
}

// ---- the icon --------------------------------------------------------------

// Coverage of a rounded square of side n with corner radius rad at (x, y).
double rounded(double x, double y, double n, double rad) {
  double cx = std::clamp(x, rad, n - rad), cy = std::clamp(y, rad, n - rad);
  double d = std::hypot(x - cx, y - cy);
  return std::clamp(rad - d + 0.5, 0.0, 1.0);
}

Image icon() {
  constexpr int N = 256;
  Image im = make(N, N);
  Canvas c = im.canvas();
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double outer = rounded(px, py, N, 44);
      double inner = rounded(px - 14, py - 14, N - 28, 32);
      if (outer <= 0) continue;
      // Gold rim, then a deep blue field lit from the top.
      double e = py / N;
      int r = int(10 + 30 * (1 - e) * (1 - e)), g = int(16 + 46 * (1 - e) * (1 - e)), b = int(48 + 90 * (1 - e));
      int gr = 214, gg = 158, gb = 82;
      int R = int(gr + (r - gr) * inner), G = int(gg + (g - gg) * inner), B = int(gb + (b - gb) * inner);
      put(c, x, y, R, G, B, int(outer * 255));
    }
  // A blue inner line inside the rim.
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double v = rounded(x + 0.5 - 22, y + 0.5 - 22, N - 44, 26) - rounded(x + 0.5 - 25, y + 0.5 - 25, N - 50, 23);
      if (v > 0) put(c, x, y, 70, 140, 255, int(v * 255));
    }
  // A large capital K, its ink box centred (found by drawing it once plain).
  Font k = title_font(250);
  Image probe = make(text_w_raw(k, "K") + 80, k.height + 80);
  text_raw(probe.canvas(), k, 40, 40, "K", 0, 255, 255, 255);
  int top = probe.h, bot = -1, lft = probe.w, rgt = -1;
  for (int y = 0; y < probe.h; ++y)
    for (int x = 0; x < probe.w; ++x)
      if (probe.px[(size_t(y) * probe.w + x) * 4 + 3] > 40) {
        top = std::min(top, y);
        bot = std::max(bot, y);
        lft = std::min(lft, x);
        rgt = std::max(rgt, x);
      }
  int x0 = lft - 40, x1 = rgt - 40, y0 = top - 40, y1 = bot - 40;
  text_raw(c, k, (N - (x1 - x0)) / 2 - x0 - 4, (N - (y1 - y0)) / 2 - y0 - 4, "K", 1, 0, 0, 0);
  return im;
}

// ---- the tribute picture ---------------------------------------------------

constexpr int TW = 320, TH = 256;

constexpr std::array<uint32_t, 32> pal = {
    0x000000,                                                        // 0 black
    0x06061A, 0x0A0A28, 0x100E36, 0x181244, 0x221650,                // 1-5 night sky
    0x2E1A5A, 0x3C1E62, 0x4C2268, 0x5E266C, 0x742A6C,                // 6-10 towards the horizon
    0xFFFAAA, 0xFFE66A, 0xFFD228, 0xFFA81C, 0xFF780F,                // 11-15 fire
    0xF05012, 0xDC2714, 0x961409, 0x3C0C00, 0x190500,                // 16-20 embers, glow
    0xD69E52, 0xE2AC5C, 0x785028, 0xFFDC96,                          // 21-24 gold
    0x468CFF, 0x285ADC, 0x14286E, 0x96C8FF,                          // 25-28 blue
    0xFFFFFF, 0x9696AA, 0x3C3C50,                                    // 29-31 white, greys
};

int nearest(int r, int g, int b) {
  int best = 0;
  long long bd = 1LL << 40;
  for (int i = 0; i < 32; ++i) {
    int pr = pal[i] >> 16 & 255, pg = pal[i] >> 8 & 255, pb = pal[i] & 255;
    long long d = 3LL * (pr - r) * (pr - r) + 4LL * (pg - g) * (pg - g) + 2LL * (pb - b) * (pb - b);
    if (d < bd) {
      bd = d;
      best = i;
    }
  }
  return best;
}

constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::vector<uint8_t> tribute() {
  std::vector<uint8_t> idx(TW * TH, 0);
  constexpr int horizon = 196;
  // Sky: ten bands from the top down to the horizon, dithered where they meet.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < TW; ++x) {
      double t = double(y) / horizon * 9.0;
      int band = int(t);
      double frac = t - band;
      int pick = frac * 16 > bayer[y & 3][x & 3] + 0.5 ? band + 1 : band;
      idx[y * TW + x] = uint8_t(1 + std::min(pick, 9));
    }
  // Stars, thinning towards the horizon.
  uint32_t seed = 0x4B454C56u;
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int k = 0; k < 140; ++k) {
    int x = int(rnd() % TW), y = int(rnd() % 150);
    if (int(rnd() % 150) < y) continue;
    idx[y * TW + x] = uint8_t(rnd() % 5 == 0 ? 29 : 30);
  }
  // The setting sun: a disc above the horizon, cut by bands that widen downwards.
  const double sx = 160, sy = horizon, sr = 66;
  for (int y = int(sy - sr); y < horizon; ++y)
    for (int x = 0; x < TW; ++x) {
      double dx = x + 0.5 - sx, dy = y + 0.5 - sy;
      if (dx * dx + dy * dy > sr * sr) continue;
      int from_top = int(y - (sy - sr));
      int gap_row = from_top > 26 && (from_top % 9) < (from_top - 18) / 9;
      if (gap_row) continue;
      double t = double(from_top) / sr;
      int c = 11 + std::min(6, int(t * 7));
      idx[y * TW + x] = uint8_t(c);
    }
  // Two ridges of hills in front of the sun.
  for (int x = 0; x < TW; ++x) {
    double far = horizon - 16 - 10 * std::sin(x * 0.031) - 6 * std::sin(x * 0.083 + 1.3);
    double nearr = horizon - 6 - 9 * std::sin(x * 0.022 + 2.1) - 4 * std::sin(x * 0.11);
    for (int y = int(far); y < horizon; ++y) idx[y * TW + x] = y < nearr ? 3 : 1;
  }
  // The floor: a dark plain with a perspective grid fading into black.
  for (int y = horizon; y < 216; ++y)
    for (int x = 0; x < TW; ++x) idx[y * TW + x] = y < horizon + 10 ? 1 : 0;
  for (int k = 0; k < 6; ++k) {
    int y = horizon + int(1.6 * k * k + 2 * k);
    if (y >= 216) break;
    for (int x = 0; x < TW; ++x) idx[y * TW + x] = uint8_t(k < 3 ? 26 : 27);
  }
  for (int k = -10; k <= 10; ++k)
    for (int y = horizon; y < 216; ++y) {
      double t = double(y - horizon) / (216 - horizon);
      int x = int(160 + k * (14 + 60 * t));
      if (x >= 0 && x < TW) idx[y * TW + x] = uint8_t(t < 0.5 ? 26 : 27);
    }
  idx.resize(TW * TH, 0);

  // The letters, drawn in full colour over the sky and then matched to the palette.
  Image layer = make(TW, TH);
  Canvas c = layer.canvas();
  Font big = title_font(64);
  int w = text_w_raw(big, "VANTROSK");
  text_raw(c, big, (TW - w) / 2, 4, "VANTROSK", 1, 0, 0, 0);
  Font sub = title_font(20);
  const char* tag = "~ TRIBUTO ~";
  int tw = text_w_raw(sub, tag);
  int ty = 4 + big.height + 2;
  fill_rect(c, 24, ty + sub.height / 2, (TW - tw) / 2 - 34, 2, 214, 158, 82, 255);
  fill_rect(c, (TW + tw) / 2 + 10, ty + sub.height / 2, (TW - tw) / 2 - 34, 2, 214, 158, 82, 255);
  text_raw(c, sub, (TW - tw) / 2, ty, tag, 3, 0, 0, 0);
  for (int y = 0; y < TH; ++y)
    for (int x = 0; x < TW; ++x) {
      const uint8_t* p = &layer.px[(size_t(y) * TW + x) * 4];
      if (!p[3]) continue;
      uint32_t bg = pal[idx[y * TW + x]];
      int a = p[3];
      int r = (p[0] * a + int(bg >> 16 & 255) * (255 - a)) / 255;
      int g = (p[1] * a + int(bg >> 8 & 255) * (255 - a)) / 255;
      int b = (p[2] * a + int(bg & 255) * (255 - a)) / 255;
      idx[y * TW + x] = uint8_t(nearest(r, g, b));
    }
  return idx;
}

bool write_bmp8(const std::string& path, const std::vector<uint8_t>& idx) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto le16 = [&](int v) {
    std::fputc(v & 255, f);
    std::fputc(v >> 8 & 255, f);
  };
  auto le32 = [&](uint32_t v) {
    le16(int(v & 0xFFFF));
    le16(int(v >> 16));
  };
  const uint32_t pal_bytes = 256 * 4, data = 14 + 40 + pal_bytes, img = TW * TH;
  std::fputc('B', f);
  std::fputc('M', f);
  le32(data + img);
  le32(0);
  le32(data);
  le32(40);
  le32(TW);
  le32(TH);  // bottom-up
  le16(1);
  le16(8);
  le32(0);
  le32(img);
  le32(2835);
  le32(2835);
  le32(32);
  le32(32);
  for (int i = 0; i < 256; ++i) {
    uint32_t c = i < 32 ? pal[i] : 0;
    std::fputc(c & 255, f);
    std::fputc(c >> 8 & 255, f);
    std::fputc(c >> 16 & 255, f);
    std::fputc(0, f);
  }
  for (int y = TH - 1; y >= 0; --y) std::fwrite(&idx[size_t(y) * TW], 1, TW, f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: artgen OUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  fonts_init();
  if (!fonts_ok) {
    std::fprintf(stderr, "artgen: the embedded fonts do not load\n");
    return 1;
  }
  bool ok = write_png(dir + "/logo.png", logo()) && write_png(dir + "/icon.png", icon());
  std::vector<uint8_t> idx = tribute();
  ok = ok && write_bmp8(dir + "/tribute.bmp", idx);
  Image prev = make(TW, TH);
  for (int i = 0; i < TW * TH; ++i) {
    prev.px[size_t(i) * 4] = uint8_t(pal[idx[i]] >> 16);
    prev.px[size_t(i) * 4 + 1] = uint8_t(pal[idx[i]] >> 8);
    prev.px[size_t(i) * 4 + 2] = uint8_t(pal[idx[i]]);
    prev.px[size_t(i) * 4 + 3] = 255;
  }
  ok = ok && write_png(dir + "/tribute_preview.png", prev);
  return ok ? 0 : 1;
}
