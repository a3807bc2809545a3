// Paula's four DMA channels and the per-line mix of all sound into the output.
#include "chipset/audio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

#ifdef __SSE2__
constexpr int FRAMES_COMPUTED = 3;  // a line makes two or three output frames

// The four channels stepped side by side through the line, their phases two
// to a register and their counters a lane each, with run_channel's fast-path
// operations lane by lane, so the same bits whatever counts a record holds:
// one pass for all four costs less than four passes of two or three frames.
// A channel that is off runs on a zero phase, adds nothing and is
// not written back.  level[i] gets frame i's left and right level.  False,
// with nothing changed, when an active channel stands at or past its period
// (the slow path of run_channel).  Inlined: called, it passes its registers
// through memory, which costs more than a third of its work.
[[gnu::always_inline]] inline bool run_channels_together(AudChannel* channel, int n, __m128i* level,
                                                         uint16_t& restarts) {
    const AudChannel &c0 = channel[0], &c1 = channel[1], &c2 = channel[2], &c3 = channel[3];
    // Built from the records' fields directly: lanes stored to memory and
    // loaded as a register would stall the load until the stores land.
    const auto lanes = [&](auto field) {
        return _mm_set_epi32(int(field(c3)), int(field(c2)), int(field(c1)), int(field(c0)));
    };
    const auto period_of = [](const AudChannel& c) {
        return double(std::max<int>(c.period, PAULA_MIN_PERIOD));
    };
    const auto phase_of = [](const AudChannel& c) { return c.active ? c.phase : 0.0; };
    const __m128d period01 = _mm_set_pd(period_of(c1), period_of(c0));
    const __m128d period23 = _mm_set_pd(period_of(c3), period_of(c2));
    __m128d phase01 = _mm_set_pd(phase_of(c1), phase_of(c0));
    __m128d phase23 = _mm_set_pd(phase_of(c3), phase_of(c2));
    if (_mm_movemask_pd(_mm_cmplt_pd(phase01, period01)) != 3 ||
        _mm_movemask_pd(_mm_cmplt_pd(phase23, period23)) != 3)
        return false;
    const auto volume_of = [](const AudChannel& c) {
        return c.active ? std::min<int>(c.volume, 64) : 0;
    };
    // Volumes as 16-bit lanes in the order 0, 3, 1, 2, against which one
    // multiply-add of the samples so ordered gives the left and the right
    // level (a product fits in 15 bits and a sign).
    const __m128i volume = _mm_setr_epi16(short(volume_of(c0)), short(volume_of(c3)),
                                          short(volume_of(c1)), short(volume_of(c2)), 0, 0, 0, 0);
    __m128i sample = lanes([](const AudChannel& c) { return uint32_t(int32_t(c.sample)); });
    const __m128i on = lanes([](const AudChannel& c) { return c.active ? ~0u : 0u; });
    const __m128i index = lanes([](const AudChannel& c) { return c.byte_index; });
    __m128i address = lanes([](const AudChannel& c) { return c.address; });
    __m128i byte_index = index;
    __m128i words_left = lanes([](const AudChannel& c) { return c.words_left; });
    const __m128i loc = lanes([](const AudChannel& c) { return c.location; });
    const __m128i full = lanes([](const AudChannel& c) { return words_of(c.length); });
    const __m128i one = _mm_set1_epi32(1);
    const __m128d tick = _mm_set1_pd(PAULA_TICKS_PER_FRAME);
    const __m128i chip_mask = _mm_set1_epi32(int(CHIP_SIZE - 1));
    __m128i restarted = _mm_setzero_si128();
    const uint8_t* const chip = bus::chip();
    for (int i = 0; i < n; ++i) {
        phase01 = _mm_add_pd(phase01, tick);
        phase23 = _mm_add_pd(phase23, tick);
        const __m128d reached01 = _mm_cmpge_pd(phase01, period01);
        const __m128d reached23 = _mm_cmpge_pd(phase23, period23);
        // Chosen by mask, the subtraction beside the comparison, not after it.
        phase01 = _mm_or_pd(_mm_and_pd(reached01, _mm_sub_pd(phase01, period01)),
                            _mm_andnot_pd(reached01, phase01));
        phase23 = _mm_or_pd(_mm_and_pd(reached23, _mm_sub_pd(phase23, period23)),
                            _mm_andnot_pd(reached23, phase23));
        // The 64-bit masks as 32-bit lanes: all ones (-1) where the channel steps.
        const __m128i step = _mm_castps_si128(_mm_shuffle_ps(
            _mm_castpd_ps(reached01), _mm_castpd_ps(reached23), _MM_SHUFFLE(2, 0, 2, 0)));
        byte_index = _mm_sub_epi32(byte_index, step);
        const __m128i next_word = _mm_srli_epi32(byte_index, 1);
        byte_index = _mm_and_si128(byte_index, one);
        address = _mm_add_epi32(address, _mm_add_epi32(next_word, next_word));
        words_left = _mm_sub_epi32(words_left, next_word);
        const __m128i restart = _mm_and_si128(_mm_cmpeq_epi32(words_left, _mm_setzero_si128()), on);
        address = _mm_or_si128(_mm_and_si128(restart, loc), _mm_andnot_si128(restart, address));
        words_left =
            _mm_or_si128(_mm_and_si128(restart, full), _mm_andnot_si128(restart, words_left));
        restarted = _mm_or_si128(restarted, restart);
        const __m128i at = _mm_and_si128(_mm_add_epi32(address, byte_index), chip_mask);
        const auto fetch = [chip](__m128i lane) {
            return _mm_cvtsi32_si128(int8_t(chip[uint32_t(_mm_cvtsi128_si32(lane))]));
        };
        const __m128i fetched = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(fetch(at), fetch(_mm_shuffle_epi32(at, _MM_SHUFFLE(1, 1, 1, 1)))),
            _mm_unpacklo_epi32(fetch(_mm_shuffle_epi32(at, _MM_SHUFFLE(2, 2, 2, 2))),
                               fetch(_mm_shuffle_epi32(at, _MM_SHUFFLE(3, 3, 3, 3)))));
        sample = _mm_or_si128(_mm_and_si128(step, fetched), _mm_andnot_si128(step, sample));
        const __m128i sample16 =
            _mm_shufflelo_epi16(_mm_packs_epi32(sample, sample), _MM_SHUFFLE(2, 1, 3, 0));
        level[i] = _mm_madd_epi16(sample16, volume);  // left, right
    }
    alignas(16) double phase[4];
    alignas(16) uint32_t address_out[4], byte_index_out[4], words_left_out[4];
    alignas(16) int32_t samples[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(samples), sample);
    _mm_store_pd(phase, phase01);
    _mm_store_pd(phase + 2, phase23);
    _mm_store_si128(reinterpret_cast<__m128i*>(address_out), address);
    _mm_store_si128(reinterpret_cast<__m128i*>(byte_index_out), byte_index);
    _mm_store_si128(reinterpret_cast<__m128i*>(words_left_out), words_left);
    for (int x = 0; x < 4; ++x) {
        AudChannel& c = channel[x];
        if (!c.active) continue;
        c.phase = phase[x];
        c.address = address_out[x];
        c.byte_index = byte_index_out[x];
        c.words_left = words_left_out[x];
        c.sample = int8_t(samples[x]);
    }
    restarts = uint16_t(_mm_movemask_ps(_mm_castsi128_ps(restarted)) * INTF_AUD0);
    return true;
}
#endif

