// The program Kelvaro itself, in a window of a private X server: 68k test
// programs booted as KVCD from a KV_DATA folder, keys sent with xdotool,
// sound through SDL's disk driver, screenshots read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

using kv_test::fs::path;
using kv_test::quote;
using kv_test::read_bytes;
using kv_test::read_text;
using kv_test::run_command;
using kv_test::TempDir;

namespace {

using kv_test::le32;

std::string hunk(const char* name) { return std::string(FE_HUNKS) + "/" + name + ".hunk"; }

// A copy of the program in a folder of its own (its kv.ini lives beside
// it), with a data folder holding `program` as KVCD.
struct Install {
    TempDir dir;
    path data;
    explicit Install(const std::string& program) {
        kv_test::fs::copy_file(KELVARO, dir.path / "Kelvaro");
        data = dir.path / "data";
        kv_test::fs::create_directories(data);
        if (!program.empty()) kv_test::fs::copy_file(program, data / "KVCD");
        kv_test::fs::path ok = data / "installed.ok";
        dir.write("data/installed.ok", "");
    }
    std::string log() const { return read_text(data / "log.txt"); }
    // The shell words that start the program with env in front.
    // A program that hangs is killed after 90 s, so no test waits forever.
    std::string start(const std::string& env) const {
        return "cd " + quote(dir.str()) + " || exit 1; env -u KV_STDERR -u KV_FRAMES -u KV_SHOT -u KV_FAST KV_DATA=" +
               quote(data.string()) + " SDL_AUDIODRIVER=dummy " + env + " timeout -s KILL 90 ./Kelvaro";
    }
    // Runs the program to its end; status in .status.
    kv_test::ProcessResult run(const std::string& env) const { return run_command("timeout 120 sh -c " + quote(start(env))); }
    // Runs it in the background, then `before` (shell, with $win the
    // window once it exists), waits for its end, then `after`; prints
    // "rc=<status>".
    // The window is found by its title in the window tree (xdotool's search
    // does not read SDL's UTF-8 titles).
    kv_test::ProcessResult drive(const std::string& env, const std::string& before, const std::string& after = ":",
                                 const std::string& title = "Kelvaro CD32 [F1 settings]") const {
        // Only once the machine has been started (its first log line) is
        // the window the final one: a window tried for OpenGL may come first.
        // A window is named before it is mapped; keys need it on screen.
        const std::string find = "for i in $(seq 600); do grep -q KVCD data/log.txt 2>/dev/null && win=$(xwininfo -root -tree | grep -F " +
                                 quote("\"" + title + "\":") +
                                 " | awk '{print $1}' | head -n 1); [ -n \"$win\" ] && xwininfo -id \"$win\" | grep -q IsViewable && break; "
                                 "win=; sleep 0.1; done";
        const std::string s = start(env) + " & pid=$!; " + find + "; echo window=$win; " + before + "; wait $pid; rc=$?; " + after + "; echo rc=$rc";
        return run_command("timeout 120 sh -c " + quote(s));
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int rc_of(const std::string& out) {
    const auto p = out.rfind("rc=");
    return p == std::string::npos ? -1 : std::atoi(out.c_str() + p + 3);
}

TEST(Program, FramesRunExactlyThenAnOrderlyEnd) {
    Install in(hunk("fe_forever"));
    const auto r = in.run("KV_FRAMES=100 KV_FAST=1");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string log = in.log();
    EXPECT_TRUE(has(log, "[fine] frame del gioco 100, menu del gioco in memoria: 0\n")) << log;
    EXPECT_TRUE(has(read_text(in.dir.path / "kv.ini"), "; Kelvaro CD32 - impostazioni (F1 nel gioco)\n"));
    EXPECT_TRUE(kv_test::fs::exists(in.data / "saves" / "avvio.kvs"));
}

TEST(Program, WithoutOpenGLTheRendererPathIsLogged) {
    Install in(hunk("fe_forever"));
    const auto r = in.run("KV_NOGL=1 KV_FRAMES=3 KV_FAST=1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(in.log(), "[video] OpenGL 3.3 non disponibile: uso SDL_Renderer senza filtri\n")) << in.log();
}

TEST(Program, StderrSwitchLeavesTheLogFileAlone) {
    Install in(hunk("fe_forever"));
    in.dir.write("data/log.txt", "earlier run\n");
    const auto r = in.run("KV_STDERR=1 KV_FRAMES=3 KV_FAST=1");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.output, "[fine] frame del gioco 3")) << r.output;
    EXPECT_EQ(in.log(), "earlier run\n");
}

TEST(Program, AGameThatCannotStartIsToldInABox) {
    struct Case {
        const char* what;
        bool garbage;
        const char* reason;
    };
    for (const Case& c : {Case{"no KVCD", false, "KVCD not found in "},
                          Case{"KVCD is no program", true, "The game program (KVCD) in "}}) {
        SCOPED_TRACE(c.what);
        Install in("");
        if (c.garbage) in.dir.write("data/KVCD", "this is not a hunk file");
        // The box is the window titled exactly "Kelvaro CD32"; Return closes it.
        const auto r = in.drive("KV_FRAMES=50",
                                "xdotool windowfocus --sync \"$win\"; xdotool key Return", ":",
                                "Kelvaro CD32");
        EXPECT_EQ(rc_of(r.output), 1) << r.output;
        EXPECT_TRUE(has(in.log(), c.reason)) << in.log();
        EXPECT_FALSE(has(in.log(), "[fine]"));
    }
}

// Player 1 holds Z (Red) and Right, player 2 holds 2 (Blue): the program
// reads both pads through lowlevel and exits with what it saw.
TEST(Program, KeyboardReachesThePadsTheGameReads) {
    Install in(hunk("fe_pad_echo"));
    const auto r = in.drive("", "xdotool windowfocus --sync \"$win\"; xdotool keydown z Right 2",
                            "xdotool keyup z Right 2");
    EXPECT_EQ(rc_of(r.output), 0) << r.output;
    const uint32_t want = (0x40u << 8 | 0x1u) << 16 | (0x80u << 8);
    EXPECT_TRUE(has(in.log(), "d0=" + std::to_string(int32_t(want)) + "\n")) << in.log();
    EXPECT_TRUE(has(in.log(), "[fine]"));
}

// Without a window manager under the test's X server nothing resizes the
// window, so the test reads the state SDL reports to the program's log.
TEST(Program, FullscreenSettingAppliesAtStart) {
    struct Case {
        const char* ini;
        const char* line;
    };
    for (const Case& c : {Case{"[video]\nfullscreen = 1\n", "[video] schermo intero: 1\n"},
                          Case{"[video]\nfullscreen = 0\n", "[video] schermo intero: 0\n"}}) {
        Install in(hunk("fe_forever"));
        in.dir.write("kv.ini", c.ini);
        const auto r = in.run("KV_FRAMES=3 KV_FAST=1");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(has(in.log(), c.line)) << in.log();
    }
}

// The sound queued on the device is the sound the machine mixed: the disk
// driver's file holds the machine's own capture, apart from the silence the
// device plays while its queue is empty.
TEST(Program, TheDeviceGetsTheMachinesSound) {
    Install in(hunk("fe_forever"));
    const path out = in.data / "device.raw", wav = in.data / "machine.wav";
    const auto r = in.run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(out.string()) + " WAV=" +
                          quote(wav.string()) + " KV_FRAMES=100");
    ASSERT_EQ(r.status, 0) << r.output;
    auto frames = [](const std::vector<uint8_t>& b, size_t from) {
        std::vector<uint32_t> v;  // stereo frames, silent ones left out
        for (size_t o = from; o + 4 <= b.size(); o += 4)
            if (uint32_t f = le32(b, o)) v.push_back(f);
        return v;
    };
    const auto device = frames(read_bytes(out), 0);
    const auto machine = frames(read_bytes(wav), 44);
    ASSERT_GT(machine.size(), 44100u);  // about two seconds of a square wave
    ASSERT_GT(device.size(), machine.size() / 2) << "most of the sound reached the device";
    ASSERT_LE(device.size(), machine.size());
    EXPECT_TRUE(std::equal(device.begin(), device.end(), machine.begin()));
}

// Without sound the game still runs, paced by the clock: no audio system at
// all, and a device that never takes what is queued.
TEST(Program, TheGameRunsWhateverTheSoundDoes) {
    struct Case {
        const char* what;
        const char* env;
        const char* line;
    };
    for (const Case& c : {Case{"no audio system", "SDL_AUDIODRIVER=none", "[audio] "},
                          Case{"a device that does not drain", "SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=100000",
                               "[audio] il dispositivo audio non prende il suono"}}) {
        SCOPED_TRACE(c.what);
        Install in(hunk("fe_forever"));
        std::string env = std::string(c.env) + " SDL_DISKAUDIOFILE=" + quote((in.data / "out.raw").string()) + " KV_FRAMES=60";
        const auto r = in.run(env);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(has(in.log(), "[fine] frame del gioco 60,")) << in.log();
        EXPECT_TRUE(has(in.log(), c.line)) << in.log();
    }
}

struct Bmp {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
    uint32_t at(int x, int y) const {  // 0x00RRGGBB, y from the top
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        const size_t o = 54 + size_t(h - 1 - y) * row + size_t(x) * 3;
        return uint32_t(bytes[o + 2]) << 16 | uint32_t(bytes[o + 1]) << 8 | bytes[o];
    }
};
Bmp load_bmp(const path& p) {
    Bmp b;
    b.bytes = read_bytes(p);
    if (b.bytes.size() < 54) return b;
    b.w = int(le32(b.bytes, 18));
    b.h = int(le32(b.bytes, 22));
    return b;
}

TEST(Program, RendererScreenshotsAndAReusedName) {
    Install in(hunk("fe_forever"));
    const path shot = in.data / "shot.bmp";
    for (int run = 0; run < 2; ++run) {
        const auto r = in.run("KV_FRAMES=5 KV_FAST=1 KV_SHOT=" + quote(shot.string()));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    for (const path& p : {shot, in.data / "shot_2.bmp"}) {
        SCOPED_TRACE(p.string());
        const Bmp b = load_bmp(p);
        ASSERT_EQ(b.w, 1600);
        ASSERT_EQ(b.h, 900);
        EXPECT_EQ(b.at(800, 450), 0x00FF00u);  // the program's green background
        EXPECT_EQ(b.at(10, 450), 0u);          // the bars beside the 4:3 picture
        EXPECT_EQ(b.at(1590, 450), 0u);
    }
}

TEST(Program, F12TwiceKeepsBothScreenshots) {
    Install in(hunk("fe_pad_echo"));
    // Both shots are on disc before the keys that end the program go down.
    const auto r = in.drive("", "xdotool windowfocus --sync \"$win\"; xdotool key F12 F12; for i in $(seq 1200); do "
                            "[ $(ls data/screenshot 2>/dev/null | wc -l) -ge 2 ] && break; sleep 0.1; done; "
                            "xdotool keydown z 2",
                            "xdotool keyup z 2");
    EXPECT_EQ(rc_of(r.output), 0) << r.output;
    int bmps = 0;
    for (const auto& e : kv_test::fs::directory_iterator(in.data / "screenshot")) {
        EXPECT_EQ(load_bmp(e.path()).w, 1600);
        ++bmps;
    }
    EXPECT_EQ(bmps, 2);
}

}  // namespace
