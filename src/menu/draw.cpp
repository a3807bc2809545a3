/*
 * Draws text, pictures and boxes into a canvas of four bytes a pixel: red, green, blue and an
 * alpha that is not multiplied into the colours. Everything but blit_sub reaches the canvas
 * through put, which clips and blends, so later calls lie over earlier ones. Text is first
 * rasterised into a separate coverage buffer, from which the shadow, the outline and the fill are
 * then painted in that order. text, text_w and wrap pass their string through tr once and hand the
 * result to the raw functions, which take strings as they are. The two font descriptions are
 * shared, set up on first use and pointed to by each Font handed out.
 */
#include "menu/draw.h"

#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/fonts_data.h"
#include "lang/lang.h"

// Font values keep pointers to these two, so they must stay in place as long as any Font is in
// use.
stbtt_fontinfo f_body;
stbtt_fontinfo f_title;
int fonts_ok = 0;

// Runs its body until both fonts have been accepted; after a failure fonts_ok stays 0 and the next
// request tries again.
void fonts_init() {
  if (fonts_ok) return;
  if (!stbtt_InitFont(&f_body, font_body, 0)) return;
  if (!stbtt_InitFont(&f_title, font_title, 0)) return;
  fonts_ok = 1;
}

// px is the size of the em square, not the height of a line: with 2048 units per em, px 20 and an
// ascender of 1900, the scale is 20/2048 and the ascent rounds from 18.55 to 19. The descender is
// negative below the baseline, so subtracting it adds its depth to the height. The font's line gap
// is left out.
void font(Font& out, const stbtt_fontinfo* info, int px) {
  const uint8_t* head = info->data + info->head;
  // Bytes 18 and 19 of the TrueType head table, stored high byte first.
  int units_per_em = head[18] << 8 | head[19];
  int ascender = 0, descender = 0, gap = 0;
  stbtt_GetFontVMetrics(info, &ascender, &descender, &gap);
  out.info = info;
  out.scale = units_per_em > 0 ? float(px) / float(units_per_em) : 0.0f;
  out.ascent = int(float(ascender) * out.scale + 0.5f);
  out.height = int(float(ascender - descender) * out.scale + 0.5f);
}

Font body_font(int px) {
  fonts_init();
  Font f;
  font(f, &f_body, px);
  return f;
}

Font title_font(int px) {
  fonts_init();
  Font f;
  font(f, &f_title, px);
  return f;
}

namespace {

// ceil(2^32 / d): n / d for n below 2^17 and d up to 255 is (n * inv) >> 32,
// exactly (the error stays below 1 / d).
constexpr std::array<uint64_t, 256> reciprocals() {
  std::array<uint64_t, 256> r{};
  // Entry 0 stays 0, so the constant table is built without a division by zero.
  for (uint64_t d = 1; d < 256; ++d) r[d] = ((uint64_t(1) << 32) + d - 1) / d;
  return r;
}
constexpr std::array<uint64_t, 256> inv = reciprocals();

// For example 1000 / 7: the table holds 613566757, and the product shifted down by 32 bits is 142.
// d indexes the table and must stay within 0 to 255.
inline int div_small(int n, int d) { return int((uint64_t(n) * inv[size_t(d)]) >> 32); }

}  // namespace

int blend_div(int n, int d) { return div_small(n, d); }

// Source-over blending with straight alpha. Pixels outside the canvas and alphas of 0 or less
// change nothing, so callers may pass raw coverage and unclipped positions. The colours must lie
// in 0 to 255; they are not clamped here.
void put(const Canvas& c, int x, int y, int r, int g, int b, int a) {
  if (x < 0 || y < 0 || x >= c.w || y >= c.h || a <= 0) return;
  uint8_t* d = c.px + (size_t(y) * size_t(c.w) + size_t(x)) * 4;
  if (a > 255) a = 255;
  int A = d[3];
  if (a == 255 || A == 0) {
    // k is 0: the source colour itself, with the source alpha.
    d[0] = uint8_t(r);
    d[1] = uint8_t(g);
    d[2] = uint8_t(b);
    d[3] = uint8_t(a);
    return;
  }
  // k is the share of the old pixel that still shows, and oa, at most 255, is the new alpha. Red
  // 200 at alpha 128 over an opaque 100 gives k = 127, oa = 255 and (25600 + 12700) / 255 = 150.
  // The numerators stay at or below 255 * 255, within the range of div_small.
  int k = (255 - a) * A / 255;
  int oa = a + k;
  d[0] = uint8_t(div_small(r * a + d[0] * k, oa));
  d[1] = uint8_t(div_small(g * a + d[1] * k, oa));
  d[2] = uint8_t(div_small(b * a + d[2] * k, oa));
  d[3] = uint8_t(oa);
}

