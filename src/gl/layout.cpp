// The picture rectangle in the window. No OpenGL here: the SDL renderer path
// places its picture with the same arithmetic.
#include "gl/gl.h"
#include "settings/settings.h"

namespace {

// v + 0.5 truncated toward zero.
int round_half_up(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

void gl_layout(int W, int H, int lw, int lh, int* x, int* y, int* w, int* h) {
  if (settings_effective()->aspect == 2 || lw <= 0 || lh <= 0) {
    *x = 0, *y = 0, *w = W, *h = H;
    return;
  }
  // The picture's width-to-height ratio: 640 x 288 is shown as 32:27, wider
  // and shorter pictures scale from there.
  const double r = (lw / 640.0) * 32.0 / 27.0 * (288.0 / lh);
  int ph = H;
  if (round_half_up(H * r) > W) ph = round_half_up(W / r);
  if (settings_effective()->aspect == 1 && ph >= lh) ph -= ph % lh;
  const int pw = round_half_up(r * ph);
  *x = (W - pw) / 2;
  *y = (H - ph) / 2;
  *w = pw;
  *h = ph;
}
