/*
 * Keeps the settings in force in plain globals, with no lock, and moves them to and from a text
 * file of `key = number` lines. One table, ini_keys, drives both directions: loading looks each
 * key up there and clamps its value, saving walks it in order. Loading starts from the defaults,
 * so a key that is absent or unreadable keeps its default. Values meant for one start sit in a
 * side table that loading empties and saving consults, so they have to be set after the load.
 * Loading and saving both get their file from settings_path, which may give a different folder for
 * each.
 */
#include "settings/settings.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "lang/lang.h"
#include "platform/files/host_file.h"

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

Settings settings::current;
RecentAddresses settings::recent;

namespace {

Settings plain;             // what settings_effective hands out with the classic picture on

// Values given for this start only, and what the file held for them.
struct StartOnly {
  // The field is the entry's identity: at most one entry exists for each, and settings_save finds
  // it by comparing member pointers.
  int Settings::*field;
  int start_value;
  int file_value;
};
// Only the first start_only_count entries are live, in no particular order. A fifth distinct field
// finds no room and is left unchanged.
std::array<StartOnly, 4> start_only;
std::size_t start_only_count = 0;
char path_override[1024];   // set by tests
// Kept apart from the text because an override with an empty path_override means "no usable path",
// which differs from having no override.
bool path_overridden = false;

constexpr const char* file_header = "; Kelvaro CD32 - impostazioni (F1 nel gioco)\n";
constexpr std::size_t line_limit = 256;  // longest line kept, its NUL included

// Carriage return counts as blank, so a file with CR LF line ends parses like one with LF alone.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Neither '[' nor ';' is accepted, so section lines and the header give an empty key and are
// skipped. Sections therefore carry no meaning when reading: a key works under any of them.
bool is_key_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// Uses the same opening call as settings_load, so a yes means the load could open the file too.
bool file_exists(const char* path) {
  std::FILE* f = host_open_regular(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}


// Replaces `to` with `from` in one step.
bool replace_file(const char* from, const char* to) {
#ifdef _WIN32
  // std::rename on Windows refuses a target that exists, hence the system call with its replace
  // flag.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from, to) == 0;
#endif
}

// fflush only hands the bytes to the system; the second call asks for them to reach the disk. Both
// come before the rename, so that the new name does not end up on unwritten data.
bool flush_to_disk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the next line (without its line feed) into buf, keeping what fits.
// The rest of a longer line is consumed, so that its tail is never taken for
// a line of its own; `cut_number` tells that the cut fell inside a number,
// whose kept part would be a different value. Returns 0 at the end of the file.
int read_line(std::FILE* f, char* buf, std::size_t n, bool& cut_number) {
  std::size_t len = 0;
  bool cut = false;
  cut_number = false;
  int c = std::fgetc(f);
  if (c == EOF) return 0;
  // A last line without a line feed still counts as a line; an empty line returns 1 with an empty
  // buf.
  for (; c != EOF && c != '\n'; c = std::fgetc(f)) {
    if (len + 1 < n) {
      buf[len++] = (char)c;
    } else if (!cut) {
      cut = true;
      // With n = 256, 255 bytes are kept. If the last of them is '1' and the first one lost is
      // '5', a 15 would be read as 1, so the flag is set; a cut after a letter or a blank leaves
      // it clear.
      cut_number = len != 0 && is_digit(buf[len - 1]) && is_digit((char)c);
    }
  }
  buf[len] = 0;
  return 1;
}

}  // namespace

// A folder is writable when a new file can be made in it. "" is the
// current directory.
int settings_folder_writable(const char* dir) {
#ifdef _WIN32
  // Folder permissions on Windows are ACLs that _access does not see: probe.
  char probe[1200];
  // A cut-off name could point at another place, so a folder too long for the buffer counts as not
  // writable.
  if (std::snprintf(probe, sizeof probe, "%skv.probe", dir) >= (int)sizeof probe) return 0;
  std::FILE* f = std::fopen(probe, "wb");
  if (!f) return 0;
  std::fclose(f);
  std::remove(probe);
  return 1;
#else
  // access fails on an empty path, so "" is turned into ".".
  return access(dir[0] ? dir : ".", W_OK) == 0 ? 1 : 0;
#endif
}

// SETTINGS_KEYS must equal the number of rows: a missing row would leave a null key for strcmp to
// read. Keys need fewer than 64 characters, all accepted by is_key_char, or they could be written
// but not read back. The "[online]" rows stay last because settings_save puts the addresses right
// after the table.
const std::array<SettingKey, SETTINGS_KEYS> settings::ini_keys{{
    {"fullscreen", &Settings::fullscreen, 0, 1, "[video]"},
    {"aspect", &Settings::aspect, 0, 2, nullptr},
    {"filter", &Settings::filter, 0, 3, nullptr},
    {"scanlines", &Settings::scanlines, 0, 100, nullptr},
    {"curvature", &Settings::curvature, 0, 100, nullptr},
    {"mask", &Settings::mask, 0, 1, nullptr},
    {"glow", &Settings::glow, 0, 1, nullptr},
    {"vignette", &Settings::vignette, 0, 1, nullptr},
    {"vsync", &Settings::vsync, 0, 1, nullptr},
    {"runahead", &Settings::runahead, 0, 3, nullptr},
    {"classic", &Settings::classic, 0, 1, "[remaster]"},
    {"skip_intro", &Settings::skip_intro, 0, 1, nullptr},
    {"skip_waits", &Settings::skip_waits, 0, 1, nullptr},
    {"fast_load", &Settings::fast_load, 0, 1, nullptr},
    {"panels", &Settings::panels, 0, 1, nullptr},
    {"widescreen", &Settings::widescreen, 0, 1, nullptr},
    {"crop", &Settings::crop, 0, 1, nullptr},
    {"tribute", &Settings::tribute, 0, 1, nullptr},
    {"move_lt", &Settings::move_lt, 0, 4, nullptr},
    {"move_rt", &Settings::move_rt, 0, 4, nullptr},
    {"move_lb", &Settings::move_lb, 0, 4, nullptr},
    {"move_rb", &Settings::move_rb, 0, 4, nullptr},
    {"move_keys", &Settings::move_keys, 0, 1, nullptr},
    {"music", &Settings::music, 0, 150, "[audio]"},
    {"sound", &Settings::sound, 0, 150, nullptr},
    {"stereo", &Settings::stereo, 0, 100, nullptr},
    {"amiga_filter", &Settings::amiga_filter, 0, 1, nullptr},
    {"pad1", &Settings::pad1, 0, 2, "[comandi]"},
    {"pad2", &Settings::pad2, 0, 2, nullptr},
    {"cheat_super", &Settings::cheat_super, 0, 1, "[trucchi]"},
    {"cheat_mx_lunar", &Settings::cheat_mx_lunar, 0, 1, nullptr},
    {"cheat_plank", &Settings::cheat_plank, 0, 1, nullptr},
    {"language", &Settings::language, 0, 2, "[sistema]"},
    {"ui_language", &Settings::ui_language, 0, 1, nullptr},
    {"rewind", &Settings::rewind, 0, 120, nullptr},
    {"slot", &Settings::slot, 1, 4, nullptr},
    {"port", &Settings::net_port, 1, 65535, "[online]"},
    {"delay", &Settings::net_delay, -1, 4, nullptr},
}};

// Checks characters and length only, not the form: "..." passes. Blanks are excluded, so an
// accepted address survives being written to the file and parsed again.
int settings_address_ok(const char* text) {
  if (!text) return 0;
  std::size_t n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '.' || c == ':' ||
                    c == '-' || c == '_' || c == '[' || c == ']';
    if (!ok || n >= ADDRESS_MAX) return 0;
  }
  return n > 0 ? 1 : 0;
}

