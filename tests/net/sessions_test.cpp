// Real sessions: two kvheadless processes on the demo disc, the guest
// reaching the host through our UDP relay on loopback (delay, jitter, loss).
// Every run is bounded by `timeout` and ends by itself.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>

#include "files.h"
#include "free_port.h"
#include "process.h"

namespace {

using namespace kv_test;

// Plays whole network sessions between separate processes and judges them by what they leave
// behind. The suite's setup installs the game once, gives each peer a copy of its own, strings the
// relay, host and guest commands of all matches into one shell line and waits for it. The tests
// then read the files of output, errors and exit status, so they depend on setup having finished.
// In a match that runs undisturbed, host and guest must print the same digest, and a replay of the
// recorded script alone must give it again.
constexpr int FRAMES = 500;
constexpr uint32_t RIGHT = 0x1, LEFT = 0x2, UP = 0x8, PLAY = 0x20000, RED = 0x400000, BLUE = 0x800000;

// Walks, strikes and jumps in a rhythm of its own for each port; player 1
// (port 1) presses Play first.
std::string script(int port, int end) {
    std::string s;
    char item[64];
    auto add = [&](int from, int to, uint32_t bits) {
        // One item is from-to:port:bits with the bits in hex, as in 100-104:1:20000; only the
        // first has no comma before it.
        std::snprintf(item, sizeof item, "%s%d-%d:%d:%x", s.empty() ? "" : ",", from, to, port, bits);
        s += item;
    };
    if (port == 1) add(100, 104, PLAY);
    const int span = port == 1 ? 23 : 31;
    for (int f = 110, k = 0; f < end; f += span, ++k) {
        // Port 1 goes right in two steps of three and left in the third; port 0 does the reverse.
        // With a span of 23, the first step of port 1 holds RIGHT from 110 to 127 and RED from 128
        // to 130, then leaves two frames empty before the next step at 133.
        add(f, f + span - 6, (k % 3 != 2) == (port == 1) ? RIGHT : LEFT);
        add(f + span - 5, f + span - 3, k % 2 == 0 ? RED : (port == 0 ? BLUE : UP));
    }
    return s;
}

struct Installed {
    TempDir dir;
    std::string base;
    // Installs the demo disc into base. The peers run in copies and not in base itself, so each
    // copy starts from the same state.
    Installed() {
        base = dir.str() + "/game";
        const auto r = run_command(quote(KVINSTALL) + " " + quote(DEMO_CUE) + " " + quote(base));
        EXPECT_EQ(r.status, 0) << r.output;
    }
    // A copy of the installed game for one peer.
    std::string copy(const std::string& name) const {
        const std::string to = dir.str() + "/" + name;
        fs::copy(base, to, fs::copy_options::recursive);
        return to;
    }
};

const Installed& installed() {
    static Installed once;
    return once;
}

// env goes in unquoted so that it can carry several assignments; the caller quotes the values that
// need it. The peers run in the background, where the shell line cannot hand back their exit
// status, so it goes to a file of its own: 137 there means that timeout killed the peer.
std::string peer_command(const std::string& env, const std::string& data, int frames, const std::string& out) {
    return "env " + env + " timeout -s KILL 90 " + quote(KVHEADLESS) + " " + quote(data) + " " + std::to_string(frames) + " >" +
           quote(out + ".out") + " 2>" + quote(out + ".err") + "; echo $? >" + quote(out + ".rc");
}

struct Peer {
    std::string out, err;
    int rc = -1;
    std::string digest;
    long rollbacks = -1, resimulated = -1;
};

Peer read_peer(const std::string& base) {
    Peer p;
    p.out = read_text(base + ".out");
    p.err = read_text(base + ".err");
    p.rc = std::atoi(read_text(base + ".rc").c_str());
    std::smatch m;
    if (std::regex_search(p.out, m, std::regex("digest=([0-9a-f]{16})"))) p.digest = m[1];
    if (std::regex_search(p.out, m, std::regex("rollbacks=(\\d+) deepest=(\\d+) resimulated=(\\d+)"))) {
        p.rollbacks = std::stol(m[1]);
        p.resimulated = std::stol(m[3]);
    }
    return p;
}

// A host, a relay and a guest, side by side, as one shell line.
struct Match {
    std::string name, guest_env;
    int one_way_ms = 0, jitter_ms = 0, loss = 0, dup = 0;
    int frames = FRAMES;
    std::string host_data, guest_data;
    Match(std::string n, std::string env, int one_way, int jitter, int loss_percent, int dup_percent)
        : name(std::move(n)), guest_env(std::move(env)), one_way_ms(one_way), jitter_ms(jitter), loss(loss_percent),
          dup(dup_percent) {}
};

std::string match_line(Match& m, const std::string& dir) {
    const int host_port = free_port(), relay_port = free_port();
    if (m.host_data.empty()) m.host_data = installed().copy(m.name + "_host");
    if (m.guest_data.empty()) m.guest_data = installed().copy(m.name + "_guest");
    const std::string base = dir + "/" + m.name;
    const std::string relay = quote(UDP_RELAY) + " " + std::to_string(relay_port) + " " + std::to_string(host_port) + " " +
                              std::to_string(m.one_way_ms) + " " + std::to_string(m.jitter_ms) + " " + std::to_string(m.loss) +
                              " " + std::to_string(m.dup) + " 100 >" + quote(base + ".relay");
    const std::string host = peer_command("KV_NET=host:" + std::to_string(host_port) + " KV_NET_WAIT=30 KV_NET_SCRIPT=" +
                                              quote(base + ".script") + " KV_RECORD=" + quote(base + ".kvr") + " INPUT=" + script(1, m.frames),
                                          m.host_data, m.frames, base + "_host");
    const std::string guest = peer_command("KV_NET=join:127.0.0.1:" + std::to_string(relay_port) +
                                               " KV_NET_WAIT=30 INPUT=" + script(0, m.frames) + " " + m.guest_env,
                                           m.guest_data, m.frames, base + "_guest");
    // The relay stops 5 s after the last packet, or after 100 s at most.
    return "(" + relay + ") & (" + host + ") & (sleep 0.3; " + guest + ") & ";
}

// The digest of playing a recorded script from a fresh boot of the game
// (the demo's, or the one in data).
std::string replay_digest(const std::string& script_file, int frames, std::string data = {}) {
    if (data.empty()) data = installed().copy("replay_" + std::to_string(std::rand()));
    std::string text = read_text(script_file);
    while (!text.empty() && (text.back() == '\n')) text.pop_back();
    const auto r = run_command("env KV_DIGEST=1 INPUT=" + quote(text) + " timeout 60 " + quote(KVHEADLESS) + " " + quote(data) +
                               " " + std::to_string(frames) + " 2>/dev/null");
    std::smatch m;
    return std::regex_search(r.output, m, std::regex("digest=([0-9a-f]{16})")) ? std::string(m[1]) : std::string();
}

// The digest of playing a session's recording from a fresh copy of the game.
std::string recording_digest(const std::string& replay) {
    const std::string data = installed().copy("recording_" + std::to_string(std::rand()));
    const auto r = run_command("env KV_DIGEST=1 KV_REPLAY=" + quote(replay) + " timeout 60 " + quote(KVHEADLESS) + " " +
                               quote(data) + " 2>&1");
    std::smatch m;
    return std::regex_search(r.output, m, std::regex("digest=([0-9a-f]{16})")) ? std::string(m[1]) : r.output;
}

class Sessions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // Every match of the suite at once: they take real time (50 frames a
        // second), not much processor.
        matches_ = new std::vector<Match>{
            {"rtt0", "", 0, 10, 5, 0},
            {"rtt60", "", 30, 10, 5, 0},
            {"rtt150", "", 75, 10, 5, 0},
            {"dup", "KV_NET_DELAY=0", 20, 25, 10, 20},
            {"desync", "KV_NET_DESYNC_AT=130", 10, 0, 0, 0},
            {"quit", "KV_NET_QUIT_AT=200", 10, 0, 0, 0},
            {"refused", "", 0, 0, 0, 0},
        };
        // The refused guest has a game whose program differs by one byte.
        Match& refused = matches_->back();
        refused.guest_data = installed().copy("refused_guest");
        {
            const fs::path kvcd = refused.guest_data + "/KVCD";
            std::vector<uint8_t> b = read_bytes(kvcd);
            b.at(b.size() / 2) ^= 1;
            FILE* f = std::fopen(kvcd.string().c_str(), "wb");
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        // The rtt60 guest has NV items of its own that the session must not touch.
        Match& own = (*matches_)[1];
        own.guest_data = installed().copy("rtt60_guest");
        fs::create_directories(own.guest_data + "/saves");
        dir_->write("own.nv", std::string("VW\x00\x07\x00\x03\x00\x00\x00\x00", 10));
        fs::copy_file(dir_->path / "own.nv", own.guest_data + "/saves/VOLTINA_WINS.nv");
        // A game that keeps a file open all along, installed in two folders
        // whose paths differ in length: the state files differ in the open
        // file's host path, the machines do not.
        Match& folders = matches_->emplace_back("folders", "", 10, 5, 5, 0);
        folders.host_data = dir_->str() + "/folders_host";
        folders.guest_data = dir_->str() + "/a/much/longer/folder/of/the/guest";
        kv_test::make_busy_machine_folder(folders.host_data, BUSY_MACHINE_HUNK);
        kv_test::make_busy_machine_folder(folders.guest_data, BUSY_MACHINE_HUNK);

        std::string line;
        for (Match& m : *matches_) line += match_line(m, dir_->str());
        line += "wait";
        run_command(line);
    }
    static void TearDownTestSuite() {
        delete matches_;
        delete dir_;
    }
    static Peer host(const std::string& name) { return read_peer(dir_->str() + "/" + name + "_host"); }
    static Peer guest(const std::string& name) { return read_peer(dir_->str() + "/" + name + "_guest"); }
    static std::string file(const std::string& name) { return dir_->str() + "/" + name; }
    static TempDir* dir_;
    static std::vector<Match>* matches_;
};

