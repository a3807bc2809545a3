#pragma once
// Where an overlay image has something to show: a few rectangles that
// together cover every pixel whose alpha is not 0, found tile by tile, so a
// presenter blends the overlay only there. No OpenGL here: the SDL renderer
// path uses it too.
#include <cstdint>

struct OverlayRect {
  int x, y, w, h;
};

constexpr int overlay_tile = 16;       // the rectangles' grain, in pixels
constexpr int overlay_rect_max = 64;   // past this, one rectangle around everything

struct OverlayRects {
  int count = 0;
  OverlayRect rect[overlay_rect_max];
};

// rgba: w x h pixels of 4 bytes, alpha the fourth. Rows of tiles with
// content become runs; a run under one of the same columns extends it.
void overlay_find_rects(const uint8_t* rgba, int w, int h, OverlayRects* out);
