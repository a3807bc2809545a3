#pragma once
// The start state a host sends: the machine's state file and the game's
// nonvolatile items, compressed together with zlib.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

inline constexpr size_t MAX_UNPACKED_START = 16u << 20;
inline constexpr size_t MAX_NV_ITEMS = 64;
inline constexpr size_t MAX_NV_ITEM_BYTES = 1u << 20;

struct NvItem {
    std::string name;  // the file's name in the save folder
    std::vector<uint8_t> bytes;
};

struct StartState {
    std::vector<uint8_t> state_file;
    std::vector<NvItem> nv;
};

// zlib at the given level; empty on failure.
std::vector<uint8_t> deflate_bytes(std::span<const uint8_t> in, int level);
// Exactly `unpacked` bytes from one whole zlib stream, or false: a stream
// that is damaged, ends early, runs longer or has bytes after its end.
bool inflate_bytes(std::span<const uint8_t> in, size_t unpacked, std::vector<uint8_t>& out);

std::vector<uint8_t> bundle_start(const StartState& s);
// False for a bundle that is not well formed or holds an NV item whose name
// could reach outside the save folder.
bool unbundle_start(std::span<const uint8_t> bytes, StartState& s);

// A name that stays inside its folder: letters, digits, "_" and ".", not
// starting with ".", at most 64 bytes.
bool safe_file_name(const std::string& name);

}  // namespace net
