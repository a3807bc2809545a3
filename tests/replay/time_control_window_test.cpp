// Time control in the real runner, in a window of a private X server, with
// scripted passes (KV_FRAMES, KV_PLAY_AT, KV_HOTKEYS, KV_HOLD) so that every
// figure is counted in passes and frames, never in guessed times.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "files.h"
#include "process.h"
#include "replay/replay_file.h"

namespace {

using kv_test::le32;

using kv_test::fs::path;
using kv_test::quote;
using kv_test::read_bytes;
using kv_test::read_text;
using kv_test::run_command;
using kv_test::TempDir;

// The centre pixel of a 24-bit screenshot, 0xRRGGBB; 0xFFFFFFFF when unreadable.
uint32_t centre(const path& bmp) {
    const auto b = read_bytes(bmp);
    if (b.size() < 54) return 0xFFFFFFFFu;
    const int w = int(le32(b, 18)), h = int(le32(b, 22));
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    const size_t o = 54 + size_t(h - 1 - h / 2) * row + size_t(w / 2) * 3;
    if (o + 3 > b.size()) return 0xFFFFFFFFu;
    return uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 1]) << 8 | b[o];
}

// A copy of the program in a folder of its own with its kv.ini.
struct Runner {
    TempDir dir;
    path data;
    explicit Runner(const std::string& ini) {
        kv_test::fs::copy_file(KELVARO, dir.path / "Kelvaro");
        data = dir.path / "data";
        kv_test::fs::create_directories(data);
        dir.write("kv.ini", ini);
    }
    void program(const std::string& hunk) {
        kv_test::fs::copy_file(hunk, data / "KVCD", kv_test::fs::copy_options::overwrite_existing);
        dir.write("data/installed.ok", "");
    }
    std::string log() const { return read_text(data / "log.txt"); }
    kv_test::ProcessResult run(const std::string& env, const std::string& args = "") const {
        return run_command("cd " + quote(dir.str()) +
                           " && env -u KV_STDERR -u KV_FRAMES -u KV_SHOT -u KV_FAST -u KV_HOLD -u KV_REPLAY KV_DATA=" +
                           quote(data.string()) + " " + env + " timeout -s KILL 200 ./Kelvaro " + args);
    }
};

std::string ini_with(int runahead, int rewind = 30) {
    return "[video]\nrunahead = " + std::to_string(runahead) + "\n[sistema]\nrewind = " + std::to_string(rewind) + "\n";
}

constexpr int PLAY_AT = 20;
constexpr int F4_KEY = 61;
constexpr uint32_t RED = 0xFF0000, BLUE = 0x0000FF;

// The first pass whose picture shows the change, looking at passes
// PLAY_AT .. PLAY_AT + 8 one run each.
int first_changed_pass(int runahead) {
    Runner r(ini_with(runahead));
    r.program(LAG_HUNK);
    for (int pass = PLAY_AT; pass <= PLAY_AT + 8; ++pass) {
        const path shot = r.dir.path / ("p" + std::to_string(pass) + ".bmp");
        // A pass that overran its 20 ms on a loaded machine drops run-ahead
        // frames (and says so in the log): such a run is made again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            kv_test::fs::remove(shot);
            const auto out = r.run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_PLAY_AT=" + std::to_string(PLAY_AT) +
                                   " KV_FRAMES=" + std::to_string(pass) + " KV_SHOT=" + quote(shot.string()));
            EXPECT_EQ(out.status, 0) << out.output << r.log();
            if (r.log().find("[run-ahead]") == std::string::npos) break;
        }
        const uint32_t c = centre(shot);
        EXPECT_TRUE(c == RED || c == BLUE) << std::hex << c << " at pass " << std::dec << pass;
        if (c == RED) return pass;
    }
    return -1;
}

TEST(RunAhead, TheChangeAppearsNPassesEarlier) {
    const int without = first_changed_pass(0);
    ASSERT_GT(without, PLAY_AT) << "the lag is seen without run-ahead";
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(first_changed_pass(n), without - n) << "runahead = " << n;
}

