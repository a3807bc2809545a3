/*
 * Creates, fills and reads back test files, in binary mode so that bytes pass unchanged, with
 * make_busy_machine_folder built on fresh_folder and write_cd_track.
 */
#include "files.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>

namespace kv_test {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kvtest_XXXXXX").string();
    // mkdtemp fills in the X's within tmpl itself; if it fails, path stays empty and the
    // destructor removes nothing.
    if (char* p = mkdtemp(tmpl.data())) path = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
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

void write_cd_track(const fs::path& path, int frames, const std::function<CdFrame(int)>& frame, int16_t lead_in) {
    std::ofstream out(path, std::ios::binary);
    auto put16 = [&out](int16_t v) {
        // Low byte first whatever the host's order: -2 is written as FE FF.
        const char b[2] = {char(uint16_t(v) & 0xFF), char(uint16_t(v) >> 8)};
        out.write(b, 2);
    };
    // 352800 / 2 = 176400 samples, which is 88200 stereo frames or two seconds.
    for (long i = 0; i < CD_LEAD_IN_BYTES / 2; ++i) put16(lead_in);
    for (int i = 0; i < frames; ++i) {
        const CdFrame f = frame(i);
        put16(f.left);
        put16(f.right);
    }
}

void make_busy_machine_folder(const fs::path& dir, const fs::path& hunk) {
    fresh_folder(dir);
    fs::copy_file(hunk, dir / "KVCD");
    write_cd_track(dir / "track02.bin", 44100 * 10, [](int i) {
        const int16_t v = int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0)));
        return CdFrame{v, int16_t(-v)};
    });
    std::ofstream data(dir / "data.bin", std::ios::binary);
    // The i / 13 term keeps the bytes from repeating every 256: i = 0 gives 0, but i = 256 gives
    // 19.
    for (int i = 0; i < 1000; ++i) data.put(char(i * 7 + i / 13));
}

}  // namespace kv_test
