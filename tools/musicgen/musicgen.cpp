// musicgen OUT.raw: synthesises the demo disc's music, a short looping tune in
// A minor, as raw CD audio (44,100 Hz, 16-bit little-endian stereo), cut to
// whole 2,352-byte sectors.  Everything is computed here: no samples are read.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int BPM = 140;
constexpr int BARS = 16;
constexpr int STEPS_PER_BAR = 16;  // sixteenth notes
constexpr int SAMPLES_PER_STEP = RATE * 60 / BPM / 4;
constexpr int TOTAL_STEPS = BARS * STEPS_PER_BAR;
constexpr int FRAMES_PER_SECTOR = 588;
constexpr double PI = 3.14159265358979323846;

double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Chords per bar, as MIDI roots of minor/major triads: Am F C G, then Am F G E.
struct Chord {
    int root;
    bool minor;
};
constexpr std::array<Chord, 8> CHORDS = {{{57, true}, {53, false}, {60, false}, {55, false},
                                          {57, true}, {53, false}, {55, false}, {52, false}}};

// Lead line, one entry per eighth note over eight bars (64 eighths): a MIDI
// note, 0 for a rest, -1 to hold the previous note.  Played twice, the second
// time an octave higher in its last four bars.
constexpr std::array<int, 64> LEAD = {
    69, -1, 72, 74, 76, -1, 74, 72,   // bar 1 (Am)
    69, -1, -1, 0,  65, 67, 69, -1,   // bar 2 (F)
    72, -1, 71, 72, 74, -1, 76, -1,   // bar 3 (C)
    74, 72, 71, -1, 67, -1, 0,  0,    // bar 4 (G)
    76, -1, 79, 76, 74, -1, 72, 74,   // bar 5 (Am)
    72, -1, 69, -1, 65, -1, 69, 72,   // bar 6 (F)
    71, -1, 74, -1, 79, -1, 77, 74,   // bar 7 (G)
    76, -1, -1, -1, 68, -1, 71, -1,   // bar 8 (E)
};

struct Rng {
    uint32_t s = 0x2545F491u;
    double next() {  // -1 .. 1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s & 0xFFFFFF) / double(0x800000) - 1.0;
    }
};

double tri(double phase) {  // phase in cycles
    const double f = phase - std::floor(phase);
    return 4.0 * std::fabs(f - 0.5) - 1.0;
}