// The stereo frames that are not silence: the disk driver pads with silence
// whenever the queue runs dry, at moments that depend on the host, so the
// streams are compared without any silent frame.
std::vector<uint32_t> sounding(const std::vector<uint8_t>& raw, size_t from) {
    std::vector<uint32_t> out;
    for (size_t i = from; i + 4 <= raw.size(); i += 4)
        if (uint32_t v = le32(raw, i)) out.push_back(v);
    return out;
}

TEST(RunAhead, SoundIsTheSoundWithout) {
    std::vector<uint8_t> wav[2], disk[2];
    // At real-time pace (no KV_FAST): the device plays as fast as the frames
    // come, so all but the last few frames reach it before the program ends.
    for (int i = 0; i < 2; ++i) {
        Runner r(ini_with(i == 0 ? 0 : 3));
        r.program(LAG_HUNK);
        const path raw = r.dir.path / "sound.raw", capture = r.dir.path / "sound.wav";
        const auto out = r.run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(raw.string()) + " WAV=" +
                               quote(capture.string()) + " KV_PLAY_AT=" + std::to_string(PLAY_AT) + " KV_FRAMES=120");
        ASSERT_EQ(out.status, 0) << out.output << r.log();
        disk[i] = read_bytes(raw);
        wav[i] = read_bytes(capture);
    }
    // The mixed frames, exactly: 120 frames of 882 stereo samples.
    ASSERT_EQ(wav[0].size(), 44u + 120 * 882 * 4);
    EXPECT_TRUE(wav[0] == wav[1]) << "the mixed sound with run-ahead differs";
    // What the audio device played: the same sound, whatever silence the
    // device put between.
    const auto a = sounding(disk[0], 0), b = sounding(disk[1], 0);
    const size_t common = std::min(a.size(), b.size());
    ASSERT_GT(common, size_t(80 * 882)) << "most of the run reached the device";
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + long(common), b.begin())) << "the device played other sound";
}

// The largest step between neighbouring samples of either channel, over
// stereo frames 0xRRRRLLLL.
int largest_step(const std::vector<uint32_t>& frames, size_t from = 0, size_t to = SIZE_MAX) {
    int most = 0;
    for (size_t i = from + 1; i < std::min(to, frames.size()); ++i)
        for (int shift : {0, 16}) {
            const int a = int16_t(frames[i - 1] >> shift), b = int16_t(frames[i] >> shift);
            most = std::max(most, std::abs(a - b));
        }
    return most;
}

// Over a steady tone at real-time pace, the sound stops and starts again or
// goes over into sped-up sound, and no edge (nor any pass between) makes a
// step much larger than the tone's own.  Sound cut at an edge joins two
// moments of the wave and steps by up to twice its height.
TEST(TimeControl, SoundHasNoStepAtAnyEdge) {
    struct Case {
        const char* what;
        std::string env;
    };
    const Case cases[] = {
        {"fast-forward, F4 held for a second", "KV_HOLD=51-100:" + std::to_string(F4_KEY)},
        {"rewind, F3 held", "KV_HOLD=51-70:60"},
        {"a pause (P) and its end", "KV_HOTKEYS=51:19,71:19"},
        // A device that takes everything at once leaves nothing queued at the
        // stop: the fade starts from the last frame it took.
        {"a pause after the device took all there was", "SDL_DISKAUDIODELAY=0 KV_HOTKEYS=51:19,71:19"},
        {"the menu opened (F1) and closed (Esc)", "KV_KEYS=51:58,71:41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A host too busy to run the audio device's thread for about a second
        // fills the queue to its ceiling, and the runner then skips a frame's
        // sound (and says so): such a run says nothing about the edges, so it
        // is run again, up to three times.
        for (int attempt = 1;; ++attempt) {
            Runner r(ini_with(0));
            r.program(LAG_HUNK);
            const path raw = r.dir.path / "sound.raw", wav = r.dir.path / "sound.wav";
            const auto out = r.run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(raw.string()) + " WAV=" +
                                   quote(wav.string()) + " KV_FRAMES=150 " + c.env);
            ASSERT_EQ(out.status, 0) << out.output << r.log();
            if (r.log().find("[audio] il dispositivo audio è indietro") != std::string::npos && attempt < 3) {
                std::printf("attempt %d: the audio device fell behind by 0.8 s; again\n", attempt);
                continue;
            }
            const auto heard = sounding(read_bytes(raw), 0);
            ASSERT_GT(heard.size(), size_t(90 * 882)) << "most of the run reached the device";
            // The tone as mixed in the frames before the edge, the first one
            // (the tone starting) left out.
            const int natural = largest_step(sounding(read_bytes(wav), 44), 882, 40 * 882);
            ASSERT_GT(natural, 0) << "the tone is heard";
            const int worst = largest_step(heard);
            std::printf("%s: largest step %d heard, %d in the tone itself\n", c.what, worst, natural);
            // Blending two moments of the wave, or fading it, over 128 samples
            // adds at most 2/129 of its height (about 160 here) to the tone's
            // own steps.
            if (worst > natural + natural / 3) {
                size_t at = 1;
                while (at < heard.size() && largest_step(heard, at - 1, at + 1) != worst) ++at;
                std::string around;
                for (size_t i = at >= 12 ? at - 12 : 0; i < std::min(heard.size(), at + 12); ++i)
                    around += " " + std::to_string(int16_t(heard[i])) + "/" + std::to_string(int16_t(heard[i] >> 16));
                ADD_FAILURE() << "a step of " << worst << " at heard frame " << at << " of " << heard.size()
                              << "; the samples around it (left/right):" << around << "\n"
                              << r.log();
            }
            break;
        }
    }
}

