// The EXTRA tab's replays: the .kvr files of the data folder's "replays"
// folder, newest first, each shown with its date and length, and played
// from there as --replay plays one.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_internal.h"
#include "frontend/online.h"
#include "frontend/frontend.h"
#include "frontend/time_control.h"
#include "lang/lang.h"
#include "menu/menu.h"
#include "platform/files/host_file.h"
#include "replay/replay_file.h"

namespace {

constexpr size_t REPLAYS_MAX = 200;
constexpr size_t NAME_MAX_BYTES = 200;
// Limits folder reads to one per half second, however often the count is asked for.
constexpr uint32_t RESCAN_MS = 500;

struct Listed {
    std::string name;  // the file's name in the folder
    std::string row;   // what the list shows
};
// Rebuilt only through fe_replay_count(). The text and play calls index it as the last scan left
// it, so an index is good only until the next rescan.
std::vector<Listed> listed;
uint32_t scanned_at;
bool scanned;

std::string folder() { return std::string(frontend::runner.data_folder) + "/replays"; }

bool is_replay_name(const char* name) {
    const size_t n = std::strlen(name);
    // The length test asks for at least one character before the extension. The match is
    // case-sensitive, and names starting with a dot are left out.
    return n > 4 && n <= NAME_MAX_BYTES && std::strcmp(name + n - 4, ".kvr") == 0 && name[0] != '.';
}

// "kv_20270104_151203..." as "04/01/2027 15:12:03"; other names as they are.
std::string when_of(const std::string& name) {
    int y, mo, d, h, mi, s;
    char row[64];
    // Only the start of the name has to match, so whatever follows the seconds is ignored.
    if (std::sscanf(name.c_str(), "kv_%4d%2d%2d_%2d%2d%2d", &y, &mo, &d, &h, &mi, &s) == 6) {
        std::snprintf(row, sizeof row, "%02d/%02d/%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
        return row;
    }
    return name;
}

// The frame count from the file's header; -1 when it has none.
long frames_of(const std::string& path) {
    FILE* f = host_open_regular(path.c_str());
    if (!f) return -1;
    uint8_t head[20];
    const bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    if (!ok || std::memcmp(head, REPLAY_MAGIC, 4) != 0) return -1;
    // Little-endian, whatever the host: bytes 10 27 00 00 (hex) give 10000.
    const uint32_t n = uint32_t(head[16]) | uint32_t(head[17]) << 8 | uint32_t(head[18]) << 16 |
                       uint32_t(head[19]) << 24;
    return n <= REPLAY_MAX_FRAMES ? long(n) : -1;
}

void scan() {
    const uint32_t now = SDL_GetTicks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF9C to 100 is 200
    // ms. The flag lets the first scan through even in the first half second of ticks.
    if (scanned && now - scanned_at < RESCAN_MS) return;
    scanned = true;
    scanned_at = now;
    listed.clear();
    const std::string dir = folder();
    DIR* d = opendir(dir.c_str());
    // With no folder the list stays empty, and the next try waits for the interval too.
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (is_replay_name(e->d_name)) names.emplace_back(e->d_name);
    closedir(d);
    // Dates in the names run from year to second at fixed width, so descending text order is
    // newest first. Other names fall in by their characters.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (const std::string& name : names) {
        // Checked after sorting, so the cap drops the end of the order. Skipped entries don't
        // count towards it.
        if (listed.size() >= REPLAYS_MAX) break;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string row = when_of(name);
        // A file without a usable header is still listed, just without its length.
        const long frames = frames_of(path);
        if (frames >= 0) {
            char length[96];
            std::snprintf(length, sizeof length, tr("%d fotogrammi"), int(frames));
            // Fifty frames make a second, and the remainder is dropped: 4525 frames give 90
            // seconds, shown as (1:30).
            const long seconds = frames / 50;
            char clock[32];
            std::snprintf(clock, sizeof clock, " (%ld:%02ld)", seconds / 60, seconds % 60);
            row += "      " + std::string(length) + clock;
        }
        listed.push_back({name, row});
    }
}

}  // namespace

int fe_replay_count() {
    scan();
    return int(listed.size());
}

const char* fe_replay_text(int i) {
    // The pointer belongs to the list entry, so it must not be kept across a rescan.
    return i >= 0 && size_t(i) < listed.size() ? listed[size_t(i)].row.c_str() : "";
}

int fe_play_replay(int i) {
    if (i < 0 || size_t(i) >= listed.size()) return 0;
    if (online_refuses_machine_change()) return 0;  // the session's machine is both sides'
    const std::string path = folder() + "/" + listed[size_t(i)].name;
    const char* why = nullptr;
    if (tc_play_replay(path.c_str(), &why)) {
        online_machine_replaced();
        return 1;
    }
    std::string message = tr("Replay rifiutato: ");
    message += tr(why ? why : "non riesco a leggere il replay");
    menu_message(message.c_str());
    return 0;
}
