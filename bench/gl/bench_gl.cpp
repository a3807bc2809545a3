// One presented frame at 1600 x 900 for each look: picture upload, the
// full-window pass and the buffer swap. Needs an X server with OpenGL 3.3:
//   tests/support/with_display.sh build/bench/gl/bench_gl [frames]
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl/gl.h"

namespace {

constexpr int W = 1600, H = 900, PW = 640, PH = 288;

struct Look {
  const char* name;
  int filter;
  bool overlay;
};
constexpr Look looks[] = {{"sharp", 0, false}, {"soft", 1, false},      {"scanline", 2, false},
                          {"crt", 3, false},   {"soft+overlay", 1, true}};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_OPENGL);
  if (!window || !gl_init(window)) return 1;
  gl_set_vsync(0);
  using GetString = const unsigned char*(APIENTRY*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  std::printf("%s on %s, %d frames per look\n", get_string ? reinterpret_cast<const char*>(get_string(0x1F01)) : "?",
              SDL_GetCurrentVideoDriver(), frames);

  std::vector<uint32_t> pixels(size_t(PW) * PH);
  std::vector<uint8_t> overlay(size_t(W) * H * 4);
  for (const Look& look : looks) {
    PictureLook picture;
    picture.filter = look.filter;
    double total = 0, best = 1e9;
    for (int f = -5; f < frames; ++f) {
      // A new picture (and overlay) every frame, made before the clock starts.
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u + unsigned(f) * 97u) & 0xFFFFFF;
      if (look.overlay)
        for (size_t i = 3; i < overlay.size(); i += 4) overlay[i] = uint8_t(i + unsigned(f));
      const auto t0 = std::chrono::steady_clock::now();
      gl_present(picture, pixels.data(), PW, PH, PW, PH, look.overlay ? overlay.data() : nullptr, 1);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (f >= 0) total += ms, best = std::min(best, ms);
    }
    std::printf("%-13s %7.2f ms per frame (best %.2f)\n", look.name, total / frames, best);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
