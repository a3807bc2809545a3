// The front end's own costs: building the game picture (classic and wide)
// and one main-loop pass with the machine stubbed out, once without any
// output and once through SDL's software renderer on the dummy video
// driver. Prints microseconds per operation.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "chipset/display.h"
#include "chipset/state.h"
#include "frontend/fe_internal.h"
#include "hle/hle.h"
#include "settings/settings.h"

namespace {

using clock_type = std::chrono::steady_clock;

template <class F>
double per_call_us(int n, F&& f) {
    f();  // warm up
    const auto t0 = clock_type::now();
    for (int i = 0; i < n; ++i) f();
    const auto t1 = clock_type::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

void no_frames(int) {}

double loop_pass_us(int n) {
    loop_env = LoopEnv{0, nullptr, nullptr, -1, 1};
    loop_begin();
    return per_call_us(n, [] { loop_pass(); });
}

}  // namespace

int main() {
    for (int r = 0; r < FB_ROWS; ++r) {
        for (int c = 0; c < FB_COLS; ++c)
            chipset::output->picture[r * FB_COLS + c] = uint32_t(r * 131 + c) & 0xFFFFFF;
        for (int i = 0; i < WS_COLS; ++i)
            chipset::output->wide[r * WS_COLS + i] = uint32_t(r * 17 + i) & 0xFFFFFF;
        chipset::output->wide_rows[r] = uint8_t(r % 3);
    }
    static uint32_t out[GP_ROWS * GP_MAX_W];
    std::printf("gamepix classic 640x288:   %8.2f us\n", per_call_us(20000, [] { build_gamepix(out, PIC_W, 0, GP_ROWS); }));
    std::printf("gamepix wide 832x288:      %8.2f us\n", per_call_us(20000, [] { build_gamepix(out, WIDE_W, 0, GP_ROWS); }));
    std::printf("gamepix wide cropped 266:  %8.2f us\n", per_call_us(20000, [] { build_gamepix(out, WIDE_W, CROP_ROW, CROP_ROWS); }));

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    fe_run_frames = no_frames;
    settings::current = Settings{};
    std::printf("loop pass, no output:      %8.2f us\n", loop_pass_us(20000));

    // A match with panels and a pause loop planted: the overlay decisions
    // and the pause test run too.
    frontend::runner.title_reached = 1;
    bus::chip()[0x195EEE] = 1;
    bus::chip()[0x195EEF] = 2;
    std::printf("loop pass, match:          %8.2f us\n", loop_pass_us(20000));
    frontend::runner.title_reached = 0;
    bus::chip()[0x195EEE] = bus::chip()[0x195EEF] = 0xFF;

    frontend::runner.window = SDL_CreateWindow("bench", 0, 0, 1600, 900, 0);
    frontend::runner.fallback_renderer = SDL_CreateRenderer(frontend::runner.window, -1, SDL_RENDERER_SOFTWARE);
    frontend::runner.fallback_texture = SDL_CreateTexture(frontend::runner.fallback_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, PIC_W, GP_ROWS);
    if (!frontend::runner.fallback_texture) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("loop pass, software 1600x900: %5.2f us\n", loop_pass_us(300));
    SDL_Quit();
    return 0;
}
