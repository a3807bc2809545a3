/*
 * Exercises the settings module from outside: single lines go through the parsers, and whole files
 * through settings_load and settings_save. File tests share a fixture that points the module at
 * kv.ini in a fresh temporary folder, resets the global settings::current and pins the locale. A
 * typical test writes text, loads it, then compares settings::current with an expected value or
 * compares the saved bytes with an expected text. Because path, locale hint, current settings and
 * recent addresses are process-wide, a test has to set the ones it depends on before it loads or
 * saves.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lang/lang.h"
#include "platform/files/host_file.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// What the runner passes to settings_apply, recording when it ran.
int hook_calls = 0;
// Copies ui_lang as it stood during the call, which is how a test can tell that the language was
// set before the hook ran. It starts at -1, which is neither of the two languages tested.
int hook_saw_ui_lang = -1;
void settings_changed_hook() {
  ++hook_calls;
  hook_saw_ui_lang = ui_lang;
}

// The exact bytes expected from a save of default values under an Italian locale. It also serves
// as the line-by-line template for order and headings in the scrambled-keys test, so a new key or
// section must be added here in its written position.
constexpr const char* default_file_italian =
    "; Kelvaro CD32 - impostazioni (F1 nel gioco)\n"
    "[video]\n"
    "fullscreen = 0\n"
    "aspect = 0\n"
    "filter = 1\n"
    "scanlines = 50\n"
    "curvature = 30\n"
    "mask = 1\n"
    "glow = 1\n"
    "vignette = 1\n"
    "vsync = 1\n"
    "runahead = 0\n"
    "[remaster]\n"
    "classic = 0\n"
    "skip_intro = 0\n"
    "skip_waits = 1\n"
    "fast_load = 1\n"
    "panels = 1\n"
    "widescreen = 0\n"
    "crop = 0\n"
    "tribute = 0\n"
    "move_lt = 1\n"
    "move_rt = 2\n"
    "move_lb = 0\n"
    "move_rb = 0\n"
    "move_keys = 1\n"
    "[audio]\n"
    "music = 80\n"
    "sound = 100\n"
    "stereo = 70\n"
    "amiga_filter = 1\n"
    "[comandi]\n"
    "pad1 = 1\n"
    "pad2 = 2\n"
    "[trucchi]\n"
    "cheat_super = 0\n"
    "cheat_mx_lunar = 0\n"
    "cheat_plank = 0\n"
    "[sistema]\n"
    "language = 1\n"
    "ui_language = 0\n"
    "rewind = 30\n"
    "slot = 1\n"
    "[online]\n"
    "port = 7845\n"
    "delay = -1\n";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a text
// mismatch rather than as an error.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode keeps carriage returns, NUL and other odd bytes exactly as the test gives them. The
// stream closes on return, so the text is on disk before a load follows.
void write_all(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Compares through the key table, so a field without a key would go unnoticed here. The size check
// in CoverEveryFieldOnceWithItsDefaultInRange guards against that.
bool same_settings(const Settings& a, const Settings& b) {
  for (const SettingKey& k : settings::ini_keys)
    if (a.*k.field != b.*k.field) return false;
  return true;
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kv_settings_test_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the template is a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ini = dir / "kv.ini";
    settings_set_path(ini.string().c_str());
    // Fixes the language defaults to English whatever the machine's own locale is; tests of other
    // locales set the hint again before loading.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "en_US");
    settings::current = Settings{};
  }
  void TearDown() override {
    settings_set_path(nullptr);
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, nullptr);
    std::error_code ec;
    // The read-only folder test takes away write permission. Giving it back here lets remove_all
    // work even if that test stopped half way, and the error code keeps a failed cleanup from
    // throwing.
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
    settings::current = Settings{};
  }
  void load(const std::string& text) {
    write_all(ini, text);
    settings_load();
  }
  fs::path dir, ini;
};

}  // namespace

TEST(SettingsKeys, CoverEveryFieldOnceWithItsDefaultInRange) {
  // With as many keys as there are ints in the struct, and no field bound twice, no field can be
  // left without a key.
  ASSERT_EQ(sizeof(Settings), SETTINGS_KEYS * sizeof(int));
  Settings probe{};
  for (const SettingKey& k : settings::ini_keys) {
    EXPECT_LE(k.min, probe.*k.field) << k.key;
    EXPECT_GE(k.max, probe.*k.field) << k.key;
    // Marks the field as visited. A second key bound to the same field would then find -12345
    // instead of the default and fail the minimum check above, provided its minimum is higher than
    // that.
    probe.*k.field = -12345;
  }
  for (const SettingKey& k : settings::ini_keys) EXPECT_EQ(probe.*k.field, -12345) << "field bound twice or never";
}

// A refused line returns 0 and leaves music at 80, while an out-of-range number is accepted and
// clamped to 0..150. Digits are read up to the first other character, so "120abc" gives 120 and
// "0x40" gives 0. A sign must touch its digits, so "- 5" is refused. 2147483648, one past the
// largest int, must clamp to 150 and not turn negative and end at 0.
TEST(SettingsParse, AcceptsAndRefusesLineForms) {
  struct Case {
    const char* line;
    int accepted;
    int music;  // value of `music` afterwards (default 80)
  } cases[] = {
      {"music = 120", 1, 120},
      {"music=120", 1, 120},
      {"   music    =     120", 1, 120},
      {"\tmusic\t=\t120\r\n", 1, 120},
      {"music = +120", 1, 120},
      {"music = 120 ; dopo il numero", 1, 120},
      {"music = 120abc", 1, 120},
      {"music = 999", 1, 150},
      {"music = -1", 1, 0},
      {"music = 99999999999999999999999", 1, 150},
      {"music = -99999999999999999999999", 1, 0},
      {"music = 2147483648", 1, 150},
      {"music = 18446744073709551617", 1, 150},   // 2^64 + 1 must not wrap round to 1
      {"music = -18446744073709551617", 1, 0},
      {"Music = 120", 0, 80},
      {"MUSIC = 120", 0, 80},
      {"music: 120", 0, 80},
      {"music 120", 0, 80},
      {"music =", 0, 80},
      {"music = abc", 0, 80},
      {"music = - 5", 0, 80},
      {"music = 0x40", 1, 0},
      {"; music = 120", 0, 80},
      {"[audio]", 0, 80},
      {"", 0, 80},
      {"= 120", 0, 80},
      {"musica = 120", 0, 80},
      {"mus ic = 120", 0, 80},
      {"music-x = 120", 0, 80},
  };
  for (const Case& c : cases) {
    // A fresh struct for each row, so a value accepted from one line cannot make the next row
    // pass.
    Settings s{};
    EXPECT_EQ(settings_parse_line(s, c.line), c.accepted) << "\"" << c.line << "\"";
    EXPECT_EQ(s.music, c.music) << "\"" << c.line << "\"";
  }
}

TEST(SettingsParse, ClampsToEachKeysRange) {
  struct Case {
    const char* line;
    // A pointer to member lets one loop check a different field in each row.
    int Settings::*field;
    int value;
  } cases[] = {
      {"slot = 0", &Settings::slot, 1},         {"slot = 9", &Settings::slot, 4},
      {"aspect = -3", &Settings::aspect, 0},    {"aspect = 7", &Settings::aspect, 2},
      {"filter = 3", &Settings::filter, 3},     {"language = 5", &Settings::language, 2},
      {"stereo = 101", &Settings::stereo, 100}, {"move_rb = -2147483648", &Settings::move_rb, 0},
      {"cheat_mx_lunar = 2", &Settings::cheat_mx_lunar, 1},
  };
  for (const Case& c : cases) {
    Settings s{};
    EXPECT_EQ(settings_parse_line(s, c.line), 1) << c.line;
    EXPECT_EQ(s.*c.field, c.value) << c.line;
  }
}

TEST(SettingsParse, KeysTooLongForTheFileAreRefused) {
  Settings s{};
  std::string long_key(64, 'a');
  // 64 characters is one more than fits. The key must be refused whole, and the comparison at the
  // end shows that neither attempt changed a field.
  EXPECT_EQ(settings_parse_line(s, (long_key + " = 1").c_str()), 0);
  EXPECT_EQ(settings_parse_line(s, (std::string(63, 'a') + " = 1").c_str()), 0);  // fits, but unknown
  EXPECT_TRUE(same_settings(s, Settings{}));
}

// The two language settings number their values differently: Italian is 0 for ui_language but 1
// for language, and English is 1 and 0. Only the first locale in the list decides, so
// "en_US,it_IT" gives English, and the match ignores case, as "IT_ch" shows. German also falls
// back to English for both.
TEST_F(SettingsFile, NoFileGivesDefaultsWithLanguagesFromTheLocale) {
  struct Case {
    const char* locales;
    int ui_language;
    int language;
  } cases[] = {
      {"it_IT", 0, 1}, {"IT_ch,en_GB", 0, 1}, {"en_US,it_IT", 1, 0}, {"de_DE", 1, 0}, {"", 1, 0},
  };
  for (const Case& c : cases) {
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, c.locales);
    settings::current.music = 3;  // something left over must not survive a load
    settings_load();
    EXPECT_EQ(settings::current.ui_language, c.ui_language) << c.locales;
    EXPECT_EQ(settings::current.language, c.language) << c.locales;
    Settings expected{};
    expected.ui_language = c.ui_language;
    expected.language = c.language;
    EXPECT_TRUE(same_settings(settings::current, expected)) << c.locales;
  }
}

TEST_F(SettingsFile, SeedWrittenByTheSetupIsAccepted) {
  SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "en_US");
  // The English locale alone would give language 0 and ui_language 1. Both values here differ from
  // that, so they can only have come from the file.
  load("[sistema]\nlanguage=2\nui_language=0\n");
  Settings expected{};
  expected.language = 2;
  expected.ui_language = 0;
  EXPECT_TRUE(same_settings(settings::current, expected));
}

TEST_F(SettingsFile, LastOccurrenceWinsAndSectionsDoNotMatter) {
  // slot is read under the wrong heading and filter under an unknown one. music appears twice,
  // first 10 and then 20, and the later line counts.
  load("[trucchi]\nmusic = 10\nslot = 3\n[video]\nmusic = 20\n\n[nowhere]\nfilter = 2\n");
  EXPECT_EQ(settings::current.music, 20);
  EXPECT_EQ(settings::current.slot, 3);
  EXPECT_EQ(settings::current.filter, 2);
}

TEST_F(SettingsFile, OverlongLinesAreRefusedWholeAndGarbageIsSkipped) {
  std::string text;
  // The tail of a line longer than the limit must not be read as a line.
  text += "; " + std::string(300, 'x') + " music = 5\n";
  // If a reader took long lines in pieces, a later piece would be blanks followed by "sound = 7"
  // and would look valid. The default of 100 must survive.
  text += std::string(400, ' ') + "sound = 7\n";
  // A line that just fits is read.
  std::string fits = "stereo = 33";
  // 244 blanks and 11 characters of text make exactly 255, the longest line read in full.
  text += std::string(255 - fits.size(), ' ') + fits + "\n";
  std::string one_more = "pad1 = 0";
  // One character more: the 0 is the 256th and is cut, leaving "pad1 = " without a number, so pad1
  // keeps its default of 1.
  text += std::string(256 - one_more.size(), ' ') + one_more + "\n";
  text += "\x01\xff\xfe garbage \x7f\n";
  // The explicit length of 20 keeps the NUL and all that follows it in the string. The line counts
  // only up to the NUL, so slot becomes 2 and music is not set to 9.
  text += std::string("slot = 2\0 music = 9\n", 20);
  text += std::string(100000, 'z') + "\n";
  text += "scanlines = 77";  // no line feed at the end
  load(text);
  EXPECT_EQ(settings::current.music, 80);
  EXPECT_EQ(settings::current.sound, 100);
  EXPECT_EQ(settings::current.stereo, 33);
  EXPECT_EQ(settings::current.pad1, 1);
  EXPECT_EQ(settings::current.slot, 2);
  EXPECT_EQ(settings::current.scanlines, 77);
}

TEST_F(SettingsFile, OverlongLineIsReadUpToTheLimit) {
  // The first 255 characters of a longer line are a line like any other,
  // unless the limit cuts a number, which would leave a different value.
  auto at_limit = [](const std::string& kept, const std::string& rest) {
    // Pads on the left so that the last character of kept is the 255th and rest begins just past
    // the limit. "stereo = 4" followed by "0" would be read as 4 instead of 40, so it is refused
    // and 70 stays. "sound = 9" followed by a blank is a complete number and is read.
    return std::string(255 - kept.size(), ' ') + kept + rest + "\n";
  };
  struct Case {
    std::string text;
    int Settings::*field;
    int want;
  } cases[] = {
      {"music = 120 ; " + std::string(300, 'c') + "\n", &Settings::music, 120},
      {at_limit("sound = 9", " " + std::string(50, 'x')), &Settings::sound, 9},
      {at_limit("stereo = 4", "0"), &Settings::stereo, 70},
      {at_limit("scanlines = -", "5"), &Settings::scanlines, 50},
  };
  for (const Case& c : cases) {
    load(c.text);
    EXPECT_EQ(settings::current.*c.field, c.want) << c.text.substr(c.text.find_first_not_of(' '), 20);
  }
}

// Something at kv.ini's name that is no file is read like a damaged file:
// defaults, and no wait on a pipe nobody writes.  (Windows has no FIFOs.)
#ifndef _WIN32
TEST_F(SettingsFile, SpecialFileLoadsDefaultsWithoutWaiting) {
  ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
  // Not the default, so finding the default afterwards shows that the load reset the value even
  // though it could read nothing.
  settings::current.music = 7;
  testing::internal::CaptureStderr();
  settings_load();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("non e' un file normale"), std::string::npos);
  EXPECT_EQ(settings::current.music, Settings{}.music);
}
#endif

TEST_F(SettingsFile, BinaryFileLoadsDefaults) {
  std::string junk;
  // A fixed seed gives the same 70000 bytes on each run, so a failure can be repeated. The top
  // byte is taken because the low bits of this kind of generator repeat in short cycles.
  unsigned v = 12345;
  for (int i = 0; i < 70000; ++i) {
    v = v * 1103515245u + 12345u;
    junk += (char)(v >> 24);
  }
  load(junk);
  Settings expected{};
  EXPECT_TRUE(same_settings(settings::current, expected));
}

TEST_F(SettingsFile, WrittenLayoutIsExact) {
  SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "it_IT");
  settings_load();  // no file: defaults, Italian
  ASSERT_EQ(settings_save(), 1);
  EXPECT_EQ(read_all(ini), default_file_italian);
  // Saving goes through a temporary name beside kv.ini, and nothing may be left under it after a
  // successful save.
  EXPECT_FALSE(fs::exists(host_temp_name(ini.string())));
}

TEST_F(SettingsFile, SavingAfterLoadingReproducesTheValuesInTableOrder) {
  // Keys in a scrambled order, every one away from its default.
  std::string text = "slot=4\nui_language=1\nlanguage=2\n";
  // Walks the table backwards so that the file order differs from the order a save must write. The
  // index is a signed int because the loop ends by going below zero.
  for (int i = (int)settings::ini_keys.size() - 1; i >= 0; --i) {
    // These three already have values at the top of the text. Since the last occurrence of a key
    // wins, writing them again would replace those values.
    if (settings::ini_keys[i].field == &Settings::slot || settings::ini_keys[i].field == &Settings::language ||
        settings::ini_keys[i].field == &Settings::ui_language)
      continue;
    // Takes the maximum, or the minimum where the default already is the maximum. music, with
    // default 80, becomes 150. With no field at its default, a key lost in loading or saving shows
    // up.
    int v = Settings{}.*settings::ini_keys[i].field == settings::ini_keys[i].max ? settings::ini_keys[i].min : settings::ini_keys[i].max;
    text += std::string(settings::ini_keys[i].key) + "=" + std::to_string(v) + "\n";
  }
  load(text);
  Settings loaded = settings::current;
  ASSERT_EQ(settings_save(), 1);
  std::string written = read_all(ini);
  // Same shape as the default file, line for line.
  std::istringstream got(written), want(default_file_italian);
  std::string g, w;
  int lines = 0;
  while (std::getline(want, w)) {
    ASSERT_TRUE((bool)std::getline(got, g));
    ++lines;
    auto eq = w.find(" = ");
    // The opening comment and the section headings hold no " = " and must match exactly. On the
    // other lines only the number may differ from the template.
    if (eq == std::string::npos) {
      EXPECT_EQ(g, w);
      continue;
    }
    std::string key = w.substr(0, eq);
    for (const SettingKey& k : settings::ini_keys)
      if (key == k.key) {
        EXPECT_EQ(g, key + " = " + std::to_string(loaded.*k.field));
      }
  }
  EXPECT_FALSE((bool)std::getline(got, g)) << "extra lines";
  // One comment line, 7 section headings and 38 keys.
  EXPECT_EQ(lines, 46);
  // Clears the values in memory so that the comparison below can succeed only through what the
  // file holds.
  settings::current = Settings{};
  settings_load();
  EXPECT_TRUE(same_settings(settings::current, loaded));
}

// With classic on, filter becomes 0 and aspect 2 becomes 0, while aspect 0 and 1 pass through
// unchanged. scanlines is not touched in either mode.
TEST_F(SettingsFile, EffectiveSettingsUnderTheClassicPicture) {
  struct Case {
    int classic, aspect, filter;
    int want_aspect, want_filter;
  } cases[] = {
      {0, 2, 3, 2, 3}, {1, 2, 3, 0, 0}, {1, 1, 2, 1, 0}, {1, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    settings::current.classic = c.classic;
    settings::current.aspect = c.aspect;
    settings::current.filter = c.filter;
    settings::current.scanlines = 12;
    const Settings* e = settings_effective();
    EXPECT_EQ(e->aspect, c.want_aspect);
    EXPECT_EQ(e->filter, c.want_filter);
    EXPECT_EQ(e->scanlines, 12);
    // With classic off the result is settings::current itself, not a copy, so later changes to
    // current show through the pointer. With classic on it is a separate object.
    EXPECT_EQ(e == &settings::current, c.classic == 0);
    EXPECT_EQ(settings::current.aspect, c.aspect) << "the stored value is left alone";
    EXPECT_EQ(settings::current.filter, c.filter);
  }
  settings::current.classic = 1;
  settings::current.aspect = 2;
  settings::current.filter = 3;
  settings_effective();
  ASSERT_EQ(settings_save(), 1);
  std::string written = read_all(ini);
  EXPECT_NE(written.find("\naspect = 2\n"), std::string::npos);
  // The leading line feed matters: without it the search could also match inside an "amiga_filter"
  // line.
  EXPECT_NE(written.find("\nfilter = 3\n"), std::string::npos);
}

TEST_F(SettingsFile, ApplySetsTheInterfaceLanguageThenCallsTheHook) {
  int before = hook_calls;
  settings::current.ui_language = 1;
  // Starts from the opposite language, so the 1 expected below must have been set by
  // settings_apply.
  ui_lang = 0;
  settings_apply(settings_changed_hook);
  EXPECT_EQ(ui_lang, 1);
  EXPECT_EQ(hook_calls, before + 1);
  EXPECT_EQ(hook_saw_ui_lang, 1);
  settings::current.ui_language = 0;
  settings_apply(settings_changed_hook);
  EXPECT_EQ(ui_lang, 0);
  EXPECT_EQ(hook_saw_ui_lang, 0);
  settings::current.ui_language = 1;
  settings_apply(nullptr);  // no hook: the language alone
  EXPECT_EQ(ui_lang, 1);
  EXPECT_EQ(hook_calls, before + 2);
}

// A failed save reports failure and leaves the previous file exactly as it was.
TEST_F(SettingsFile, FailedSaveKeepsTheOldFile_TemporaryNameTaken) {
  const std::string old = "; i miei\nmusic = 12\n";
  write_all(ini, old);
  const fs::path temp = host_temp_name(ini.string());
  ASSERT_NE(temp.filename().string().find(std::to_string(getpid())), std::string::npos) << "the name carries the process id";
  fs::create_directory(temp);
  // A folder with something in it can be neither opened as a file nor deleted by a plain remove,
  // so the save has no way to use the temporary name.
  fs::create_directory(temp / "inside");
  settings::current.music = 99;
  EXPECT_EQ(settings_save(), 0);
  EXPECT_EQ(read_all(ini), old);
  EXPECT_TRUE(fs::exists(temp / "inside")) << "a folder in the way is not removed";
}

#ifndef _WIN32  // a file-size limit stands in for the full disk
TEST_F(SettingsFile, FailedSaveKeepsTheOldFile_DiskFull) {
  const std::string old = "; i miei\nmusic = 12\n" + std::string(2000, ';') + "\n";
  write_all(ini, old);
  // Files may grow to 64 bytes only: the write stops part way, as on a full disk.
  struct sigaction ignore {}, saved {};
  // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write returns an error that settings_save can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit lim{}, saved_lim{};
  getrlimit(RLIMIT_FSIZE, &saved_lim);
  lim = saved_lim;
  // Only the soft limit is lowered. An ordinary process may raise it again up to the hard limit,
  // which the restore below depends on.
  lim.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  int result = settings_save();
  // Restored before any check, because the limit holds for the whole process and would also stop
  // test output that goes to a file.
  setrlimit(RLIMIT_FSIZE, &saved_lim);
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_all(ini), old);
  EXPECT_FALSE(fs::exists(host_temp_name(ini.string()))) << "the partial temporary file is removed";
}
#endif

TEST_F(SettingsFile, FailedSaveKeepsTheOldFile_FolderMissing) {
  settings_set_path((dir / "not_there" / "kv.ini").string().c_str());
  EXPECT_EQ(settings_save(), 0);
  // A save does not create missing folders.
  EXPECT_FALSE(fs::exists(dir / "not_there"));
  // A regular file where the folder should be.
  write_all(dir / "plain_file", "x");
  settings_set_path((dir / "plain_file" / "kv.ini").string().c_str());
  EXPECT_EQ(settings_save(), 0);
  EXPECT_EQ(read_all(dir / "plain_file"), "x");
}

TEST_F(SettingsFile, FailedSaveKeepsTheOldFile_ReadOnlyFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "a read-only folder still takes new files on Windows";
#else
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
#endif
  const std::string old = "music = 12\n";
  write_all(ini, old);
  // The folder can still be listed and entered, and kv.ini itself stays writable. What fails is
  // creating a new file beside it, so a save that wrote straight into kv.ini would not return 0
  // here.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(settings_save(), 0);
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(read_all(ini), old);
}

// The choice depends only on the arguments, so no such folders need to exist. A writable program
// folder wins even when the preferences folder has a file. Otherwise the preferences folder is
// used for writing, or for reading once it holds a file, and a null preferences folder leads back
// to the program folder. The name is appended directly, so folders must end in a slash.
TEST(SettingsPath, BesideTheProgramUnlessThatFolderIsReadOnly) {
  struct Case {
    const char* base;
    int base_writable;
    const char* pref;
    int pref_has_file;
    int writing;
    const char* want;
  } cases[] = {
      {"/opt/kv/", 1, "/home/u/.local/share/Kelvaro/CD32/", 1, 0, "/opt/kv/kv.ini"},
      {"/opt/kv/", 1, "/home/u/.local/share/Kelvaro/CD32/", 1, 1, "/opt/kv/kv.ini"},
      {"/usr/bin/", 0, "/home/u/p/", 0, 1, "/home/u/p/kv.ini"},
      {"/usr/bin/", 0, "/home/u/p/", 1, 0, "/home/u/p/kv.ini"},
      {"/usr/bin/", 0, "/home/u/p/", 0, 0, "/usr/bin/kv.ini"},  // the copy shipped beside the program
      {"/usr/bin/", 0, nullptr, 0, 1, "/usr/bin/kv.ini"},
      {"", 1, nullptr, 0, 0, "kv.ini"},
  };
  for (const Case& c : cases) {
    char out[1024];
    EXPECT_EQ(settings_pick_path(out, sizeof out, c.base, c.base_writable, c.pref, c.pref_has_file, c.writing), 1);
    EXPECT_STREQ(out, c.want) << c.base << " writable " << c.base_writable << " writing " << c.writing;
  }
  // 1020 characters plus the 6 of "kv.ini" and the terminator need 1027 bytes, 3 more than the
  // buffer has. The result is 0 and an empty string, not a shortened path.
  std::string huge(1020, 'd');
  char out[1024];
  EXPECT_EQ(settings_pick_path(out, sizeof out, huge.c_str(), 1, nullptr, 0, 1), 0) << "a path that does not fit";
  EXPECT_STREQ(out, "");
}

TEST(SettingsPath, DefaultsToTheProgramFolder) {
  settings_set_path(nullptr);
  char* base = SDL_GetBasePath();
  ASSERT_NE(base, nullptr);
  char out[1024];
  ASSERT_EQ(settings_path(out, sizeof out, 1), 1);
  // If the program folder is not writable, the path depends on the user's preferences folder, so
  // there is no fixed answer to compare with.
  if (access(base, W_OK) == 0) {
    EXPECT_EQ(std::string(out), std::string(base) + "kv.ini");
  }
  // SDL hands ownership of the base path to the caller, who must release it with SDL_free.
  SDL_free(base);
}

// An override that does not fit must fail for reading and writing alike, otherwise a test or a
// caller could overwrite the settings beside the program. Loading then gives defaults, so music
// goes from 5 to 80.
TEST_F(SettingsFile, OverridePathTooLongNeverFallsBackOnTheProgramFolder) {
  settings_set_path(std::string(2000, 'p').c_str());
  char out[1024];
  EXPECT_EQ(settings_path(out, sizeof out, 0), 0);
  EXPECT_EQ(settings_path(out, sizeof out, 1), 0);
  EXPECT_EQ(settings_save(), 0);
  settings::current.music = 5;
  settings_load();
  EXPECT_EQ(settings::current.music, 80);
}

// The [online] section's remembered addresses: only well-formed ones are
// read, the list stays newest first without repeats, and a save writes it
// back as it was.
TEST(SettingsAddresses, LinesAreReadOnlyWhenWellFormed) {
  const std::string too_long(ADDRESS_MAX + 1, 'a');
  struct Case {
    std::string line;
    int accepted;
    const char* stored;  // entry 0 afterwards
  } cases[] = {
      {"address1 = 127.0.0.1:7845", 1, "127.0.0.1:7845"},
      {"  address1=example.net  ", 1, "example.net"},
      {"address1 = [::1]:9000", 1, "[::1]:9000"},
      {"address1 = " + std::string(ADDRESS_MAX, 'b'), 1, nullptr},
      {"address1 = " + too_long, 0, ""},
      {"address1 = two words", 0, ""},
      {"address1 = a;rm", 0, ""},
      {"address1 = ../../etc", 0, ""},  // "/" is no address character
      {"address1 =", 0, ""},
      {"address0 = host", 0, ""},
      {"address6 = host", 0, ""},
      {"addressx = host", 0, ""},
  };
  for (const Case& c : cases) {
    RecentAddresses r{};
    EXPECT_EQ(settings_parse_address(r, c.line.c_str()), c.accepted) << c.line;
    // A null stored marks the row with the longest permitted address, where only the length is
    // checked: all ADDRESS_MAX characters must be kept, with room for the terminator.
    if (c.stored) EXPECT_STREQ(r[0].data(), c.stored) << c.line;
    else EXPECT_EQ(std::strlen(r[0].data()), ADDRESS_MAX) << c.line;
  }
}

TEST_F(SettingsFile, RecentAddressesKeepFiveNewestFirstAndSurviveASave) {
  // Position follows the number in the key and not the order of lines: address2 comes first in the
  // file but lands second.
  load("[online]\naddress2 = b.example\naddress1 = a.example\naddress3 = a.example\naddress5 = bad address\n");
  EXPECT_STREQ(settings::recent[0].data(), "a.example");
  EXPECT_STREQ(settings::recent[1].data(), "b.example");
  EXPECT_EQ(settings::recent[2][0], 0) << "a repeat and a bad entry leave no entry";
  // After h5 the list is h5 h4 h3 h2 h1, and the two loaded addresses have been pushed out.
  // Remembering h3 again moves it to the front instead of adding a sixth entry, giving h3 h5 h4 h2
  // h1. "not ok" contains a blank and changes nothing.
  for (const char* a : {"h1", "h2", "h3", "h4", "h5", "h3", "not ok"}) settings_remember_address(a);
  const char* want[] = {"h3", "h5", "h4", "h2", "h1"};
  for (int i = 0; i < RECENT_ADDRESSES; ++i) EXPECT_STREQ(settings::recent[size_t(i)].data(), want[i]) << i;
  ASSERT_EQ(settings_save(), 1);
  const std::string text = read_all(ini);
  EXPECT_NE(text.find("[online]\nport = 7845\ndelay = -1\naddress1 = h3\naddress2 = h5\n"), std::string::npos) << text;
  // Emptied so that the list checked below must have come back from the saved file.
  settings::recent = RecentAddresses{};
  settings_load();
  for (int i = 0; i < RECENT_ADDRESSES; ++i) EXPECT_STREQ(settings::recent[size_t(i)].data(), want[i]) << i;
}