// Builds the new list aside, then replaces the old one, so `address` may point into
// settings::recent during the copying. With A, B, C stored, remembering B gives B, A, C. The
// comparison is case-sensitive.
void settings_remember_address(const char* address) {
  if (!settings_address_ok(address)) return;
  RecentAddresses next{};
  std::memcpy(next[0].data(), address, std::strlen(address) + 1);
  int k = 1;
  for (const auto& a : settings::recent) {
    if (k == RECENT_ADDRESSES || !a[0]) break;
    if (std::strcmp(a.data(), address) != 0) next[std::size_t(k++)] = a;
  }
  settings::recent = next;
}

int settings_parse_address(RecentAddresses& recent, const char* line) {
  const char* p = line;
  while (is_blank(*p)) ++p;
  if (std::strncmp(p, "address", 7) != 0) return 0;
  p += 7;
  // One digit, 1 to 5. For "address12" the '2' then stands where '=' is expected, and the line is
  // refused.
  if (*p < '1' || *p > '0' + RECENT_ADDRESSES) return 0;
  const int index = *p++ - '1';
  while (is_blank(*p)) ++p;
  if (*p++ != '=') return 0;
  while (is_blank(*p)) ++p;
  char value[ADDRESS_MAX + 2];
  std::size_t n = 0;
  while (*p && !is_blank(*p)) {
    if (n == sizeof value - 1) return 0;  // longer than any address kept
    value[n++] = *p++;
  }
  value[n] = 0;
  while (is_blank(*p)) ++p;
  // Refuses an empty value and any second word after the address. The check also limits n to
  // ADDRESS_MAX, so the copy below fits its entry with the NUL.
  if (*p || !settings_address_ok(value)) return 0;
  std::memcpy(recent[std::size_t(index)].data(), value, n + 1);
  return 1;
}

