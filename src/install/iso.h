// The ISO 9660 file system of the data track, read sector by sector from the
// image file (or from memory) and written out as a folder tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

inline constexpr uint32_t kIsoSector = 2048;
inline constexpr int kIsoMaxDepth = 8;  // folders deeper than nine levels below the root are left out

// The data track's 2,048-byte user sectors as stored in an image: either read
// from `file` at `base` or taken from `memory`; stored sectors of 2,352 bytes
// carry their user data after the 16-byte sync and header.
struct IsoSource {
  std::FILE* file = nullptr;
  std::span<const uint8_t> memory;
  uint64_t base = 0;
  uint32_t stored_sector = 2048;
  uint64_t sectors = 0;  // whole stored sectors available
};

// truncated: a file or folder of the tree lies (partly) past the end of the
// stored track: the image is cut short.
enum class IsoStatus { ok, not_iso, read_error, write_error, disk_full, truncated };

// Sectors in `bytes` bytes of stored track.
uint64_t iso_sector_count(uint64_t bytes, uint32_t stored_sector);
// True when sector 16 holds a volume descriptor ("CD001" at bytes 1-5).
IsoStatus iso_check(const IsoSource& src);
// The volume's size in sectors as its descriptor states it (0 when absent).
uint64_t iso_volume_sectors(const IsoSource& src);
// Extracts the tree below the root directory into dest (which must exist).
// When a record runs past the image, stops with truncated and puts the
// record's path inside the tree ("DATA/STAGE.BIN") into *where.
IsoStatus iso_extract(const IsoSource& src, const std::string& dest, std::string* where = nullptr);

// The host name for a directory record's identifier, or "" when the record is
// to be skipped: "." and ".." entries (0x00 and 0x01), and names that could
// leave the folder (empty, ".", "..", or holding '/', '\' or NUL). The version
// suffix from ';' is cut; a file name's trailing separator dot is dropped.
std::string iso_host_name(std::string_view identifier, bool directory);
