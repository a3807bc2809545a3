// Paula's four DMA channels and the per-line mix of all sound into the output.
#include "chipset/audio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The phase less the period when it has reached it, else as it is: chosen
// by a mask rather than a branch (the pattern of steps is irregular) or a
// table (whose load would lengthen the chain from one frame to the next).
inline double stepped_phase(double phase, double period) {
#ifdef __SSE2__
    const __m128d p = _mm_set_sd(phase), q = _mm_set_sd(period);
    const __m128d reached = _mm_cmpge_sd(p, q);
    return _mm_cvtsd_f64(
        _mm_or_pd(_mm_and_pd(reached, _mm_sub_sd(p, q)), _mm_andnot_pd(reached, p)));
#else
    return phase >= period ? phase - period : phase;
#endif
}

// Steps an active channel through n output frames and adds each frame's level
// (volume × sample, after that frame's step) into level; returns the channel's
// interrupt bit when it restarted.
uint16_t run_channel(AudChannel& c, int x, int n, int32_t* level) {
    const double period = std::max<int>(c.period, PAULA_MIN_PERIOD);
    const int volume = std::min<int>(c.volume, 64);
    double phase = c.phase;
    uint32_t address = c.address, byte_index = c.byte_index, words_left = c.words_left;
    int sample = c.sample;
    uint16_t restarts = 0;
    if (phase < period) {
        // A frame is shorter than the shortest period, so from below the
        // period a frame steps at most once (and the subtraction is exact):
        // the same steps without a branch on the irregular pattern of steps.
        static_assert(PAULA_TICKS_PER_FRAME < PAULA_MIN_PERIOD);
        const uint32_t words = words_of(c.length);
        const uint8_t* const chip = bus::chip();
        for (int i = 0; i < n; ++i) {
            phase += PAULA_TICKS_PER_FRAME;
            const uint32_t step = phase >= period;
            phase = stepped_phase(phase, period);
            byte_index += step;
            const uint32_t next_word = byte_index >> 1;
            byte_index &= 1;
            address += next_word * 2;
            words_left -= next_word;
            const bool restart = words_left == 0;
            address = restart ? c.location : address;
            words_left = restart ? words : words_left;
            restarts |= restart ? uint16_t(INTF_AUD0 << x) : uint16_t(0);
            const int fetched = int8_t(chip[(address + byte_index) & (CHIP_SIZE - 1)]);
            const int keep = int(step) - 1;  // all ones when no step
            sample = (sample & keep) | (fetched & ~keep);
            level[i] += volume * sample;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            phase += PAULA_TICKS_PER_FRAME;
            if (phase >= period) {
                do {
                    phase -= period;
                    if (++byte_index == 2) {
                        byte_index = 0;
                        address += 2;
                        if (--words_left == 0) {
                            address = c.location;
                            words_left = words_of(c.length);
                            restarts = uint16_t(INTF_AUD0 << x);
                        }
                    }
                } while (phase >= period);
                sample = chip_sample(address + byte_index);
            }
            level[i] += volume * sample;
        }
    }
    c.phase = phase;
    c.address = address;
    c.byte_index = byte_index;
    c.words_left = words_left;
    c.sample = int8_t(sample);
    return restarts;
}

inline double led_filter(LedFilterSide& h, double x) {
    const double y = 0.04249 * x + 0.08498 * h.x1 + 0.04249 * h.x2 + 1.342 * h.y1 - 0.512 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

inline bool is_plus_zero(double v) { return std::bit_cast<uint64_t>(v) == 0; }

bool filter_at_rest(const LedFilterSide& h) {
    return is_plus_zero(h.x1) && is_plus_zero(h.x2) && is_plus_zero(h.y1) && is_plus_zero(h.y2);
}

inline int16_t clamp_sample(double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); }

// The CD's integer plus Paula's mix scaled and truncated twice, clamped.
// Within the range of an int a truncation is a conversion to int and back (a
// zero's sign aside, which adding the CD's integer drops), so the common case
// stays in integers; anything larger, infinite or not a number takes the
// expression itself.
inline int16_t output_sample(int cd, double paula, double fx_gain) {
    constexpr double INT_RANGE = 2147483647.0;
    const double scaled = paula * 1.25;
    if (std::fabs(scaled) < INT_RANGE) {
        const double gained = double(int32_t(scaled)) * fx_gain;
        if (std::fabs(gained) < INT_RANGE)
            return int16_t(std::clamp<int64_t>(int64_t(cd) + int32_t(gained), -32768, 32767));
    }
    return clamp_sample(cd + std::trunc(std::trunc(scaled) * fx_gain));
}

// The output rate as an exact fraction of the line rate: 44,100 frames per
// 15,650 lines.  outacc mirrors the remainder for the state file; counting in
// integers keeps a second at exactly 44,100 frames.
constexpr int32_t FRAMES_PER_SECOND = 44100;
constexpr int32_t LINES_PER_SECOND = 313 * 50;

