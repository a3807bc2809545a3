#pragma once
// Replay files: the machine's state at the start of a recording and both
// pads' words for every frame after it.
//
// Layout, little-endian:
//   0  "KVRP"                       8  digest of the game program KVCD
//   4  format version               16 frame count
//   20 start state, bytes           24 start state, compressed bytes
//   28 pad words, compressed bytes  32 digest of everything after the header
//   40 the compressed start state (a whole state file), then the compressed
//      pad words: per frame game port 0, then game port 1, 4 bytes each.
// Reading checks every size against the file and its limits and every pad
// word against the pad's bits before anything is handed out; a damaged file
// is refused as a whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint8_t REPLAY_MAGIC[4] = {'K', 'V', 'R', 'P'};
inline constexpr uint32_t REPLAY_VERSION = 1;
inline constexpr size_t REPLAY_HEADER_BYTES = 40;
// Four hours of play; a longer recording stops there.
inline constexpr uint32_t REPLAY_MAX_FRAMES = 50u * 60 * 60 * 4;
// A state file is about 2.2 MB; nothing of ours comes near this.
inline constexpr uint32_t REPLAY_MAX_STATE_BYTES = 8u << 20;
inline constexpr size_t REPLAY_MAX_FILE_BYTES = REPLAY_HEADER_BYTES + (12u << 20) + size_t(REPLAY_MAX_FRAMES) * 8;
// Directions and the seven buttons, the only bits a pad word may carry.
inline constexpr uint32_t REPLAY_PAD_BITS = 0x00FE000F;

struct Replay {
    uint64_t kvcd_digest = 0;
    std::vector<uint8_t> start_state;  // a state file in memory
    std::vector<uint32_t> pads;        // two words a frame: port 0, port 1

    uint32_t frames() const { return uint32_t(pads.size() / 2); }
};

enum class ReplayError {
    none,
    open,           // the file cannot be opened or read
    too_big,        // larger than any replay can be
    not_replay,     // no replay header
    version,        // a format this program does not read
    damaged,        // sizes, digest, compressed data or pad words wrong
    other_game,     // recorded with another game program
    state,          // the start state is not one this machine takes
    write,          // the file could not be written completely
};

// Italian text of an error, for logs and (through tr) for the player.
const char* replay_error_text(ReplayError error);

// FNV-1a, 64 bits.
uint64_t replay_digest(std::span<const uint8_t> bytes, uint64_t seed = 0xCBF29CE484222325ull);
// The digest of DATADIR/KVCD; 0 when it cannot be read.
uint64_t replay_kvcd_digest(const char* datadir);

// The file's bytes; false only when compression failed.
bool replay_encode(const Replay& replay, std::vector<uint8_t>& out);
// Checks and unpacks a whole file.  expected_kvcd 0 takes any game.  On an
// error, out is left as it was.
ReplayError replay_decode(std::span<const uint8_t> file, uint64_t expected_kvcd, Replay& out);

// Written beside path and renamed over it only when complete: a failed
// write leaves an existing file as it was.
ReplayError replay_write_file(const char* path, const Replay& replay);
ReplayError replay_read_file(const char* path, uint64_t expected_kvcd, Replay& out);
