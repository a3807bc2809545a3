// The overlay tests. With --shots DIR the program instead writes PNG renders
// of the menu, the gallery, the panels and the pause banner into DIR.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lang/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "menu_test.h"
#include "settings/settings.h"
#include "standin_host.h"
#include "tempdir_env.h"

using menu::state;

Lang::Lang(int l) : saved(ui_lang) { ui_lang = l; }
Lang::~Lang() { ui_lang = saved; }

void reopen_menu(int t) {
  if (state.open) menu_toggle();
  state.tab = t;
  state.gallery.full_view = state.gallery.zoomed = state.gallery.selected = state.gallery.first_row = 0;
  state.gallery.pan_x = 0.5;
  state.gallery.pan_y = 0.0;
  menu_toggle();
}

int main(int argc, char** argv) {
  // The menu writes kv.ini when it closes: keep it in a folder of our own.
  KvIniInTemp ini;
  standin_reset();
  if (argc == 3 && std::strcmp(argv[1], "--shots") == 0) return write_shots(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
