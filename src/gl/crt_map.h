#pragma once
// What the CRT look computes from the window pixel alone, made once per
// window size and setting instead of every frame: for each pixel of the
// picture rectangle where the picture is sampled, the scanline beam's weight
// there (an exponential), and the vignette (a power) times the fade at the
// tube's edge, 0 where the curved coordinate falls outside the picture.
// No OpenGL here.
#include <cstdint>

struct CrtMapKey {
  int W, H;          // the drawable
  int x, y, w, h;    // the picture rectangle, y from the top
  float srcW, srcH;  // the picture's texture
  float logH;        // the picture's lines
  float curve, vign;
  bool filtered;     // the sampling point for one bilinear fetch, else the curved (u, v)
  bool operator==(const CrtMapKey&) const = default;
};

// out: w x h quadruples (s, t, beam, shade), rows bottom first as OpenGL
// stores them. Filtered, (s, t) is the soft filter's point: the four nearest
// texels' blend squeezed into about one window pixel, as one bilinear fetch.
void crt_map_fill(const CrtMapKey& k, float* out);
