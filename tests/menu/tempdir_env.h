#pragma once
// kv.ini in a temporary folder for the life of the program.
#include "files.h"
#include "settings/settings.h"

struct KvIniInTemp {
  kv_test::TempDir dir;
  KvIniInTemp() { settings_set_path((dir.path / "kv.ini").string().c_str()); }
  ~KvIniInTemp() { settings_set_path(nullptr); }
};
