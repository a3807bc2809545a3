#pragma once
// State shared by the menu's model, its painting and the side panels.
#include <cstdint>

#include "menu/menu.h"

struct MenuItem {
  int kind;  // 0 heading, 1 choice, 2 number, 3 action, 4 info
  const char* label;
  int* field;
  const char* const* choices;
  int count;
  void (*action)();
  int min, max, step;
  const char* info;  // an info row's text; a number's unit ("%", " s" or none)
  char* text = nullptr;  // a text field's characters (NUL-terminated)
  int text_cap = 0;      // its size, the NUL included
  int digits = 0;        // 1: digits only
};

inline constexpr int ITEM_HEADING = 0, ITEM_CHOICE = 1, ITEM_NUMBER = 2, ITEM_ACTION = 3, ITEM_INFO = 4,
                     ITEM_TEXT = 5, ITEM_STATUS = 6;

struct MenuTab {
  const MenuItem* items;
  int count;
};

inline constexpr int MENU_TABS = 8;
inline constexpr int TAB_EXTRA = 5;
inline constexpr int TAB_ONLINE = 6;
inline constexpr int TAB_SYSTEM = 7;  // the last: Page Up from the first tab reaches it

// SDL scancodes the menu reacts to.
inline constexpr int SC_RETURN = 40, SC_ESCAPE = 41, SC_BACKSPACE = 42, SC_TAB = 43, SC_F1 = 58,
                     SC_PAGEUP = 75, SC_PAGEDOWN = 78, SC_RIGHT = 79, SC_LEFT = 80, SC_DOWN = 81,
                     SC_UP = 82, SC_KP_ENTER = 88;

namespace menu {

extern const MenuTab tabs[MENU_TABS];
extern const char* const tab_names[MENU_TABS];

// The EXTRA tab's browsing: the grid of pictures or one of them in full.
struct Gallery {
  int full_view = 0;       // 1: the selected picture alone
  int selected = 0;
  int zoomed = 0;          // full view at a larger scale, panned
  int first_row = 0;       // first row of the grid shown
  double pan_x = 0.5;      // zoomed view's centre, 0-1 across the picture
  double pan_y = 0.0;
  int on_replays = 0;      // 1: the replay list above the grid has the keys
  int replay = 0;          // the replay chosen in the list
  int first_replay = 0;    // first row of the list shown
};

// The title logo (menu header, panels without a fighter); 0xAARRGGBB pixels
// kept by the caller.
struct Logo {
  const uint32_t* px = nullptr;
  int w = 0, h = 0;
};

struct State {
  int open = 0;
  int tab = 0;
  int selected_row = 0;      // the tab's row count when none is selectable
  int first_row = 0;         // first row shown when the list scrolls
  char message[256] = "";    // status line; empty shows the key hints
  int needs_repaint = 1;
  int quit_armed = 0;        // Enter once on "quit" / "restart": a second one does it
  int restart_armed = 0;
  int slot_choice = 0;       // the slot row's value, slot 1-4 as 0-3
  int delay_choice = 0;      // the online delay row's value: 0 auto, n n - 1 frames
  char port_text[8] = "";    // the hosted port as typed
  char address_text[64] = "";  // the address to join as typed
  int recent_at = -1;        // the remembered address shown, -1 the typed one
  Gallery gallery;
  Logo logo;
  MenuHost host;             // every member set (the missing ones do nothing)
};

extern State state;

}  // namespace menu

void first_selectable();
void act_save();
void act_load();
void act_defaults();
void act_restart();
void act_quit();
void act_host();
void act_join();
void act_leave();

// Gallery caption of a file name: leading digits, then blanks, hyphens and
// underscores removed, cut at the first full stop, underscores as blanks, at
// most `max` characters.
void extra_caption(const char* name, char* out, int max);
// The gallery picture i when its size is sane, else null.
const uint32_t* extra_picture(int i, int* w, int* h);
// Largest gallery picture accepted, in pixels.
inline constexpr long long EXTRA_MAX_PIXELS = 64LL * 1024 * 1024;
inline constexpr int EXTRA_MAX_SIDE = 32768;

// The text shown right-aligned on a row: the decorated choice or number, or
// the save-slot text of the two slot actions; empty for other rows.
void row_value(const MenuItem& it, char* out, unsigned long n);

struct Canvas;
// One side panel at (x, y, w, h); fighter 0-11 or -1. Both return the y
// just below the content. panel_one draws its content at `scale` times the
// panel's unit; panel_fit picks the scale (1 unless the content would not
// fit) and spreads the slack as gaps.
int panel_one(const Canvas& c, int x, int y, int w, int h, int fighter, int mirrored, const char* title, int gap,
              double scale = 1.0);
int panel_fit(const Canvas& c, int x, int y, int w, int h, int fighter, int mirrored, const char* title);
// The icons of a move's input from x with the row's top at ty; d the icon
// size, g the gap, small the font of "+" and the held seconds.
struct Font;
void input_row(const Canvas& c, const char* in, int x, int ty, int d, int g, const Font& small, int mirrored);
