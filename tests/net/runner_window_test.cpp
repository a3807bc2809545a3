// Online play between two real runners in windows of one private X server,
// joined with --host and --join on loopback, each player's keys sent with
// xdotool to its own window.  The session ends at a frame both sides agree
// on (KV_NET_END), where each shoots its picture (KV_NET_SHOT).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "files.h"
#include "free_port.h"
#include "process.h"
#include "replay/replay_file.h"

namespace {

using kv_test::free_port;
using kv_test::quote;
using kv_test::read_bytes;
using kv_test::read_text;
using kv_test::run_command;
using kv_test::TempDir;
using kv_test::fs::path;
namespace fs = kv_test::fs;

constexpr uint32_t RIGHT = 0x1, LEFT = 0x2, PLAY = 0x20000, RED = 0x400000, BLUE = 0x800000;

// The demo game installed once; each runner plays from a copy of its own.
const path& installed() {
    static TempDir dir;
    static const path data = [] {
        const path p = dir.path / "data";
        const auto r =
            run_command(quote(KVINSTALL) + " " + quote(DEMO_CUE) + " " + quote(p.string()));
        EXPECT_EQ(r.status, 0) << r.output;
        return p;
    }();
    return data;
}

// One runner: the program, its data folder and its kv.ini, in a folder of
// its own.  One frame a pass (no skips) and the English interface.
struct Side {
    TempDir dir;
    path data;
    Side() {
        fs::copy_file(KELVARO, dir.path / "Kelvaro");
        data = dir.path / "data";
        fs::copy(installed(), data, fs::copy_options::recursive);
        dir.write("kv.ini",
                  "[remaster]\nskip_intro = 0\nskip_waits = 0\nfast_load = "
                  "0\n[sistema]\nui_language = 1\n");
    }
    std::string log() const { return read_text(data / "log.txt"); }
    // Shell words that start it in the background; $NAME is then its pid.
    std::string start(const std::string& name, const std::string& env,
                      const std::string& args) const {
        return "(cd " + quote(dir.str()) +
               " && exec env -u KV_STDERR -u KV_FRAMES -u KV_SHOT -u KV_FAST -u INPUT KV_DATA=" +
               quote(data.string()) + " SDL_AUDIODRIVER=dummy KV_NET_WAIT=60 " + env +
               " ./Kelvaro " + args + ") & " + name + "=$!; ";
    }
    // The newest recording of an online session in the data folder.
    path recording() const {
        path found;
        std::error_code ec;
        for (fs::directory_iterator it(data / "replays", ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().string().find("_online") != std::string::npos) found = it->path();
        return found;
    }
};

// Shell helpers for the drivers: wait_for CONDITION (60 s at most), the
// window of a pid, tap WINDOW KEY [SECONDS] (focus, hold, let go), and
// press WINDOW KEY DATA BIT [FRAMES]: the key held until the runner's log
// shows that the match took a pad word with BIT (a loaded machine may stall
// the match or hand the focus over late; it is pressed again each second
// until then), then FRAMES frames more (10: a game need not read its pad
// every frame), and let go until the match has taken that too.
constexpr char HELPERS[] =
    "wait_for() { for _ in $(seq 1200); do eval \"$1\" && return 0; sleep 0.05; done; echo "
    "\"driver: gave up on $1\"; "
    "return 1; }; "
    "window_of() { xdotool search --onlyvisible --pid $1 2>/dev/null | head -n 1; }; "
    "tap() { xdotool windowfocus --sync $1; xdotool keydown $2; sleep ${3:-0.15}; xdotool keyup "
    "$2; sleep 0.1; }; "
    "pads() { grep '^.rete. comandi' \"$1/log.txt\" 2>/dev/null; }; "
    "taken() { pads $1 | tail -n +$(($2 + 1)) | "
    "(while read -r _ _ w _ _ f; do [ $((0x$w & $3)) -ne 0 ] && echo $f && exit 0; done; exit 1); "
    "}; "
    "released() { pads $1 | tail -n 1 | (read -r _ _ w _; [ $((0x$w & $2)) -eq 0 ]); }; "
    "reached() { grep '^.rete. fotogramma [0-9]*$' \"$1/log.txt\" | tail -n 1 | "
    "(read -r _ _ m; [ \"${m:-0}\" -ge $2 ]); }; "
    "press() { local n f=; n=$(pads $3 | wc -l); "
    "for _ in $(seq 60); do xdotool windowfocus --sync $1; xdotool keydown $2; "
    "for _ in $(seq 20); do f=$(taken $3 $n $4) && break 2; sleep 0.05; done; done; "
    "if [ -n \"$f\" ]; then wait_for \"reached $3 $((f + ${5:-10}))\"; "
    "else echo \"driver: $2 was never taken\"; fi; "
    "xdotool keyup $2; wait_for \"released $3 $4\"; }; "
    "started() { grep -q 'partita iniziata' \"$1/log.txt\" 2>/dev/null; }; "
    "at() { wait_for \"grep -q '^.rete. fotogramma $2\\$' '$1/log.txt'\"; }; ";

std::string match(const std::string& text, const std::string& re) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(re)) ? std::string(m[1]) : std::string();
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The bits pressed on a port anywhere in a recording.
uint32_t pressed(const Replay& r, int port) {
    uint32_t bits = 0;
    for (size_t i = size_t(port); i < r.pads.size(); i += 2) bits |= r.pads[i];
    return bits;
}

// The frames whose word on the port has any of the bits, as "from-to" runs.
std::string frames_with(const Replay& r, int port, uint32_t bits) {
    std::string out;
    uint32_t from = 0;
    bool on = false;
    for (uint32_t f = 0; f <= r.frames(); ++f) {
        const bool now = f < r.frames() && (r.pads[size_t(f) * 2 + size_t(port)] & bits);
        if (now && !on) from = f;
        if (!now && on) out += std::to_string(from) + "-" + std::to_string(f - 1) + " ";
        on = now;
    }
    return out;
}

// Player 1 (the host) presses Play, walks right and strikes (Z); player 2
// (the guest) walks left and jumps (X, Blue).  At frame 900 both show the
// same picture, end on the same machine, and both recordings hold both
// players' moves; the host's played alone ends on the same machine.  The
// guest's own NV item is as it was.
TEST(RunnerOnline, TwoWindowsPlayOneMatchFrameForFrame) {
    Side host, guest;
    const std::string own_nv("VW\x00\x05\x00\x02\x00\x00\x00\x00", 10);
    guest.dir.write("data/saves/VOLTINA_WINS.nv", own_nv);
    const int port = free_port();
    const std::string end = "KV_NET_END=900 KV_NET_MARKS=10 KV_DIGEST=1 ";
    const path host_shot = host.dir.path / "end.bmp", guest_shot = guest.dir.path / "end.bmp";
    const std::string script =
        std::string(HELPERS) +
        host.start("h", end + "KV_NET_SHOT=" + quote(host_shot.string()),
                   "--host " + std::to_string(port)) +
        "sleep 0.3; " +
        guest.start("g", end + "KV_NET_SHOT=" + quote(guest_shot.string()),
                    "--join 127.0.0.1:" + std::to_string(port)) +
        "wait_for 'started " + quote(host.data.string()) + " && started " +
        quote(guest.data.string()) +
        "' && "
        "hw=$(window_of $h) && gw=$(window_of $g) && echo windows=$hw,$gw && "
        "hd=" +
        quote(host.data.string()) + " && gd=" + quote(guest.data.string()) +
        " && at $hd 110 && press $hw Return $hd 0x20000 && at $hd 260 && "
        "press $hw Right $hd 0x1 40 && press $gw Left $gd 0x2 40 && "
        "for i in 1 2 3; do press $hw z $hd 0x400000; press $gw x $gd 0x800000; done && "
        "tap $gw F10 && sleep 0.7 && "
        "for _ in $(seq 10); do tap $gw F12; for _ in $(seq 20); do "
        "[ -n \"$(ls -A \"$gd/screenshot\" 2>/dev/null)\" ] && break 2; sleep 0.1; done; done; "
        "tap $gw F10; "
        "wait $h; echo host_rc=$?; wait $g; echo guest_rc=$?";
    const auto r = run_command("timeout -s KILL 150 bash -c " + quote(script));
    ASSERT_TRUE(has(r.output, "host_rc=0") && has(r.output, "guest_rc=0"))
        << r.output << host.log() << guest.log();
    EXPECT_FALSE(has(r.output, "driver:")) << r.output;

    const std::string re = "fotogramma finale 900 raggiunto, digest=([0-9a-f]{16})";
    const std::string digest = match(host.log(), re);
    ASSERT_EQ(digest.size(), 16u) << host.log();
    EXPECT_EQ(match(guest.log(), re), digest) << guest.log();
    EXPECT_TRUE(has(host.log(), "giocatore 1 (porta di gioco 1)")) << host.log();
    EXPECT_TRUE(has(guest.log(), "giocatore 2 (porta di gioco 0)")) << guest.log();
    const auto a = read_bytes(host_shot), b = read_bytes(guest_shot);
    ASSERT_GT(a.size(), 54u);
    EXPECT_TRUE(a == b) << "the two windows show different pictures at frame 900";

    // Both players' moves, each on its own port, in both recordings.
    Replay hr, gr;
    ASSERT_EQ(replay_read_file(host.recording().string().c_str(), 0, hr), ReplayError::none)
        << host.log();
    ASSERT_EQ(replay_read_file(guest.recording().string().c_str(), 0, gr), ReplayError::none)
        << guest.log();
    EXPECT_EQ(hr.frames(), 900u);
    EXPECT_TRUE(hr.pads == gr.pads && hr.start_state == gr.start_state)
        << "the two sides recorded other sessions";
    EXPECT_EQ(pressed(hr, 1) & (PLAY | RIGHT | RED), PLAY | RIGHT | RED)
        << std::hex << pressed(hr, 1) << std::dec << ", Play on frames "
        << frames_with(hr, 1, PLAY);
    EXPECT_EQ(pressed(hr, 0) & (LEFT | BLUE), LEFT | BLUE) << std::hex << pressed(hr, 0);
    EXPECT_EQ(pressed(hr, 1) & (LEFT | BLUE), 0u) << "the guest's keys reached player 1";
    EXPECT_EQ(pressed(hr, 0) & (PLAY | RIGHT | RED), 0u) << "the host's keys reached player 2";

    // The same frame of a runner left alone (the title waiting for Play)
    // looks otherwise: the players' moves are in the picture.
    Side alone;
    const path alone_shot = alone.dir.path / "alone.bmp";
    const auto quiet = run_command("cd " + quote(alone.dir.str()) +
                                   " && env -u KV_STDERR KV_DATA=" + quote(alone.data.string()) +
                                   " SDL_AUDIODRIVER=dummy KV_FAST=1 KV_FRAMES=900 KV_SHOT=" +
                                   quote(alone_shot.string()) + " timeout -s KILL 90 ./Kelvaro");
    ASSERT_EQ(quiet.status, 0) << quiet.output << alone.log();
    const auto c = read_bytes(alone_shot);
    ASSERT_EQ(c.size(), a.size());
    EXPECT_FALSE(a == c) << "the match shows no move; Play on frames " << frames_with(hr, 1, PLAY);

    // The recording alone gives the session's machine.
    TempDir fresh;
    fs::copy(installed(), fresh.path / "data", fs::copy_options::recursive);
    const auto played = run_command(
        "env KV_DIGEST=1 KV_REPLAY=" + quote(host.recording().string()) + " timeout 60 " +
        quote(KVHEADLESS) + " " + quote((fresh.path / "data").string()));
    EXPECT_EQ(match(played.output, "digest=([0-9a-f]{16})"), digest) << played.output;

    const auto nv = read_bytes(guest.data / "saves" / "VOLTINA_WINS.nv");
    EXPECT_EQ(std::string(nv.begin(), nv.end()), own_nv)
        << "the session changed the guest's NV item";
    // F12 with the status line shown took a screenshot.
    std::error_code ec;
    EXPECT_FALSE(fs::is_empty(guest.data / "screenshot", ec)) << guest.log();
    if (const char* keep = std::getenv("KV_KEEP_SHOTS")) {
        fs::copy_file(host_shot, path(keep) / "online_end.bmp",
                      fs::copy_options::overwrite_existing);
        for (fs::directory_iterator it(guest.data / "screenshot", ec), e; !ec && it != e;
             it.increment(ec))
            fs::copy_file(it->path(), path(keep) / "online_f10.bmp",
                          fs::copy_options::overwrite_existing);
    }
}

// The guest goes mid-match, once by closing its window (SIGTERM: SDL's quit)
// and once by dying (SIGKILL: the connection is lost): the host says so and
// plays on alone from that frame; its recording holds the session's frames.
TEST(RunnerOnline, WhenTheGuestGoesTheHostSaysSoAndPlaysOn) {
    struct Case {
        const char* signal;
        Side host, guest;
        int port = free_port();
    };
    Case cases[2] = {{"TERM", {}, {}}, {"KILL", {}, {}}};
    std::string script = HELPERS;
    for (int i = 0; i < 2; ++i) {
        Case& c = cases[i];
        const std::string n = std::to_string(i);
        script += c.host.start("h" + n, "KV_FRAMES=1000", "--host " + std::to_string(c.port)) +
                  "sleep 0.3; " +
                  c.guest.start("g" + n, "", "--join 127.0.0.1:" + std::to_string(c.port)) +
                  "(wait_for 'started " + quote(c.guest.data.string()) + "' && sleep 3 && kill -" +
                  c.signal + " $g" + n + ") & ";
    }
    script += "wait $h0; echo host0_rc=$?; wait $h1; echo host1_rc=$?; wait";
    const auto r = run_command("timeout -s KILL 120 bash -c " + quote(script));
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.signal);
        const std::string log = c.host.log();
        EXPECT_TRUE(has(r.output, "host" + std::to_string(i) + "_rc=0")) << r.output << log;
        EXPECT_TRUE(has(log, "[avviso] The other player left the match: you play on alone")) << log;
        const std::string left = match(log, "fine della partita al fotogramma (\\d+)");
        const std::string last = match(log, "\\[fine\\] frame del gioco (\\d+)");
        ASSERT_FALSE(left.empty() || last.empty()) << log;
        EXPECT_GT(std::atol(last.c_str()), std::atol(left.c_str()) + 100)
            << "the host did not play on";
        Replay rec;
        ASSERT_EQ(replay_read_file(c.host.recording().string().c_str(), 0, rec), ReplayError::none)
            << log;
        EXPECT_EQ(rec.frames(), uint32_t(std::atol(left.c_str())));
        if (std::string(c.signal) == "TERM") {
            EXPECT_TRUE(has(c.guest.log(), "You left the online match")) << c.guest.log();
        }
    }
}

}  // namespace
