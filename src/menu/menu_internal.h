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
  const char* info;
};

inline constexpr int ITEM_HEADING = 0, ITEM_CHOICE = 1, ITEM_NUMBER = 2, ITEM_ACTION = 3, ITEM_INFO = 4;

struct MenuTab {
  const MenuItem* items;
  int count;
};

inline constexpr int MENU_TABS = 7;
inline constexpr int TAB_EXTRA = 5;
extern const MenuTab tabs[MENU_TABS];
extern const char* const tab_names[MENU_TABS];

// SDL scancodes the menu reacts to.
inline constexpr int SC_RETURN = 40, SC_ESCAPE = 41, SC_BACKSPACE = 42, SC_TAB = 43, SC_F1 = 58,
                     SC_PAGEUP = 75, SC_PAGEDOWN = 78, SC_RIGHT = 79, SC_LEFT = 80, SC_DOWN = 81,
                     SC_UP = 82, SC_KP_ENTER = 88;

extern int tab, sel, top;
extern char msg[256];
extern int dirty;
extern int quit_armed, restart_armed;
extern int slot_idx;
extern int ex_view, ex_sel, ex_zoom, ex_top;
extern double ex_px, ex_py;

// The host given to menu_init, every member set (the missing ones do nothing).
extern MenuHost menu_host;

void first_selectable();
void act_save();
void act_load();
void act_defaults();
void act_restart();
void act_quit();

// The title logo (menu header, panels without a fighter).
extern const uint32_t* logo_px;
extern int logo_w, logo_h;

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
