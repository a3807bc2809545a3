#pragma once
// The OpenGL 3.3 presenter: the game picture scaled into its layout rectangle
// through one fragment program (sharp, soft, scanline and CRT looks), with the
// overlay image blended on top. Entry points are fetched through SDL.
#include <cstdint>

struct SDL_Window;

// How the picture is shown; the caller derives it from its settings.
struct PictureLook {
  int aspect = 0;      // 0 4:3, 1 4:3 at whole-number scale, 2 fill the window
  int filter = 1;      // 0 sharp, 1 smooth, 2 scanline, 3 CRT
  int scanlines = 50;  // percent
  int curvature = 30;  // percent
  int mask = 1;        // CRT: phosphor mask, glow and vignette on or off
  int glow = 1;
  int vignette = 1;
};

// When not null, the next gl_present writes a screenshot of the frame it drew
// to this path and clears it.
extern const char* gl_shot_path;

// Creates the context on `window` (made with the 3.3 core attributes), fetches
// the entry points, builds the program. 1 on success, 0 on failure.
int gl_init(SDL_Window* window);

// pixels: width x height words 0x00RRGGBB. The layout is computed for the
// logical size. overlay: drawable-sized RGBA bytes (straight alpha) or null.
void gl_present(const PictureLook& look, const uint32_t* pixels, int width, int height,
                int logical_w, int logical_h, const uint8_t* overlay, int overlay_changed);

// The picture rectangle in a W x H window for a logical picture lw x lh,
// by the look's aspect mode.
void gl_layout(const PictureLook& look, int W, int H, int lw, int lh, int* x, int* y, int* w,
               int* h);

void gl_set_vsync(int on);

// Writes the current drawable as a 24-bit BMP. 1 when written.
int gl_screenshot(const char* path);
