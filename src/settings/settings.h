#pragma once
// The settings record and its file kv.ini.
#include <array>
#include <cstddef>

// Every user-adjustable option; the member initialisers are the defaults.
struct Settings {
  int fullscreen = 0;
  int aspect = 0;      // 0 4:3, 1 4:3 at whole-number scale, 2 fill the window
  int filter = 1;      // 0 sharp, 1 smooth, 2 scanline, 3 CRT
  int scanlines = 50;  // percent
  int curvature = 30;  // percent
  int mask = 1;
  int glow = 1;
  int vignette = 1;
  int vsync = 1;
  int runahead = 0;    // frames the picture runs ahead of the game's input lag, 0-3
  int classic = 0;     // 1: the 1996 picture, see settings_effective
  int music = 80;      // percent
  int sound = 100;     // percent
  int stereo = 70;     // percent
  int amiga_filter = 1;
  int skip_intro = 0;
  int skip_waits = 1;
  int fast_load = 1;
  int panels = 1;
  int widescreen = 0;
  int crop = 0;
  int tribute = 0;
  int move_lt = 1;     // 0 off, n special move n
  int move_rt = 2;
  int move_lb = 0;     // 0 the CD32 L/R button, n special move n
  int move_rb = 0;
  int move_keys = 1;
  int ui_language = 1; // 0 Italian, 1 English; seeded from the system locale
  int language = 0;    // game: 0 English, 1 Italian, 2 German; read at start
  int pad1 = 1;        // 0 nobody, 1 player 1, 2 player 2
  int pad2 = 2;
  int cheat_super = 0;
  int cheat_mx_lunar = 0;
  int cheat_plank = 0;
  int slot = 1;        // 1-4
  int rewind = 30;     // seconds of play kept for rewinding, 0 off
  int net_port = 7845; // the port a hosted match listens on
  int net_delay = -1;  // online input delay in frames, -1 from the round trip
};

namespace settings {
// The settings in force.
extern Settings current;
}  // namespace settings

// One key of kv.ini: its text, the field it sets and the range enforced when
// the file is read. `section` names the section line written before the key
// (null when the key continues the section above it).
struct SettingKey {
  const char* key;
  int Settings::*field;
  int min;
  int max;
  const char* section;
};

inline constexpr int SETTINGS_KEYS = 38;
// In the order of the lines of the file.
namespace settings {
extern const std::array<SettingKey, SETTINGS_KEYS> ini_keys;
}  // namespace settings

// Resets settings::current to the defaults (the two language fields from the system locale),
// then reads kv.ini over them. A missing or unreadable file is not an error.
void settings_load();
// Writes the whole record to kv.ini through a temporary file, so the old file
// stays intact when the write fails. 1 on success, 0 on failure (not reported).
int settings_save();
// Sets one setting for this start only (a command-line option): it takes
// `value`, and settings_save keeps writing the value read from the file for
// as long as the setting still holds `value`. A change made by the player (the menu,
// a hotkey) is saved as usual. settings_load forgets every such value.
void settings_set_for_this_start(int Settings::*field, int value);
// Sets the interface language from the settings, then calls reapply_platform (when not
// null): what the program does when the settings change.
void settings_apply(void (*reapply_platform)());
// The values the picture pipeline applies: settings::current itself, or with the classic
// picture on a copy whose filter is sharp and whose fill-the-window aspect is
// 4:3. Valid until the next call.
const Settings* settings_effective();

// Where kv.ini is read and written. Normally beside the program; when that
// folder is not writable, in the user's preference folder (read from there
// once a copy exists, else still from beside the program). A non-null path
// replaces all of this with one file (used by tests; one longer than 1023
// bytes makes every load and save fail); null restores it.
void settings_set_path(const char* file);
// The file settings_load reads (writing = 0) or settings_save writes
// (writing = 1). 0 when no path fits in `n` bytes.
int settings_path(char* out, std::size_t n, int writing);

// 1 when a new file can be made in the folder `dir` (ending in a path
// separator; "" is the current folder). The data folder follows the same rule.
int settings_folder_writable(const char* dir);

// The location rule on its own: the program folder `base` (ending in a path
// separator, may be empty), whether it is writable, the preference folder
// `pref` (may be null) and whether it already holds kv.ini.
int settings_pick_path(char* out, std::size_t n, const char* base, int base_writable,
                       const char* pref, int pref_has_file, int writing);

// Applies one line of kv.ini to `s`: 1 when it set a key, 0 when skipped.
int settings_parse_line(Settings& s, const char* line);

// The addresses last joined online, newest first, kept in kv.ini's [online]
// section as address1 ... address5. An empty entry ends the list.
inline constexpr int RECENT_ADDRESSES = 5;
inline constexpr std::size_t ADDRESS_MAX = 63;  // bytes, without the NUL
using RecentAddresses = std::array<std::array<char, ADDRESS_MAX + 1>, RECENT_ADDRESSES>;
namespace settings {
extern RecentAddresses recent;
}  // namespace settings
// A host name, an IPv4 or a bracketed IPv6 address, with an optional
// ":PORT": 1 to ADDRESS_MAX bytes of letters, digits and . : - _ [ ].
int settings_address_ok(const char* text);
// Puts the address first in the list (once), dropping the oldest past five.
// An address that is not settings_address_ok is ignored.
void settings_remember_address(const char* address);
// Applies one "addressN = TEXT" line to `recent`: 1 when it set an entry.
int settings_parse_address(RecentAddresses& recent, const char* line);