// Returns the code point at *p and moves *p past it; at the terminator it returns 0 and stays. The
// bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
uint32_t utf8_next(const char** p) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(*p);
  uint32_t lead = *s;
  if (lead == 0) return 0;
  int more;
  uint32_t cp;
  // A continuation byte without a lead comes out as its own value, one byte long, so the caller
  // still advances.
  if (lead < 0xC0) {
    more = 0;
    cp = lead;
  } else if (lead < 0xE0) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead < 0xF0) {
    more = 2;
    cp = lead & 0x0F;
  } else {
    more = 3;
    cp = lead & 0x07;
  }
  ++s;
  // Stopping at the NUL keeps a sequence cut short at the end of the string from carrying *p past
  // the terminator.
  for (int i = 0; i < more && *s; ++i, ++s) cp = cp << 6 | (*s & 0x3F);
  *p = reinterpret_cast<const char*>(s);
  return cp;
}

// Adds up advances and kerning just as the pen moves in text_raw, so the two must change together.
// The sum stays fractional and is rounded once, which keeps per-letter rounding errors from piling
// up in long strings.
int text_w_raw(const Font& f, const char* s) {
  if (!s || !f.info) return 0;
  float w = 0;
  uint32_t prev = 0;
  while (*s) {
    uint32_t cp = utf8_next(&s);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(f.info, int(cp), &adv, &lsb);
    if (prev) w += float(stbtt_GetCodepointKernAdvance(f.info, int(prev), int(cp))) * f.scale;
    w += float(adv) * f.scale;
    prev = cp;
  }
  return int(w + 0.5f);
}

int text_w(const Font& f, const char* s) { return text_w_raw(f, tr(s)); }

namespace {

struct Rgb {
  int r, g, b;
};

// Colour of one coverage row: m is the margin above the text and a the font height. The blend runs
// over the middle two thirds, with fixed colours above and below. With a = 30 and m = 5, lo is 5
// and hi is 25, so row 20 has t = 0.5, which in style 1 gives {255, 171, 29}.
Rgb gradient(int style, int row, int m, int a) {
  int lo = a / 6, hi = 5 * a / 6;
  // Heights of 0 and 1 leave no span to blend over; returning here avoids dividing by zero.
  if (hi == lo) {
    if (style == 1) return {255, 250, 170};
    if (style == 2) return {255, 70, 50};
    return {225, 240, 255};
  }
  double t = double(row - m - lo) / double(hi - lo);
  if (style == 1) {
    if (t < 0) return {255, 250, 170};
    if (t > 1) return {220, 39, 20};
    if (t < 0.35) {
      double u = t / 0.35;
      return {255, int(250 - 40 * u), int(170 - 130 * u)};
    }
    if (t < 0.7) {
      double u = (t - 0.35) / 0.35;
      return {255, int(210 - 90 * u), int(40 - 25 * u)};
    }
    double u = (t - 0.7) / 0.3;
    return {int(255 - 35 * u), int(120 - 80 * u), int(15 + 5 * u)};
  }
  if (style == 2) {
    if (t < 0) return {255, 70, 50};
    if (t > 1) return {165, 8, 8};
    return {int(255 - 90 * t), int(70 - 62 * t), int(50 - 42 * t)};
  }
  if (t < 0) return {225, 240, 255};
  if (t > 1) return {55, 130, 255};
  return {int(225 - 170 * t), int(240 - 110 * t), 255};
}

// Largest coverage around every position of the buffer grown by R on each
// side, within the rounded disc dx^2 + dy^2 <= R^2 + R (disc = 1) or the
// square (disc = 0), drawn in one colour. The disc is a stack of horizontal
// runs, so the maximum is taken along rows first, then down the columns.
void spread(const Canvas& c, const std::vector<uint8_t>& cov, int W, int H, int ox, int oy, int R, int disc,
            int r, int g, int b) {
  // The extra R rounds the disc out: R = 1 fills the whole 3 by 3 square, and R = 2 gives half
  // widths 1, 2, 2, 2, 1, a 5 by 5 square without its corners.
  const int lim = R * R + R;
  const int GW = W + 2 * R;  // columns -R .. W + R - 1
  std::vector<int> half(size_t(2 * R + 1));
  for (int dy = -R; dy <= R; ++dy) {
    int w = R;
    if (disc)
      while (w > 0 && w * w > lim - dy * dy) --w;
    half[size_t(dy + R)] = w;
  }
  // rows[w]: for every buffer row and grown column, the largest coverage
  // within w columns either side.
  std::vector<std::vector<uint8_t>> rows(size_t(R + 1));
  // Rows of the disc with equal half width share one map; a map that is not empty has been built
  // already.
  for (int w : half) {
    std::vector<uint8_t>& m = rows[size_t(w)];
    if (!m.empty()) continue;
    m.assign(size_t(GW) * size_t(H), 0);
    for (int j = 0; j < H; ++j) {
      const uint8_t* src = &cov[size_t(j) * W];
      uint8_t* dst = &m[size_t(j) * GW];
      for (int i = -R; i < W + R; ++i) {
        // The window is cut to the buffer. Out in the margin lo can exceed hi, and the coverage
        // then stays 0.
        int lo = std::max(0, i - w), hi = std::min(W - 1, i + w);
        uint8_t best = 0;
        for (int k = lo; k <= hi; ++k) best = std::max(best, src[k]);
        dst[i + R] = best;
      }
    }
  }
  for (int j = -R; j < H + R; ++j) {
    int py = oy + j;
    if (py < 0 || py >= c.h) continue;
    for (int i = -R; i < W + R; ++i) {
      int px = ox + i;
      if (px < 0 || px >= c.w) continue;
      int best = 0;
      for (int dy = -R; dy <= R; ++dy) {
        int yy = j + dy;
        if (yy < 0 || yy >= H) continue;
        // Each row of the disc looks up the map for its own width, so a pixel costs 2R + 1 reads
        // instead of one for every point of the disc.
        best = std::max<int>(best, rows[size_t(half[size_t(dy + R)])][size_t(yy) * GW + size_t(i + R)]);
      }
      put(c, px, py, r, g, b, best);
    }
  }
}

}  // namespace

