// The demo disc as a player gets it: one BIN file with a data track and a CD
// audio track, installed by kvinstall and played by kvheadless with scripted
// pads, its sound captured as WAV and its frames dumped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace {

using kv_test::quote;
using kv_test::read_bytes;
using kv_test::read_text;
using kv_test::run_command;
using kv_test::TempDir;
namespace fs = std::filesystem;

constexpr size_t RAW = 2352, USER = 2048, PREGAP = 150;
constexpr size_t LEAD_IN_BYTES = PREGAP * RAW;  // 352,800: two seconds of silence
constexpr int SAMPLES_PER_FRAME = 882;          // 44,100 Hz at 50 frames a second

// Pad bits as ReadJoyPort reports them.
constexpr unsigned RIGHT = 0x1, LEFT = 0x2, PLAY = 0x20000, RED = 0x400000;

std::vector<uint8_t> file(const char* path) { return read_bytes(path); }

// "MM:SS:FF" of a cue sheet in sectors; -1 when absent.
long cue_index(const std::string& cue, const std::string& track, int which) {
    const size_t t = cue.find("TRACK " + track);
    if (t == std::string::npos) return -1;
    char key[16];
    std::snprintf(key, sizeof key, "INDEX %02d ", which);
    const size_t i = cue.find(key, t);
    const size_t next = cue.find("TRACK", t + 6);
    if (i == std::string::npos || (next != std::string::npos && i > next)) return -1;
    int m, s, f;
    if (std::sscanf(cue.c_str() + i + 9, "%d:%d:%d", &m, &s, &f) != 3) return -1;
    return (long(m) * 60 + s) * 75 + f;
}

// ---- sectors: the CD-ROM standard's checks, computed independently ----
uint32_t edc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (crc & 1 ? 0xD8018001u : 0);
    }
    return crc;
}

uint8_t gf_mul2(uint8_t v) { return uint8_t((v << 1) ^ (v & 0x80 ? 0x1D : 0)); }

// Both syndromes of one Reed-Solomon code word over GF(2^8) (x^8+x^4+x^3+x^2+1):
// sum of the symbols, and sum weighted by powers of alpha.  Zero for a good word.
bool codeword_ok(const std::vector<uint8_t>& w) {
    uint8_t s0 = 0, s1 = 0;
    for (uint8_t v : w) {
        s0 ^= v;
        s1 = uint8_t(gf_mul2(s1) ^ v);
    }
    return s0 == 0 && s1 == 0;
}

// P words: 86 columns of 24 data bytes and 2 parity bytes; Q words: 52
// diagonals of 43 bytes and 2 parity bytes; all over the sector from byte 12.
bool ecc_ok(const uint8_t* sector) {
    const uint8_t* s = sector + 12;
    for (int col = 0; col < 86; ++col) {
        // Symbols are the high or low bytes of 16-bit words; rows of 43 words.
        std::vector<uint8_t> w;
        for (int row = 0; row < 26; ++row) w.push_back(s[2 * (row * 43 + col / 2) + (col & 1)]);
        if (!codeword_ok(w)) return false;
    }
    for (int d = 0; d < 52; ++d) {
        std::vector<uint8_t> w;
        const int half = d / 2, lsb = d & 1;
        for (int k = 0; k < 43; ++k) w.push_back(s[2 * ((44 * k + 43 * half) % 1118) + lsb]);
        w.push_back(s[2 * (1118 + half) + lsb]);
        w.push_back(s[2 * (1118 + 26 + half) + lsb]);
        if (!codeword_ok(w)) return false;
    }
    return true;
}