TempDir* Sessions::dir_ = nullptr;
std::vector<Match>* Sessions::matches_ = nullptr;

TEST_F(Sessions, BothSidesEndOnTheSameMachineAsTheRecordingAtEveryRoundTrip) {
    std::map<std::string, long> resimulated;
    for (const char* name : {"rtt0", "rtt60", "rtt150", "dup"}) {
        SCOPED_TRACE(name);
        const Peer h = host(name), g = guest(name);
        ASSERT_EQ(h.rc, 0) << h.err;
        ASSERT_EQ(g.rc, 0) << g.err;
        // Checked before the comparison, because two missing digests would also be equal.
        ASSERT_EQ(h.digest.size(), 16u) << h.out;
        EXPECT_EQ(h.digest, g.digest) << "host:\n" << h.err << "guest:\n" << g.err;
        EXPECT_EQ(replay_digest(file(std::string(name) + ".script"), FRAMES), h.digest);
        for (const Peer* p : {&h, &g}) {
            // The notice that KVCD was loaded is expected and taken out, so a further line marked
            // [hle] makes the test fail.
            std::string complaints = std::regex_replace(p->err, std::regex("\\[hle\\] KVCD caricato[^\n]*\n"), "");
            EXPECT_EQ(complaints.find("[hle]"), std::string::npos) << p->err;
        }
        resimulated[name] = h.resimulated + g.resimulated;
        std::printf("%s: host rollbacks %ld, guest rollbacks %ld, frames run again %ld\n", name, h.rollbacks, g.rollbacks,
                    resimulated[name]);
    }
    // How many frames are run again depends on the host's load as much as
    // on the round trip: the counts are printed, not compared.
}

