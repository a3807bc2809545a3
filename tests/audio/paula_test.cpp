// Paula's channels: start, restart and their interrupts, the period floor,
// the stereo mix, the LED filter and the output buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_test_util.h"
#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"

namespace {

constexpr uint16_t DMAEN = 0x0200;
// Channel x has the bit INTF_AUD0 << x, which makes 0x0400 for channel 3.
constexpr uint16_t INTF_AUD0 = 0x0080;

std::vector<int8_t> constant_bytes(int n, int8_t v) { return std::vector<int8_t>(size_t(n), v); }

// Output frames between the start interrupt and the first restart interrupt
// of channel x, measured a line at a time.
long frames_to_first_restart(int x, long max_lines) {
    const uint16_t bit = uint16_t(INTF_AUD0 << x);
    chipset::state->regs.intreq = 0;
    set_dma(DMAEN | uint16_t(1 << x));
    long frames = long(mix_line().size());
    if (!(chipset::state->regs.intreq & bit)) return -1;  // no start interrupt
    chipset::state->regs.intreq = 0;
    for (long line = 0; line < max_lines; ++line) {
        frames += long(mix_line().size());
        if (chipset::state->regs.intreq & bit) return frames;
    }
    return -2;
}

struct RestartCase {
    const char* name;
    int channel;
    uint16_t length, period;
    double expected_frames;  // bytes × effective period ÷ Paula ticks per output frame
};

class RestartTiming : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTiming, RestartComesAfterTheWholeSampleAtTheEffectivePeriod) {
    const RestartCase& c = GetParam();
    reset_audio();
    set_channel(c.channel, 0x1000, c.length, c.period, 64);
    // The limit has to cover the longest case: 65536 words at period 124 take about 202,000
    // frames, or some 72,000 lines at 2.82 frames a line.
    const long frames = frames_to_first_restart(c.channel, 100000);
    ASSERT_GT(frames, 0) << "no start or no restart interrupt";
    // Interrupts are seen a line (about three frames) at a time.
    EXPECT_NEAR(double(frames), c.expected_frames, 3.0);
}