uint8_t bcd(long v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// ---- running the game ----
struct Installed {
    TempDir dir;
    std::string data() const { return (dir.path / "data").string(); }
};

void install(const Installed& in) {
    const auto r = run_command(quote(KVINSTALL) + " " + quote(DEMO_CUE) + " " + quote(in.data()));
    ASSERT_EQ(r.status, 0) << r.output;
}

struct GameRun {
    int status;
    std::string log;
};

// kvheadless in the folder `work` (frame dumps go to work/frames), with the
// given environment assignments in front.
GameRun play(const Installed& in, const fs::path& work, const std::string& env, long frames) {
    fs::create_directories(work / "frames");
    const auto r = run_command("cd " + quote(work.string()) + " && env " + env + " " + quote(KVHEADLESS) + " " +
                               quote(in.data()) + " " + std::to_string(frames));
    return {r.status, r.output};
}

// Every "[hle]" line of a log but the loader's.
std::string hle_complaints(const std::string& log) {
    std::istringstream lines(log);
    std::string line, bad;
    while (std::getline(lines, line))
        if (line.rfind("[hle]", 0) == 0 && line.find("KVCD caricato") == std::string::npos) bad += line + "\n";
    return bad;
}

// An INPUT script: Play on player 1 at `start`, then the attacker (player 1
// on game port 1, walking right, or player 2 on game port 0, walking left)
// strikes every 20 frames until `end`; the other player stands.
std::string match_script(long start, long end, int port = 1) {
    char item[64];
    std::snprintf(item, sizeof item, "%ld-%ld:1:%x", start, start + 4, PLAY);
    std::string s = item;
    std::snprintf(item, sizeof item, ",%ld-%ld:%d:%x", start + 10, end, port, port == 1 ? RIGHT : LEFT);
    s += item;
    for (long f = start + 100; f + 1 < end; f += 20) {
        std::snprintf(item, sizeof item, ",%ld-%ld:%d:%x", f, f + 1, port, RED);
        s += item;
    }
    return s;
}

std::string nv_path(const Installed& in) { return in.data() + "/saves/VOLTINA_WINS.nv"; }

std::array<int, 2> wins(const Installed& in) {
    const auto nv = read_bytes(nv_path(in));
    if (nv.size() != 10 || nv[0] != 'V' || nv[1] != 'W') return {-1, -1};
    return {nv[2] << 8 | nv[3], nv[4] << 8 | nv[5]};
}

// Stereo frames of a WAV capture (after its 44-byte header) or of raw CD audio.
std::vector<std::array<int16_t, 2>> stereo(const std::vector<uint8_t>& b, size_t from) {
    std::vector<std::array<int16_t, 2>> out;
    for (size_t i = from; i + 4 <= b.size(); i += 4)
        out.push_back({int16_t(b[i] | b[i + 1] << 8), int16_t(b[i + 2] | b[i + 3] << 8)});
    return out;
}

size_t first_sound(const std::vector<std::array<int16_t, 2>>& v, size_t from = 0) {
    for (size_t i = from; i < v.size(); ++i)
        if (v[i][0] || v[i][1]) return i;
    return v.size();
}

// The capture holds the music, scaled by the mixer's CD gain (one half unless
// the settings say otherwise), from `at` for `count` frames, the music read
// from its frame `from`.  A sample may be off by two for the rounding.
struct Gain {
    long num = 1, den = 2;
};
bool music_at(const std::vector<std::array<int16_t, 2>>& wav, size_t at, const std::vector<std::array<int16_t, 2>>& music,
              size_t from, size_t count, Gain g = {}) {
    if (at + count > wav.size() || from + count > music.size()) return false;
    for (size_t n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c) {
            const long want = long(music[from + n][size_t(c)]) * g.num / g.den;
            const long d = long(wav[at + n][size_t(c)]) - want;
            if (d < -2 || d > 2) return false;
        }
    return true;
}

// Where in the music the capture's first sound lies: the tune's first samples
// are too quiet to survive the scaling; the size of the music when not found.
size_t music_offset(const std::vector<std::array<int16_t, 2>>& wav, size_t at,
                    const std::vector<std::array<int16_t, 2>>& music, Gain g = {}) {
    for (size_t from = 0; from < 4000 && from < music.size(); ++from)
        if (music_at(wav, at, music, from, 4000, g)) return from;
    return music.size();
}

}  // namespace

