// CD audio: the current track streamed from its file in the data folder,
// track chaining, pause and the attenuation ramp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "chipset/audio.h"
#include "chipset/audio_internal.h"
#include "chipset/state.h"
#include "platform/files/host_file.h"

namespace {

constexpr int CD_FRAME_BYTES = 4;
constexpr int CD_FRAMES_PER_CD_SECTOR = 588;  // 1/75 s

// The open track file, the host's; closed at exit.
struct TrackFile {
    FILE* f = nullptr;
    int track = 0;
    int64_t read_offset = 0;  // file offset after the last whole frame read
    ~TrackFile() { close(); }
    void close() {
        if (f) std::fclose(f);
        f = nullptr;
    }
};
TrackFile cdf;
char cd_folder[1024];  // the data folder, where trackNN.bin lie

// Refills the read buffer with up to one block; returns the frames read.
int refill(chipset::CdAudio& cd) {
    const size_t n = std::fread(cd.buf, CD_FRAME_BYTES, CDBUF_FRAMES, cdf.f);
    cdf.read_offset += int64_t(n) * CD_FRAME_BYTES;
    cd.buf_pos = 0;
    cd.buf_n = int(n);
    return int(n);
}

// Track files are little-endian whatever the host is.
inline int cd_sample(const chipset::CdAudio& cd, int index) {
    const auto* p = reinterpret_cast<const uint8_t*>(&cd.buf[index]);
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// The integer part; within an int's range the conversion alone truncates.
inline int truncated(double v) { return std::fabs(v) < 2147483647.0 ? int(v) : int(std::trunc(v)); }

}  // namespace

void audio_cd_folder(const char* datadir) { std::snprintf(cd_folder, sizeof cd_folder, "%s", datadir); }

int cd_open(int track) {
    cdf.close();
    char path[1200];
    const int len = std::snprintf(path, sizeof path, "%s/track%02d.bin", cd_folder, track);
    if (len < 0 || size_t(len) >= sizeof path) return 0;
    FILE* f = host_open_regular(path);
    if (!f) return 0;
    std::setvbuf(f, nullptr, _IONBF, 0);  // the mixer reads whole blocks itself
    if (std::fseek(f, CD_TRACK_SKIP_BYTES, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    cdf.f = f;
    cdf.track = track;
    cdf.read_offset = CD_TRACK_SKIP_BYTES;
    chipset::CdAudio& cd = chipset::state->audio.cd;
    cd.track = track;
    cd.buf_pos = cd.buf_n = 0;
    return 1;
}

void cd_close() {
    cdf.close();
    chipset::CdAudio& cd = chipset::state->audio.cd;
    cd.buf_pos = cd.buf_n = 0;
}

int cd_is_open() { return cdf.f != nullptr; }

int64_t cd_play_offset() {
    if (!cdf.f) return -1;
    const chipset::CdAudio& cd = chipset::state->audio.cd;
    return cdf.read_offset - int64_t(cd.buf_n - cd.buf_pos) * CD_FRAME_BYTES;
}

void cd_restore(int track, int64_t offset) {
    if (offset >= 0 && cd_open(track)) {
        if (std::fseek(cdf.f, long(offset), SEEK_SET) == 0)
            cdf.read_offset = offset;
        else
            cdf.close();
    } else {
        cdf.close();
    }
    chipset::CdAudio& cd = chipset::state->audio.cd;
    cd.buf_pos = cd.buf_n = 0;
}

CdStreamPlace cd_stream_place() {
    CdStreamPlace p{};
    p.open = cdf.f ? 1 : 0;
    p.track = cdf.f ? cdf.track : 0;
    p.read_offset = cdf.f ? cdf.read_offset : 0;
    return p;
}

void cd_stream_return(const CdStreamPlace& place) {
    if (!place.open) {
        cdf.close();
        return;
    }
    // The same track stays open; only a different place costs a seek.
    if (!cdf.f || cdf.track != place.track) {
        if (!cd_open(place.track)) return;
    }
    if (cdf.read_offset == place.read_offset) return;
    if (std::fseek(cdf.f, long(place.read_offset), SEEK_SET) == 0)
        cdf.read_offset = place.read_offset;
    else
        cdf.close();
}

void audio_cd_play(int track, int count) {
    if (track > 1) {
        chipset::CdAudio& cd = chipset::state->audio.cd;
        cd.paused = 0;
        cd.left = count > std::numeric_limits<int>::min() ? count - 1 : count;
        cd_open(track);
    } else {
        cdf.close();
    }
}

void audio_cd_pause(int flag) { chipset::state->audio.cd.paused = flag; }

void audio_cd_attenuate(int volume, int frames) {
    chipset::CdAudio& cd = chipset::state->audio.cd;
    // A negative volume would turn the music upside down, not down.
    const double target = std::fmax(0.0, std::fmin(1.0, volume / 32767.0));
    if (frames > 0)
        cd.vol_step = (target - cd.vol) / (double(frames) * CD_FRAMES_PER_CD_SECTOR);
    else
        cd.vol = target;
    cd.vol_target = target;
}

bool cd_mix_frames(int* left, int* right, int n) {
    chipset::CdAudio& cd = chipset::state->audio.cd;
    if (!cdf.f || cd.paused) return false;
    // Sample × volume first, then × gain: grouping the factors changes the
    // rounding, and with it the integer part, for some settings.
    const double gain = chipset::host.cd_gain;
    for (int i = 0; i < n; ++i) {
        if (!cdf.f) break;  // the track ended and no other follows
        if (cd.buf_pos >= cd.buf_n && refill(cd) == 0) {
            // End of the track: the next one, or silence.
            if (cd.left >= 1 && cd.track < std::numeric_limits<int>::max()) {
                cd.left -= 1;
                cd_open(cd.track + 1);
            } else {
                cdf.close();
            }
            continue;
        }
        if (cd.vol != cd.vol_target) {
            cd.vol += cd.vol_step;
            // Past the target, or short of it only by the rounding of the steps.
            const double left_to_go = (cd.vol_target - cd.vol) * (cd.vol_step > 0 ? 1 : -1);
            if (cd.vol_step != 0 && left_to_go < std::fabs(cd.vol_step) * 1e-6)
                cd.vol = cd.vol_target;
        }
        left[i] = truncated(cd_sample(cd, cd.buf_pos * 2) * cd.vol * gain);
        right[i] = truncated(cd_sample(cd, cd.buf_pos * 2 + 1) * cd.vol * gain);
        ++cd.buf_pos;
    }
    return true;
}