// Returns the text's width in pixels whether or not anything lands on the canvas. Style 0 is plain
// text in the given colour; styles 1 to 3 bring their own colours and ignore r, g and b.
int text_raw(const Canvas& c, const Font& f, int x, int y, const char* s, int style, int r, int g, int b) {
  if (!s || !f.info) return 0;
  if (style < 0 || style > 3) style = 0;
  int tw = text_w_raw(f, s);
  if (c.w <= 0 || c.h <= 0) return tw;  // measuring only
  int a = f.height;
  int q = a / 14;
  // m must stay o + 1: the pen starts at column m of a buffer placed at x - o - 1, so the text
  // begins at x in every style. The rest of the margin is room for glyphs that overhang.
  int m = style ? q + 3 : 2;
  int o = style ? q + 2 : 1;
  int e = style ? 2 * q + 4 : 2;
  int W = tw + e + 4, H = a + e + 4;
  if (W <= 0 || H <= 0) return tw;
  std::vector<uint8_t> cov(size_t(W) * size_t(H), 0);
  std::vector<uint8_t> glyph;

  float pen = float(m);
  int base = f.ascent + m;
  uint32_t prev = 0;
  const char* p = s;
  while (*p) {
    uint32_t cp = utf8_next(&p);
    if (prev) pen += float(stbtt_GetCodepointKernAdvance(f.info, int(prev), int(cp))) * f.scale;
    prev = cp;
    int gi = stbtt_FindGlyphIndex(f.info, int(cp));
    // The pen's fraction goes to the rasteriser and its whole part to bx: a pen at 12.25 draws the
    // glyph shifted by 0.25 from column 12.
    float shift = pen - std::floor(pen);
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBoxSubpixel(f.info, gi, f.scale, f.scale, shift, 0, &x0, &y0, &x1, &y1);
    int gw = x1 - x0, gh = y1 - y0;
    // A space has an empty box: it draws nothing but still moves the pen below.
    if (gw > 0 && gh > 0) {
      glyph.assign(size_t(gw) * size_t(gh), 0);
      stbtt_MakeGlyphBitmapSubpixel(f.info, glyph.data(), gw, gh, gw, f.scale, f.scale, shift, 0, gi);
      int bx = int(pen) + x0, by = base + y0;
      for (int j = 0; j < gh; ++j) {
        int yy = by + j;
        if (yy < 0 || yy >= H) continue;
        for (int i = 0; i < gw; ++i) {
          int xx = bx + i;
          if (xx < 0 || xx >= W) continue;
          uint8_t& d = cov[size_t(yy) * W + xx];
          // Neighbouring glyphs may overlap, so coverage is added and held at 255 rather than
          // wrapping round.
          d = uint8_t(std::min(255, d + glyph[size_t(j) * gw + i]));
        }
      }
    }
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(f.info, gi, &adv, &lsb);
    pen += float(adv) * f.scale;
  }

  int ox = x - o - 1, oy = y - o - 1;
  if (style == 0) {
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) put(c, ox + i, oy + j, r, g, b, cov[size_t(j) * W + i]);
    return tw;
  }
  // Outline thickness grows with the font: style 1 goes from 1 to 2 pixels at height 52, the
  // others at height 60.
  int R = style == 1 ? (a > 51 ? a / 26 : 1) : (a > 59 ? a / 30 : 1);
  if (style == 1 || style == 2) {
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) {
        int v = cov[size_t(j) * W + i];
        // The outline reaches R pixels, so a shadow moved by R + 1 still shows beyond it at the
        // lower right. It has to be drawn before the outline and the fill, which cover the rest of
        // it.
        put(c, ox + i + R + 1, oy + j + R + 1, 0, 0, 0, style == 1 ? v * 3 / 5 : (v * 3) >> 2);
      }
    if (style == 1)
      spread(c, cov, W, H, ox, oy, R, 1, 60, 12, 0);
    else
      spread(c, cov, W, H, ox, oy, R, 1, 25, 0, 0);
  } else {
    spread(c, cov, W, H, ox, oy, R, 0, 4, 10, 40);
  }
  for (int j = 0; j < H; ++j) {
    Rgb col = gradient(style, j, m, a);
    for (int i = 0; i < W; ++i) put(c, ox + i, oy + j, col.r, col.g, col.b, cov[size_t(j) * W + i]);
  }
  return tw;
}