TEST(DemoDisc, OneBinFileHoldsTheDataTrackAndTheMusic) {
    const std::string cue = read_text(DEMO_CUE);
    const auto bin = file((fs::path(DEMO_CUE).parent_path() / "voltina.bin").c_str());
    const auto music = file(DEMO_MUSIC);
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(cue.find("FILE \"voltina.bin\" BINARY"), 0u) << cue;
    EXPECT_EQ(cue.find("FILE", 4), std::string::npos) << "one image file only";
    EXPECT_NE(cue.find("TRACK 01 MODE1/2352"), std::string::npos) << cue;
    EXPECT_NE(cue.find("TRACK 02 AUDIO"), std::string::npos) << cue;
    const long data_sectors = cue_index(cue, "02", 0);
    ASSERT_GT(data_sectors, 16);
    EXPECT_EQ(cue_index(cue, "01", 1), 0);
    EXPECT_EQ(cue_index(cue, "02", 1), data_sectors + long(PREGAP));
    const size_t music_bytes = (music.size() + RAW - 1) / RAW * RAW;
    ASSERT_EQ(bin.size(), (size_t(data_sectors) + PREGAP) * RAW + music_bytes);

    // Every data sector is a proper Mode 1 sector at its own address.
    bool iso_found = false;
    for (long k = 0; k < data_sectors; ++k) {
        const uint8_t* s = bin.data() + size_t(k) * RAW;
        const long a = k + 150;
        const std::array<uint8_t, 16> head = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                                              bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75), 1};
        ASSERT_TRUE(std::equal(head.begin(), head.end(), s)) << "sector " << k;
        const uint32_t e = edc(s, 16 + USER);
        ASSERT_EQ(uint32_t(s[2064] | s[2065] << 8 | s[2066] << 16 | uint32_t(s[2067]) << 24), e) << "EDC of sector " << k;
        ASSERT_TRUE(ecc_ok(s)) << "P/Q parity of sector " << k;
        if (k == 16) iso_found = std::string(reinterpret_cast<const char*>(s + 17), 5) == "CD001";
    }
    EXPECT_TRUE(iso_found) << "no ISO 9660 volume descriptor in sector 16";
    // Then two seconds of silence and the music as it was made.
    const uint8_t* gap = bin.data() + size_t(data_sectors) * RAW;
    EXPECT_TRUE(std::all_of(gap, gap + LEAD_IN_BYTES, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(music.begin(), music.end(), gap + LEAD_IN_BYTES));
}