// outacc set from outside (a loaded state, a test) is taken over here.  When
// outacc scaled is the count itself, rounding it would give the count again:
// a product saves the division of comparing outacc with the count's fraction.
void take_outacc(chipset::Audio& A) {
    const double scaled_exact = A.outacc * LINES_PER_SECOND;
    if (scaled_exact == double(A.outacc_lines)) return;
    const double scaled = std::nearbyint(scaled_exact);
    A.outacc_lines = scaled >= 0 && scaled < LINES_PER_SECOND ? int32_t(scaled) : 0;
}

constexpr int MAX_FRAMES_PER_LINE = 3;

// Paula's part of the line's frames, before the CD is added: each channel
// runs through the line on its own, then the frames are mixed in order.
// Silence with the filter at rest leaves the filter as it is and every frame
// the same: true then, with only left[0] and right[0] set.
bool mix_paula(chipset::State& S, int n, bool filter_in, double* left, double* right) {
    chipset::Audio& A = S.audio;
    const chipset::Host& host = chipset::host;
    const double a = (1.0 + host.stereo_sep) * 0.5;
    const double b = (1.0 - host.stereo_sep) * 0.5;
    int32_t level_l[MAX_FRAMES_PER_LINE] = {}, level_r[MAX_FRAMES_PER_LINE] = {};
    bool any_active = false;
    uint16_t restarts = 0;
    for (int x = 0; x < 4; ++x) {
        AudChannel& c = A.channel[x];
        if (!c.active) continue;
        any_active = true;
        restarts |= run_channel(c, x, n, x == 0 || x == 3 ? level_l : level_r);
    }
    S.regs.intreq |= restarts;
    if (!any_active) {
        const double quiet = a * 0.0 + b * 0.0;
        if (is_plus_zero(quiet) &&
            (!filter_in || (filter_at_rest(A.led_left) && filter_at_rest(A.led_right)))) {
            left[0] = right[0] = quiet;
            return true;
        }
    }
    LedFilterSide led_l = A.led_left, led_r = A.led_right;
    for (int i = 0; i < n; ++i) {
        const double l = level_l[i], r = level_r[i];
        double mixed_l = a * l + b * r;
        double mixed_r = a * r + b * l;
        if (filter_in) {
            mixed_l = led_filter(led_l, mixed_l);
            mixed_r = led_filter(led_r, mixed_r);
        }
        left[i] = mixed_l;
        right[i] = mixed_r;
    }
    A.led_left = led_l;
    A.led_right = led_r;
    return false;
}

}  // namespace

void audio_line() {
    chipset::State& S = *chipset::state;
    chipset::Audio& A = S.audio;
    chipset::Output& out = *chipset::output;
    const chipset::Host& host = chipset::host;
    take_channel_registers(S);
    start_or_stop_channels(S);

    take_outacc(A);
    int32_t acc = A.outacc_lines + FRAMES_PER_SECOND;
    int n = 0;
    while (acc >= LINES_PER_SECOND) {
        acc -= LINES_PER_SECOND;
        ++n;
    }
    A.outacc_lines = acc;
    A.outacc = double(acc) / LINES_PER_SECOND;

    const bool filter_in = host.led_filter_mode != 0 && !(S.cia.unit[CIA_A].pra & 0x02);
    double left[MAX_FRAMES_PER_LINE], right[MAX_FRAMES_PER_LINE];
    const bool paula_quiet = mix_paula(S, n, filter_in, left, right);
    int cd_l[MAX_FRAMES_PER_LINE] = {}, cd_r[MAX_FRAMES_PER_LINE] = {};
    const bool cd_heard = cd_mix_frames(cd_l, cd_r, n);

    const double fx_gain = host.fx_gain;
    int16_t made[MAX_FRAMES_PER_LINE * 2];
    if (paula_quiet) {
        const int16_t quiet_l = output_sample(0, left[0], fx_gain);
        const int16_t quiet_r = output_sample(0, right[0], fx_gain);
        // Paula's zero scaled is a zero, and adding it leaves the CD's integer.
        const bool cd_alone = quiet_l == 0 && quiet_r == 0 && std::isfinite(fx_gain);
        for (int i = 0; i < n; ++i) {
            if (!cd_heard) {
                made[i * 2] = quiet_l;
                made[i * 2 + 1] = quiet_r;
            } else if (cd_alone) {
                made[i * 2] = int16_t(std::clamp(cd_l[i], -32768, 32767));
                made[i * 2 + 1] = int16_t(std::clamp(cd_r[i], -32768, 32767));
            } else {
                made[i * 2] = output_sample(cd_l[i], left[0], fx_gain);
                made[i * 2 + 1] = output_sample(cd_r[i], right[0], fx_gain);
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            made[i * 2] = output_sample(cd_l[i], left[i], fx_gain);
            made[i * 2 + 1] = output_sample(cd_r[i], right[i], fx_gain);
        }
    }
    const int room = ABUF_FRAMES - out.sound_frames;
    const int kept = n < room ? n : room > 0 ? room : 0;
    for (int i = 0; i < kept * 2; ++i) out.sound[out.sound_frames * 2 + i] = made[i];
    out.sound_frames += kept;
    wav_write_frames(made, n);
}

void audio_frame_start() { chipset::output->sound_frames = 0; }
