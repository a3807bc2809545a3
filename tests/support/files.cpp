#include "files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kv_test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kvtest_XXXXXX").string();
    if (char* p = mkdtemp(tmpl.data())) path = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

fs::path TempDir::write(const std::string& rel, const std::string& bytes) const {
    fs::path p = path / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

void fresh_folder(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kv_test
