// Disc images built in the tests: folder trees made into ISO 9660 with
// genisoimage, hand-made directory records, Mode 1 raw sectors, generated
// audio, and the cue sheets that describe them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kUser = 2048;
inline constexpr uint32_t kRaw = 2352;

// A fresh folder, removed with everything in it at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "kvinst-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path operator/(std::string_view name) const { return path / name; }
};

inline void write_bytes(const fs::path& p, const void* data, size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  ASSERT_TRUE(out.good()) << p;
}
inline void write_bytes(const fs::path& p, const Bytes& b) { write_bytes(p, b.data(), b.size()); }
inline void write_text(const fs::path& p, std::string_view s) { write_bytes(p, s.data(), s.size()); }

inline Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline std::string read_text(const fs::path& p) {
  Bytes b = read_bytes(p);
  return std::string(b.begin(), b.end());
}

inline Bytes pattern(size_t size, uint32_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

inline void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Everything below root as relative paths: files with their contents, folders as "<dir>".
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).generic_string();
    out[rel] = it->is_directory() && !it->is_symlink() ? "<dir>" : read_text(it->path());
  }
  return out;
}

inline bool have_genisoimage() { return std::string_view(KV_GENISOIMAGE).size() != 0 && fs::exists(KV_GENISOIMAGE); }

// Makes an ISO 9660 image of the folder tree with genisoimage.
inline Bytes make_iso(const fs::path& tree, const std::string& options, const fs::path& scratch) {
  fs::path out = scratch / "made.iso";
  std::string cmd = std::string("'") + KV_GENISOIMAGE + "' -quiet " + options + " -o '" + out.string() + "' '" + tree.string() + "' 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Bytes iso = read_bytes(out);
  fs::remove(out);
  return iso;
}

inline uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Mode 1 raw sectors: sync, header (address and mode), user data, EDC/ECC left zero.
inline Bytes wrap_mode1_raw(const Bytes& user) {
  const size_t sectors = (user.size() + kUser - 1) / kUser;
  Bytes raw(sectors * kRaw, 0);
  for (size_t s = 0; s < sectors; ++s) {
    uint8_t* p = raw.data() + s * kRaw;
    p[0] = 0;
    for (int i = 1; i <= 10; ++i) p[i] = 0xFF;
    p[11] = 0;
    uint32_t lba = static_cast<uint32_t>(s) + 150;
    p[12] = bcd(lba / 4500);
    p[13] = bcd(lba / 75 % 60);
    p[14] = bcd(lba % 75);
    p[15] = 1;
    size_t n = std::min<size_t>(kUser, user.size() - s * kUser);
    std::copy_n(user.begin() + static_cast<std::ptrdiff_t>(s * kUser), n, p + 16);
  }
  return raw;
}

inline std::string msf(uint64_t frames) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", unsigned(frames / 4500), unsigned(frames / 75 % 60), unsigned(frames % 75));
  return buf;
}

// --- Hand-made ISO 9660 images -------------------------------------------

inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_both32(uint8_t* p, uint32_t v) {
  put_le32(p, v);
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// One directory record; rec_len 0 picks the standard length.
inline Bytes iso_record(std::string_view name, uint32_t extent, uint32_t length, bool dir, size_t rec_len = 0) {
  size_t len = 33 + name.size();
  len += len & 1;
  if (rec_len == 0) rec_len = len;
  Bytes r(std::max(rec_len, len), 0);
  r[0] = static_cast<uint8_t>(rec_len);
  put_both32(&r[2], extent);
  put_both32(&r[10], length);
  r[25] = dir ? 2 : 0;
  r[28] = 1;
  r[32] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), r.begin() + 33);
  r.resize(rec_len);
  return r;
}

struct CraftedIso {
  Bytes bytes;
  explicit CraftedIso(uint32_t sectors) : bytes(size_t{sectors} * kUser, 0) {}
  uint8_t* sector(uint32_t s) { return bytes.data() + size_t{s} * kUser; }
  void volume(uint32_t root_extent, uint32_t root_length) {
    uint8_t* p = sector(16);
    p[0] = 1;
    std::copy_n("CD001", 5, p + 1);
    p[6] = 1;
    Bytes root = iso_record(std::string_view("\0", 1), root_extent, root_length, true);
    std::copy(root.begin(), root.end(), p + 156);
    uint8_t* t = sector(17);
    t[0] = 255;
    std::copy_n("CD001", 5, t + 1);
  }
  // Records one after another from the directory's first sector; a record that
  // does not fit the rest of a sector starts the next one, as on a real disc.
  void directory(uint32_t first, const std::vector<Bytes>& records) {
    size_t off = size_t{first} * kUser;
    for (const Bytes& r : records) {
      if ((off % kUser) + r.size() > kUser) off = (off / kUser + 1) * kUser;
      std::copy(r.begin(), r.end(), bytes.begin() + static_cast<std::ptrdiff_t>(off));
      off += r.size();
    }
  }
  void data(uint32_t s, std::string_view text) { std::copy(text.begin(), text.end(), sector(s)); }
};

