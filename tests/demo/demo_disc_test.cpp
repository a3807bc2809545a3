// The demo disc as a player gets it: one BIN file with a data track and a CD
// audio track, installed by kvinstall and played by kvheadless with scripted
// pads, its sound captured as WAV and its frames dumped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
constexpr unsigned RIGHT = 0x1, PLAY = 0x20000, RED = 0x400000;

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

// An INPUT script: Play on player 1 at `start`, then player 1 walks right
// and strikes every 20 frames until `end`; player 2 stands.
std::string match_script(long start, long end) {
    std::string s = std::to_string(start) + "-" + std::to_string(start + 4) + ":1:" + [] {
        char b[16];
        std::snprintf(b, sizeof b, "%x", PLAY);
        return std::string(b);
    }();
    char item[64];
    std::snprintf(item, sizeof item, ",%ld-%ld:1:%x", start + 10, end, RIGHT);
    s += item;
    for (long f = start + 100; f + 1 < end; f += 20) {
        std::snprintf(item, sizeof item, ",%ld-%ld:1:%x", f, f + 1, RED);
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

// The capture holds the music at the mixer's CD gain of one half from `at`
// for `count` frames, the music read from its frame `from`.
bool music_at(const std::vector<std::array<int16_t, 2>>& wav, size_t at, const std::vector<std::array<int16_t, 2>>& music,
              size_t from, size_t count) {
    if (at + count > wav.size() || from + count > music.size()) return false;
    for (size_t n = 0; n < count; ++n)
        for (int c = 0; c < 2; ++c)
            if (wav[at + n][size_t(c)] != music[from + n][size_t(c)] / 2) return false;
    return true;
}

// Where in the music the capture's first sound lies: the tune's first samples
// are too quiet to survive the halving; the size of the music when not found.
size_t music_offset(const std::vector<std::array<int16_t, 2>>& wav, size_t at,
                    const std::vector<std::array<int16_t, 2>>& music) {
    for (size_t from = 0; from < 4000 && from < music.size(); ++from)
        if (music_at(wav, at, music, from, 4000)) return from;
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

// Player 1 wins a match against a player 2 who stands still: the bars, the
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
        differing += wav[start + n][0] != music[from + n][0] / 2;
    EXPECT_GT(differing, size_t(10 * SAMPLES_PER_FRAME)) << "no sound effects heard in the fight";

    const GameRun again = play(in, in.dir.path, "INPUT=" + match_script(100, frames), frames);
    ASSERT_EQ(again.status, 0) << again.log;
    EXPECT_EQ(wins(in), (std::array<int, 2>{2, 0}));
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