void settings_set_path(const char* file) {
  // A path too long to keep leaves the override empty, so loads find nothing
  // and saves fail instead of falling back on the program folder.
  path_overridden = file != nullptr;
  path_override[0] = 0;
  if (file && std::strlen(file) < sizeof path_override)
    std::memcpy(path_override, file, std::strlen(file) + 1);
}

int settings_pick_path(char* out, std::size_t n, const char* base, int base_writable,
                       const char* pref, int pref_has_file, int writing) {
  const char* dir = base ? base : "";
  // An unwritable base with no usable `pref` still gives the base folder, even for writing; the
  // save then fails when it opens its file.
  if (!base_writable && pref && pref[0] && (writing || pref_has_file)) dir = pref;
  int len = std::snprintf(out, n, "%skv.ini", dir);
  // snprintf returns the length it needed, so len >= n means the path was cut; `out` is emptied
  // rather than left naming some other file.
  if (len < 0 || (std::size_t)len >= n) {
    if (n) out[0] = 0;
    return 0;
  }
  return 1;
}

int settings_path(char* out, std::size_t n, int writing) {
  if (path_overridden) {
    if (!path_override[0] || std::strlen(path_override) >= n) return 0;
    std::memcpy(out, path_override, std::strlen(path_override) + 1);
    return 1;
  }
  char base[1024] = "";
  // The string belongs to the caller and is released with SDL_free. When it is null or too long,
  // base stays "", the current folder.
  if (char* b = SDL_GetBasePath()) {
    if (std::strlen(b) < sizeof base) std::memcpy(base, b, std::strlen(b) + 1);
    SDL_free(b);
  }
  int writable = settings_folder_writable(base);
  char pref[1024] = "";
  int pref_has_file = 0;
  if (!writable) {
    // SDL creates this folder when it does not exist, so it is asked for only when the program
    // folder cannot be written.
    if (char* p = SDL_GetPrefPath("Kelvaro", "CD32")) {
      if (std::strlen(p) < sizeof pref) std::memcpy(pref, p, std::strlen(p) + 1);
      SDL_free(p);
    }
    char probe[1200];
    if (pref[0] && std::snprintf(probe, sizeof probe, "%skv.ini", pref) < (int)sizeof probe)
      pref_has_file = file_exists(probe);
  }
  return settings_pick_path(out, n, base, writable, pref, pref_has_file, writing);
}

int settings_parse_line(Settings& s, const char* line) {
  const char* p = line;
  while (is_blank(*p)) ++p;
  char key[64];
  std::size_t k = 0;
  while (is_key_char(*p)) {
    if (k == sizeof key - 1) return 0;  // a key longer than any the file can hold
    key[k++] = *p++;
  }
  if (k == 0) return 0;
  key[k] = 0;
  while (is_blank(*p)) ++p;
  if (*p++ != '=') return 0;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // No digit after '=' refuses the line, so "mask =" leaves the field as it was.
  if (*p < '0' || *p > '9') return 0;
  // Saturate instead of overflowing; anything past the number is ignored.
  long long value = 0;
  // The test comes before the multiplication, so value is at most 2147483646 when multiplied and
  // the result fits a long long. Further digits are passed over without being added.
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < INT_MAX) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  for (const SettingKey& e : settings::ini_keys) {
    if (std::strcmp(e.key, key) != 0) continue;
    // Clamped, not refused: "scanlines = 250" stores 100 and "slot = 0" stores 1. The cast is
    // reached only for values already within the int range of the row.
    s.*e.field = value < e.min ? e.min : value > e.max ? e.max : (int)value;
    return 1;
  }
  return 0;
}

