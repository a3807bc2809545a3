/*
 * Scans the alpha bytes in bands one tile high, joins neighbouring tiles with content into runs,
 * and turns the runs into rectangles. A run with the same left edge and width as a rectangle that
 * reached the band above makes that rectangle taller; any other run starts a new one. Once a run
 * finds no free entry, the scan goes on only to widen a bounding box, which replaces the list at
 * the end.
 */
#include "gl/overlay_rects.h"

#include <algorithm>
#include <cstring>

namespace {

bool tile_has_content(const uint8_t* rgba, int w, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = rgba + (size_t(y) * size_t(w) + size_t(x0)) * 4;
    uint32_t any = 0;
    for (int x = x0; x < x1; ++x, p += 4) any |= p[3];
    if (any) return true;
  }
  return false;
}

}  // namespace

void overlay_find_rects(const uint8_t* rgba, int w, int h, OverlayRects* out) {
  out->count = 0;
  if (!rgba || w <= 0 || h <= 0) return;
  const int tiles_x = (w + overlay_tile - 1) / overlay_tile;
  // Rectangles that reached the bottom of the band before, in column order.
  int open[overlay_rect_max], open_n = 0;
  int bx0 = w, by0 = h, bx1 = 0, by1 = 0;
  bool overflow = false;
  for (int y0 = 0; y0 < h; y0 += overlay_tile) {
    const int y1 = std::min(h, y0 + overlay_tile);
    int now[overlay_rect_max], now_n = 0;
    int run_x0 = -1;
    // One step past the last column counts as an empty tile, so a run touching the right edge is
    // closed too. With w = 40 there are three tiles; a run still open at tx = 3 ends at min(40,
    // 48) = 40.
    for (int tx = 0; tx <= tiles_x; ++tx) {
      const int x0 = tx * overlay_tile;
      const bool hit = tx < tiles_x && tile_has_content(rgba, w, x0, std::min(w, x0 + overlay_tile), y0, y1);
      if (hit && run_x0 < 0) run_x0 = x0;
      if (hit || run_x0 < 0) continue;
      const int x1 = std::min(w, x0);
      bx0 = std::min(bx0, run_x0), bx1 = std::max(bx1, x1);
      by0 = std::min(by0, y0), by1 = std::max(by1, y1);
      if (!overflow) {
        int found = -1;
        for (int k = 0; k < open_n && found < 0; ++k) {
          const OverlayRect& r = out->rect[open[k]];
          if (r.x == run_x0 && r.w == x1 - run_x0) found = open[k];
        }
        if (found >= 0) {
          out->rect[found].h = y1 - out->rect[found].y;
          now[now_n++] = found;
        } else if (out->count < overlay_rect_max) {
          out->rect[out->count] = OverlayRect{run_x0, y0, x1 - run_x0, y1 - y0};
          now[now_n++] = out->count++;
        } else {
          overflow = true;
        }
      }
      run_x0 = -1;
    }
    std::memcpy(open, now, sizeof(int) * size_t(now_n));
    open_n = now_n;
  }
  if (overflow) {
    out->count = 1;
    out->rect[0] = OverlayRect{bx0, by0, bx1 - bx0, by1 - by0};
  }
}
