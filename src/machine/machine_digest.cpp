// The machine's digest: the state file's bytes (registers, chip memory, the
// chipset's and the OS emulation's sections, every one written field by field
// with no padding of ours) folded eight bytes at a time.
//
// The one host-dependent part of those bytes is the path of each file the
// game holds open: two installations in different folders (or on different
// systems) run the same machine with different paths.  The digest takes each
// open file's name inside the data folder instead, in the same field, so the
// machine and its files' names and positions count, the folder does not.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hle/hle.h"
#include "machine/machine.h"
#include "machine/state_file.h"

namespace {

uint64_t fold(uint64_t h, const uint8_t* p, size_t n) {
    constexpr uint64_t PRIME = 0x100000001B3ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; --b) w = w << 8 | p[i + size_t(b)];  // little-endian on any host
        h = (h ^ w) * PRIME;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * PRIME;
    return h;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The file's name inside the data folder, its parts joined by '/'; the
// last part alone for a file found anywhere else.
std::string game_name(const std::string& path) {
    std::string folder = hle_datadir;
    while (folder.size() > 1 && is_separator(folder.back())) folder.pop_back();
    std::string name;
    if (!folder.empty() && path.size() > folder.size() &&
        path.compare(0, folder.size(), folder) == 0 && is_separator(path[folder.size()])) {
        name = path.substr(folder.size() + 1);
    } else {
        // A path saved by another spelling of the same folder (a link, a
        // relative folder): the two compared as the host resolves them.
        namespace fs = std::filesystem;
        std::error_code path_ec, folder_ec;
        const fs::path file = fs::weakly_canonical(path, path_ec);
        const fs::path base = fs::weakly_canonical(folder, folder_ec);
        const fs::path relative = file.lexically_relative(base);
        const std::string r = relative.generic_string();
        if (!path_ec && !folder_ec && !r.empty() && r != "." && r.compare(0, 2, "..") != 0 &&
            !relative.is_absolute()) {
            name = r;
        } else {
            size_t from = 0;
            for (size_t k = 0; k < path.size(); ++k)
                if (is_separator(path[k])) from = k + 1;
            name = path.substr(from);
        }
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    return name;
}

// Puts the game-relative name in place of each open file's host path, the
// rest of the field zero.  A section that does not parse is left as it is.
void paths_to_game_names(std::vector<uint8_t>& bytes) {
    size_t at = STATE_CHIPSET_OFFSET + chipset_state_size() + STATE_HLE_TABLES_BYTES;
    for (int slot = 0; slot < STATE_FILE_SLOTS; ++slot) {
        int32_t open = 0;
        if (bytes.size() < at || bytes.size() - at < sizeof open + sizeof(int64_t)) return;
        std::memcpy(&open, bytes.data() + at, sizeof open);
        at += sizeof open + sizeof(int64_t);
        if (open == 0) continue;
        if (open != 1 || bytes.size() - at < STATE_PATH_BYTES) return;
        uint8_t* field = bytes.data() + at;
        const std::string name =
            game_name(std::string(reinterpret_cast<const char*>(field),
                                  strnlen(reinterpret_cast<const char*>(field), STATE_PATH_BYTES)));
        std::memset(field, 0, STATE_PATH_BYTES);
        std::memcpy(field, name.data(), std::min(name.size(), STATE_PATH_BYTES - 1));
        at += STATE_PATH_BYTES;
    }
}

}  // namespace

uint64_t machine_digest(const Machine& machine) {
    machine_bind(const_cast<Machine&>(machine));  // binding does not change the machine
    std::vector<uint8_t> bytes;
    if (!machine_state_save_bytes(bytes)) return 0;
    paths_to_game_names(bytes);
    return fold(0xCBF29CE484222325ull, bytes.data(), bytes.size());
}
