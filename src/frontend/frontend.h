#pragma once
// The runner's front end: start-up, main loop, input, presentation, and the
// features around the game that touch files. SDL is used only inside.
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace frontend {

// What the runner's pieces share: set up at start-up, changed by the loop.
struct Runner {
    char data_folder[1024] = "";      // no trailing separator
    char boot_state_path[1200] = "";  // saves/avvio.kvs
    SDL_Window* window = nullptr;
    int use_gl = 0;                   // 1 OpenGL presenter, 0 SDL_Renderer fallback
    SDL_Renderer* fallback_renderer = nullptr;
    SDL_Texture* fallback_texture = nullptr;
    int quit_requested = 0;
    int title_reached = 0;            // the game's title screen was shown once
    int paused = 0;                   // the runner's pause (P), not the game's
    uint32_t* captured_title_logo = nullptr;  // 168 x 46 from the title screen, or null
};
extern Runner runner;

}  // namespace frontend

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
// The EXTRA tab's replays (Kelvaro_data/replays), newest first.
int fe_replay_count();
const char* fe_replay_text(int i);
int fe_play_replay(int i);  // 1 when it plays; else the menu says why

// PNG or JPEG of exactly w x h as 0xAARRGGBB, or null. Caller frees with free().
uint32_t* img_load(const char* path, int w, int h);

// Portraits, name plates, the captured title logo and the menu logo.
void fe_images_load();               // logo, portraits, plates, super.png at start-up
void fe_capture_after_frame();       // portrait and title-logo capture after each played frame
void tribute_menu_logo();

// First run: 1 when nothing had to be installed or the installation worked,
// 0 when it was cancelled or failed.
int first_run(int argc, char** argv);
