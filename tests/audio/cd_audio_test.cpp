// CD audio: streaming a track file past its lead-in, chaining, stopping,
// pause, the attenuation ramp and the output clamp.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_util.h"
#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"

namespace {

CdSample level_1000(int) { return {1000, -1000}; }
CdSample level_2000(int) { return {2000, -2000}; }
CdSample level_3000(int) { return {3000, -3000}; }
CdSample level_20000(int) { return {20000, 20000}; }
// Left counts up from 2 and right down from -2, so each sample tells its own position and channel,
// and none is 0, which would look like silence.
CdSample ramp(int i) { return {int16_t(i % 30000 + 2), int16_t(-(i % 30000) - 2)}; }
CdSample full_positive(int) { return {32767, 32767}; }
CdSample full_negative(int) { return {-32768, -32768}; }

// Consecutive runs of equal left output.
struct LevelRun {
    int left;
    int frames;
};
// Turns thousands of frames into a short list that can be compared with a table, for example 3,000
// frames of 500 and one of 0 become {500, 3000}, {0, 1}. Only the left side is looked at.
std::vector<LevelRun> runs_of(const std::vector<StereoFrame>& out) {
    std::vector<LevelRun> runs;
    for (const StereoFrame& f : out) {
        if (runs.empty() || runs.back().left != f.left)
            runs.push_back({f.left, 1});
        else
            runs.back().frames += 1;
    }
    return runs;
}

struct ChainCase {
    const char* name;
    int track, count;
    bool track7_present;
    std::vector<LevelRun> expected;  // then silence
};

class TrackChaining : public ::testing::TestWithParam<ChainCase> {};

// Tracks 5, 6 and sometimes 7 have their own level and length, so the runs of equal output show
// which track played, for how long and in what order.
TEST_P(TrackChaining, PlaysTheTracksInTurnThenStops) {
    const ChainCase& c = GetParam();
    reset_audio();
    const std::string dir = make_data_folder(std::string("chain_") + c.name);
    write_track(dir, 5, 3000, level_1000);
    write_track(dir, 6, 1500, level_2000);
    if (c.track7_present) write_track(dir, 7, 700, level_3000);
    audio_cd_play(c.track, c.count);
    std::vector<StereoFrame> out = mix_frames(9000);
    // Drops the surplus of the last line, or the closing run of silence would be too long.
    out.resize(9000);
    const std::vector<LevelRun> runs = runs_of(out);
    std::vector<LevelRun> expected = c.expected;
    int heard = 0;
    for (const LevelRun& r : expected) heard += r.frames;
    // The rest of the 9,000 frames must be silent: for FiveThenSix 3000 + 1 + 1500 are accounted
    // for, which leaves 4,499. A case that plays nothing expects one run of 9,000.
    expected.push_back({0, 9000 - heard});
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].left, expected[i].left) << "run " << i;
        EXPECT_EQ(runs[i].frames, expected[i].frames) << "run " << i;
    }
    EXPECT_EQ(cd_is_open(), 0);
}

