// The picture rectangle in the window. No OpenGL here: the SDL renderer path
// places its picture with the same arithmetic.
#include <cstdint>

#include "gl/gl.h"

void gl_layout(const PictureLook& look, int W, int H, int lw, int lh, int* x, int* y, int* w,
               int* h) {
  if (look.aspect == 2 || lw <= 0 || lh <= 0) {
    *x = 0, *y = 0, *w = W, *h = H;
    return;
  }
  // The width-to-height ratio r = (lw / 640) * (32 / 27) * (288 / lh), which
  // shows 640 x 288 as 32:27, is 8 lw / (15 lh). Kept as that fraction, every
  // "add a half and truncate" below is exact, so a half always rounds up.
  const int64_t num = 8 * int64_t{lw}, den = 15 * int64_t{lh};
  auto round_times_r = [&](int64_t v) { return static_cast<int>((2 * v * num + den) / (2 * den)); };
  auto round_over_r = [&](int64_t v) { return static_cast<int>((2 * v * den + num) / (2 * num)); };
  int ph = H;
  if (round_times_r(H) > W) ph = round_over_r(W);
  if (look.aspect == 1 && ph >= lh) ph -= ph % lh;
  const int pw = round_times_r(ph);
  *x = (W - pw) / 2;
  *y = (H - ph) / 2;
  *w = pw;
  *h = ph;
}
