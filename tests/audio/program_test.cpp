// A 68k program booted by kvheadless with WAV set plays a square wave on
// channel 0 and CD track 2 (a generated sine); the captured file holds both
// at their frequencies and levels, and the program counted one channel-0
// interrupt per restart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;
using kv_test::quote;

namespace {

constexpr double SQUARE_HZ = 3546895.0 / (400.0 * 16.0);
constexpr double SINE_HZ = 1000.0;
constexpr int SINE_AMPLITUDE = 16000;

void write_sine_track(const fs::path& path, int seconds) {
    kv_test::write_cd_track(path, 44100 * seconds, [](int i) {
        const int16_t v = int16_t(std::lround(SINE_AMPLITUDE * std::sin(2 * std::numbers::pi * SINE_HZ * i / 44100.0)));
        return kv_test::CdFrame{v, v};
    });
}

// Amplitude of the component at hz (Goertzel over the whole window).
double amplitude_at(const std::vector<double>& x, double hz) {
    const double w = 2 * std::numbers::pi * hz / 44100.0;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(x.size());
}

// The frequency of the strongest component within ±span of around.
double peak_near(const std::vector<double>& x, double around, double span) {
    double best_hz = around, best = -1;
    for (double hz = around - span; hz <= around + span; hz += 0.25) {
        const double a = amplitude_at(x, hz);
        if (a > best) best = a, best_hz = hz;
    }
    return best_hz;
}

struct Capture {
    std::vector<double> left, right;
};

Capture read_wav(const fs::path& path, size_t first, size_t frames, uint32_t& data_bytes, size_t& file_size) {
    const std::vector<uint8_t> b = kv_test::read_bytes(path);
    file_size = b.size();
    Capture c;
    if (b.size() < 44) return c;
    data_bytes = uint32_t(b[40]) | uint32_t(b[41]) << 8 | uint32_t(b[42]) << 16 | uint32_t(b[43]) << 24;
    for (size_t i = first; i < first + frames && 44 + i * 4 + 3 < b.size(); ++i) {
        const size_t at = 44 + i * 4;
        c.left.push_back(int16_t(b[at] | b[at + 1] << 8));
        c.right.push_back(int16_t(b[at + 2] | b[at + 3] << 8));
    }
    return c;
}

TEST(AudioProgram, SquareWaveAndCdTrackAreCapturedAtTheirFrequenciesAndLevels) {
    const fs::path dir = fs::path(PROGRAM_WORK) / "square_and_cd";
    kv_test::fresh_folder(dir);
    fs::copy_file(SQUARE_AND_CD_HUNK, dir / "KVCD");
    write_sine_track(dir / "track02.bin", 4);
    const fs::path wav = dir / "capture.wav";

    unsetenv("KV_STDERR");
    const kv_test::ProcessResult run =
        kv_test::run_command("WAV=" + quote(wav.string()) + " " + quote(KVHEADLESS) + " " + quote(dir.string()) + " 1000");
    const std::string& log = run.output;
    ASSERT_NE(run.status, -1) << log;  // it exited normally
    ASSERT_EQ(run.status, 0) << log;

    // Interrupts: one at the start, then one per 16 bytes over 100 frames (2 s).
    const std::string tag = "[hle] il programma e' uscito, d0=";
    const size_t at = log.find(tag);
    ASSERT_NE(at, std::string::npos) << log;
    const long counted = std::stol(log.substr(at + tag.size()));
    EXPECT_NEAR(double(counted), 1 + 2.0 * SQUARE_HZ, 12.0) << log;

    // The process ended with the program; the capture still got its header.
    uint32_t data_bytes = 0;
    size_t file_size = 0;
    const Capture c = read_wav(wav, 22050, 44100, data_bytes, file_size);
    EXPECT_EQ(data_bytes, file_size - 44);
    EXPECT_GT(file_size, 44u + 4u * 88200u);
    ASSERT_EQ(c.left.size(), 44100u);

    EXPECT_NEAR(peak_near(c.left, SQUARE_HZ, 30), SQUARE_HZ, 0.5);
    EXPECT_NEAR(peak_near(c.right, SINE_HZ, 30), SINE_HZ, 0.5);

    // Levels at the default settings: separation 0.7 puts 85 % of channel 0
    // on the left and 15 % on the right, × 1.25 × 1.6; a square of height h
    // has a fundamental of 4h/π.  CD audio at gain 0.5 on both sides.
    const double h = 127 * 64;
    const double square_left = 4 / std::numbers::pi * h * 0.85 * 2.0;
    const double square_right = 4 / std::numbers::pi * h * 0.15 * 2.0;
    EXPECT_NEAR(amplitude_at(c.left, SQUARE_HZ), square_left, square_left * 0.02);
    EXPECT_NEAR(amplitude_at(c.right, SQUARE_HZ), square_right, square_right * 0.03);
    EXPECT_NEAR(amplitude_at(c.left, SINE_HZ), SINE_AMPLITUDE * 0.5, 80);
    EXPECT_NEAR(amplitude_at(c.right, SINE_HZ), SINE_AMPLITUDE * 0.5, 80);
}

}  // namespace
