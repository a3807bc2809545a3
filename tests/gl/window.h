#pragma once
// A real window with a 3.3 core context for the presenter, and screenshots
// read back as pictures. Needs an X server (tests/support/with_display.sh).
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl.h"

namespace gl_test {

// Rows top first, 0x00RRGGBB.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// Opens a w x h window, makes it the presenter's (gl_init). Empty string on
// success, otherwise what failed.
std::string open_window(int w, int h);
void close_window();

// A BMP file read back; an empty picture when it is not a 24-bit bottom-up BMP.
Picture read_bmp(const std::string& path);

// gl_present with a screenshot of the frame, read back.
Picture present_and_shoot(const std::string& path, const PictureLook& look, const Picture& src,
                          const uint8_t* overlay, int changed);

}  // namespace gl_test

namespace gl_test {
// Resizes the presenter's window; the drawable size it reports afterwards.
void resize_window(int w, int h, int* dw, int* dh);
}  // namespace gl_test