TEST_F(Sessions, PeersWhoseGameIsInFoldersOfTheirOwnStayInStep) {
    const Peer h = host("folders"), g = guest("folders");
    ASSERT_EQ(h.rc, 0) << h.err;
    ASSERT_EQ(g.rc, 0) << g.err;
    ASSERT_EQ(h.digest.size(), 16u) << h.out;
    EXPECT_EQ(h.digest, g.digest);
    const std::string third = dir_->str() + "/third";
    kv_test::make_busy_machine_folder(third, BUSY_MACHINE_HUNK);
    EXPECT_EQ(replay_digest(file("folders.script"), FRAMES, third), h.digest);
}

// The host's recording, played alone, ends on the session's machine: for a
// whole session over a slow link, and for one the guest left, whose last
// frames the host played alone.
TEST_F(Sessions, TheHostsRecordingPlaysBackToTheSessionsDigest) {
    for (const char* name : {"rtt150", "quit"}) {
        SCOPED_TRACE(name);
        const Peer h = host(name);
        ASSERT_EQ(h.digest.size(), 16u) << h.out << h.err;
        EXPECT_NE(h.err.find("frames recorded in"), std::string::npos) << h.err;
        EXPECT_EQ(recording_digest(file(std::string(name) + ".kvr")), h.digest);
    }
}