#ifndef __SSE2__
inline double led_filter(LedFilterSide& h, double x) {
    const double y = 0.04249 * x + 0.08498 * h.x1 + 0.04249 * h.x2 + 1.342 * h.y1 - 0.512 * h.y2;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}
#endif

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

// Paula's four channels one after the other through the line's n frames,
// their levels added into level_l and level_r; returns the interrupt bits of
// the restarts.
uint16_t run_channels_alone(chipset::Audio& A, int n, int32_t* level_l, int32_t* level_r) {
    uint16_t restarts = 0;
    for (int x = 0; x < 4; ++x) {
        AudChannel& c = A.channel[x];
        if (c.active) restarts |= run_channel(c, x, n, x == 0 || x == 3 ? level_l : level_r);
    }
    return restarts;
}

bool any_channel_active(const chipset::Audio& A) {
    return (A.channel[0].active | A.channel[1].active | A.channel[2].active |
            A.channel[3].active) != 0;
}

// Silence, which with the filter at rest leaves the filter as it is and every
// frame the same.
bool paula_at_rest(const chipset::Audio& A, bool filter_in, double quiet) {
    return is_plus_zero(quiet) &&
           (!filter_in || (filter_at_rest(A.led_left) && filter_at_rest(A.led_right)));
}

#ifdef __SSE2__
// Paula's part of the line's frames, before the CD is added, as pairs (left
// in the low lane): the channels run through the line, then the frames are
// mixed in order, both sides at once with the same operations as led_filter
// each.  Three frames are mixed and the filter kept as it stands after the
// line's n.  Silence with the filter at rest: true, with only mixed[0] set.
bool mix_paula(chipset::State& S, int n, bool filter_in, __m128d* mixed) {
    chipset::Audio& A = S.audio;
    const chipset::Host& host = chipset::host;
    const double a = (1.0 + host.stereo_sep) * 0.5;
    const double b = (1.0 - host.stereo_sep) * 0.5;
    __m128i level[FRAMES_COMPUTED] = {};  // left, right
    const bool any_active = any_channel_active(A);
    if (any_active) {
        uint16_t restarts = 0;
        if (!run_channels_together(A.channel, n, level, restarts)) {
            int32_t level_l[FRAMES_COMPUTED] = {}, level_r[FRAMES_COMPUTED] = {};
            restarts = run_channels_alone(A, n, level_l, level_r);
            for (int i = 0; i < FRAMES_COMPUTED; ++i)
                level[i] = _mm_unpacklo_epi32(_mm_cvtsi32_si128(level_l[i]),
                                              _mm_cvtsi32_si128(level_r[i]));
        }
        S.regs.intreq |= restarts;
    }
    if (!any_active) {
        const double quiet = a * 0.0 + b * 0.0;
        if (paula_at_rest(A, filter_in, quiet)) {
            mixed[0] = _mm_set1_pd(quiet);
            return true;
        }
    }
    const __m128d va = _mm_set1_pd(a), vb = _mm_set1_pd(b);
    const auto both = [&](double LedFilterSide::*v) {
        return _mm_set_pd(A.led_right.*v, A.led_left.*v);
    };
    __m128d x1 = both(&LedFilterSide::x1), x2 = both(&LedFilterSide::x2);
    __m128d y1 = both(&LedFilterSide::y1), y2 = both(&LedFilterSide::y2);
    __m128d x1_two{}, x2_two{}, y1_two{}, y2_two{};
    for (int i = 0; i < FRAMES_COMPUTED; ++i) {
        const __m128d lr = _mm_cvtepi32_pd(level[i]);
        const __m128d rl = _mm_shuffle_pd(lr, lr, 1);
        __m128d m = _mm_add_pd(_mm_mul_pd(va, lr), _mm_mul_pd(vb, rl));
        if (filter_in) {
            if (i == 2) x1_two = x1, x2_two = x2, y1_two = y1, y2_two = y2;
            const __m128d y =
                _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.04249), m),
                                                            _mm_mul_pd(_mm_set1_pd(0.08498), x1)),
                                                 _mm_mul_pd(_mm_set1_pd(0.04249), x2)),
                                      _mm_mul_pd(_mm_set1_pd(1.342), y1)),
                           _mm_mul_pd(_mm_set1_pd(0.512), y2));
            x2 = x1, x1 = m, y2 = y1, y1 = y;
            m = y;
        }
        mixed[i] = m;
    }
    if (filter_in) {
        if (n == 2) x1 = x1_two, x2 = x2_two, y1 = y1_two, y2 = y2_two;
        _mm_storel_pd(&A.led_left.x1, x1), _mm_storeh_pd(&A.led_right.x1, x1);
        _mm_storel_pd(&A.led_left.x2, x2), _mm_storeh_pd(&A.led_right.x2, x2);
        _mm_storel_pd(&A.led_left.y1, y1), _mm_storeh_pd(&A.led_right.y1, y1);
        _mm_storel_pd(&A.led_left.y2, y2), _mm_storeh_pd(&A.led_right.y2, y2);
    }
    return false;
}

