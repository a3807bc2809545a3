/*
 * Lists the game files under a data folder with their digests, and puts into words how two such
 * lists and their settings differ. list_game_files walks the folder, hashes what it keeps through
 * file_digest and bytes_digest, and sorts the result by name. describe_difference depends on that
 * order to compare two lists in a single pass, and hands its findings to add, which bounds the
 * length of the sentence.
 */
#include "net/game_id.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace net {

namespace {

namespace fs = std::filesystem;

// Names at the top of the data folder that belong to the runner, not the game.
constexpr std::array<std::string_view, 11> RUNNER_NAMES = {
    "saves",        "screenshot", "extra", "ritratti", "replays",      "log.txt",
    "kv.ini",       "installed.ok", "super.png", "net", "kelvaro.lock",
};

constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// An exact match, letter case included. It is asked only about entries directly in the data
// folder, so a file "audio/log.txt" still counts as part of the game.
bool runner_name(const std::string& top) {
    return std::find(RUNNER_NAMES.begin(), RUNNER_NAMES.end(), top) != RUNNER_NAMES.end();
}

// The digest is chained from chunk to chunk. 65536 is a multiple of 8, so full chunks end on a
// word border and the result equals bytes_digest over the whole file; another buffer size could
// change it. A file whose size does not fit 32 bits gives false.
bool file_digest(const fs::path& path, uint32_t& size, uint64_t& digest) {
    FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f) return false;
    uint64_t h = 0xcbf29ce484222325ull;
    uint64_t total = 0;
    std::vector<uint8_t> buf(1u << 16);
    for (;;) {
        const size_t got = std::fread(buf.data(), 1, buf.size(), f);
        if (got == 0) break;
        h = bytes_digest(buf.data(), got, h);
        total += got;
    }
    // fread returns 0 both at the end and on an error, so ferror has to be asked while f is still
    // open.
    const bool ok = !std::ferror(f) && total <= 0xFFFFFFFFull;
    std::fclose(f);
    size = uint32_t(total);
    digest = h;
    return ok;
}

const char* language_name(uint8_t l) {
    constexpr std::array<const char*, 3> names = {"English", "Italian", "German"};
    return l < names.size() ? names[l] : "?";
}

// Three differences are written out, the fourth adds only "; ..." and later ones add nothing,
// because count goes on rising past 3.
void add(std::string& out, int& count, const std::string& what) {
    if (count == 3) out += "; ...";
    if (count++ >= 3) return;
    if (!out.empty()) out += "; ";
    out += what;
}

}  // namespace

// Passing an earlier result as h continues that digest. With n = 11 there is one round for bytes
// 0-7 and one for each of the last three; n = 0 returns h unchanged.
uint64_t bytes_digest(const void* data, size_t n, uint64_t h) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        // Built by shifts from the highest byte down, so the host's own byte order has no
        // influence.
        for (int b = 7; b >= 0; --b) w = w << 8 | p[i + size_t(b)];
        h = (h ^ w) * FNV_PRIME;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

bool list_game_files(const std::string& datadir, std::vector<GameFile>& files, std::string& error) {
    files.clear();
    std::error_code ec;
    const fs::path root(datadir);
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) {
        error = "cannot read the data folder " + datadir;
        return false;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            error = "cannot read the data folder " + datadir;
            return false;
        }
        const fs::path rel = it->path().lexically_relative(root);
        const std::string top = rel.begin() != rel.end() ? rel.begin()->string() : std::string();
        if (it.depth() == 0 && runner_name(top)) {
            // Without this the walk would still descend into the skipped folder, and its files, at
            // depth 1, would pass the test above.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        GameFile f;
        f.name = rel.generic_string();
        // The limit covers the whole relative path, folders and slashes included.
        if (f.name.size() > MAX_FILE_NAME) {
            error = "a game file's name is too long: " + f.name;
            return false;
        }
        if (!file_digest(it->path(), f.size, f.digest)) {
            error = "cannot read the game file " + f.name;
            return false;
        }
        files.push_back(std::move(f));
        // Checked after the push: 1024 files pass, the 1025th fails.
        if (files.size() > MAX_GAME_FILES) {
            error = "the data folder holds too many files";
            return false;
        }
    }
    std::sort(files.begin(), files.end(), [](const GameFile& a, const GameFile& b) { return a.name < b.name; });
    // Names are relative to the data folder, so only a KVCD at its top counts, not "sub/KVCD".
    if (std::none_of(files.begin(), files.end(), [](const GameFile& f) { return f.name == "KVCD"; })) {
        error = "no game program (KVCD) in " + datadir;
        return false;
    }
    return true;
}

std::string describe_difference(const std::vector<GameFile>& host, const SessionSettings& hs,
                                const std::vector<GameFile>& guest, const SessionSettings& gs) {
    std::string out;
    int count = 0;
    // Both lists are sorted by name: walk them side by side.
    size_t i = 0, j = 0;
    while (i < host.size() || j < guest.size()) {
        // Host A, C against guest B, C: A is reported missing on the guest, then B as not in the
        // host's game, then the two C entries are compared.
        if (j == guest.size() || (i < host.size() && host[i].name < guest[j].name)) {
            add(out, count, host[i++].name + " is missing on the guest");
        } else if (i == host.size() || guest[j].name < host[i].name) {
            add(out, count, guest[j++].name + " is not in the host's game");
        } else {
            if (!(host[i] == guest[j])) add(out, count, host[i].name + " differs");
            ++i;
            ++j;
        }
    }
    // Settings come after the files, so three file differences already hide them behind "; ...".
    if (hs.language != gs.language)
        add(out, count, std::string("game language: host ") + language_name(hs.language) + ", guest " + language_name(gs.language));
    if (hs.language_sel != gs.language_sel) add(out, count, "the forced language answer differs");
    if (hs.cheats != gs.cheats || hs.cheats_at != gs.cheats_at) add(out, count, "the cheats differ");
    if (hs.skip_intro != gs.skip_intro) add(out, count, "intro skip differs");
    if (hs.skip_waits != gs.skip_waits) add(out, count, "CD-wait skip differs");
    if (hs.fast_load != gs.fast_load) add(out, count, "fast loading differs");
    return out;
}

}  // namespace net