int text(const Canvas& c, const Font& f, int x, int y, const char* s, int style, int r, int g, int b) {
  return text_raw(c, f, x, y, tr(s), style, r, g, b);
}

namespace {

// Length of the longest prefix of s (at most n bytes) that ends on a whole
// UTF-8 sequence.
size_t utf8_cut(const char* s, size_t n) {
  // s[k] is the first byte left out; while it is a continuation byte the cut would split a
  // character, so it moves back. If it gets all the way to 0, n is returned instead, so that the
  // caller always advances.
  size_t k = n;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return k > 0 ? k : n;
}

}  // namespace

// Fills lines greedily, breaking at spaces, and returns the y below the last line drawn. Text that
// would reach past max_y is dropped. A null or empty string returns y unchanged.
int wrap(const Canvas& c, const Font& f, int x, int y, const char* s, int max_w, int max_y, int r, int g,
         int b) {
  s = tr(s);
  if (!s || !*s) return y;
  constexpr size_t CAP = 256;  // the line, with its NUL
  char line[CAP] = "";
  size_t len = 0;
  char cand[CAP];
  const char* p = s;
  while (*p) {
    // With two spaces in a row this is an empty word: inside a line it adds its separator, so the
    // spacing is kept, while at the start of a line it vanishes.
    size_t wlen = std::strcspn(p, " ");
    size_t clen;
    for (;;) {
      size_t sep = len ? 1 : 0;
      clen = len + sep + wlen;
      if (clen < CAP) {
        std::memcpy(cand, line, len);
        if (sep) cand[len] = ' ';
        std::memcpy(cand + len + sep, p, wlen);
        cand[clen] = 0;
        // A word alone on its line is taken even when wider than max_w, since there is nowhere to
        // break it; without this the loop would never end.
        if (len == 0 || text_w_raw(f, cand) <= max_w) break;
      } else if (len == 0) {
        // A word longer than the line buffer: its first part becomes a line
        // of its own and the rest is taken as the next word.
        size_t piece = utf8_cut(p, CAP - 1);
        if (y + f.height > max_y) return y;
        std::memcpy(line, p, piece);
        line[piece] = 0;
        text_raw(c, f, x, y, line, 0, r, g, b);
        line[0] = 0;
        y += f.height;
        p += piece;
        // Cannot run below zero: the word has at least CAP bytes here and the piece at most CAP -
        // 1.
        wlen -= piece;
        continue;
      }
      // The candidate does not fit: the line is finished.
      if (y + f.height > max_y) return y;
      text_raw(c, f, x, y, line, 0, r, g, b);
      line[0] = 0;
      len = 0;
      y += f.height;
    }
    std::memcpy(line, cand, clen + 1);
    len = clen;
    p += wlen;
    if (*p == ' ') ++p;
  }
  if (len && y + f.height <= max_y) {
    text_raw(c, f, x, y, line, 0, r, g, b);
    return y + f.height;
  }
  return y;
}