TEST_F(Sessions, TheGuestsOwnNvItemsAreNotTouched) {
    // Index 1 is rtt60, so the order of the table in setup matters. own.nv is the source of the
    // copy made before the match: equal bytes mean that the session left the guest's item as it
    // was.
    EXPECT_EQ(read_bytes((*matches_)[1].guest_data + "/saves/VOLTINA_WINS.nv"), read_bytes(file("own.nv")));
}

TEST_F(Sessions, AnAlteredMachineIsFoundWithinSixtyFramesOnBothSides) {
    const Peer h = host("desync"), g = guest("desync");
    // A desync ends with status 3, where a refusal ends with 1. Only the guest is altered, at
    // frame 130, yet both sides must report frame 180, 50 frames later.
    EXPECT_EQ(h.rc, 3) << h.err;
    EXPECT_EQ(g.rc, 3) << g.err;
    for (const Peer* p : {&h, &g}) {
        EXPECT_NE(p->err.find("[net] desync at frame 180"), std::string::npos) << p->err;
        EXPECT_NE(p->err.find("[net] input log"), std::string::npos);
    }
    EXPECT_NE(g.err.find("machine altered at frame 130"), std::string::npos);
}

TEST_F(Sessions, WhenThePlayerLeavesTheOtherSaysSoAndPlaysOn) {
    const Peer h = host("quit"), g = guest("quit");
    EXPECT_EQ(g.rc, 0) << g.err;
    EXPECT_NE(g.err.find("leaving the session at frame 200"), std::string::npos) << g.err;
    // The host outlives the guest: it still ends with 0 and, as its digest shows, plays on after
    // the guest has left at frame 200.
    EXPECT_EQ(h.rc, 0) << h.err;
    EXPECT_NE(h.err.find("the other player left at frame"), std::string::npos) << h.err;
    EXPECT_EQ(h.digest.size(), 16u) << h.out;  // it ran to its last frame
}

TEST_F(Sessions, AGuestWhoseGameDiffersIsRefusedWithTheReason) {
    const Peer h = host("refused"), g = guest("refused");
    EXPECT_EQ(g.rc, 1);
    EXPECT_NE(g.err.find("the host refused: the games differ: KVCD differs"), std::string::npos) << g.err;
    // The refusal ends both processes with status 1, and both name the file: the host in its own
    // report, the guest in the reason the host gave.
    EXPECT_EQ(h.rc, 1);
    EXPECT_NE(h.err.find("refused a guest whose game differs: KVCD differs"), std::string::npos) << h.err;
}

}  // namespace
