#pragma once
// What the pieces of the front end share among themselves (and with its
// tests and benchmarks): the clock seam, the audio device, the loop's
// automation variables, the input state and the picture.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "profile/game_profile.h"
#include "frontend/frontend.h"
#include "gl/gl.h"

struct Machine;

// ---- Clock --------------------------------------------------------------
// Every time the loop and the controller repeat look at comes from here, so
// tests drive them with a clock of their own.
struct FeClock {
    uint64_t (*counter)();        // performance counter
    uint64_t (*frequency)();      // its ticks per second
    void (*sleep_us)(uint32_t);   // give up the processor for about that long (microseconds)
    uint32_t (*ticks_ms)();       // milliseconds since start
};
extern FeClock fe_clock;
// How long before a pass's deadline pace() stops sleeping and watches the
// clock instead: a little more than the host's sleeps overshoot by.  Linux
// wakes within a tenth of a millisecond; Windows sleeps whole milliseconds
// (rounded down here) and may wake one late.
#ifdef _WIN32
inline constexpr uint32_t WAKE_EARLY_US = 1000;
#else
inline constexpr uint32_t WAKE_EARLY_US = 300;
#endif
void fe_clock_use_sdl();

// ---- Audio --------------------------------------------------------------
extern SDL_AudioDeviceID audio_dev;  // 0: none, the game runs silently
inline constexpr uint32_t AUDIO_CEILING = 141120;  // 0.8 s queued: drop a frame's sound
inline constexpr uint32_t AUDIO_HIGH = 17640;      // 100 ms queued: the device is behind
inline constexpr uint32_t AUDIO_LOW = 7056;        // 40 ms queued: do not wait
inline constexpr uint32_t AUDIO_BYTES_PER_SECOND = 44100 * 4;
uint32_t audio_queued();                           // bytes waiting; 0 without a device
// Whether a frame's sound may be queued: not while 0.8 s wait already (the
// device has stopped or fallen far behind; the first refusal is logged).
bool audio_has_room();
// A frame's sound to the device (nothing without one, or without room); its
// first head_frames (at most 128) heard from head instead.
void sound_out_queue(const int16_t* samples, int frames, const int16_t* head = nullptr, int head_frames = 0);
// The game's sound stops here (rewind, the menu, a pause): what is queued is
// dropped and the device fades out instead of cutting; the next sound queued
// fades in.
void sound_out_stop();
// Whether the open device takes a buffer of silence within 200 ms.
int audio_device_drains();

// ---- Pacing -------------------------------------------------------------
// The wait at the end of a loop pass: none while the sound queue runs low
// (menu closed) or with `fast`, otherwise until 20 ms after the previous
// deadline. Returns the deadline the next pass counts from; a pass up to
// 200 ms late keeps the schedule, a longer stall starts it again from now.
// A device that plays slower than the clock (or started late) lets the queue
// grow: above AUDIO_HIGH the deadline also waits for the excess to play, up to
// one more period a pass, so the sound neither lags nor has to be cut.
uint64_t pace(uint64_t prev_deadline, int audio_open, int menu_is_open, uint32_t queued, int fast);

// ---- Main loop ----------------------------------------------------------
struct LoopEnv {
    int frames;          // KV_FRAMES, 0 = unset
    const char* shot;    // KV_SHOT
    const char* keys;    // KV_KEYS
    int play_at;         // KV_PLAY_AT, -1 = unset
    int fast;            // KV_FAST
    const char* hotkeys = nullptr;  // KV_HOTKEYS
};
extern LoopEnv loop_env;
extern int loop_counter;
void loop_read_env();
void loop_begin();   // before the first pass: the deadline starts now
int loop_pass();     // one pass; 0 when the loop is to end
int loop_shutdown(); // the "[fine]" line, settings, capture; returns the exit status
// The frames of the machine, replaceable by benchmarks and tests.
extern void (*fe_run_frames)(int count);
// The machine the runner runs: its own, or an online session's from its
// set-up to its end; fe_machine_use(nullptr) goes back to its own.
Machine& fe_machine();
void fe_machine_use(Machine* machine);
// The running machine's chip memory, where the game keeps what the front end reads.
const uint8_t* game_memory();

// Sets the window title (at most 119 characters of formatted text).
void fe_title(const char* fmt, int value);

// ---- What the player's actions did ----------------------------------------
// Why a write failed, from its errno: the player is told a full disk or a
// read-only folder apart from any other failure.
enum class WriteFailure { disk_full, read_only, other };
WriteFailure write_failure_of(int error);

// A save, load, screenshot or switch the player started: title goes to the
// window title, text (both already translated) over the picture for
// NOTICE_MS while the menu is closed.
inline constexpr uint32_t NOTICE_MS = 3000;
void fe_notice(const char* title, const char* text);
// What is to be shown over the picture now: the latest notice while it
// lasts, else the runner's pause while it is paused; null for nothing. *id
// changes whenever the text does.
const char* fe_notice_now(uint32_t* id);
// The last title a notice gave the window (for tests).
const char* fe_notice_title();
// The notices' clock (milliseconds), replaceable by tests.
extern uint32_t (*notice_ticks)();