// Scales a whole picture of 0xAARRGGBB pixels with bilinear filtering and blends it onto the
// canvas, flipped left to right when mirror is set.
void blit_img(const Canvas& c, const uint32_t* src, int sw, int sh, int dx, int dy, int dw, int dh,
              int mirror) {
  if (!src || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // Only destination pixels inside the canvas are worked out.
  int j0 = std::max(0, -dx), j1 = int(std::min<long long>(dw, (long long)c.w - dx));
  int i0 = std::max(0, -dy), i1 = int(std::min<long long>(dh, (long long)c.h - dy));
  for (int i = i0; i < i1; ++i) {
    // Maps pixel centres to pixel centres. Going from 4 rows to 8, row 3 falls at 3.5 * 4 / 8 -
    // 0.5 = 1.25, three quarters of row 1 and one quarter of row 2.
    double sy = (i + 0.5) * sh / dh - 0.5;
    double fy0 = std::floor(sy);
    double fy = sy - fy0;
    long long y0 = (long long)fy0;
    // At the borders a neighbour may lie outside the picture; clamping repeats the edge row.
    int ya = int(std::clamp<long long>(y0, 0, sh - 1)), yb = int(std::clamp<long long>(y0 + 1, 0, sh - 1));
    for (int j = j0; j < j1; ++j) {
      double sx = (j + 0.5) * sw / dw - 0.5;
      if (mirror) sx = sw - 1 - sx;
      double fx0 = std::floor(sx);
      double fx = sx - fx0;
      long long x0 = (long long)fx0;
      int xa = int(std::clamp<long long>(x0, 0, sw - 1)), xb = int(std::clamp<long long>(x0 + 1, 0, sw - 1));
      const uint32_t n[4] = {src[size_t(ya) * sw + xa], src[size_t(ya) * sw + xb], src[size_t(yb) * sw + xa],
                             src[size_t(yb) * sw + xb]};
      const double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      double sum = 0, sr = 0, sg = 0, sb = 0;
      for (int k = 0; k < 4; ++k) {
        // Colours are weighted by alpha so that those of transparent pixels do not bleed into the
        // edges. Half opaque red and half transparent gives sum 0.5 and sr 127.5, which divides
        // back to full red at alpha 127.
        double w = wt[k] * double(n[k] >> 24) / 255.0;
        sum += w;
        sr += w * double(n[k] >> 16 & 255);
        sg += w * double(n[k] >> 8 & 255);
        sb += w * double(n[k] & 255);
      }
      // Sums this small would give alpha 0 anyway; skipping them also keeps the divisions away
      // from zero.
      if (sum > 0.003)
        put(c, dx + j, dy + i, int(sr / sum), int(sg / sum), int(sb / sum), int(sum * 255));
    }
  }
}

// Scales the part of src at (sx, sy), sub_w by sub_h, and writes it opaque over the canvas; the
// source alpha is ignored. Each pixel averages n by n evenly spaced samples, with n taken from the
// horizontal ratio alone: 640 columns into 320 gives n = 2, and column 0 reads source columns 0
// and 1.
void blit_sub(const Canvas& c, const uint32_t* src, int sw, int sh, double sx, double sy, double sub_w,
              double sub_h, int dx, int dy, int dw, int dh) {
  if (!src || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  int n = int(std::lround(sub_w / dw));
  n = std::clamp(n, 1, 4);
  // Samples beyond the source take the nearest edge pixel, so the part may reach outside the
  // picture.
  auto clampi = [](double v, int hi) {
    if (!(v >= 0)) return 0;  // also NaN
    if (v >= hi) return hi - 1;
    return int(v);
  };
  int j0 = std::max(0, -dx), j1 = int(std::min<long long>(dw, (long long)c.w - dx));
  int i0 = std::max(0, -dy), i1 = int(std::min<long long>(dh, (long long)c.h - dy));
  int cols[4];
  for (int i = i0; i < i1; ++i) {
    int rows[4];
    for (int k = 0; k < n; ++k) rows[k] = clampi(((k + 0.5) / n + i) * sub_h / dh + sy, sh);
    uint8_t* d = c.px + (size_t(dy + i) * size_t(c.w) + size_t(dx + j0)) * 4;
    for (int j = j0; j < j1; ++j, d += 4) {
      for (int l = 0; l < n; ++l) cols[l] = clampi(((l + 0.5) / n + j) * sub_w / dw + sx, sw);
      unsigned sr = 0, sg = 0, sb = 0;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) {
          uint32_t p = src[size_t(rows[k]) * sw + cols[l]];
          sr += p >> 16 & 255;
          sg += p >> 8 & 255;
          sb += p & 255;
        }
      unsigned nn = unsigned(n * n);
      d[0] = uint8_t(sr / nn);
      d[1] = uint8_t(sg / nn);
      d[2] = uint8_t(sb / nn);
      d[3] = 255;
    }
  }
}

void fill_rect(const Canvas& c, int x, int y, int w, int h, int r, int g, int b, int a) {
  // The sums below are made in 64 bits, so a very large w or h cannot overflow before the clip.
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = int(std::min<long long>((long long)x + w, c.w)), y1 = int(std::min<long long>((long long)y + h, c.h));
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) put(c, i, j, r, g, b, a);
}