#ifdef DEMO_CUE
// The demo game installed once for these cases.
class DemoRunner : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new TempDir;
        const auto r = run_command(quote(KVINSTALL) + " " + quote(DEMO_CUE) + " " + quote((demo->path / "data").string()));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    // One frame a pass: no skipping of loading pauses or waits.
    static std::unique_ptr<Runner> runner(int runahead = 0) {
        auto r = std::make_unique<Runner>(ini_with(runahead) + "[remaster]\nskip_intro = 0\nskip_waits = 0\nfast_load = 0\n");
        kv_test::fs::remove_all(r->data);
        kv_test::fs::copy(demo->path / "data", r->data, kv_test::fs::copy_options::recursive);
        return r;
    }
    static std::string digest(const std::string& log) {
        const size_t at = log.rfind("digest=");
        return at == std::string::npos ? "" : log.substr(at + 7, 16);
    }
    static long frames(const std::string& log) {
        const size_t at = log.rfind("[fine] frame del gioco ");
        return at == std::string::npos ? -1 : std::atol(log.c_str() + at + 23);
    }
    static TempDir* demo;
};
TempDir* DemoRunner::demo = nullptr;

constexpr int F3 = 60, F4 = 61, F6 = 63, P_KEY = 19, F8 = 65;

// Ten seconds of a match, then F3 held for two seconds (100 passes): the
// machine at the release is the one of 100 frames before, and it plays on
// from there as that one did.
TEST_F(DemoRunner, RewindReturnsToTheFrameOfTwoSecondsBeforeAndPlaysOnFromIt) {
    struct Run {
        std::string digest, shot;
    };
    auto run = [&](int frames_, const std::string& env) {
        auto r = runner();
        const path bmp = r->dir.path / "shot.bmp";
        const auto out = r->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_DIGEST=1 KV_PLAY_AT=100 KV_FRAMES=" +
                                std::to_string(frames_) + " KV_SHOT=" + quote(bmp.string()) + " " + env);
        EXPECT_EQ(out.status, 0) << out.output << r->log();
        const auto picture = read_bytes(bmp);
        return Run{digest(r->log()), std::string(picture.begin(), picture.end())};
    };
    const std::string hold = "KV_HOLD=501-600:" + std::to_string(F3);
    const Run back = run(600, hold), before = run(400, "");
    ASSERT_EQ(back.digest.size(), 16u);
    EXPECT_EQ(back.digest, before.digest) << "the machine at the release";
    EXPECT_TRUE(back.shot == before.shot) << "the picture at the release";
    const Run on = run(800, hold), plain = run(600, "");
    EXPECT_EQ(on.digest, plain.digest) << "200 frames after the release";
    EXPECT_NE(plain.digest, before.digest);
}

