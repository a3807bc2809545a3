// Single precision, the same steps as the picture program took per pixel.
#include "gl/crt_map.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
float smoothstep(float e0, float e1, float v) {
  const float t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

// The point between texels i and i + 1 that a bilinear fetch blends as the
// squeezed fraction says, in texture coordinates.
float filter_point(float uv, float size, float squeeze) {
  const float sp = uv * size - 0.5f;
  const float f = clamp01((sp - std::floor(sp) - 0.5f) * squeeze + 0.5f);
  return (std::floor(sp) + 0.5f + f) / size;
}

}  // namespace

void crt_map_fill(const CrtMapKey& k, float* out) {
  const float vw = float(k.w), vh = float(k.h), vx = float(k.x), vy = float(k.y), outH = float(k.H);
  const float ew = 0.004f * (1.0f + 4.0f * k.curve);
  const float squeeze_x = vw / k.srcW, squeeze_y = vh / k.srcH;
  const int gl_y0 = k.H - k.y - k.h;  // the rectangle's bottom row in OpenGL's order
  for (int r = 0; r < k.h; ++r) {
    const float posY = outH - (float(gl_y0 + r) + 0.5f);
    const float cy = 2.0f * ((posY - vy) / vh) - 1.0f;
    for (int c = 0; c < k.w; ++c, out += 4) {
      const float posX = float(k.x + c) + 0.5f;
      const float cx = 2.0f * ((posX - vx) / vw) - 1.0f;
      const float u = cx * (1.0f + k.curve * cy * cy * 0.25f) * 0.5f + 0.5f;
      const float v = cy * (1.0f + k.curve * cx * cx * 0.35f) * 0.5f + 0.5f;
      out[0] = u, out[1] = v, out[2] = 0.0f, out[3] = 0.0f;
      if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) continue;
      if (k.filtered) out[0] = filter_point(u, k.srcW, squeeze_x), out[1] = filter_point(v, k.srcH, squeeze_y);
      const float line = v * k.logH;
      const float t = (line - std::floor(line) - 0.5f) * 2.2f;
      out[2] = std::exp(-(t * t) * 2.5f);
      const float gx = u * (1.0f - u), gy = v * (1.0f - v);
      const float vg = k.vign > 0.0f ? std::pow(clamp01(gx * gy * 18.0f), k.vign) : 1.0f;
      const float ex = smoothstep(0.0f, ew, u) * smoothstep(0.0f, ew, 1.0f - u);
      const float ey = smoothstep(0.0f, ew, v) * smoothstep(0.0f, ew, 1.0f - v);
      out[3] = vg * ex * ey;
    }
  }
}
