// The overlay tests. With --shots DIR the program instead writes PNG renders
// of the menu, the gallery, the panels and the pause banner into DIR.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lang/lang.h"
#include "menu_test.h"
#include "settings/settings.h"
#include "tempdir_env.h"

Lang::Lang(int l) : saved(ui_lang) { ui_lang = l; }
Lang::~Lang() { ui_lang = saved; }

int main(int argc, char** argv) {
  // The menu writes kv.ini when it closes: keep it in a folder of our own.
  KvIniInTemp ini;
  if (argc == 3 && std::strcmp(argv[1], "--shots") == 0) return write_shots(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