constexpr double TICKS = 80.42845804988661;
INSTANTIATE_TEST_SUITE_P(
    Channels, RestartTiming,
    ::testing::Values(RestartCase{"Period100PlaysAs124", 0, 256, 100, 512 * 124 / TICKS},
                      RestartCase{"Period1PlaysAs124", 1, 256, 1, 512 * 124 / TICKS},
                      RestartCase{"Period124", 2, 256, 124, 512 * 124 / TICKS},
                      RestartCase{"Period300", 3, 256, 300, 512 * 300 / TICKS},
                      RestartCase{"Length0Means65536Words", 0, 0, 124, 131072 * 124 / TICKS},
                      RestartCase{"Length1SlowPeriod", 1, 1, 40000, 2 * 40000 / TICKS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaulaChannels, PeriodBelowTheFloorSoundsExactlyLikeTheFloor) {
    std::vector<int8_t> ramp;
    for (int i = 0; i < 64; ++i) ramp.push_back(int8_t(i * 3 - 96));
    std::vector<std::vector<StereoFrame>> runs;  // 3,000 frames each
    for (uint16_t period : {uint16_t(100), uint16_t(124), uint16_t(125)}) {
        reset_audio();
        fill_chip(0x2000, ramp);
        set_channel(0, 0x2000, 32, period, 64);
        set_dma(DMAEN | 1);
        std::vector<StereoFrame> out = mix_frames(3000);
        out.resize(3000);
        runs.push_back(out);
    }
    EXPECT_TRUE(std::equal(
        runs[0].begin(), runs[0].end(), runs[1].begin(),
        [](StereoFrame a, StereoFrame b) { return a.left == b.left && a.right == b.right; }));
    EXPECT_FALSE(std::equal(
        runs[1].begin(), runs[1].end(), runs[2].begin(),
        [](StereoFrame a, StereoFrame b) { return a.left == b.left && a.right == b.right; }));
}

TEST(PaulaChannels, EnablingDmaRaisesOnlyThatChannelsInterrupt) {
    for (int x = 0; x < 4; ++x) {
        reset_audio();
        set_channel(x, 0x1000, 100, 500, 64);
        set_dma(uint16_t(1 << x));  // AUDxEN without DMAEN: nothing starts
        mix_line();
        EXPECT_EQ(chipset::state->regs.intreq, 0) << "channel " << x;
        EXPECT_EQ(chipset::state->audio.channel[x].active, 0u);
        set_dma(DMAEN);
        mix_line();
        EXPECT_EQ(chipset::state->regs.intreq, uint16_t(INTF_AUD0 << x)) << "channel " << x;
        EXPECT_EQ(chipset::state->audio.channel[x].active, 1u);
        chipset::state->regs.intreq = 0;
        mix_line();  // still playing: no new start
        EXPECT_EQ(chipset::state->regs.intreq, 0) << "channel " << x;
    }
}

TEST(PaulaChannels, DisablingSilencesAndReenablingStartsAgainFromTheLocation) {
    reset_audio();
    std::vector<int8_t> bytes = {10, 20, 30, 40, 50, 60, 70, 80};
    fill_chip(0x3000, bytes);
    set_channel(0, 0x3000, 4, 124, 64);
    set_dma(DMAEN | 1);
    mix_frames(5);
    EXPECT_NE(
        chipset::state->audio.channel[0].address + chipset::state->audio.channel[0].byte_index,
        0x3000u);
    clear_dma(1);
    for (const StereoFrame& f : mix_line()) EXPECT_EQ(f.left, 0);
    EXPECT_EQ(chipset::state->audio.channel[0].active, 0u);
    EXPECT_EQ(chipset::state->audio.channel[0].sample, 0);
    chipset::state->regs.intreq = 0;
    set_dma(1);
    mix_line();
    EXPECT_TRUE(chipset::state->regs.intreq & INTF_AUD0);
    EXPECT_EQ(chipset::state->audio.channel[0].active, 1u);
}

TEST(PaulaChannels, NewLocationTakesEffectAtTheNextRestart) {
    reset_audio();
    chipset::host.stereo_sep = 1;
    fill_chip(0x4000, constant_bytes(8, 50));
    fill_chip(0x5000, constant_bytes(8, -50));
    set_channel(0, 0x4000, 4, 400, 64);  // 8 bytes × 400 ticks ≈ 39.8 frames
    set_dma(DMAEN | 1);
    std::vector<StereoFrame> out = mix_line();
    custom_w16(0x0A0, 0x0000);
    custom_w16(0x0A2, 0x5000);
    for (const StereoFrame& f : mix_frames(33)) out.push_back(f);  // at most 37 frames in all
    for (const StereoFrame& f : out) ASSERT_GT(f.left, 0) << "switched before the restart";
    const std::vector<StereoFrame> later = mix_frames(10);
    EXPECT_LT(later.back().left, 0);
    EXPECT_EQ(chipset::state->audio.channel[0].location, 0x5000u);
}

TEST(PaulaChannels, OddLocationLowWordIsMadeEven) {
    reset_audio();
    custom_w16(0x0B0, 0x0001);
    custom_w16(0x0B2, 0x2345);
    mix_line();
    EXPECT_EQ(chipset::state->audio.channel[1].location, 0x00012344u);
}

// Each channel register write is in the record before any audio step runs,
// so a state saved in between holds it.
struct RegisterCase {
    const char* name;
    uint32_t offset;
    uint16_t value;
    uint32_t location;
    uint16_t length, period, volume;
};

class ChannelRegisterWrite : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(ChannelRegisterWrite, ReachesTheRecordAtOnce) {
    const RegisterCase& c = GetParam();
    reset_audio();
    const int x = int((c.offset - 0x0A0) / 16);
    chipset::state->audio.channel[x].location = 0x00ABCDEF;
    chipset::state->audio.channel[x].length = chipset::state->audio.channel[x].period =
        chipset::state->audio.channel[x].volume = 0x1111;
    custom_w16(c.offset, c.value);
    EXPECT_EQ(chipset::state->audio.channel[x].location, c.location);
    EXPECT_EQ(chipset::state->audio.channel[x].length, c.length);
    EXPECT_EQ(chipset::state->audio.channel[x].period, c.period);
    EXPECT_EQ(chipset::state->audio.channel[x].volume, c.volume);
    for (int other = 0; other < 4; ++other) {
        if (other == x) continue;
        EXPECT_EQ(chipset::state->audio.channel[other].location, 0u) << "channel " << other;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registers, ChannelRegisterWrite,
    ::testing::Values(RegisterCase{"Aud0LchReplacesTheHighHalf", 0x0A0, 0x0012, 0x0012CDEF, 0x1111,
                                   0x1111, 0x1111},
                      RegisterCase{"Aud1LclReplacesTheLowHalfEven", 0x0B2, 0x3457, 0x00AB3456,
                                   0x1111, 0x1111, 0x1111},
                      RegisterCase{"Aud2Len", 0x0C4, 0x0200, 0x00ABCDEF, 0x0200, 0x1111, 0x1111},
                      RegisterCase{"Aud3Per", 0x0D6, 0x01AC, 0x00ABCDEF, 0x1111, 0x01AC, 0x1111},
                      RegisterCase{"Aud0Vol", 0x0A8, 0x0040, 0x00ABCDEF, 0x1111, 0x1111, 0x0040},
                      RegisterCase{"Aud1DatOnlyStored", 0x0BA, 0x7F7F, 0x00ABCDEF, 0x1111, 0x1111,
                                   0x1111},
                      RegisterCase{"Aud3UnusedWordOnlyStored", 0x0DE, 0x1234, 0x00ABCDEF, 0x1111,
                                   0x1111, 0x1111}),
    [](const auto& info) { return std::string(info.param.name); });

struct MixCase {
    const char* name;
    double separation;
    int channels;   // bit mask of channels playing
    int8_t sample;  // every byte of every playing channel
    uint16_t volume;
    int left, right;
};

class StereoMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(StereoMix, SteadyOutput) {
    const MixCase& c = GetParam();
    reset_audio();
    chipset::host.stereo_sep = c.separation;
    fill_chip(0x6000, constant_bytes(64, c.sample));
    uint16_t enable = DMAEN;
    for (int x = 0; x < 4; ++x) {
        if (!(c.channels & (1 << x))) continue;
        set_channel(x, 0x6000, 32, 200, c.volume);
        enable |= uint16_t(1 << x);
    }
    set_dma(enable);
    const std::vector<StereoFrame> out = mix_frames(50);
    for (const StereoFrame& f : out) {
        ASSERT_EQ(f.left, c.left);
        ASSERT_EQ(f.right, c.right);
    }
}

INSTANTIATE_TEST_SUITE_P(Mix, StereoMix,
                         ::testing::Values(
                             // 64 × 64 = 4096 per channel; × 1.25 × 1.6 = × 2 at the default gain.
                             MixCase{"MonoChannel0", 0.0, 0b0001, 64, 64, 4096, 4096},
                             MixCase{"MonoChannel1", 0.0, 0b0010, 64, 64, 4096, 4096},
                             MixCase{"HardChannel0Left", 1.0, 0b0001, 64, 64, 8192, 0},
                             MixCase{"HardChannel3Left", 1.0, 0b1000, 64, 64, 8192, 0},
                             MixCase{"HardChannel1Right", 1.0, 0b0010, 64, 64, 0, 8192},
                             MixCase{"HardChannel2Right", 1.0, 0b0100, 64, 64, 0, 8192},
                             MixCase{"HalfSeparation", 0.5, 0b0001, 64, 64, 6144, 2048},
                             MixCase{"VolumeAbove64IsFull", 1.0, 0b0001, 64, 127, 8192, 0},
                             MixCase{"FullScaleBothLeftChannels", 1.0, 0b1001, 127, 64, 32512, 0},
                             MixCase{"NegativeFullScale", 1.0, 0b0110, -128, 64, 0, -32768}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    int mode;
    bool led_bit_set;
    bool filtered;
};

class LedFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LedFilter, SwitchedByModeAndCiaBit) {
    const FilterCase& c = GetParam();
    // A step of DC: unfiltered it is at full level at once; filtered it rises slowly.
    reset_audio();
    chipset::host.led_filter_mode = c.mode;
    set_led_bit(c.led_bit_set);
    chipset::host.stereo_sep = 1;
    fill_chip(0x7000, constant_bytes(64, 64));
    set_channel(0, 0x7000, 32, 200, 64);
    set_dma(DMAEN | 1);
    const std::vector<StereoFrame> step = mix_frames(400);
    if (c.filtered) {
        EXPECT_LT(step[0].left, 8192 / 10);
        EXPECT_NEAR(step.back().left, 8192, 8) << "low-pass keeps DC";
    } else {
        EXPECT_EQ(step[0].left, 8192);
    }

    // A square wave near 14 kHz: the filter takes most of its power away.
    reset_audio();
    chipset::host.led_filter_mode = c.mode;
    set_led_bit(c.led_bit_set);
    chipset::host.stereo_sep = 1;
    std::vector<int8_t> square;
    for (int i = 0; i < 64; ++i) square.push_back(i & 1 ? -127 : 127);
    fill_chip(0x7000, square);
    set_channel(0, 0x7000, 32, 124, 64);
    set_dma(DMAEN | 1);
    mix_frames(200);
    double power = 0;
    const std::vector<StereoFrame> tone = mix_frames(4000);
    for (const StereoFrame& f : tone) power += double(f.left) * f.left;
    const double rms = std::sqrt(power / double(tone.size()));
    if (c.filtered)
        EXPECT_LT(rms, 16256 * 0.4);
    else
        EXPECT_NEAR(rms, 16256, 1);
}

INSTANTIATE_TEST_SUITE_P(Filter, LedFilter,
                         ::testing::Values(FilterCase{"OnWhenBitClear", 1, false, true},
                                           FilterCase{"BypassedWhenBitSet", 1, true, false},
                                           FilterCase{"NeverWhenModeOff", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaulaMix, FilterHistoryWaitsWhileTheFilterIsOff) {
    reset_audio();
    set_led_bit(false);
    fill_chip(0x7000, constant_bytes(64, 64));
    set_channel(0, 0x7000, 32, 200, 64);
    set_dma(DMAEN | 1);
    mix_frames(10);
    const LedFilterSide before = chipset::state->audio.led_left;
    set_led_bit(true);
    mix_frames(100);
    EXPECT_EQ(chipset::state->audio.led_left.y1, before.y1);
    EXPECT_EQ(chipset::state->audio.led_left.x1, before.x1);
}

TEST(PaulaMix, LineMakesTwoOrThreeFramesAndASecondIs44100) {
    reset_audio();
    long total = 0;
    // 313 lines × 50 make one second. 44100 ÷ 15650 is about 2.82 frames a line, so lines must
    // vary between 2 and 3, with the fraction carried on from line to line.
    for (int line = 0; line < 313 * 50; ++line) {
        const size_t n = mix_line().size();
        ASSERT_TRUE(n == 2 || n == 3) << "line " << line;
        total += long(n);
    }
    EXPECT_NEAR(double(total), 44100.0, 1.0);
}

// A line writes its own frames and nothing past them, up to the buffer's
// end: what lies beyond the count stays as it was, lines of two frames and
// of three alike, with Paula playing or quiet.
TEST(PaulaMix, LinesWriteNothingPastTheirFrames) {
    constexpr int16_t MARK = 0x5A5A;
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        reset_audio();
        fill_chip(0x6000, constant_bytes(64, 10));
        set_channel(0, 0x6000, 32, 200, 64);
        if (playing) set_dma(DMAEN | 1);
        int16_t* const sound = chipset::output->sound;
        std::fill(sound, sound + ABUF_FRAMES * 2, MARK);
        chipset::output->sound_frames = 0;
        for (int line = 0; line < 1500; ++line) {  // past the buffer's end
            audio_line();
            const int count = chipset::output->sound_frames;
            ASSERT_LE(count, ABUF_FRAMES);
            if (count == ABUF_FRAMES) continue;
            ASSERT_EQ(sound[count * 2], MARK) << "line " << line;
            ASSERT_EQ(sound[count * 2 + 1], MARK) << "line " << line;
        }
        EXPECT_EQ(chipset::output->sound_frames, ABUF_FRAMES);
        EXPECT_EQ(sound[0] != 0, playing);
    }
}

TEST(PaulaMix, FullBufferDropsFurtherFrames) {
    reset_audio();
    chipset::host.stereo_sep = 1;
    fill_chip(0x6000, constant_bytes(64, 10));
    set_channel(0, 0x6000, 32, 200, 64);
    set_dma(DMAEN | 1);
    chipset::output->sound_frames = 0;
    audio_line();
    const int16_t first = chipset::output->sound[0];
    for (int line = 0; line < 2000; ++line) audio_line();  // about 5,600 frames
    EXPECT_EQ(chipset::output->sound_frames, ABUF_FRAMES);
    EXPECT_EQ(chipset::output->sound[0], first);
    audio_frame_start();
    EXPECT_EQ(chipset::output->sound_frames, 0);
}

}  // namespace

namespace {

// The filter follows what the program writes to CIA-A's port A.
TEST(PaulaMix, FilterFollowsCiaPortAWrites) {
    reset_audio();
    chipset::host.stereo_sep = 1;
    fill_chip(0x7000, std::vector<int8_t>(64, 64));
    set_channel(0, 0x7000, 32, 200, 64);
    cia_w8(0xBFE201, 0x03);  // DDRA: LED and overlay lines are outputs
    cia_w8(0xBFE001, 0x00);  // LED on: filter in
    set_dma(0x0201);
    EXPECT_LT(mix_frames(1).front().left, 8192 / 10);
    cia_w8(0xBFE001, 0x02);  // LED off: filter out
    EXPECT_EQ(mix_frames(1).front().left, 8192);
}

}  // namespace

namespace {

// When the channels stop with the filter in, what the filter still holds
// keeps sounding and dies away; the filter then rests at zero.
TEST(PaulaMix, FilterRingsOutAfterTheChannelsStop) {
    reset_audio();
    chipset::host.stereo_sep = 1;
    set_led_bit(false);
    fill_chip(0x7000, constant_bytes(64, 100));
    set_channel(0, 0x7000, 32, 200, 64);
    set_dma(DMAEN | 1);
    mix_frames(300);
    clear_dma(1);
    const std::vector<StereoFrame> tail = mix_frames(60);
    EXPECT_GT(tail.front().left, 1000);
    EXPECT_LT(std::abs(tail.back().left), tail.front().left / 50);
    // Long after, the history no longer moves the output.
    for (const StereoFrame& f : mix_frames(20000)) (void)f;
    for (const StereoFrame& f : mix_frames(300)) EXPECT_EQ(f.left, 0);
}

// A period lowered under what the channel has counted (or a phase a state
// brought) steps several bytes in one frame, as many as the phase holds.
TEST(PaulaChannels, PhaseAboveALoweredPeriodStepsSeveralBytesAtOnce) {
    reset_audio();
    chipset::host.stereo_sep = 1;
    std::vector<int8_t> ramp;
    for (int i = 0; i < 64; ++i) ramp.push_back(int8_t(i));
    fill_chip(0x2000, ramp);
    set_channel(0, 0x2000, 32, 40000, 64);
    set_dma(DMAEN | 1);
    mix_line();
    AudChannel& c = chipset::state->audio.channel[0];
    ASSERT_EQ(c.address + c.byte_index, 0x2000u);
    c.phase = 1000.0;
    set_channel(0, 0x2000, 32, 124, 64);
    const StereoFrame first = mix_line().front();
    // (1000 + 80.43) / 124: eight steps in the first frame.
    EXPECT_EQ(first.left, int(std::trunc(std::trunc(64 * 8 * 1.25) * 1.6)));
    EXPECT_LT(c.phase, 124.0);
}

// Counts no channel reaches by itself, as a test or a poked state may leave
// them, play on as the counting takes them, whether the channel plays alone
// or beside others: no words left restarts at the next frame unless its
// step ends a word, a byte index past 1 moves on by whole words.
TEST(PaulaChannels, UnusualCountsPlayOnAsCounted) {
    struct Case {
        const char* name;
        uint32_t words_left, byte_index;
        uint32_t address_after;  // after one step from 0x2000
        bool restarts;
    };
    const Case cases[] = {
        {"no words left", 0, 0, 0x2000, true},
        {"no words left, second byte", 0, 1, 0x2002, false},  // the count goes round
        {"byte index 3", 20, 3, 0x2004, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const uint16_t others : {uint16_t(0), uint16_t(0x000E)}) {
            reset_audio();
            for (int x = 0; x < 4; ++x) set_channel(x, 0x2000 + uint32_t(x) * 0x100, 32, 124, 64);
            set_dma(uint16_t(DMAEN | 1 | others));
            mix_line();
            AudChannel& c = chipset::state->audio.channel[0];
            c.address = 0x2000;
            c.phase = 100.0;  // steps in the first frame
            c.words_left = k.words_left;
            c.byte_index = k.byte_index;
            chipset::state->regs.intreq = 0;
            audio_line();
            EXPECT_EQ((chipset::state->regs.intreq & INTF_AUD0) != 0, k.restarts);
            if (!k.restarts) {
                EXPECT_EQ(c.address, k.address_after);
            }
            EXPECT_LE(c.byte_index, 1u);
        }
    }
}

// The channels step independently: a channel's record, its interrupts and,
// with the others silent on its side, its output are the same whether it
// plays alone or beside the other three, whatever state each brings (an odd
// address from a saved state, a phase above a lowered period, a last word,
// a sample of one word), and a stopped channel's record stays as it was.
struct ChannelSetup {
    uint32_t location;
    uint16_t length, period, volume;
    uint32_t address_bump;  // added to the address after the start, as a loaded state may
    double phase;           // set after the start
};
struct ChannelRun {
    AudChannel record;
    std::vector<uint16_t> interrupts;  // the channel's bit, line by line
};

ChannelRun run_channels(const ChannelSetup (&setup)[4], uint16_t playing, int x, int lines) {
    reset_audio();
    set_led_bit(false);  // the filter in
    chipset::host.stereo_sep = 1;
    for (int i = 0; i < 0x4000; ++i) bus::chip()[0x4000 + i] = uint8_t(i * 7 + (i >> 5));
    for (int c = 0; c < 4; ++c)
        set_channel(c, setup[c].location, setup[c].length, setup[c].period, setup[c].volume);
    set_dma(DMAEN | playing);
    mix_line();
    for (int c = 0; c < 4; ++c) {
        AudChannel& r = chipset::state->audio.channel[c];
        if (!r.active) continue;
        r.address += setup[c].address_bump;
        r.phase = setup[c].phase;
    }
    ChannelRun run;
    for (int line = 0; line < lines; ++line) {
        chipset::state->regs.intreq = 0;
        mix_line();
        run.interrupts.push_back(uint16_t(chipset::state->regs.intreq & (INTF_AUD0 << x)));
    }
    run.record = chipset::state->audio.channel[x];
    return run;
}

TEST(PaulaChannels, EachChannelStepsAloneAsBesideTheOthers) {
    const ChannelSetup setup[4] = {{0x4000, 7, 124, 64, 1, 3.5},    // odd address, shortest period
                                   {0x4800, 1, 300, 40, 0, 290.0},  // one word, about to step
                                   {0x5001, 3, 1000, 64, 0, 5000.0},  // phase far above its period
                                   {0x5800, 0x400, 65535, 10, 0, 0.0}};  // long period, long sample
    constexpr int LINES = 900;
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const ChannelRun alone = run_channels(setup, uint16_t(1 << x), x, LINES);
        const ChannelRun beside = run_channels(setup, 0x000F, x, LINES);
        EXPECT_EQ(std::memcmp(&alone.record, &beside.record, sizeof(AudChannel)), 0);
        EXPECT_EQ(alone.interrupts, beside.interrupts);
        EXPECT_TRUE(alone.record.active);
        // Stopped, the record holds still while the others play.
        const ChannelRun others = run_channels(setup, uint16_t(0x000F & ~(1 << x)), x, 5);
        const ChannelRun others_longer =
            run_channels(setup, uint16_t(0x000F & ~(1 << x)), x, LINES);
        EXPECT_EQ(std::memcmp(&others.record, &others_longer.record, sizeof(AudChannel)), 0);
    }
}

}  // namespace