// A disc of radius R with a band of width ring along its rim. Inside the band, green rises from 90
// near the rim to 170 at the centre.
void medallion(const Canvas& c, int cx, int cy, int R, double ring) {
  for (int dy = -R; dy <= R; ++dy)
    for (int dx = -R; dx <= R; ++dx) {
      double rho = std::sqrt(double(dx * dx + dy * dy));
      if (rho > R + 0.5) continue;
      // The edge fades over one pixel: a point exactly R from the centre gets alpha 127.
      int a = rho <= R - 0.5 ? 255 : int((R + 0.5 - rho) * 255);
      if (rho > R - ring)
        put(c, cx + dx, cy + dy, 226, 172, 92, a);
      else
        put(c, cx + dx, cy + dy, 40, int(90 + 80 * (1 - rho / R)), 220, a);
    }
}

void frame_box(const Canvas& c, int x, int y, int w, int h, double s) {
  if (w <= 0 || h <= 0) return;
  int b = int(s * 0.5);
  for (int i = 0; i < h; ++i) {
    double e = double(i) / h;
    int r, g, bl;
    // The top 18 percent is lit: the first row is (30, 45, 92), and the glow falls with the square
    // of f to nothing at the limit, where it meets the plain colour without a step.
    if (e < 0.18) {
      double f = (0.18 - e) / 0.18;
      r = int(10 + 20 * f * f);
      g = int(13 + 32 * f * f);
      bl = int(32 - 10 * e + 60 * f * f);
    } else {
      r = 10;
      g = 13;
      bl = int(32 - 10 * e);
    }
    fill_rect(c, x, y + i, w, 1, r, g, bl, 235);
  }
  int t = b + 1;
  fill_rect(c, x, y, w, t, 214, 158, 82, 255);
  fill_rect(c, x, y + h - t, w, t, 214, 158, 82, 255);
  fill_rect(c, x, y, t, h, 214, 158, 82, 255);
  fill_rect(c, x + w - t, y, t, h, 214, 158, 82, 255);
  int d = b + 2 + int(s * 0.7);
  fill_rect(c, x + d, y + d, w - 2 * d, 1, 70, 140, 255, 255);
  fill_rect(c, x + d, y + h - d - 1, w - 2 * d, 1, 70, 140, 255, 255);
  fill_rect(c, x + d, y + d, 1, h - 2 * d, 70, 140, 255, 255);
  fill_rect(c, x + w - d - 1, y + d, 1, h - 2 * d, 70, 140, 255, 255);
  int R = int(s * 1.6) + 2;
  double ring = (s / 3 + 1) * 1.6;
  // Drawn last, to cover the corners where the border strips meet.
  medallion(c, x, y, R, ring);
  medallion(c, x + w - 1, y, R, ring);
  medallion(c, x, y + h - 1, R, ring);
  medallion(c, x + w - 1, y + h - 1, R, ring);
}