// F4 held for 50 passes runs up to eight frames a pass; P then F6 three
// times runs exactly three frames.
TEST_F(DemoRunner, FastForwardAndFrameAdvanceCountFrames) {
    auto r = runner();
    auto out = r->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_FRAMES=100 KV_HOLD=51-100:" + std::to_string(F4));
    ASSERT_EQ(out.status, 0) << out.output << r->log();
    const long fast = frames(r->log());
    std::printf("fast-forward: %ld frames in 100 passes, 50 of them with F4 held\n", fast);
    EXPECT_GT(fast, 50 + 50 * 2);
    EXPECT_LE(fast, 50 + 50 * 8);

    r = runner();
    out = r->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_FRAMES=80 KV_HOTKEYS=50:" + std::to_string(P_KEY) +
                 ",60:" + std::to_string(F6) + ",61:" + std::to_string(F6) + ",70:" + std::to_string(F6));
    ASSERT_EQ(out.status, 0) << out.output << r->log();
    EXPECT_EQ(frames(r->log()), 49 + 3) << "paused at pass 50, three frames advanced";
}


// A smaller screen, the sharp filter and no rewind ring: the long runs below
// go about three times as fast, and none of these changes the machine.
std::unique_ptr<Runner> quick_runner(const path& demo_data) {
    auto r = std::make_unique<Runner>(
        "[video]\nfilter = 0\npanels = 0\n[sistema]\nrewind = 0\n[remaster]\nskip_intro = 0\nskip_waits = 0\n"
        "fast_load = 0\n");
    kv_test::fs::remove_all(r->data);
    kv_test::fs::copy(demo_data, r->data, kv_test::fs::copy_options::recursive);
    return r;
}

// The one replay in a data folder's replays folder, or an empty path.
path only_replay(const path& data) {
    path found;
    int n = 0;
    std::error_code ec;
    for (const auto& e : kv_test::fs::directory_iterator(data / "replays", ec))
        if (e.path().extension() == ".kvr") found = e.path(), ++n;
    return n == 1 ? found : path();
}

// A 2,000-frame match recorded in the runner with both keyboard players
// driven by xdotool (F8 starts and stops the recording), then played back by
// the runner (--replay) and by kvheadless (KV_REPLAY): both end in the same
// machine.
TEST_F(DemoRunner, MatchRecordedWithBothKeyboardPlayersPlaysBackToTheSameMachine) {
    auto rec = quick_runner(demo->path / "data");
    const std::string env = "SDL_AUDIODRIVER=dummy KV_FAST=1 KV_PLAY_AT=100 KV_FRAMES=2200 KV_HOTKEYS=150:" +
                            std::to_string(F8) + ",2150:" + std::to_string(F8);
    // Keys go to the window once the machine runs, until the program ends.
    const std::string script =
        "cd " + quote(rec->dir.str()) + " && (env -u KV_HOLD -u KV_REPLAY KV_DATA=" + quote(rec->data.string()) +
        " " + env + " timeout -s KILL 200 ./Kelvaro >run.txt 2>&1; echo $? >rc) & "
        "cd " + quote(rec->dir.str()) + "; for i in $(seq 600); do grep -q KVCD data/log.txt 2>/dev/null && "
        "win=$(xwininfo -root -tree | grep -F '\"Kelvaro CD32' | awk '{print $1}' | head -n 1); "
        "[ -n \"$win\" ] && xwininfo -id \"$win\" | grep -q IsViewable && break; win=; sleep 0.1; done; "
        "xdotool windowfocus --sync \"$win\"; "
        "while [ ! -e rc ]; do xdotool keydown Right z l; sleep 0.05; xdotool keyup z keydown 1; sleep 0.05; "
        "xdotool keyup Right l 1 keydown Left x j 2; sleep 0.05; xdotool keyup Left x j 2 keydown Up i; "
        "sleep 0.03; xdotool keyup Up i; done; cat rc";
    const auto recording = run_command(script);
    const path kvr = only_replay(rec->data);
    ASSERT_FALSE(kvr.empty()) << recording.output << rec->log();
    Replay replay;
    ASSERT_EQ(replay_read_file(kvr.c_str(), 0, replay), ReplayError::none);
    ASSERT_EQ(replay.frames(), 2000u) << rec->log();
    int pressed[2] = {0, 0};
    for (uint32_t f = 0; f < replay.frames(); ++f)
        for (int port = 0; port < 2; ++port) pressed[port] += replay.pads[f * 2 + port] != 0;
    std::printf("frames with keys: %d on game port 0, %d on game port 1\n", pressed[0], pressed[1]);
    EXPECT_GT(pressed[0], 0) << "player 2's keys reached the recording";
    EXPECT_GT(pressed[1], 0) << "player 1's keys reached the recording";

    auto r = quick_runner(demo->path / "data");
    const auto out = r->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_DIGEST=1 KV_FRAMES=2000", "--replay " + quote(kvr.string()));
    ASSERT_EQ(out.status, 0) << out.output << r->log();
    EXPECT_NE(r->log().find("[replay] riproduco"), std::string::npos) << r->log();
    // F8 at pass 150 comes before that pass's frame: 149 frames had run.
    EXPECT_EQ(frames(r->log()) - long(replay.frames()), 149) << "the replay began where the recording did";
    const std::string runner_digest = digest(r->log());
    const auto headless = run_command("env KV_DIGEST=1 KV_REPLAY=" + quote(kvr.string()) + " " + quote(KVHEADLESS) +
                                      " " + quote((demo->path / "data").string()));
    ASSERT_EQ(headless.status, 0) << headless.output;
    ASSERT_EQ(runner_digest.size(), 16u) << r->log();
    EXPECT_EQ(runner_digest, digest(headless.output));
}

