// Mixes emulated seconds of sound a line at a time, as the per-line driver
// does, in a few settings a game goes through: four channels at short periods
// with the LED filter in and a CD track streamed from disk; one channel with
// the program changing the volume, the filter bit and the DMA as it plays;
// CD music alone; and silence.  Reports the time per emulated second of each.
//
//   bench_audio [seconds per setting] [setting]   (default 20, all four)
//
// Every sample, the interrupt bits of every line and the channels at the end
// are summed into a checksum: two builds that print the same checksum made
// the same sound.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "hle/hle.h"

namespace {

constexpr int LINES_PER_SECOND = 313 * 50;
constexpr int TRACK_SECONDS = 200;

void write_track(const std::filesystem::path& dir) {
    std::ofstream out(dir / "track02.bin", std::ios::binary);
    std::vector<char> bytes(size_t(CD_TRACK_SKIP_BYTES) + size_t(TRACK_SECONDS) * 176400);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 >> 3);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// FNV-1a over 64-bit words (and the bytes left over), quick enough not to hide the mixer.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x100000001B3ull;
    }
    for (; n > 0; --n, ++p) h = (h ^ *p) * 0x100000001B3ull;
    return h;
}

void set_channel(int x, uint32_t location, uint16_t length, uint16_t period, uint16_t volume) {
    const uint32_t base = 0x0A0 + uint32_t(x) * 16;
    custom_w16(base + 0, location >> 16);
    custom_w16(base + 2, location & 0xFFFF);
    custom_w16(base + 4, length);
    custom_w16(base + 6, period);
    custom_w16(base + 8, volume);
}

void set_led_filter(bool in) {
    uint8_t& pra = chipset::state->cia.unit[CIA_A].pra;
    pra = in ? uint8_t(pra & ~0x02) : uint8_t(pra | 0x02);
}

// What the program does at a line of the setting.
using Script = void (*)(long line);

void four_channels_filter_cd(long line) {
    if (line != 0) return;
    for (int x = 0; x < 4; ++x)
        set_channel(x, 0x10000 + uint32_t(x) * 0x200, 1000, uint16_t(124 + x * 50), 48);
    custom_w16(0x096, 0x820F);
    set_led_filter(true);
    audio_cd_play(2, 1);
}

void one_channel_program(long line) {
    if (line == 0) {
        set_channel(2, 0x10000, 300, 428, 64);
        custom_w16(0x096, 0x8204);
    }
    if (line % 997 == 0) custom_w16(0x0C8, uint32_t(line / 997 % 65));
    if (line % 2311 == 0) set_led_filter(line / 2311 % 2 == 0);
    if (line % 5003 == 0) custom_w16(0x096, line / 5003 % 2 ? 0x0004 : 0x8204);
    if (line % 1499 == 0) custom_w16(0x0C6, uint32_t(200 + line % 700));
}

void cd_music(long line) {
    if (line == 0) audio_cd_play(2, 1);
    if (line == LINES_PER_SECOND) audio_cd_attenuate(9000, 150);
    if (line % (3 * LINES_PER_SECOND) == 2 * LINES_PER_SECOND) audio_cd_pause(1);
    if (line % (3 * LINES_PER_SECOND) == 0) audio_cd_pause(0);
}

void silence(long line) {
    if (line == 0) set_led_filter(true);
}

struct Setting {
    const char* name;
    Script script;
};
constexpr Setting SETTINGS[] = {
    {"four channels, filter, CD", four_channels_filter_cd},
    {"one channel, program writes", one_channel_program},
    {"CD music alone", cd_music},
    {"silence, filter in", silence},
};

void reset() {
    cd_close();
    chipset_power_on();
    for (int i = 0; i < 4096; ++i) bus::chip()[0x10000 + i] = uint8_t(i * 37);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (seconds > TRACK_SECONDS) return 2;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bench_audio";
    std::filesystem::create_directories(dir);
    write_track(dir);
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", dir.string().c_str());
    audio_cd_folder(hle_datadir);

    uint64_t sum = 0xCBF29CE484222325ull;
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    for (const Setting& setting : SETTINGS) {
        if (only >= 0 && &setting != &SETTINGS[only % std::size(SETTINGS)]) continue;
        reset();
        long frames = 0;
        const long lines = long(seconds) * LINES_PER_SECOND;
        const auto t0 = std::chrono::steady_clock::now();
        for (long line = 0; line < lines; ++line) {
            setting.script(line);
            audio_line();
            sum = fnv(sum, &chipset::state->regs.intreq, sizeof chipset::state->regs.intreq);
            chipset::state->regs.intreq = 0;
            if (chipset::output->sound_frames > 3000) {
                sum = fnv(sum, chipset::output->sound, size_t(chipset::output->sound_frames) * 4);
                frames += chipset::output->sound_frames;
                chipset::output->sound_frames = 0;
            }
        }
        sum = fnv(sum, chipset::output->sound, size_t(chipset::output->sound_frames) * 4);
        frames += chipset::output->sound_frames;
        const double busy =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sum = fnv(sum, chipset::state->audio.channel, sizeof chipset::state->audio.channel);
        std::printf("%-28s %d s, %ld frames: %.3f ms per emulated second, %.1f ns per line\n",
                    setting.name, seconds, frames, busy * 1000.0 / seconds,
                    busy * 1e9 / double(lines));
    }
    std::printf("sound checksum %016llx\n", (unsigned long long)sum);
    cd_close();
    std::filesystem::remove_all(dir);
    return 0;
}
