/*
 * Reads an ISO 9660 volume out of a stored track and recreates its folder tree on the host. The
 * public functions first look at the volume descriptor in sector 16; extraction then takes the
 * root directory's place from it and descends from there, depth first. Sector reads go through one
 * routine that hides whether the image is a file or memory and whether its sectors are raw or
 * plain. The first error stops the walk, and what was written up to then stays on disk.
 */
#include "install/iso.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "install/host_io.h"

namespace {

constexpr uint32_t kRawSector = 2352;
constexpr uint32_t kRawDataOffset = 16;
constexpr uint32_t kPvdSector = 16;
// Bytes of a directory record before its name; the last of them, byte 32, holds the name's length.
constexpr size_t kRecordMin = 33;
constexpr size_t kChunkSectors = 512;  // 1 MiB of user data per read

// The bytes 10 01 00 00 give 272. The top byte is made unsigned before the shift, as 0x80 or more
// would not fit a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Opening errors are folded in: the source's becomes read_error, the destination's falls to
// write_error.
IsoStatus from_io(IoStatus s) {
  switch (s) {
    case IoStatus::ok: return IsoStatus::ok;
    case IoStatus::disk_full: return IsoStatus::disk_full;
    case IoStatus::read_error:
    case IoStatus::source_open: return IsoStatus::read_error;
    default: return IsoStatus::write_error;
  }
}

// State of one pass over an image. src is a reference, so the IsoSource must outlive the walker.
struct Walker {
  const IsoSource& src;
  std::vector<uint8_t> raw;        // stored sectors as read from the file
  std::vector<uint8_t> user;       // their user data
  std::unordered_set<uint32_t> visited;  // directory extents already walked
  std::string past_end;            // the record that ran past the image

  // Reads `count` user sectors from `first` into out; the range must lie inside.
  bool read(uint64_t first, size_t count, uint8_t* out) {
    const uint32_t stored = src.stored_sector;
    // With base 0, the user data of raw sector 16 starts at 16 * 2352 + 16 = 37,648.
    const uint32_t skip = stored == kRawSector ? kRawDataOffset : 0;
    if (!src.file) {
      // The whole range is checked before the first copy, so a refused read leaves out untouched.
      if (src.base + (first + count) * stored > src.memory.size()) return false;
      for (size_t i = 0; i < count; ++i)
        std::memcpy(out + i * kIsoSector, src.memory.data() + src.base + (first + i) * stored + skip, kIsoSector);
      return true;
    }
    if (!host_seek(src.file, src.base + first * stored)) return false;
    // Plain sectors have nothing to strip and go straight to out; raw ones pass through the buffer
    // below in groups of at most 512.
    if (stored == kIsoSector) return std::fread(out, kIsoSector, count, src.file) == count;
    raw.resize(kChunkSectors * stored);
    while (count != 0) {
      size_t n = std::min(count, kChunkSectors);
      if (std::fread(raw.data(), stored, n, src.file) != n) return false;
      for (size_t i = 0; i < n; ++i) std::memcpy(out + i * kIsoSector, raw.data() + i * stored + skip, kIsoSector);
      out += n * kIsoSector;
      count -= n;
    }
    return true;
  }

  IsoStatus write_file(uint32_t extent, uint32_t length, const std::string& path) {
    HostFile out = host_open(path, "wb");
    if (!out) return IsoStatus::write_error;
    user.resize(kChunkSectors * kIsoSector);
    IsoStatus status = IsoStatus::ok;
    uint64_t sector = extent;
    for (uint64_t left = length; left != 0 && status == IsoStatus::ok;) {
      size_t bytes = static_cast<size_t>(std::min<uint64_t>(left, kChunkSectors * kIsoSector));
      // Rounded up, because reads are in whole sectors while the write keeps to the exact bytes: a
      // 5,000-byte file reads 3 sectors and writes 5,000 bytes.
      size_t count = (bytes + kIsoSector - 1) / kIsoSector;
      if (!read(sector, count, user.data())) {
        status = IsoStatus::read_error;
        break;
      }
      status = from_io(host_write(out.get(), user.data(), bytes));
      sector += count;
      left -= bytes;
    }
    // Closes after a failure too, but the earlier error is the one returned.
    IsoStatus closed = from_io(host_close_written(out));
    return status != IsoStatus::ok ? status : closed;
  }

  // Whether length bytes from extent lie inside the stored track.
  bool inside(uint32_t extent, uint32_t length) const {
    // Widened to 64 bits so that large record values cannot wrap. In a track of 100 sectors,
    // extent 99 with 2,048 bytes is inside and with 2,049 is not.
    return uint64_t{extent} * kIsoSector + length <= src.sectors * kIsoSector;
  }

