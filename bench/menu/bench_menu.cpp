// Time of a full repaint of the settings menu (every tab) and of the two side
// panels (two fighters, and none) at 1920 x 1080. Also prints a checksum of
// the pixels, so a glyph cache or other change can be shown to paint the same.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "standin_host.h"
#include "lang/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "settings/settings.h"

using menu::state;

namespace {

constexpr int W = 1920, H = 1080;

uint64_t fnv(const std::vector<uint8_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : px) h = (h ^ v) * 1099511628211ull;
  return h;
}

template <class F>
double ms_per(int reps, F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / reps;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::atoi(argv[1]) : 10;
  if (reps < 1) reps = 1;
  settings_set_path("/dev/null");
  std::vector<uint8_t> px(size_t(W) * H * 4);
  standin_reset();
  fe.slot_info[2] = "salvato il 03/03 alle 14:07";
  menu_toggle();
  for (int t = 0; t < MENU_TABS; ++t) {
    state.tab = t;
    first_selectable();
    double ms = ms_per(reps, [&] {
      menu_invalidate();
      menu_render(px.data(), W, H);
    });
    std::printf("menu   %-8s %8.2f ms   %016llx\n", menu::tab_names[t], ms, (unsigned long long)fnv(px));
  }
  std::vector<uint32_t> port(114 * 96, 0xFF806040u);
  for (int k = 0; k < 12; ++k) panels_set_art(k, port.data(), 114, 96, nullptr, 0, 0);
  struct {
    const char* what;
    int lf, rf;
  } cases[] = {{"two", 0, 6}, {"none", -1, -1}};
  for (auto& c : cases) {
    double ms = ms_per(reps, [&] {
      panels_invalidate();
      panels_render(px.data(), W, H, 240, 1680, c.lf, c.rf);
    });
    std::printf("panels %-8s %8.2f ms   %016llx\n", c.what, ms, (unsigned long long)fnv(px));
  }
  return 0;
}
