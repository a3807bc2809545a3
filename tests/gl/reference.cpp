/*
 * Computes the expected colour of one window pixel, so a test can compare it with a screenshot.
 * uniforms_for turns a look and the rectangle from gl_layout into the numbers that reference_pixel
 * reads. reference_pixel maps the pixel into the picture, samples one texel or a soft blend,
 * applies scanlines and the CRT steps in a fixed order, then mixes in the overlay. Nothing is kept
 * between calls.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>

#include "gl/gl.h"

namespace gl_test {

namespace {

struct V3 {
  float r, g, b;
};
V3 operator*(V3 a, float s) { return {a.r * s, a.g * s, a.b * s}; }
V3 operator*(V3 a, V3 b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
V3 operator+(V3 a, V3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
V3 mix(V3 a, V3 b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
float fract(float v) { return v - std::floor(v); }
float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
float smoothstep(float e0, float e1, float v) {
  const float t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

V3 unpack(uint32_t c) { return {float(c >> 16 & 255) / 255.0f, float(c >> 8 & 255) / 255.0f, float(c & 255) / 255.0f}; }

// Clamping repeats the border texels: soft asks for index -1 left of the first texel centre, and a
// coordinate of exactly 1 gives index src.w.
V3 texel(const Picture& src, float tx, float ty) {
  const int x = std::clamp(int(tx), 0, src.w - 1), y = std::clamp(int(ty), 0, src.h - 1);
  return unpack(src.at(x, y));
}

V3 soft(const Uniforms& u, const Picture& src, float ux, float uy) {
  const float spx = ux * u.srcW - 0.5f, spy = uy * u.srcH - 0.5f;
  float fx = fract(spx), fy = fract(spy);
  const float ix = std::floor(spx), iy = std::floor(spy);
  // Steepens the blend so that it spans about one window pixel instead of a whole texel. At 1067 /
  // 640 = 1.67, a fraction of 0.2 becomes 0, 0.5 stays 0.5 and 0.8 becomes 1.
  fx = clamp01((fx - 0.5f) * (u.viewW / u.srcW) + 0.5f);
  fy = clamp01((fy - 0.5f) * (u.viewH / u.srcH) + 0.5f);
  const V3 a = texel(src, ix, iy), b = texel(src, ix + 1.0f, iy);
  const V3 c = texel(src, ix, iy + 1.0f), d = texel(src, ix + 1.0f, iy + 1.0f);
  return mix(mix(a, b, fx), mix(c, d, fx), fy);
}

uint32_t to_unorm(float v) { return uint32_t(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

Uniforms uniforms_for(const PictureLook& look, int W, int H, const Picture& src) {
  int x, y, w, h;
  gl_layout(look, W, H, src.w, src.h, &x, &y, &w, &h);
  const PictureLook* s = &look;
  // The logical size starts as the source size; a caller testing another one overwrites logW and
  // logH. Curvature 30 becomes 0.3 * 0.6 = 0.18.
  return {float(W), float(H), float(x), float(y), float(w), float(h), float(src.w), float(src.h),
          float(src.w), float(src.h), float(s->filter), float(s->scanlines) / 100.0f,
          float(s->curvature) / 100.0f * 0.6f, s->mask ? 0.35f : 0.0f, s->vignette ? 0.35f : 0.0f,
          s->glow ? 1.0f : 0.0f, 0.0f};
}

uint32_t reference_pixel(const Uniforms& u, const Picture& src, const uint8_t* overlay, int px, int py) {
  const float fragX = float(px) + 0.5f, fragY = float(int(u.outH) - 1 - py) + 0.5f;
  // The two flips cancel: posY is py + 0.5, counted from the top, so int(posY) below is again row
  // py.
  const float posX = fragX, posY = u.outH - fragY;
  const float u0x = (posX - u.viewX) / u.viewW, u0y = (posY - u.viewY) / u.viewH;
  float ux = u0x, uy = u0y;
  V3 col{0, 0, 0};
  const bool crt = u.filt > 2.5f;
  if (crt) {
    const float cx = 2.0f * u0x - 1.0f, cy = 2.0f * u0y - 1.0f;
    // Each axis bends by the square of the other, so edge midpoints stay put and corners leave the
    // 0 to 1 range, turning black. With curve 0.18 a corner's ux is 1.0225.
    ux = cx * (1.0f + u.curve * cy * cy * 0.25f) * 0.5f + 0.5f;
    uy = cy * (1.0f + u.curve * cx * cx * 0.35f) * 0.5f + 0.5f;
  }
  if (ux >= 0.0f && ux <= 1.0f && uy >= 0.0f && uy <= 1.0f) {
    col = u.filt <= 0.5f ? texel(src, std::floor(ux * u.srcW), std::floor(uy * u.srcH)) : soft(u, src, ux, uy);
    if (u.filt > 1.5f) {
      const float y = fract(uy * u.logH);
      const float t = (y - 0.5f) * 2.2f;
      const float beam = crt ? std::exp(-(t * t) * 2.5f) : (y < 0.5f ? 1.0f : 0.0f);
      const float lum = 0.3f * col.r + 0.59f * col.g + 0.11f * col.b;
      // In the CRT look bright colours are darkened less between lines: full white scales the
      // scanline strength by 0.65.
      const float w = mix(1.0f, beam, crt ? u.scan * (1.0f - 0.35f * lum) : u.scan);
      col = col * (crt ? w * (1.0f + 0.30f * u.scan) : w);
    }
    if (crt) {
      if (u.mask > 0.0f) {
        constexpr V3 factors[3] = {{1.0f, 0.7f, 0.7f}, {0.7f, 1.0f, 0.7f}, {0.7f, 0.7f, 1.0f}};
        const V3 f = factors[px % 3] * 1.18f;
        col = col * V3{mix(1.0f, f.r, u.mask), mix(1.0f, f.g, u.mask), mix(1.0f, f.b, u.mask)};
      }
      if (u.bloom > 0.0f) {
        const float dx = 1.0f / u.logW, dy = 1.0f / u.logH;
        // The glow samples the source again, one logical pixel away on each side, so scanlines and
        // mask do not darken it.
        const V3 g = soft(u, src, ux + dx, uy) + soft(u, src, ux - dx, uy) + soft(u, src, ux, uy + dy) +
                     soft(u, src, ux, uy - dy);
        col = col + g * (0.25f * u.bloom * 0.18f);
      }
      const float vx = ux * (1.0f - ux), vy = uy * (1.0f - uy);
      const float vg = u.vign > 0.0f ? std::pow(clamp01(vx * vy * 18.0f), u.vign) : 1.0f;
      const float ew = 0.004f * (1.0f + 4.0f * u.curve);
      const float ex = smoothstep(0.0f, ew, ux) * smoothstep(0.0f, ew, 1.0f - ux);
      const float ey = smoothstep(0.0f, ew, uy) * smoothstep(0.0f, ew, 1.0f - uy);
      col = col * (vg * ex * ey);
    }
  }
  // Outside the range test, so the overlay also covers the black bars.
  if (overlay) {
    const uint8_t* o = overlay + (size_t(int(posY)) * size_t(u.outW) + size_t(int(posX))) * 4;
    const float a = float(o[3]) / 255.0f;
    col = mix(col, V3{float(o[0]) / 255.0f, float(o[1]) / 255.0f, float(o[2]) / 255.0f}, a);
  }
  return to_unorm(col.r) << 16 | to_unorm(col.g) << 8 | to_unorm(col.b);
}

}  // namespace gl_test
