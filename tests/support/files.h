#pragma once
// Files for the tests: a temporary folder that cleans up after itself, and
// whole files read at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
    fs::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string str() const { return path.string(); }
    // Writes bytes to rel inside the folder, making the folders on the way.
    fs::path write(const std::string& rel, const std::string& bytes) const;
};

// An empty folder at dir: whatever an earlier run left there is removed.
void fresh_folder(const fs::path& dir);

// Little-endian words inside a file's bytes (BMP and WAV headers).
inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The whole file; empty when it cannot be read.
std::string read_text(const fs::path& path);
std::vector<uint8_t> read_bytes(const fs::path& path);

// A CD audio track file: a two-second lead-in, then 16-bit little-endian
// stereo frames at 44.1 kHz.
constexpr long CD_LEAD_IN_BYTES = 352800;
struct CdFrame {
    int16_t left, right;
};
// Writes the lead-in filled with lead_in, then frames frames from frame(i).
void write_cd_track(const fs::path& path, int frames, const std::function<CdFrame(int)>& frame, int16_t lead_in = 0);

// The data folder of the state tests' busy program (hunk): the program as
// KVCD, a CD track of a 440 Hz sine and the file it reads. Saved states and
// the committed fixture were made with exactly this folder.
void make_busy_machine_folder(const fs::path& dir, const fs::path& hunk);

}  // namespace kv_test