// The EXTRA tab lists the replays newest first.  A damaged one is refused
// with the reason in the menu and the machine stays as it was; Enter on the
// good one plays it.
TEST_F(DemoRunner, ExtraTabRefusesADamagedReplayAndPlaysAGoodOne) {
    const path good = demo->path / ("extra_" + std::to_string(::getpid()) + ".kvr");
    const auto recorded = run_command("env INPUT=100-104:1:20000 KV_RECORD=" + quote(good.string()) + " " +
                                      quote(KVHEADLESS) + " " + quote((demo->path / "data").string()) + " 300");
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    auto bytes = read_bytes(good);
    ASSERT_GT(bytes.size(), 100u);
    kv_test::fs::remove(good);
    auto with_replays = [&] {
        auto r = quick_runner(demo->path / "data");
        r->dir.write("data/replays/kv_20270104_120000.kvr", std::string(bytes.begin(), bytes.end()));
        auto damaged = bytes;
        damaged[damaged.size() / 2] ^= 0x5A;
        r->dir.write("data/replays/kv_20991231_235959.kvr", std::string(damaged.begin(), damaged.end()));
        return r;
    };
    const std::string open_extra = "KV_HOTKEYS=20:58,21:75,22:75,23:75";  // F1, then Page Up three times: EXTRA
    auto r = with_replays();
    const path shot = r->dir.path / "refused.bmp";
    auto out = r->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_DIGEST=1 KV_FRAMES=30 KV_SHOT=" + quote(shot.string()) +
                      " " + open_extra + ",24:40");
    ASSERT_EQ(out.status, 0) << out.output << r->log();
    EXPECT_NE(r->log().find("[replay] il replay è danneggiato"), std::string::npos) << r->log();
    EXPECT_EQ(r->log().find("[replay] riproduco"), std::string::npos) << r->log();
    if (const char* keep = std::getenv("KV_KEEP_SHOTS"))
        kv_test::fs::copy_file(shot, path(keep) / "extra_refused.bmp", kv_test::fs::copy_options::overwrite_existing);
    const std::string refused = digest(r->log());
    auto same = with_replays();
    out = same->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_DIGEST=1 KV_FRAMES=30 " + open_extra);
    ASSERT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(refused, digest(same->log())) << "the refusal changed the machine";

    auto play = with_replays();
    out = play->run("SDL_AUDIODRIVER=dummy KV_FAST=1 KV_DIGEST=1 KV_FRAMES=60 " + open_extra + ",24:81,25:40");
    ASSERT_EQ(out.status, 0) << out.output << play->log();
    EXPECT_NE(play->log().find("[replay] riproduco"), std::string::npos) << play->log();
    EXPECT_NE(play->log().find("kv_20270104_120000.kvr"), std::string::npos) << play->log();
}
#endif

}  // namespace