// ---- Input --------------------------------------------------------------
// The pad bits: profile/game_profile.h.

// A key or controller button pressed (from the event queue): it counts as
// held in the next input_pass even when let go before it.
void input_event(const SDL_Event& e);
void open_pads();
uint32_t pad_bits(SDL_GameController* pad);

inline constexpr int MACRO_STEPS = 256;
struct MacroPlayer {
    uint32_t steps[MACRO_STEPS];
    int len, pos;
};
// Fills steps from an input sequence; mirror swaps left and right. Returns
// the number of words stored (at most cap), the two closing neutral words
// included.
int macro_build(const char* seq, int mirror, uint32_t* steps, int cap);
void macro_start(int player, int move);

// Keyboard words of player 1 and 2 from SDL's key state array.
void keyboard_words(const uint8_t* keys, uint32_t* p1, uint32_t* p2);

// Menu navigation from controllers: the eight inputs in the order Up, Down,
// Left, Right, A, B, left shoulder, right shoulder.
inline constexpr int NAV_INPUTS = 8;
struct NavState {
    uint8_t held[NAV_INPUTS];
    uint32_t next_rep[NAV_INPUTS];
};

namespace frontend {
// The controllers in the two slots (null: none) and what their buttons left
// running: a special move playing per player, the menu's key repeat.
struct Input {
    SDL_GameController* controllers[2] = {};
    MacroPlayer macros[2] = {};
    NavState menu_nav = {};
};
extern Input input;
}  // namespace frontend

// held_mask: bit k = input k held now. send(scancode) passes a key to the
// menu; still_open() tells whether the menu is still open afterwards.
void nav_step(NavState& s, uint32_t held_mask, uint32_t now, int (*send)(int), int (*still_open)());
uint32_t nav_held_mask();  // over both controllers

// The input of one pass: the menu chord, menu navigation, the pad words into
// the pad unit.
void input_pass();

// ---- Presentation -------------------------------------------------------
inline constexpr int GP_MAX_W = 896, GP_ROWS = 288;
inline constexpr int PIC_W = 640, WIDE_W = 832, CROP_ROW = 16, CROP_ROWS = 266;
extern uint32_t gamepix[GP_ROWS * GP_MAX_W];
// The look of the picture from the settings in force (the classic picture
// is shown sharp and never stretched to the window).
PictureLook picture_look();
// The picture from the machine's output: W 640 or 832, rows r0 .. r0 + H - 1.
void build_gamepix(uint32_t* out, int W, int r0, int H);
// The tribute picture over the title screen (classic 640 x 288 picture).
void paint_tribute(uint32_t* pix);
// The pause test of a match; the search state persists between calls.
int pause_test();
void pause_reset();
uint32_t pause_ret();  // the pause-loop address found last, 0 = none

// What the last present() decided, for tests and the screenshot.
struct PresentInfo {
    int w, h;            // output size
    int W, H, r0;        // the picture
    int x, y, dw, dh;    // its rectangle
    int tribute, banner, panels_fit, overlay;
    int notice;          // a notice drawn over the picture
};
extern PresentInfo present_info;

// ---- Screenshots --------------------------------------------------------
// dir/name, or when that exists dir/base_2.ext, _3 ... 0 when nothing fits.
int shot_unique_path(char* out, size_t n, const char* dir, const char* name);
// Same rule for a full path (KV_SHOT).
int shot_unique_full(char* out, size_t n, const char* path);
// 24-bit BMP from top-down rows of 0xAARRGGBB words. 1 when written.
int write_bmp(const char* path, const uint32_t* px, int w, int h, int pitch_words);
// The fallback path writes the pending screenshot (gl_shot_path) from the
// renderer's output, before it is shown.
void shot_from_renderer();

// ---- Gallery ------------------------------------------------------------
// Pictures are kept at most at the size of the window's output (told by
// present() through fe_extras_view), decoded again when the window has grown; all of them
// together within extra_budget bytes (256 MB), the least recently shown
// dropped first.
extern size_t extra_budget;
size_t fe_extras_decoded_bytes();
void fe_extras_view(int w, int h);

// ---- Start-up -----------------------------------------------------------
// The longest data folder path accepted (see fe_main).
inline constexpr size_t DATADIR_MAX = 767;
// The whole program.
int fe_main(int argc, char** argv);
// The data folder rule: base folder (with separator), whether writable,
// the preference folder (with separator, may be null).
int datadir_pick(char* out, size_t n, const char* base, int base_writable, const char* pref);
// Gives the menu the runner's save slots, restart, quit and gallery.
void fe_menu_connect();
// Brings the language, the sound levels, the cheats, full screen, vsync and
// the overlay in line with the settings after they changed.
void fe_settings_changed();
// Shows an error box (and logs it); used for a failed boot.
void fe_error_box(const char* text);
// A message box over `parent` (may be null). A box the display refuses is
// logged with SDL's reason and tried once more: the player must see it.
void fe_message_box(Uint32 flags, const char* title, const char* text, SDL_Window* parent);
