/*
 * Opens a real OpenGL window for the presenter and returns what it draws as a picture. One window
 * is held at a time in a file-level pointer, which open_window, close_window and resize_window
 * share. A frame makes a round trip through a BMP file: present_and_shoot requests the screenshot,
 * presents, and read_bmp decodes the result.
 */
#include "window.h"

#include <cstdio>

#include "files.h"
#include "gl/gl.h"

namespace gl_test {

namespace {
SDL_Window* window = nullptr;
}

std::string open_window(int w, int h) {
  close_window();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("SDL video: ") + SDL_GetError();
  // SDL applies these attributes when it creates the window, so they must be set before it.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window = SDL_CreateWindow("gl test", 0, 0, w, h, SDL_WINDOW_OPENGL);
  if (!window) return std::string("window: ") + SDL_GetError();
  if (!gl_init(window)) return "gl_init failed";
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  // The tests compare pixel by pixel, so a drawable of another size counts as failure.
  if (dw != w || dh != h) return "drawable is " + std::to_string(dw) + "x" + std::to_string(dh);
  gl_set_vsync(0);
  return "";
}

void close_window() {
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
}

Picture read_bmp(const std::string& path) {
  const std::vector<uint8_t> f = kv_test::read_bytes(path);
  auto le32 = [&](size_t at) {
    return int32_t(uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24);
  };
  Picture p;
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || f[28] != 24) return p;
  const int w = le32(18), h = le32(22), off = le32(10);
  // Rows are padded to a multiple of 4 bytes: 1366 pixels take 4098, rounded up to 4100.
  const size_t row = (size_t(w) * 3 + 3) & ~size_t{3};
  if (w <= 0 || h <= 0 || off != 54 || f.size() != 54 + row * h) return p;
  p.w = w, p.h = h, p.px.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    // The file stores the bottom row first; y = 0 reads the last stored row.
    const uint8_t* r = f.data() + 54 + row * (h - 1 - y);
    for (int x = 0; x < w; ++x) p.px[size_t(y) * w + x] = uint32_t(r[x * 3]) | uint32_t(r[x * 3 + 1]) << 8 | uint32_t(r[x * 3 + 2]) << 16;
  }
  return p;
}

Picture present_and_shoot(const std::string& path, const PictureLook& look, const Picture& src,
                          const uint8_t* overlay, int changed) {
  // Without this, a failed screenshot could pass off the previous frame's file as the new one.
  std::remove(path.c_str());
  gl_shot_path = path.c_str();
  gl_present(look, src.px.empty() ? nullptr : src.px.data(), src.w, src.h, src.w, src.h, overlay, changed);
  return read_bmp(path);
}

}  // namespace gl_test

namespace gl_test {
void resize_window(int w, int h, int* dw, int* dh) {
  SDL_SetWindowSize(window, w, h);
  SDL_GL_GetDrawableSize(window, dw, dh);
}
}  // namespace gl_test