double pulse(double phase, double width) { return phase - std::floor(phase) < width ? 1.0 : -1.0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: musicgen USCITA.raw\n");
        return 2;
    }
    const long total = long(TOTAL_STEPS) * SAMPLES_PER_STEP;
    const long frames = (total + FRAMES_PER_SECTOR - 1) / FRAMES_PER_SECTOR * FRAMES_PER_SECTOR;
    std::vector<double> left(size_t(frames), 0.0), right(size_t(frames), 0.0);
    Rng rng;

    for (int step = 0; step < TOTAL_STEPS; ++step) {
        const long start = long(step) * SAMPLES_PER_STEP;
        const int bar = step / STEPS_PER_BAR;
        const int in_bar = step % STEPS_PER_BAR;
        const Chord chord = CHORDS[size_t(bar % 8)];

        // Drums: kick on 1 and 3 (and the "and" of 4), snare on 2 and 4, hats on eighths.
        const bool kick = in_bar == 0 || in_bar == 8 || in_bar == 14;
        const bool snare = in_bar == 4 || in_bar == 12;
        const bool hat = in_bar % 2 == 0;
        for (int i = 0; i < SAMPLES_PER_STEP * 3 && start + i < frames; ++i) {
            const double t = double(i) / RATE;
            double v = 0.0;
            if (kick) v += 0.55 * std::sin(2 * PI * (50.0 * t + 90.0 * (1 - std::exp(-t * 30)) / 30)) * std::exp(-t * 9);
            if (snare) v += 0.28 * rng.next() * std::exp(-t * 22) + 0.12 * std::sin(2 * PI * 190 * t) * std::exp(-t * 30);
            left[size_t(start + i)] += v;
            right[size_t(start + i)] += v;
        }
        if (hat) {
            double prev = 0.0;
            for (int i = 0; i < SAMPLES_PER_STEP && start + i < frames; ++i) {
                const double n = rng.next();
                const double hp = n - prev;  // crude high-pass
                prev = n;
                const double v = 0.05 * hp * std::exp(-double(i) / RATE * 60);
                left[size_t(start + i)] += v * 0.7;
                right[size_t(start + i)] += v * 1.0;
            }
        }

        // Bass: the chord's root an octave down, on every eighth, a soft triangle.
        if (in_bar % 2 == 0) {
            const int note = chord.root - 12 + (in_bar == 6 || in_bar == 14 ? 7 : 0);
            const double hz = note_hz(note);
            for (int i = 0; i < SAMPLES_PER_STEP * 2 && start + i < frames; ++i) {
                const double t = double(i) / RATE;
                const double env = std::min(1.0, t * 400) * std::exp(-t * 4);
                const double v = 0.30 * env * tri(hz * t);
                left[size_t(start + i)] += v;
                right[size_t(start + i)] += v;
            }
        }

        // Pad: the triad held through the bar, slightly detuned pulses.
        if (in_bar == 0) {
            const int third = chord.minor ? 3 : 4;
            const std::array<int, 3> notes = {chord.root, chord.root + third, chord.root + 7};
            const long len = long(SAMPLES_PER_STEP) * STEPS_PER_BAR;
            for (long i = 0; i < len && start + i < frames; ++i) {
                const double t = double(i) / RATE;
                const double env = std::min(1.0, t * 6) * std::min(1.0, double(len - i) / (RATE * 0.05));
                double v = 0.0;
                for (int n : notes) v += pulse(note_hz(n) * t, 0.3) + pulse(note_hz(n) * 1.004 * t, 0.5);
                v *= 0.012 * env;
                left[size_t(start + i)] += v * 0.8;
                right[size_t(start + i)] += v * 1.2;
            }
        }

        // Lead: eighth notes from the table, plucked square with vibrato.
        if (in_bar % 2 == 0) {
            const int eighth = (step / 2) % 64;
            const int pass = step / 2 / 64;
            int note = LEAD[size_t(eighth)];
            if (note > 0) {
                int len_eighths = 1;
                while (eighth + len_eighths < 64 && LEAD[size_t(eighth + len_eighths)] == -1) ++len_eighths;
                if (pass == 1 && eighth >= 32) note += 12;
                const double hz = note_hz(note);
                const long len = long(SAMPLES_PER_STEP) * 2 * len_eighths;
                for (long i = 0; i < len && start + i < frames; ++i) {
                    const double t = double(i) / RATE;
                    const double vib = 1.0 + 0.004 * std::sin(2 * PI * 5.5 * t) * std::min(1.0, t * 3);
                    const double env = std::min(1.0, t * 300) * (0.6 + 0.4 * std::exp(-t * 6)) *
                                       std::min(1.0, double(len - i) / (RATE * 0.02));
                    const double v = 0.13 * env * (0.7 * pulse(hz * vib * t, 0.25) + 0.3 * tri(hz * 2 * vib * t));
                    left[size_t(start + i)] += v * 1.15;
                    right[size_t(start + i)] += v * 0.75;
                }
            }
        }
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "musicgen: non riesco a scrivere %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (long i = 0; i < frames; ++i) {
        // Fade the very end so the loop point has no click.
        const double fade = std::min(1.0, double(frames - i) / (RATE * 0.01));
        const double l = std::tanh(left[size_t(i)] * fade), r = std::tanh(right[size_t(i)] * fade);
        const int16_t sl = int16_t(std::lround(l * 30000)), sr = int16_t(std::lround(r * 30000));
        bytes[size_t(i) * 4 + 0] = uint8_t(sl & 0xFF);
        bytes[size_t(i) * 4 + 1] = uint8_t((sl >> 8) & 0xFF);
        bytes[size_t(i) * 4 + 2] = uint8_t(sr & 0xFF);
        bytes[size_t(i) * 4 + 3] = uint8_t((sr >> 8) & 0xFF);
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "musicgen: scrittura di %s non riuscita\n", argv[1]);
        return 1;
    }
    return 0;
}
