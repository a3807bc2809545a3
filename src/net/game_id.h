#pragma once
// What must match between two installations before they play together: the
// files of the game in the data folder and the settings that change what
// the emulated machine does.
#include <string>
#include <vector>

#include "net/messages.h"

namespace net {

// Every file of the installed game under datadir (the disc's files and its
// audio tracks), sorted by name, with names relative to datadir and "/"
// between folders.  The runner's own files (settings, log, saves, pictures,
// screenshots, replays) are left out, since they differ between players
// without changing the game.  False when the folder cannot be read, holds
// no KVCD, or more files than a message can list.
bool list_game_files(const std::string& datadir, std::vector<GameFile>& files, std::string& error);

// A 64-bit digest of a byte run (FNV-1a over little-endian 8-byte words,
// then the remaining bytes), the same on every host.
uint64_t bytes_digest(const void* data, size_t n, uint64_t seed = 0xcbf29ce484222325ull);

// Empty when the two sides may play together; otherwise a sentence for the
// player saying what differs (the first few differences).
std::string describe_difference(const std::vector<GameFile>& host, const SessionSettings& host_settings,
                                const std::vector<GameFile>& guest, const SessionSettings& guest_settings);

}  // namespace net
