// One presented frame at 1600 x 900 for each look: picture upload, the
// window's passes and the buffer swap. Needs an X server with OpenGL 3.3:
//   tests/support/with_display.sh build/bench/gl/bench_gl [frames]
// Prints the wall time and the process's CPU time (all of Mesa's threads)
// per frame, median and best: on a loaded machine the CPU time is the
// steadier figure.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "gl/gl.h"

namespace {

constexpr int W = 1600, H = 900, PW = 640, PH = 288;

// overlay: 0 none, 1 new over the whole window every frame, 2 two side
// panels drawn once (what a match shows).
struct Look {
  const char* name;
  int filter;
  int overlay;
};
constexpr Look looks[] = {{"sharp", 0, 0}, {"soft", 1, 0},         {"scanline", 2, 0},
                          {"crt", 3, 0},   {"soft+overlay", 1, 1}, {"crt+panels", 3, 2}};

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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
    std::vector<double> wall, cpu;
    for (int f = -5; f < frames; ++f) {
      // A new picture (and overlay) every frame, made before the clock starts.
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u + unsigned(f) * 97u) & 0xFFFFFF;
      if (look.overlay == 1)
        for (size_t i = 3; i < overlay.size(); i += 4) overlay[i] = uint8_t(i + unsigned(f));
      if (look.overlay == 2 && f == -5)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            uint8_t* o = &overlay[(size_t(y) * W + x) * 4];
            const bool panel = y >= 120 && y < 780 && ((x >= 40 && x < 240) || (x >= W - 240 && x < W - 40));
            o[0] = uint8_t(x), o[1] = uint8_t(y), o[2] = 90, o[3] = panel ? uint8_t(160 + (x + y) % 96) : 0;
          }
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpu_ms();
      gl_present(picture, pixels.data(), PW, PH, PW, PH, look.overlay ? overlay.data() : nullptr,
                 look.overlay == 1 || f == -5);
      const double c1 = cpu_ms();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (f >= 0) wall.push_back(ms), cpu.push_back(c1 - c0);
    }
    std::printf("%-13s wall %7.2f ms per frame (best %6.2f), cpu %7.2f ms (best %6.2f)\n", look.name, median(wall),
                *std::min_element(wall.begin(), wall.end()), median(cpu), *std::min_element(cpu.begin(), cpu.end()));
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
