// WAV capture of everything the mixer produces.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/debug_options.h"
#include "chipset/audio.h"
#include "chipset/audio_internal.h"
#include "chipset/state.h"

namespace {

// Records 16-bit stereo frames into one WAV file at a time. Opening reserves 44 zero bytes for the
// header, writes append after them, and closing goes back to the start to fill in sizes that are
// known only then. The open file is wavf, while the frame count behind those sizes lives in
// chipset::host.wav_samples.
constexpr int WAV_HEADER_BYTES = 44;
constexpr int WAV_RATE = 44100;
constexpr int WAV_FRAME_BYTES = 4;
// RIFF sizes are 32-bit: frames beyond this would make the header wrap.
constexpr int64_t WAV_MAX_FRAMES = (0xFFFFFFFFll - 36) / WAV_FRAME_BYTES;

FILE* wavf;
bool close_at_exit_registered;

// Lowest byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

int audio_wav_open(const char* path) {
    // Must precede the reset below, because closing builds the old file's header from the count.
    wav_close();
    chipset::host.wav_samples = 0;
    if (!path || !*path) return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    const uint8_t zeros[WAV_HEADER_BYTES] = {};
    if (std::fwrite(zeros, 1, sizeof zeros, f) != sizeof zeros) {
        std::fclose(f);
        return 0;
    }
    wavf = f;
    // A run that ends through exit() still leaves a readable file.
    if (!close_at_exit_registered) close_at_exit_registered = std::atexit(wav_close) == 0;
    return 1;
}

void audio_open_wav_from_options() {
    const std::string& path = debug_options->wav_path;
    if (!path.empty()) audio_wav_open(path.c_str());
}

void wav_write_frames(const int16_t* frames, int n) {
    int& wav_samples = chipset::host.wav_samples;
    if (!wavf || n <= 0 || chipset::host.wav_hold) return;
    // The sum is taken in 64 bits so it cannot overflow int; a batch that would cross the limit is
    // dropped whole.
    if (wav_samples + int64_t(n) > WAV_MAX_FRAMES) return;
    uint8_t bytes[64 * WAV_FRAME_BYTES];
    while (n > 0) {
        const int chunk = n < 64 ? n : 64;
        for (int i = 0; i < chunk * 2; ++i) put_le(&bytes[i * 2], uint16_t(frames[i]), 2);
        // Only what reached the file is counted, so the header never claims more.
        wav_samples += int(std::fwrite(bytes, WAV_FRAME_BYTES, size_t(chunk), wavf));
        frames += chunk * 2;
        n -= chunk;
    }
}

void wav_close() {
    if (!wavf) return;
    // One second, 44100 frames, gives 176400 data bytes and a RIFF size of 176436.
    const uint32_t data_bytes = uint32_t(chipset::host.wav_samples) * WAV_FRAME_BYTES;
    uint8_t h[WAV_HEADER_BYTES];
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, 36 + data_bytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);
    put_le(h + 22, 2, 2);
    put_le(h + 24, WAV_RATE, 4);
    put_le(h + 28, WAV_RATE * WAV_FRAME_BYTES, 4);
    put_le(h + 32, WAV_FRAME_BYTES, 2);
    put_le(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
    std::fseek(wavf, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, wavf);
    std::fclose(wavf);
    wavf = nullptr;
}
