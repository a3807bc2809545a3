// Mixes one emulated minute of sound (four channels at short periods, the
// LED filter in and a CD track streamed from disk) a line at a time, as the
// per-line driver does, and reports the time per emulated second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "hle/hle.h"

namespace {

constexpr int LINES_PER_SECOND = 313 * 50;
constexpr int SECONDS = 60;

void write_track(const std::filesystem::path& dir) {
    std::ofstream out(dir / "track02.bin", std::ios::binary);
    std::vector<char> bytes(size_t(CD_TRACK_SKIP_BYTES) + size_t(SECONDS + 1) * 176400);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 >> 3);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void set_up_channels() {
    for (int i = 0; i < 4096; ++i) bus::chip()[0x10000 + i] = uint8_t(i * 37);
    for (int x = 0; x < 4; ++x) {
        const uint32_t base = 0x0A0 + uint32_t(x) * 16;
        custom_w16(base + 0, 0x0001);
        custom_w16(base + 2, uint32_t(x) * 0x200);
        custom_w16(base + 4, 1000);
        custom_w16(base + 6, 124 + uint32_t(x) * 50);
        custom_w16(base + 8, 48);
    }
    custom_w16(0x096, 0x820F);
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bench_audio";
    std::filesystem::create_directories(dir);
    write_track(dir);
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", dir.string().c_str());
    audio_cd_folder(hle_datadir);
    set_up_channels();
    chipset::state->cia.unit[CIA_A].pra = 0;  // filter in
    audio_cd_play(2, 1);

    long frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < SECONDS; ++s) {
        for (int line = 0; line < LINES_PER_SECOND; ++line) {
            audio_line();
            if (chipset::output->sound_frames > 3000)
                frames += chipset::output->sound_frames, chipset::output->sound_frames = 0;
        }
    }
    frames += chipset::output->sound_frames;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("audio: %d emulated seconds, %ld frames, %.3f ms per emulated second, %.1f ns per line\n", SECONDS,
                frames, seconds * 1000.0 / SECONDS, seconds * 1e9 / (double(SECONDS) * LINES_PER_SECOND));
    std::filesystem::remove_all(dir);
    return 0;
}