// --- Cue sheets with their image files -----------------------------------

struct AudioTrack {
  uint32_t frames;          // INDEX 01 onwards
  uint32_t pregap_in_file;  // INDEX 00 .. INDEX 01, held by the file
  uint32_t pregap_declared; // PREGAP, not held by the file
  uint32_t seed;
};

struct Disc {
  fs::path cue;
  std::map<std::string, Bytes> expected_tracks;  // "track02.bin" -> contents
};

// Writes the data track (2048 or 2352 bytes per sector) and audio tracks
// 2, 3, ... into folder, in one file per track or all in one file, with the cue sheet.
inline Disc write_disc(const fs::path& folder, const Bytes& iso, uint32_t data_sector, bool single_file,
                       const std::vector<AudioTrack>& audio, const std::string& cue_name = "disc.cue") {
  Disc disc;
  disc.cue = folder / cue_name;
  const Bytes data = data_sector == kRaw ? wrap_mode1_raw(iso) : iso;
  const uint64_t data_frames = data.size() / data_sector;
  const std::string mode = data_sector == kRaw ? "MODE1/2352" : "MODE1/2048";
  std::string cue;
  char name[32];
  if (single_file) {
    Bytes all = data;
    cue += "FILE \"disc.bin\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n";
    uint64_t frame = data_frames;
    for (size_t i = 0; i < audio.size(); ++i) {
      const AudioTrack& a = audio[i];
      Bytes gap = pattern(size_t{a.pregap_in_file} * kRaw, a.seed + 1000);
      Bytes body = pattern(size_t{a.frames} * kRaw, a.seed);
      std::snprintf(name, sizeof name, "  TRACK %02zu AUDIO\n", i + 2);
      cue += name;
      if (a.pregap_declared) cue += "    PREGAP " + msf(a.pregap_declared) + "\n";
      if (a.pregap_in_file) cue += "    INDEX 00 " + msf(frame) + "\n";
      cue += "    INDEX 01 " + msf(frame + a.pregap_in_file) + "\n";
      frame += a.pregap_in_file + a.frames;
      Bytes expected(size_t{a.pregap_declared} * kRaw, 0);
      append(expected, gap);
      append(expected, body);
      append(all, gap);
      append(all, body);
      std::snprintf(name, sizeof name, "track%02zu.bin", i + 2);
      disc.expected_tracks[name] = expected;
    }
    write_bytes(folder / "disc.bin", all);
  } else {
    write_bytes(folder / "disc (Track 01).bin", data);
    cue += "FILE \"disc (Track 01).bin\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n";
    for (size_t i = 0; i < audio.size(); ++i) {
      const AudioTrack& a = audio[i];
      Bytes file = pattern(size_t{a.pregap_in_file} * kRaw, a.seed + 1000);
      append(file, pattern(size_t{a.frames} * kRaw, a.seed));
      std::snprintf(name, sizeof name, "disc (Track %02zu).bin", i + 2);
      write_bytes(folder / name, file);
      cue += std::string("FILE \"") + name + "\" BINARY\n";
      std::snprintf(name, sizeof name, "  TRACK %02zu AUDIO\n", i + 2);
      cue += name;
      if (a.pregap_declared) cue += "    PREGAP " + msf(a.pregap_declared) + "\n";
      if (a.pregap_in_file) cue += "    INDEX 00 00:00:00\n";
      cue += "    INDEX 01 " + msf(a.pregap_in_file) + "\n";
      std::snprintf(name, sizeof name, "track%02zu.bin", i + 2);
      disc.expected_tracks[name] = file;  // a file of its own is copied as it stands
    }
  }
  write_text(disc.cue, cue);
  return disc;
}

// Progress calls seen by the installer's callback.
struct ProgressCall {
  std::string message;  // "" for fraction-only calls
  bool has_message;
  double fraction;
};
inline std::vector<ProgressCall> g_progress;
inline void record_progress(const char* message, double fraction) {
  g_progress.push_back({message ? message : "", message != nullptr, fraction});
}
