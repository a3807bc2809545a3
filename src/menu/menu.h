#pragma once
// The overlay: the F1 settings menu, the side panels and the pause banner,
// painted in software into the runner's RGBA overlay image (R, G, B, A bytes,
// straight alpha, all-zero transparent).
#include <cstdint>

// What the menu asks of the program it runs in: the save slots, restarting
// and quitting the game, the gallery of the player's pictures, the replays,
// and what to do once a setting was changed. A member left null does nothing (no slot saved,
// no picture).
struct MenuHost {
  const char* (*slot_info)(int slot);  // text of a saved slot 1-4, null when empty
  void (*save_state)(int slot);
  void (*load_state)(int slot);
  void (*restart)();
  void (*quit)();
  int (*extra_count)();
  const char* (*extra_name)(int i);
  const uint32_t* (*extra_image)(int i, int* w, int* h);  // 0xAARRGGBB, or null
  void (*settings_changed)();  // after the interface language was set from them
  // The EXTRA tab's replays, newest first: a row's text, and playing one: 1
  // when it plays (the menu then closes), 0 when it was refused (the host
  // has said why with menu_message).
  int (*replay_count)();
  const char* (*replay_text)(int i);
  int (*play_replay)(int i);
  // Online play: host on a port, join an address ("HOST[:PORT]"), leave the
  // match or its set-up, and the session's status (already translated).
  void (*online_host)(int port);
  void (*online_join)(const char* address);
  void (*online_leave)();
  const char* (*online_status)();
};
// Replaces the host; until the first call the menu has one that does nothing.
void menu_init(const MenuHost& host);

// Menu model and keys.
int menu_is_open();
void menu_toggle();
// SDL scancode; shift 1 while either Shift is held. 0 when the menu is closed.
int menu_key(int scancode, int shift);
// Text typed while the menu is open (UTF-8, from the window system's text
// input): it goes into the selected text field, if any. 1 when taken.
int menu_text(const char* utf8);
void menu_message(const char* text);
void menu_invalidate();

// Menu painting: 1 when the overlay was repainted.
int menu_render(uint8_t* pixels, int w, int h);
// Logo pixels 0xAARRGGBB, kept by the caller.
void menu_set_logo(const uint32_t* pixels, int w, int h);

// Side panels. Portraits and name plates are 0xAARRGGBB, kept by the caller;
// either may be null.
void panels_set_art(int index, const uint32_t* portrait, int pw, int ph, const uint32_t* plate,
                    int lw, int lh);
void panels_invalidate();
// left/right: x of the game picture's edges; fighters 0-11 or -1.
int panels_render(uint8_t* pixels, int w, int h, int left, int right, int left_fighter,
                  int right_fighter);
void pause_banner(uint8_t* pixels, int w, int h, int x0, int x1, int y0, int y1);
// A one-line status (already translated) at the top of the game picture
// (x0-x1, y0-y1), small, on a dark strip.
void status_line_draw(uint8_t* pixels, int w, int h, int x0, int x1, int y0, int y1, const char* text);
// A short message (already translated) low in the game picture (x0-x1, y0-y1).
void notice_draw(uint8_t* pixels, int w, int h, int x0, int x1, int y0, int y1, const char* text);