TEST(DemoDisc, KvinstallCopiesTheTreeAndSplitsTheAudioTrackOut) {
    Installed in;
    install(in);
    for (const char* name : {"KVCD", "STAGE.BIN", "FIGHTERS.BIN", "SPRITES.BIN"}) {
        const auto want = read_bytes(fs::path(DEMO_TREE) / name);
        ASSERT_FALSE(want.empty()) << name;
        EXPECT_TRUE(read_bytes(fs::path(in.data()) / name) == want) << name;
    }
    const auto track = read_bytes(fs::path(in.data()) / "track02.bin");
    const auto music = file(DEMO_MUSIC);
    ASSERT_EQ(track.size(), LEAD_IN_BYTES + (music.size() + RAW - 1) / RAW * RAW);
    EXPECT_TRUE(std::all_of(track.begin(), track.begin() + long(LEAD_IN_BYTES), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(music.begin(), music.end(), track.begin() + long(LEAD_IN_BYTES)));
    EXPECT_TRUE(fs::exists(fs::path(in.data()) / "installed.ok"));
}

// The title waits with the music playing from the CD track; when the track
// has played through, the game starts it again.
TEST(DemoGame, TitleWaitsWhileTheMusicLoops) {
    Installed in;
    install(in);
    const auto music = stereo(file(DEMO_MUSIC), 0);
    const long frames = long(music.size()) / SAMPLES_PER_FRAME + 150;
    const GameRun r = play(in, in.dir.path, "WAV=title.wav SNAP=40 SNAPSTART=40", frames);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(hle_complaints(r.log), "") << r.log;

    const auto wav = stereo(read_bytes(in.dir.path / "title.wav"), 44);
    ASSERT_GT(wav.size(), size_t(frames - 2) * SAMPLES_PER_FRAME);
    const size_t start = first_sound(wav), from = music_offset(wav, start, music);
    ASSERT_LT(start, size_t(50 * SAMPLES_PER_FRAME)) << "the music starts with the game";
    ASSERT_LT(from, music.size()) << "what is heard is not the music";
    EXPECT_TRUE(music_at(wav, start, music, from, music.size() - from - 1)) << "the whole tune, as on the disc";

    // Its second start: within a few frames after the end of the first pass.
    const size_t end = start + music.size() - from;
    bool again = false;
    for (size_t at = end; at < end + 4 * SAMPLES_PER_FRAME && !again; ++at)
        again = music_at(wav, at, music, from, 20 * SAMPLES_PER_FRAME);
    EXPECT_TRUE(again) << "the music does not start again";
    EXPECT_TRUE(fs::exists(in.dir.path / "frames" / "f00040.ppm"));
}

// Player 1 wins a match against a player 2 who stands still, then player 2
// one against player 1: the bars, the
// rounds, the hits' sound effects over the music, and the match win stored in
// nonvolatile storage, where the next run finds it.
TEST(DemoGame, AMatchIsWonAndTheWinCountSurvivesARestart) {
    Installed in;
    install(in);
    const long frames = 2600;
    const GameRun r = play(in, in.dir.path, "WAV=match.wav INPUT=" + match_script(100, frames), frames);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(hle_complaints(r.log), "") << r.log;
    EXPECT_EQ(wins(in), (std::array<int, 2>{1, 0}));

    // Until Play the capture is the music alone; in the fight effects join it.
    const auto music = stereo(file(DEMO_MUSIC), 0);
    const auto wav = stereo(read_bytes(in.dir.path / "match.wav"), 44);
    const size_t start = first_sound(wav), from = music_offset(wav, start, music);
    ASSERT_TRUE(music_at(wav, start, music, from, 60 * SAMPLES_PER_FRAME));
    size_t differing = 0;
    const size_t fight_from = 250 * SAMPLES_PER_FRAME, fight_to = 1300 * SAMPLES_PER_FRAME;
    for (size_t n = fight_from; n < fight_to && start + n < wav.size(); ++n)
        differing += std::abs(wav[start + n][0] - music[from + n][0] / 2) > 2;
    EXPECT_GT(differing, size_t(10 * SAMPLES_PER_FRAME)) << "no sound effects heard in the fight";

    // Next time player 2 on the other pad takes the match.
    const GameRun again = play(in, in.dir.path, "INPUT=" + match_script(100, frames, 0), frames);
    ASSERT_EQ(again.status, 0) << again.log;
    EXPECT_EQ(wins(in), (std::array<int, 2>{1, 1}));
}

// A win count whose check does not fit (a damaged or foreign NV file) is not
// believed: the game counts from zero and writes a good record over it.
TEST(DemoGame, ADamagedWinCountStartsAgainFromZero) {
    Installed in;
    install(in);
    const std::vector<uint8_t> damaged = {'V', 'W', 0x01, 0xF4, 0x00, 0x07, 0x12, 0x34, 0, 0};
    in.dir.write("data/saves/VOLTINA_WINS.nv", std::string(damaged.begin(), damaged.end()));
    const GameRun r = play(in, in.dir.path, "INPUT=" + match_script(100, 2300), 2300);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(wins(in), (std::array<int, 2>{1, 0}));
}

// Play in a round pauses it: the picture stands still and the music stops;
// Play again goes on.
TEST(DemoGame, PlayPausesTheRoundAndTheMusic) {
    Installed in;
    install(in);
    char script[160];
    std::snprintf(script, sizeof script, "100-104:1:%x,200-500:1:%x,300-304:1:%x,400-404:1:%x", PLAY, RIGHT, PLAY, PLAY);
    const GameRun r = play(in, in.dir.path, std::string("WAV=pause.wav SNAP=10 SNAPSTART=320 INPUT=") + script, 480);
    ASSERT_EQ(r.status, 0) << r.log;
    const auto frame = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/f%05d.ppm", n);
        return read_bytes(in.dir.path / name);
    };
    ASSERT_FALSE(frame(320).empty());
    EXPECT_TRUE(frame(320) == frame(390)) << "the paused round moved";
    EXPECT_FALSE(frame(420) == frame(460)) << "the round did not go on after the pause";

    const auto wav = stereo(read_bytes(in.dir.path / "pause.wav"), 44);
    ASSERT_GT(wav.size(), size_t(470) * SAMPLES_PER_FRAME);
    const size_t resumed = first_sound(wav, 320 * SAMPLES_PER_FRAME);
    EXPECT_GE(resumed, size_t(400 * SAMPLES_PER_FRAME)) << "sound during the pause";
    EXPECT_LT(resumed, size_t(410 * SAMPLES_PER_FRAME)) << "the music did not come back";
}

