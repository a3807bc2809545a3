// Paula's four DMA channels and the per-line mix of all sound into the output.
#include "chipset/audio.h"

#include <algorithm>
#include <cmath>

#include "bus/bus.h"
#include "chipset/audio_internal.h"
#include "chipset/chipset.h"
#include "chipset/state.h"

namespace {

constexpr uint16_t DMAF_AUD0 = 0x0001;
constexpr uint16_t INTF_AUD0 = 0x0080;
constexpr int AUD_REG_BASE = 0x0A0 / 2;  // AUD0LCH as a register-file index
constexpr int AUD_REG_STRIDE = 16 / 2;

inline int8_t chip_sample(uint32_t address) {
    return int8_t(bus::chip()[address & (CHIP_SIZE - 1)]);
}

inline uint32_t words_of(uint16_t length) { return length ? length : 0x10000u; }

// Register writes reach the record at once; taking them again from the
// register file each line also mends records of states saved by builds that
// did not write them through (the register file always holds the last writes).
void take_channel_registers(chipset::State& S) {
    for (int x = 0; x < 4; ++x) {
        const uint16_t* r = &S.regs.custom[AUD_REG_BASE + x * AUD_REG_STRIDE];
        AudChannel& c = S.audio.channel[x];
        c.location = uint32_t(r[0]) << 16 | (r[1] & 0xFFFEu);
        c.length = r[2];
        c.period = r[3];
        c.volume = r[4];
    }
}

void start_or_stop_channels(chipset::State& S) {
    const uint16_t dmacon = S.regs.dmacon;
    const bool master = dmacon & DMAF_MASTER;
    for (int x = 0; x < 4; ++x) {
        AudChannel& c = S.audio.channel[x];
        if (master && (dmacon & (DMAF_AUD0 << x))) {
            if (c.active) continue;  // new location and length wait for the next restart
            c.active = 1;
            c.byte_index = 0;
            c.address = c.location;
            c.phase = 0;
            c.words_left = words_of(c.length);
            c.sample = chip_sample(c.location);
            S.regs.intreq |= uint16_t(INTF_AUD0 << x);
        } else {
            c.active = 0;
            c.sample = 0;
        }
    }
}

// Advances the active channels by one output frame; returns the AUDx
// interrupt bits of the restarts that happened.
uint16_t step_channels(AudChannel* channels) {
    uint16_t restarts = 0;
    for (int x = 0; x < 4; ++x) {
        AudChannel& c = channels[x];
        if (!c.active) continue;
        const double period = std::max<int>(c.period, PAULA_MIN_PERIOD);
        c.phase += PAULA_TICKS_PER_FRAME;
        if (c.phase < period) continue;
        do {
            c.phase -= period;
            if (++c.byte_index == 2) {
                c.byte_index = 0;
                c.address += 2;
                if (--c.words_left == 0) {
                    c.address = c.location;
                    c.words_left = words_of(c.length);
                    restarts |= uint16_t(INTF_AUD0 << x);
                }
            }
        } while (c.phase >= period);
        c.sample = chip_sample(c.address + c.byte_index);
    }
    return restarts;
}

inline double channel_level(const AudChannel& c) {
    return c.active ? double(std::min<int>(c.volume, 64) * c.sample) : 0.0;
}

inline double led_filter(LedFilterSide& h, double x) {
    const double y = 0.04249 * x + 0.08498 * h.x1 + 0.04249 * h.x2 + 1.342 * h.y1 - 0.512 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

inline int16_t clamp_sample(double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); }

// The output rate as an exact fraction of the line rate: 44,100 frames per
// 15,650 lines.  outacc mirrors the remainder for the state file; counting in
// integers keeps a second at exactly 44,100 frames.
constexpr int32_t FRAMES_PER_SECOND = 44100;
constexpr int32_t LINES_PER_SECOND = 313 * 50;

// outacc set from outside (a loaded state, a test) is taken over here.
void take_outacc(chipset::Audio& A) {
    if (A.outacc == double(A.outacc_lines) / LINES_PER_SECOND) return;
    const double scaled = std::nearbyint(A.outacc * LINES_PER_SECOND);
    A.outacc_lines = scaled >= 0 && scaled < LINES_PER_SECOND ? int32_t(scaled) : 0;
}

constexpr int MAX_FRAMES_PER_LINE = 3;

}  // namespace

void audio_line() {
    chipset::State& S = *chipset::state;
    chipset::Audio& A = S.audio;
    chipset::Output& out = *chipset::output;
    const chipset::Host& host = chipset::host;
    take_channel_registers(S);
    start_or_stop_channels(S);

    int16_t made[MAX_FRAMES_PER_LINE * 2];
    int n = 0;
    take_outacc(A);
    A.outacc_lines += FRAMES_PER_SECOND;
    const bool filter_in = host.led_filter_mode != 0 && !(S.cia.unit[CIA_A].pra & 0x02);
    const double a = (1.0 + host.stereo_sep) * 0.5;
    const double b = (1.0 - host.stereo_sep) * 0.5;
    const double fx_gain = host.fx_gain;
    AudChannel* const aud = A.channel;
    while (A.outacc_lines >= LINES_PER_SECOND) {
        A.outacc_lines -= LINES_PER_SECOND;
        S.regs.intreq |= step_channels(aud);

        const double l = channel_level(aud[0]) + channel_level(aud[3]);
        const double r = channel_level(aud[1]) + channel_level(aud[2]);
        double left = a * l + b * r;
        double right = a * r + b * l;
        if (filter_in) {
            left = led_filter(A.led_left, left);
            right = led_filter(A.led_right, right);
        }

        int cd_l = 0, cd_r = 0;
        cd_mix_frame(cd_l, cd_r);

        const int16_t out_l = clamp_sample(cd_l + std::trunc(std::trunc(left * 1.25) * fx_gain));
        const int16_t out_r = clamp_sample(cd_r + std::trunc(std::trunc(right * 1.25) * fx_gain));
        made[n * 2] = out_l;
        made[n * 2 + 1] = out_r;
        ++n;
        if (out.sound_frames < ABUF_FRAMES) {
            out.sound[out.sound_frames * 2] = out_l;
            out.sound[out.sound_frames * 2 + 1] = out_r;
            ++out.sound_frames;
        }
    }
    A.outacc = double(A.outacc_lines) / LINES_PER_SECOND;
    wav_write_frames(made, n);
}

void audio_frame_start() { chipset::output->sound_frames = 0; }
