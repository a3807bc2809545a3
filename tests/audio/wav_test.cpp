// WAV capture: the header written at the end and the frames as mixed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "audio_test_util.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "debugenv/debug_environment.h"
#include "files.h"

namespace {

using kv_test::le16;
using kv_test::le32;

// Ten seconds of sound are mixed line by line while the first 1000 frames are kept aside. The
// finished file must then have every header field right and hold those same frames from byte 44
// on.
TEST(WavCapture, TenSecondsGiveAFullHeaderAndTheMixedFrames) {
    reset_audio();
    const std::string dir = make_data_folder("wav10");
    const std::string path = dir + "/capture.wav";
    ASSERT_EQ(audio_wav_open(path.c_str()), 1);
    chipset::host.stereo_sep = 1;
    std::vector<int8_t> bytes;
    for (int i = 0; i < 64; ++i) bytes.push_back(int8_t(i * 4 - 128));
    fill_chip(0x1000, bytes);
    set_channel(0, 0x1000, 32, 300, 64);
    set_channel(1, 0x1000, 32, 450, 40);
    set_dma(0x0203);
    std::vector<StereoFrame> mixed;
    // 313 lines × 50 frames × 10 seconds is 156,500 lines, which must yield exactly 441,000 stereo
    // frames at 44,100 Hz.
    for (int line = 0; line < 313 * 50 * 10; ++line) {
        // Cleared before each line so that the copy below starts at index 0 and takes only the
        // frames this call adds.
        chipset::output->sound_frames = 0;
        audio_line();
        for (int i = 0; i < chipset::output->sound_frames && mixed.size() < 1000; ++i)
            mixed.push_back({chipset::output->sound[i * 2], chipset::output->sound[i * 2 + 1]});
    }
    EXPECT_EQ(chipset::host.wav_samples, 441000);
    wav_close();
    wav_close();  // a second close changes nothing

    const std::vector<uint8_t> b = kv_test::read_bytes(path);
    ASSERT_EQ(b.size(), 44u + 4u * 441000u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes, so it is 36 header bytes plus the data.
    EXPECT_EQ(le32(b, 4), 36u + 4u * 441000u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);
    EXPECT_EQ(le16(b, 22), 2u);
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 176400u);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), 4u * 441000u);
    // A frame is 4 bytes, left sample first: frame 1 has its left sample at byte 48 and its right
    // at byte 50.
    for (size_t i = 0; i < mixed.size(); ++i) {
        ASSERT_EQ(int16_t(le16(b, 44 + i * 4)), mixed[i].left) << i;
        ASSERT_EQ(int16_t(le16(b, 46 + i * 4)), mixed[i].right) << i;
    }
}

TEST(WavCapture, UncreatableFileIsSkipped) {
    reset_audio();
    const std::string dir = make_data_folder("wav_bad");
    const std::string path = dir + "/no/such/folder/capture.wav";
    EXPECT_EQ(audio_wav_open(path.c_str()), 0);
    // Mixing has to carry on without a file, and with none open the sample count stays at 0.
    mix_frames(100);
    EXPECT_EQ(chipset::host.wav_samples, 0);
    wav_close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WavCapture, EnvironmentVariableNamesTheFile) {
    reset_audio();
    const std::string dir = make_data_folder("wav_env");
    const std::string path = dir + "/env.wav";
    setenv("WAV", path.c_str(), 1);
    debug_options_load_environment();
    audio_open_wav_from_options();
    // The variable is needed only until the file is opened. Removing it and loading the options
    // again keeps this path from reaching later tests.
    unsetenv("WAV");
    debug_options_load_environment();
    mix_frames(1000);
    wav_close();
    const std::vector<uint8_t> b = kv_test::read_bytes(path);
    ASSERT_GE(b.size(), 44u);
    // The sizes are checked against the file's real length and the sample counter, not against a
    // fixed number of frames.
    EXPECT_EQ(le32(b, 40), uint32_t(b.size() - 44));
    EXPECT_EQ(le32(b, 40) / 4, uint32_t(chipset::host.wav_samples));
}

}  // namespace