// The texts follow the console's language: the title frames of English,
// Italian and German differ from each other.
TEST(DemoGame, TitleTextsFollowTheLanguageSetting) {
    Installed in;
    install(in);
    std::vector<std::vector<uint8_t>> titles;
    for (int code : {2, 6, 3}) {
        const fs::path work = in.dir.path / std::to_string(code);
        const GameRun r = play(in, work, "SNAP=40 SNAPSTART=40 LANG_SEL=" + std::to_string(code), 41);
        ASSERT_EQ(r.status, 0) << r.log;
        titles.push_back(read_bytes(work / "frames" / "f00040.ppm"));
        ASSERT_FALSE(titles.back().empty());
    }
    EXPECT_FALSE(titles[0] == titles[1]);
    EXPECT_FALSE(titles[0] == titles[2]);
    EXPECT_FALSE(titles[1] == titles[2]);
}

#ifdef KELVARO
// ---- the same disc in the runner, under a private X server ----
namespace {

// Kelvaro with its data folder in the test's folder and HOME there too, so
// the desktop shortcut of the first run lands in the test's folder; the log
// stays in data/log.txt; it runs in the test's folder.  `env` holds further assignments, `args` the
// command-line arguments; `driver`, when given, is a shell snippet run beside
// the runner once its window is there (xdotool keys).
kv_test::ProcessResult kelvaro(const Installed& in, const std::string& env, const std::string& args,
                               const std::string& driver = "") {
    const std::string home = (in.dir.path / "home").string();
    fs::create_directories(home);
    std::string body = "env HOME=" + quote(home) + " KV_DATA=" + quote(in.data()) + " " + env + " " + quote(KELVARO) +
                       " " + args;
    if (!driver.empty())
        body = "(" + body + ") & pid=$!; xdotool search --sync --onlyvisible --name Kelvaro >/dev/null; " + driver +
               "; wait $pid";
    body = "cd " + quote(in.dir.str()) + " || exit 1; " + body;  // frame dumps go to frames/ there
    return run_command("timeout -k 5 240 " + quote(WITH_DISPLAY) + " bash -c " + quote(body));
}

// The gain the capture shows: the ratio at the loudest sample of the music's
// first second, for the alignment at which that ratio fits the whole stretch.
Gain measured_gain(const std::vector<std::array<int16_t, 2>>& wav, size_t at,
                   const std::vector<std::array<int16_t, 2>>& music) {
    size_t loud = 0;
    for (size_t n = 0; n < 44100 && n < music.size(); ++n)
        if (std::abs(music[n][0]) > std::abs(music[loud][0])) loud = n;
    for (size_t from = 0; from < 4000 && from <= loud; ++from) {
        const long m = music[loud][0];
        if (at + loud - from >= wav.size() || m == 0) break;
        const Gain g{long(wav[at + loud - from][0]), m};
        if (g.num != 0 && music_at(wav, at, music, from, 4000, g)) return g;
    }
    return {};
}

std::string runner_log(const Installed& in) { return read_text(fs::path(in.data()) / "log.txt"); }

}  // namespace