// output_sample of both sides of each frame at once while Paula's values
// stay within an int's range and no CD plays (the saturating pack is then the
// clamp); one side at a time otherwise.
void output_frames(const __m128d* mixed, int n, const int* cd_l, const int* cd_r, bool cd_heard,
                   double fx_gain, int16_t* made) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d int_range = _mm_set1_pd(2147483647.0);
    const __m128d gain = _mm_set1_pd(fx_gain);
    for (int i = 0; i < n; ++i) {
        const __m128d scaled = _mm_mul_pd(mixed[i], _mm_set1_pd(1.25));
        const __m128d gained = _mm_mul_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(scaled)), gain);
        const __m128d in_range = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(scaled, magnitude), int_range),
                                            _mm_cmplt_pd(_mm_and_pd(gained, magnitude), int_range));
        if (!cd_heard && _mm_movemask_pd(in_range) == 3) {
            const __m128i whole = _mm_cvttpd_epi32(gained);
            const uint32_t pair = uint32_t(_mm_cvtsi128_si32(_mm_packs_epi32(whole, whole)));
            std::memcpy(made + i * 2, &pair, sizeof pair);
        } else {
            made[i * 2] = output_sample(cd_l[i], _mm_cvtsd_f64(mixed[i]), fx_gain);
            made[i * 2 + 1] =
                output_sample(cd_r[i], _mm_cvtsd_f64(_mm_unpackhi_pd(mixed[i], mixed[i])), fx_gain);
        }
    }
}
#else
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
    const bool any_active = any_channel_active(A);
    if (any_active) S.regs.intreq |= run_channels_alone(A, n, level_l, level_r);
    if (!any_active) {
        const double quiet = a * 0.0 + b * 0.0;
        if (paula_at_rest(A, filter_in, quiet)) {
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
#endif

// The line's output frames, two or three: the output rate lies between two
// and three frames a line, and take_outacc keeps the count at most a
// second's lines, so one comparison counts them (a loop would mispredict its
// exit at every line of two).
int frames_this_line(chipset::Audio& A) {
    static_assert(2 * LINES_PER_SECOND <= FRAMES_PER_SECOND &&
                  FRAMES_PER_SECOND < 3 * LINES_PER_SECOND);
    int32_t acc = A.outacc_lines + FRAMES_PER_SECOND - 2 * LINES_PER_SECOND;
    const bool third = acc >= LINES_PER_SECOND;
    acc -= third ? LINES_PER_SECOND : 0;
    A.outacc_lines = acc;
    A.outacc = double(acc) / LINES_PER_SECOND;
    return 2 + third;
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
    const int n = frames_this_line(A);

    const bool filter_in = host.led_filter_mode != 0 && !(S.cia.unit[CIA_A].pra & 0x02);
#ifdef __SSE2__
    __m128d mixed[FRAMES_COMPUTED];
    const bool paula_quiet = mix_paula(S, n, filter_in, mixed);
    const double quiet_left = _mm_cvtsd_f64(mixed[0]);
    const double quiet_right = _mm_cvtsd_f64(_mm_unpackhi_pd(mixed[0], mixed[0]));
#else
    double left[MAX_FRAMES_PER_LINE], right[MAX_FRAMES_PER_LINE];
    const bool paula_quiet = mix_paula(S, n, filter_in, left, right);
    const double quiet_left = left[0], quiet_right = right[0];
#endif
    int cd_l[MAX_FRAMES_PER_LINE] = {}, cd_r[MAX_FRAMES_PER_LINE] = {};
    const bool cd_heard = cd_mix_frames(cd_l, cd_r, n);

    const double fx_gain = host.fx_gain;
    int16_t made[MAX_FRAMES_PER_LINE * 2] = {};
    if (paula_quiet) {
        const int16_t quiet_l = output_sample(0, quiet_left, fx_gain);
        const int16_t quiet_r = output_sample(0, quiet_right, fx_gain);
        // Paula's zero scaled is a zero, and adding it leaves the CD's integer.
        const bool cd_alone = quiet_l == 0 && quiet_r == 0 && std::isfinite(fx_gain);
        // All three frames, whatever n: a fixed count spares the loop's
        // mispredicted end, and a third frame the line does not have is not
        // taken (the CD leaves its place 0).
        for (int i = 0; i < MAX_FRAMES_PER_LINE; ++i) {
            if (!cd_heard) {
                made[i * 2] = quiet_l;
                made[i * 2 + 1] = quiet_r;
            } else if (cd_alone) {
                made[i * 2] = int16_t(std::clamp(cd_l[i], -32768, 32767));
                made[i * 2 + 1] = int16_t(std::clamp(cd_r[i], -32768, 32767));
            } else {
                made[i * 2] = output_sample(cd_l[i], quiet_left, fx_gain);
                made[i * 2 + 1] = output_sample(cd_r[i], quiet_right, fx_gain);
            }
        }
    } else {
#ifdef __SSE2__
        output_frames(mixed, FRAMES_COMPUTED, cd_l, cd_r, cd_heard, fx_gain, made);
#else
        for (int i = 0; i < n; ++i) {
            made[i * 2] = output_sample(cd_l[i], left[i], fx_gain);
            made[i * 2 + 1] = output_sample(cd_r[i], right[i], fx_gain);
        }
#endif
    }
    const int room = ABUF_FRAMES - out.sound_frames;
    if (room >= MAX_FRAMES_PER_LINE) {
        // Fixed-size moves rather than a loop of two or three frames, whose
        // end the branch predictor misses: the third frame's place is
        // rewritten with what it held when the line has only two.
        static_assert(MAX_FRAMES_PER_LINE == 3);
        int16_t* const to = out.sound + out.sound_frames * 2;
        std::memcpy(to, made, 2 * 2 * sizeof(int16_t));
        uint32_t third, held;
        std::memcpy(&third, made + 4, sizeof third);
        std::memcpy(&held, to + 4, sizeof held);
        const uint32_t chosen = n == 3 ? third : held;
        std::memcpy(to + 4, &chosen, sizeof chosen);
        out.sound_frames += n;
    } else {
        const int kept = n < room ? n : room > 0 ? room : 0;
        for (int i = 0; i < kept * 2; ++i) out.sound[out.sound_frames * 2 + i] = made[i];
        out.sound_frames += kept;
    }
    wav_write_frames(made, n);
}

void audio_frame_start() { chipset::output->sound_frames = 0; }
