#pragma once
// The runner's front end: start-up, main loop, input, presentation, and the
// features around the game that touch files. SDL is used only inside.
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// Start-up.
extern char datadir[1024];     // no trailing separator
extern char boot_state[1200];  // saves/avvio.kvs
extern SDL_Window* win;
extern int use_gl;             // 1 OpenGL presenter, 0 SDL_Renderer fallback
extern SDL_Renderer* fb_ren;
extern SDL_Texture* fb_tex;

// Main loop.
extern int want_quit;
extern int title_reached;
extern int runner_paused;

// Screens recognised from game memory and the copper list.
int screen_title();
int screen_select();
int screen_match();

// Presentation of the frame just completed.
void present();

// Save slots, restart, quit.
const char* fe_slot_info(int slot);  // null for an empty slot or one outside 1-4
void fe_save_state(int slot);
void fe_load_state(int slot);
void fe_restart();
void fe_quit();

// The screenshot hotkey: writes screenshot/kv_<time>.bmp in the data folder.
void fe_screenshot();

// The gallery of the player's scans.
void fe_extras_scan();
int fe_extra_count();
const char* fe_extra_name(int i);
const uint32_t* fe_extra_image(int i, int* w, int* h);

// PNG or JPEG of exactly w x h as 0xAARRGGBB, or null. Caller frees with free().
uint32_t* img_load(const char* path, int w, int h);

// Portraits, name plates, the captured title logo and the menu logo.
extern uint32_t* superlogo;          // 168 x 46 or null
void fe_images_load();               // logo, portraits, plates, super.png at start-up
void fe_capture_after_frame();       // portrait and title-logo capture after each played frame
void tribute_menu_logo();

// First run: 1 when nothing had to be installed or the installation worked,
// 0 when it was cancelled or failed.
int first_run(int argc, char** argv);
