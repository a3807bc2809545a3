// Stand-ins for the parts of the program that other modules supply, so the
// runner links and runs on its own until they are in. Every definition is
// weak: the real one replaces it as soon as its module links in, and the
// section is removed then.
#include <cstdint>

#include "data/art.h"
#include "frontend/fe_internal.h"
#include "gl/gl.h"
#include "menu/menu.h"

// ---- Overlay menu, side panels, pause banner (replaced by src/menu) ------
[[gnu::weak]] int menu_open;
[[gnu::weak]] void menu_toggle() { menu_open = !menu_open; }
[[gnu::weak]] int menu_key(int scancode, int) {
    if (!menu_open) return 0;
    if (scancode == 41 || scancode == 58) menu_open = 0;  // Escape, F1 close it
    return 1;
}
[[gnu::weak]] void menu_message(const char*) {}
[[gnu::weak]] void menu_invalidate() {}
[[gnu::weak]] int menu_render(uint8_t*, int, int) { return 0; }
[[gnu::weak]] void panels_invalidate() {}
[[gnu::weak]] int panels_render(uint8_t*, int, int, int, int, int, int) { return 0; }
[[gnu::weak]] void pause_banner(uint8_t*, int, int, int, int, int, int) {}

// ---- Save slots, extras, images, first run (replaced by the front end's
// slots.cpp, extras.cpp, images.cpp and first_run.cpp) --------------------
[[gnu::weak]] void fe_save_state(int) {}
[[gnu::weak]] void fe_load_state(int) {}
[[gnu::weak]] void fe_extras_scan() {}
[[gnu::weak]] uint32_t* superlogo;
[[gnu::weak]] void fe_images_load() {}
[[gnu::weak]] void fe_capture_after_frame() {}
[[gnu::weak]] void tribute_menu_logo() {}
[[gnu::weak]] int first_run(int, char**) { return 1; }

// ---- Tribute picture (replaced by src/data's tribute_data) --------------
// Placeholder of the real shape: every pixel index 0 of a 32-colour ramp.
[[gnu::weak]] extern const uint8_t tribute_px[TRIBUTE_W * TRIBUTE_H] = {};
[[gnu::weak]] extern const uint32_t tribute_pal[32] = {
    0x101830, 0x182038, 0x202840, 0x283048, 0x303850, 0x384058, 0x404860, 0x485068,
    0x505870, 0x586078, 0x606880, 0x687088, 0x707890, 0x788098, 0x8088A0, 0x8890A8,
    0x9098B0, 0x98A0B8, 0xA0A8C0, 0xA8B0C8, 0xB0B8D0, 0xB8C0D8, 0xC0C8E0, 0xC8D0E8,
    0xD0D8F0, 0xD8E0F8, 0xE0E8FF, 0xE8F0FF, 0xF0F8FF, 0xF8F8FF, 0xFCFCFF, 0xFFFFFF};

// ---- OpenGL presenter (replaced by src/gl) -------------------------------
// Without it the runner always takes the SDL renderer path.
[[gnu::weak]] const char* gl_shot_path;
[[gnu::weak]] int gl_init(SDL_Window*) { return 0; }
[[gnu::weak]] void gl_present(const uint32_t*, int, int, int, int, const uint8_t*, int) {}
[[gnu::weak]] void gl_set_vsync(int) {}
// The plain 4:3 rectangle, centred (what the fallback path needs to draw).
[[gnu::weak]] void gl_layout(int W, int H, int lw, int lh, int* x, int* y, int* w, int* h) {
    const double r = (lw / 640.0) * 32.0 / 27.0 * (288.0 / lh);
    int hh = H;
    if (int(H * r + 0.5) > W) hh = int(W / r + 0.5);
    const int ww = int(r * hh + 0.5);
    *x = (W - ww) / 2;
    *y = (H - hh) / 2;
    *w = ww;
    *h = hh;
}