void settings_set_for_this_start(int Settings::*field, int value) {
  std::size_t i = 0;
  while (i < start_only_count && start_only[i].field != field) ++i;
  if (i == start_only.size()) return;
  // Reads the current value before it is overwritten below. A second call for the same field keeps
  // this first file_value: with 1 from the file, setting 0 and then 2 leaves file_value 1 and
  // start_value 2. The value is not clamped here.
  if (i == start_only_count) start_only[start_only_count++] = {field, value, settings::current.*field};
  start_only[i].start_value = value;
  settings::current.*field = value;
}

void settings_load() {
  start_only_count = 0;
  settings::current = Settings{};
  settings::recent = RecentAddresses{};
  settings::current.ui_language = lang_default();
  // An Italian interface (0) starts the game in Italian (1), otherwise in English (0); the two
  // fields number their languages differently. Done before the file is read, so its keys win.
  settings::current.language = settings::current.ui_language == 0 ? 1 : 0;
  char path[1024];
  if (!settings_path(path, sizeof path, 0)) return;
  std::FILE* f = host_open_regular(path);
  if (!f) return;
  char line[line_limit];
  bool cut_number = false;
  // Collected by number first, then remembered from the last to the first, since each goes to the
  // front. With address1 = A, address3 = B and address4 = A, the list becomes A, then B, A, then
  // A, B.
  RecentAddresses read{};
  while (read_line(f, line, sizeof line, cut_number))
    if (!cut_number && !settings_parse_line(settings::current, line)) settings_parse_address(read, line);
  std::fclose(f);
  // The list as read, without gaps or repeats.
  for (int i = RECENT_ADDRESSES - 1; i >= 0; --i)
    if (read[std::size_t(i)][0]) settings_remember_address(read[std::size_t(i)].data());
}

int settings_save() {
  std::array<char, 4096> text;
  std::size_t used = 0;
  auto put = [&](const char* fmt, auto... args) {
    // The clamp on `used` keeps the remaining size at 1 or more, so an overlong text would be cut,
    // never written past the end.
    int len = std::snprintf(text.data() + used, text.size() - used, fmt, args...);
    if (len > 0) used += std::min<std::size_t>((std::size_t)len, text.size() - 1 - used);
  };
  put("%s", file_header);
  for (const SettingKey& e : settings::ini_keys) {
    if (e.section) put("%s\n", e.section);
    int value = settings::current.*e.field;
    for (std::size_t i = 0; i < start_only_count; ++i) {
      if (start_only[i].field != e.field) continue;
      // With filter 1 in the file and 3 for this start, a current 3 is written as 1. Once the
      // player picks 2, that is written and the entry goes, so a later 3 is saved as 3.
      if (start_only[i].start_value == value)
        value = start_only[i].file_value;
      else
        start_only[i] = start_only[--start_only_count];  // the player's own choice from now on
      break;
    }
    put("%s = %d\n", e.key, value);
  }
  // The recent addresses close the [online] section, the last one.
  for (int i = 0; i < RECENT_ADDRESSES && settings::recent[std::size_t(i)][0]; ++i)
    put("address%d = %s\n", i + 1, settings::recent[std::size_t(i)].data());

  char path[1024];
  if (!settings_path(path, sizeof path, 1)) return 0;
  const std::string temp_name = host_temp_name(path);
  const char* tmp = temp_name.c_str();
  std::FILE* f = std::fopen(tmp, "wb");
  if (!f) return 0;
  bool ok = std::fwrite(text.data(), 1, used, f) == used;
  // The call stands before `&& ok` so that it runs even after a failure; fclose needs this to
  // release the file. The replacement has the opposite order: it runs only when everything before
  // it worked.
  ok = flush_to_disk(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && replace_file(tmp, path);
  if (!ok) std::remove(tmp);
  return ok ? 1 : 0;
}

void settings_apply(void (*reapply_platform)()) {
  // Set before the callback, so that the callback already sees the new language.
  ui_lang = settings::current.ui_language;
  if (reapply_platform) reapply_platform();
}

const Settings* settings_effective() {
  if (!settings::current.classic) return &settings::current;
  // Copied afresh on each call, leaving settings::current untouched: switching classic off brings
  // the player's filter and aspect back, and saves keep writing them. Aspect 1 is kept as it is;
  // only 2 becomes 0.
  plain = settings::current;
  plain.filter = 0;
  if (plain.aspect == 2) plain.aspect = 0;
  return &plain;
}