  IsoStatus walk(uint32_t extent, uint32_t length, const std::string& folder, const std::string& where, int depth) {
    // The root has depth 0. A folder at depth 9 has already been created by its parent's walk and
    // stays empty.
    if (depth > kIsoMaxDepth || length == 0) return IsoStatus::ok;
    // Each directory is walked once: a record that leads back to an ancestor
    // (or to any directory seen before) is not followed.
    if (!visited.insert(extent).second) return IsoStatus::ok;
    // A directory past the end of the image: the image is incomplete.
    if (!inside(extent, length)) {
      past_end = where.empty() ? "/" : where;
      return IsoStatus::truncated;
    }
    uint64_t sectors = (uint64_t{length} + kIsoSector - 1) / kIsoSector;
    uint64_t limit = length;

    // Local to each call, because the recursion below returns to the parent's remaining records;
    // raw and user can be shared, as their content is used up before any recursion.
    std::array<uint8_t, kIsoSector> sector;
    for (uint64_t s = 0; s < sectors; ++s) {
      if (!read(extent + s, 1, sector.data())) return IsoStatus::read_error;
      // A 3,000-byte directory takes 2 sectors, and only 952 bytes of the second are searched.
      const size_t in_sector = static_cast<size_t>(std::min<uint64_t>(kIsoSector, limit - s * kIsoSector));
      // Records never cross a sector; a zero length byte ends the sector's records.
      for (size_t off = 0; off + kRecordMin <= in_sector;) {
        const uint8_t* rec = sector.data() + off;
        const size_t rec_len = rec[0];
        if (rec_len == 0) break;
        // Without a usable length the next record cannot be found, so the rest of this sector is
        // given up; the next sector is still read.
        if (rec_len < kRecordMin || off + rec_len > in_sector) break;
        const size_t name_len = rec[32];
        // Advances before the checks that skip a record, so a skipped one cannot be met again.
        off += rec_len;
        if (kRecordMin + name_len > rec_len) continue;
        // Extent and length are stored in both byte orders, little-endian first, at bytes 2 and
        // 10. Bit 0x02 of the flags in byte 25 marks a directory.
        const uint32_t child_extent = le32(rec + 2);
        const uint32_t child_length = le32(rec + 10);
        const bool is_dir = (rec[25] & 0x02) != 0;
        std::string name = iso_host_name(std::string_view(reinterpret_cast<const char*>(rec + 33), name_len), is_dir);
        if (name.empty()) continue;
        std::string path = folder + "/" + name;
        std::string inner = where.empty() ? name : where + "/" + name;
        IsoStatus status = IsoStatus::ok;
        if (is_dir) {
          if (!host_make_dirs(path)) return IsoStatus::write_error;
          status = walk(child_extent, child_length, path, inner, depth + 1);
        } else if (inside(child_extent, child_length)) {
          status = write_file(child_extent, child_length, path);
        } else {
          past_end = inner;
          status = IsoStatus::truncated;
        }
        if (status != IsoStatus::ok) return status;
      }
    }
    return IsoStatus::ok;
  }
};

}  // namespace

// Rounds down, so a partial last sector is not counted: 5,000 bytes of 2,352-byte sectors give 2.
uint64_t iso_sector_count(uint64_t bytes, uint32_t stored_sector) { return stored_sector ? bytes / stored_sector : 0; }

std::string iso_host_name(std::string_view id, bool directory) {
  if (id.size() == 1 && (id[0] == '\0' || id[0] == '\x01')) return {};
  // "README.;1" becomes "README." here and "README" on the next line. The name tests must follow
  // both cuts: a file "...;1" ends up as "..", which is refused.
  std::string name(id.substr(0, id.find(';')));
  if (!directory && !name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || name == "." || name == "..") return {};
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return {};
  return name;
}

IsoStatus iso_check(const IsoSource& src) {
  // Sector 16 exists only if there are at least 17 sectors.
  if (src.sectors <= kPvdSector) return IsoStatus::not_iso;
  Walker w{src, {}, {}, {}, {}};
  std::array<uint8_t, kIsoSector> pvd;
  if (!w.read(kPvdSector, 1, pvd.data())) return IsoStatus::read_error;
  return std::memcmp(pvd.data() + 1, "CD001", 5) == 0 ? IsoStatus::ok : IsoStatus::not_iso;
}

// Checks the descriptor again itself, so it can be called without iso_check; a failed read also
// gives 0.
uint64_t iso_volume_sectors(const IsoSource& src) {
  if (iso_check(src) != IsoStatus::ok) return 0;
  Walker w{src, {}, {}, {}, {}};
  std::array<uint8_t, kIsoSector> pvd;
  if (!w.read(kPvdSector, 1, pvd.data())) return 0;
  return le32(pvd.data() + 80);
}

IsoStatus iso_extract(const IsoSource& src, const std::string& dest, std::string* where) {
  IsoStatus ok = iso_check(src);
  if (ok != IsoStatus::ok) return ok;
  Walker w{src, {}, {}, {}, {}};
  std::array<uint8_t, kIsoSector> pvd;
  if (!w.read(kPvdSector, 1, pvd.data())) return IsoStatus::read_error;
  // The root's directory record sits at byte 156 of the descriptor, so its extent is at 156 + 2
  // and its length at 156 + 10.
  IsoStatus status = w.walk(le32(pvd.data() + 158), le32(pvd.data() + 166), dest, "", 0);
  if (status == IsoStatus::truncated && where) *where = w.past_end;
  return status;
}
