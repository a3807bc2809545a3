#pragma once
// Files for the tests: a temporary folder that cleans up after itself, and
// whole files read at once.
#include <cstdint>
#include <filesystem>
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

// The whole file; empty when it cannot be read.
std::string read_text(const fs::path& path);
std::vector<uint8_t> read_bytes(const fs::path& path);

}  // namespace kv_test