// The runner's first run installs the disc given on its command line (the
// audio track cut out of the one BIN file) and the game comes up.
TEST(DemoInRunner, FirstRunInstallsTheDiscAndTheGameStarts) {
    Installed in;
    const std::string shot = (in.dir.path / "title.bmp").string();
    const auto r = kelvaro(in, "KV_FRAMES=120 KV_FAST=1 KV_SHOT=" + quote(shot), quote(DEMO_CUE));
    ASSERT_EQ(r.status, 0) << r.output << runner_log(in);
    EXPECT_TRUE(read_bytes(fs::path(in.data()) / "KVCD") == read_bytes(fs::path(DEMO_TREE) / "KVCD"));
    const auto music = file(DEMO_MUSIC);
    EXPECT_EQ(read_bytes(fs::path(in.data()) / "track02.bin").size(), LEAD_IN_BYTES + (music.size() + RAW - 1) / RAW * RAW);
    EXPECT_TRUE(fs::exists(fs::path(in.data()) / "installed.ok"));
    EXPECT_GT(fs::file_size(shot), 0u);
    EXPECT_NE(runner_log(in).find("[hle] KVCD caricato"), std::string::npos) << runner_log(in);
    EXPECT_EQ(hle_complaints(runner_log(in)), "");
}

// A match played in the runner from the pad script: the music and the hits'
// effects in the WAV capture, the win in the NV file, and the next start of
// the runner finds it and adds the next one.
TEST(DemoInRunner, TheWinCountSurvivesARestartOfTheRunner) {
    Installed in;
    install(in);
    const long frames = 2300;  // the match ends near frame 2150
    const std::string wav_path = (in.dir.path / "match.wav").string();
    const auto r = kelvaro(in, "KV_FRAMES=" + std::to_string(frames) + " KV_FAST=1 WAV=" + quote(wav_path) +
                                   " INPUT=" + match_script(100, frames), "");
    ASSERT_EQ(r.status, 0) << r.output << runner_log(in);
    EXPECT_EQ(hle_complaints(runner_log(in)), "") << runner_log(in);
    EXPECT_EQ(wins(in), (std::array<int, 2>{1, 0}));

    const auto music = stereo(file(DEMO_MUSIC), 0);
    const auto wav = stereo(read_bytes(wav_path), 44);
    const size_t start = first_sound(wav);
    const Gain g = measured_gain(wav, start, music);
    const size_t from = music_offset(wav, start, music, g);
    ASSERT_LT(from, music.size()) << "the capture does not hold the CD track";
    size_t differing = 0;
    for (size_t n = 250 * SAMPLES_PER_FRAME; n < 1300 * SAMPLES_PER_FRAME && start + n < wav.size(); ++n)
        differing += std::abs(wav[start + n][0] - music[from + n][0] * g.num / g.den) > 2;
    EXPECT_GT(differing, size_t(10 * SAMPLES_PER_FRAME)) << "no sound effects over the music";

    const auto again = kelvaro(in, "KV_FRAMES=" + std::to_string(frames) + " KV_FAST=1 INPUT=" + match_script(100, frames), "");
    ASSERT_EQ(again.status, 0) << again.output << runner_log(in);
    EXPECT_EQ(wins(in), (std::array<int, 2>{2, 0}));
}
// Both players on the keyboard, pressed with xdotool while the runner runs in
// real time: player 1 (arrows, Z strikes) starts the match with Return and
// strikes, player 2 (J/L, 1 strikes, 2 jumps) answers.  Player 1's effects
// play on the left channel, player 2's on the right, so the capture shows
// whose keys reached the game.  At the end F1 opens the menu over the round;
// the last frame's screenshot shows it.
TEST(DemoInRunner, BothKeyboardPlayersFightAndTheMenuOpensOverTheRound) {
    Installed in;
    install(in);
    const std::string wav_path = (in.dir.path / "keys.wav").string();
    const std::string shot = (in.dir.path / "menu.bmp").string();
    // The runner reads the keyboard's state once a frame: each press is held
    // for a few frames.
    const std::string driver =
        "tap() { xdotool keydown $1; sleep 0.12; xdotool keyup $1; }; "
        "xdotool search --onlyvisible --name Kelvaro windowfocus --sync >/dev/null 2>&1; sleep 1.5; "
        "tap Return; sleep 2.5; "
        "xdotool keydown Right; sleep 1; for i in 1 2 3 4 5 6; do tap z; sleep 0.3; done; xdotool keyup Right; "
        "xdotool keydown j; sleep 0.5; for i in 1 2 3 4 5 6; do tap 1; sleep 0.2; tap 2; sleep 0.3; done; "
        "xdotool keyup j; sleep 0.5; xdotool key F1";
    const auto r = kelvaro(in, "KV_FRAMES=1100 WAV=" + quote(wav_path) + " KV_SHOT=" + quote(shot), "", driver);
    ASSERT_EQ(r.status, 0) << r.output << runner_log(in);
    EXPECT_EQ(hle_complaints(runner_log(in)), "") << runner_log(in);
    EXPECT_GT(fs::file_size(shot), 0u);

    const auto music = stereo(file(DEMO_MUSIC), 0);
    const auto wav = stereo(read_bytes(wav_path), 44);
    const size_t start = first_sound(wav);
    const Gain g = measured_gain(wav, start, music);
    const size_t from = music_offset(wav, start, music, g);
    ASSERT_LT(from, music.size()) << "the capture does not hold the CD track";
    // What is left after taking the music away: the effects, louder on the
    // side of the player who made them.
    size_t left = 0, right = 0;
    for (size_t n = 0; start + n < wav.size() && from + n < music.size(); ++n) {
        const long l = std::abs(wav[start + n][0] - music[from + n][0] * g.num / g.den);
        const long rr = std::abs(wav[start + n][1] - music[from + n][1] * g.num / g.den);
        if (l > 200 && l > 2 * rr) ++left;
        if (rr > 200 && rr > 2 * l) ++right;
    }
    EXPECT_GT(left, size_t(SAMPLES_PER_FRAME)) << "player 1's keys made no sound";
    EXPECT_GT(right, size_t(SAMPLES_PER_FRAME)) << "player 2's keys made no sound";
}
// F5 in a round saves the machine, F9 later loads it: the frames that follow
// the load are the frames that followed the save.  The pads are scripted by
// frame (both players walk from frame 110 on), so the game sees the same input
// both times; the keyboard stays idle but for the two keys.
TEST(DemoInRunner, FramesAfterALoadAreTheFramesAfterTheSave) {
    Installed in;
    install(in);
    char script[96];
    std::snprintf(script, sizeof script, "100-104:1:%x,110-2000:1:%x,110-2000:0:%x", PLAY, RIGHT, LEFT);
    const std::string driver =
        "sleep 5; xdotool key F5; sleep 1.5; mv frames saved; mkdir frames; sleep 1; xdotool key F9; sleep 2";
    const fs::path work = in.dir.path;
    fs::create_directories(work / "frames");
    const auto r = kelvaro(in, "KV_FRAMES=650 SNAP=5 SNAPSTART=150 INPUT=" + std::string(script), "",
                           driver);
    ASSERT_EQ(r.status, 0) << r.output << runner_log(in);
    int compared = 0;
    for (const auto& e : fs::directory_iterator(work / "frames")) {
        const fs::path before = work / "saved" / e.path().filename();
        if (!fs::exists(before)) continue;
        ++compared;
        EXPECT_TRUE(read_bytes(before) == read_bytes(e.path())) << e.path().filename() << " differs after the load";
    }
    EXPECT_GE(compared, 5) << "too few frames after the load to compare";
}
#endif