// Gain 0.5: 1000 is heard as 500.  One silent frame between tracks (the
// frame in which the end of the file is found).
INSTANTIATE_TEST_SUITE_P(
    Cd, TrackChaining,
    ::testing::Values(
        ChainCase{"FiveThenSix", 5, 2, true, {{500, 3000}, {0, 1}, {1000, 1500}}},
        ChainCase{"FiveOnly", 5, 1, true, {{500, 3000}}},
        ChainCase{"CountZeroPlaysOne", 5, 0, true, {{500, 3000}}},
        ChainCase{"MissingNextTrackEnds", 5, 3, false, {{500, 3000}, {0, 1}, {1000, 1500}}},
        ChainCase{"ThreeTracks", 5, 3, true, {{500, 3000}, {0, 1}, {1000, 1500}, {0, 1}, {1500, 700}}},
        ChainCase{"TrackOneIsNoMusic", 1, 2, true, {}},
        ChainCase{"MissingTrack", 9, 1, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// At gain 1.0 and full volume the samples come out unchanged, so the output must begin with
// ramp(0). A lead-in skipped too short would let the 0x5A5A marker through, and swapped bytes
// would turn the first 2 into 512.
TEST(CdAudio, LeadInIsSkippedAndSamplesAreLittleEndianStereo) {
    reset_audio();
    const std::string dir = make_data_folder("lead_in");
    write_track(dir, 2, 100, ramp);
    chipset::host.cd_gain = 1.0;
    audio_cd_play(2, 1);
    const std::vector<StereoFrame> out = mix_frames(50);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(out[size_t(i)].left, ramp(i).left);
        ASSERT_EQ(out[size_t(i)].right, ramp(i).right);
    }
}

TEST(CdAudio, PlayOfTrackOneStopsWhatIsPlaying) {
    reset_audio();
    const std::string dir = make_data_folder("stop");
    write_track(dir, 3, 5000, level_1000);
    audio_cd_play(3, 1);
    EXPECT_EQ(mix_frames(10).back().left, 500);
    // Track 1 is not music, so this starts nothing, yet it must still close the track that was
    // playing.
    audio_cd_play(1, 4);
    EXPECT_EQ(cd_is_open(), 0);
    for (const StereoFrame& f : mix_frames(100)) ASSERT_EQ(f.left, 0);
}

// The 2,000 silent frames must not use up any of the track: the first sample after the pause is
// the one following the last sample before it.
TEST(CdAudio, PauseHoldsThePlacePauseOffResumesIt) {
    reset_audio();
    const std::string dir = make_data_folder("pause");
    write_track(dir, 2, 5000, ramp);
    chipset::host.cd_gain = 1.0;
    audio_cd_play(2, 1);
    const std::vector<StereoFrame> before = mix_frames(100);
    audio_cd_pause(1);
    for (const StereoFrame& f : mix_frames(2000)) ASSERT_EQ(f.left, 0);
    audio_cd_pause(0);
    const std::vector<StereoFrame> after = mix_frames(10);
    // The position comes from before.size() and not from 100, because whole lines may have mixed a
    // few frames more.
    EXPECT_EQ(before.back().left, ramp(int(before.size()) - 1).left);
    EXPECT_EQ(after.front().left, ramp(int(before.size())).left);
}

// A CD frame is 588 stereo samples, so 75 of them are 44,100 output frames, one second. The track
// holds 50,000 frames so that its end cannot be taken for the end of the fade.
TEST(CdAudio, AttenuateToZeroOver75CdFramesTakesOneSecond) {
    reset_audio();
    const std::string dir = make_data_folder("fade");
    write_track(dir, 2, 50000, level_20000);
    audio_cd_play(2, 1);
    EXPECT_EQ(mix_frames(1).front().left, 10000);
    audio_cd_attenuate(0, 75);
    std::vector<StereoFrame> fade = mix_frames(44100);
    fade.resize(44100);
    // The first step is already applied here: 10000 ÷ 44100 is about 0.23, which gives 9999 once
    // the fraction is cut.
    EXPECT_LT(fade.front().left, 10000);
    EXPECT_GT(fade.front().left, 9990);
    // Index 22049 is the 22,050th frame, exactly half of the fade.
    EXPECT_NEAR(fade[22049].left, 5000, 2);
    for (size_t i = 1; i < fade.size(); ++i) ASSERT_LE(fade[i].left, fade[i - 1].left) << i;
    EXPECT_EQ(fade.back().left, 0);
    EXPECT_EQ(chipset::state->audio.cd.vol, 0.0);
    for (const StereoFrame& f : mix_frames(100)) ASSERT_EQ(f.left, 0);
}

TEST(CdAudio, AttenuateTargets) {
    struct Case {
        int volume, frames;
        double vol_after_5880;
    } cases[] = {
        {16384, 0, 16384 / 32767.0},  // at once
        {65534, 0, 1.0},              // never above full
        {-100, 0, 0.0},               // never below silence
        {32767, 10, 1.0},             // up again over 5,880 frames
    };
    for (const Case& c : cases) {
        reset_audio();
        const std::string dir = make_data_folder("targets");
        write_track(dir, 2, 10000, level_20000);
        audio_cd_play(2, 1);
        // Starts each case from silence, so that reaching full volume cannot be a leftover of the
        // reset.
        audio_cd_attenuate(0, 0);
        audio_cd_attenuate(c.volume, c.frames);
        mix_frames(5880);
        EXPECT_DOUBLE_EQ(chipset::state->audio.cd.vol, c.vol_after_5880)
            << c.volume << "/" << c.frames;
        EXPECT_DOUBLE_EQ(chipset::state->audio.cd.vol_target, c.vol_after_5880);
    }
}

// Ten CD frames make 5,880 steps. Index 2939 is step 2,940, half way; index 5878 is one step
// short, about 9998; index 5879 must be exactly full, without a rounding remainder.
TEST(CdAudio, RampUpIsHalfWayAtHalfTime) {
    reset_audio();
    const std::string dir = make_data_folder("ramp_up");
    write_track(dir, 2, 10000, level_20000);
    audio_cd_play(2, 1);
    audio_cd_attenuate(0, 0);
    audio_cd_attenuate(32767, 10);
    std::vector<StereoFrame> up = mix_frames(5880);
    up.resize(5880);
    EXPECT_NEAR(up[2939].left, 5000, 2);
    EXPECT_LT(up[5878].left, 10000);
    EXPECT_EQ(up[5879].left, 10000) << "full exactly after 10 × 588 frames";
}

// The CD contribution is the sample times the volume, then times the gain,
// each product rounded as it is made: the other grouping is one off for
// some settings.
struct ScaleCase {
    const char* name;
    int music;     // setting 0-150: gain = music × 0.6 ÷ 100
    int volume;    // audio_cd_attenuate volume, at once
    int16_t sample;
    int expected;
};

// write_track takes a plain function pointer, which cannot carry a captured value, so the sample
// travels through this variable. Set it before the track is written.
int16_t scale_sample;
CdSample constant_scale_sample(int) { return {scale_sample, scale_sample}; }

class CdScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CdScale, SampleTimesVolumeTimesGain) {
    const ScaleCase& c = GetParam();
    reset_audio();
    const std::string dir = make_data_folder(std::string("scale_") + c.name);
    scale_sample = c.sample;
    write_track(dir, 2, 100, constant_scale_sample);
    chipset::host.cd_gain = c.music * 0.6 / 100;
    // Set before the play call, so the expected values also require that starting a track keeps
    // the volume.
    audio_cd_attenuate(c.volume, 0);
    audio_cd_play(2, 1);
    const std::vector<StereoFrame> out = mix_frames(3);
    EXPECT_EQ(out[0].left, c.expected);
    EXPECT_EQ(out[0].right, c.expected);
}

// FullVolume gives 1001 × 0.6 = 600.6, cut to 600. In the quiet cases the exact result is a whole
// number: -28086 × 525 ÷ 32767 = -450, and × 0.06 = -27. A product that lands a hair nearer to
// zero is therefore cut to -26, which shows the wrong grouping.
INSTANTIATE_TEST_SUITE_P(Cd, CdScale,
                         ::testing::Values(ScaleCase{"FullVolume", 100, 32767, 1001, 600},
                                           ScaleCase{"QuietMusicLowVolume", 10, 525, -28086, -27},
                                           ScaleCase{"QuietMusicFullScale", 10, 1050, -32767, -63},
                                           ScaleCase{"QuietMusicPositive", 10, 1395, 31710, 81}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClampCase {
    const char* name;
    CdSample (*cd)(int);
    int8_t paula;
    int expected;
};

class OutputClamp : public ::testing::TestWithParam<ClampCase> {};

// Both sources are constant, so every frame has to sit at the limit from the first one on; a
// wrapped sum would change sign.
TEST_P(OutputClamp, LoudCdAndPaulaSaturateInsteadOfWrapping) {
    const ClampCase& c = GetParam();
    reset_audio();
    const std::string dir = make_data_folder(std::string("clamp_") + c.name);
    write_track(dir, 2, 5000, c.cd);
    chipset::host.cd_gain = 0.9;  // highest music setting
    // Full separation puts channels 0 and 3 on the left and 1 and 2 on the right, two for each
    // side.
    chipset::host.stereo_sep = 1;
    for (int i = 0; i < 64; ++i) bus::chip()[0x8000 + i] = uint8_t(c.paula);
    for (int x = 0; x < 4; ++x) set_channel(x, 0x8000, 32, 300, 64);
    // 0x0200 is the master enable and 0x000F the four channels.
    set_dma(0x020F);
    audio_cd_play(2, 1);
    for (const StereoFrame& f : mix_frames(200)) {
        ASSERT_EQ(f.left, c.expected);
        ASSERT_EQ(f.right, c.expected);
    }
}

// For Positive the CD gives 32767 × 0.9, about 29490, and two channels give 2 × 127 × 64 × 1.25 ×
// 1.6 = 32512. The sum, about 62002, is far above 32767, though neither part alone reaches it.
INSTANTIATE_TEST_SUITE_P(Cd, OutputClamp,
                         ::testing::Values(ClampCase{"Positive", full_positive, 127, 32767},
                                           ClampCase{"Negative", full_negative, -128, -32768}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
