#pragma once
// The picture program's arithmetic on the CPU, in single precision, one window
// pixel at a time: what the presenter's fragment stage is meant to compute.
#include <cstdint>

#include "window.h"

namespace gl_test {

struct Uniforms {
  float outW, outH, viewX, viewY, viewW, viewH, srcW, srcH, logW, logH;
  float filt, scan, curve, mask, vign, bloom, ovlOn;
};

// The uniforms the presenter sets for a W x H drawable with that look.
Uniforms uniforms_for(const PictureLook& look, int W, int H, const Picture& src);

// Window pixel (x, y), y from the top, as 0x00RRGGBB; overlay as the
// presenter gets it (drawable-sized RGBA) or null.
uint32_t reference_pixel(const Uniforms& u, const Picture& src, const uint8_t* overlay, int x, int y);

}  // namespace gl_test
