// The demo game recorded and played back by kvheadless: a match with both
// players gives the same machine at its end when played back; a damaged, a
// foreign or an unwritable replay is refused or reported, and nothing the
// player had changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"
#include "process.h"

namespace {

using kv_test::fs::path;
using kv_test::quote;
using kv_test::read_bytes;
using kv_test::run_command;
using kv_test::TempDir;

constexpr long FRAMES = 2000;

// Play on player 1, then both walk in and strike and jump at their own pace.
const char* const MATCH =
    "100-104:1:20000,110-1999:1:1,130-1999:0:2,200-201:1:400000,260-261:0:400000,330-340:1:8,"
    "420-421:0:400000,500-501:1:400000,620-640:0:800000,800-801:1:400000,900-901:0:400000,"
    "1100-1101:1:400000,1300-1320:1:8,1500-1501:0:400000,1700-1701:1:400000";

struct Game {
    TempDir dir;
    std::string data() const { return (dir.path / "data").string(); }
    std::string file(const char* name) const { return (dir.path / name).string(); }
};

class ReplayHeadless : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new Game;
        const auto r = run_command(quote(KVINSTALL) + " " + quote(DEMO_CUE) + " " + quote(game->data()));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }
    static kv_test::ProcessResult headless(const std::string& env, const std::string& data, long frames = -1) {
        return run_command("env KV_DIGEST=1 " + env + " " + quote(KVHEADLESS) + " " + quote(data) +
                           (frames >= 0 ? " " + std::to_string(frames) : ""));
    }
    static std::string digest(const std::string& output) {
        const size_t at = output.rfind("digest=");
        return at == std::string::npos ? "" : output.substr(at + 7, 16);
    }
    static Game* game;
};
Game* ReplayHeadless::game = nullptr;

TEST_F(ReplayHeadless, MatchPlayedBackEndsInTheRecordedMachine) {
    const std::string kvr = game->file("match.kvr");
    const auto plain = headless(std::string("INPUT=") + MATCH, game->data(), FRAMES);
    const auto recorded = headless("INPUT=" + std::string(MATCH) + " KV_RECORD=" + quote(kvr), game->data(), FRAMES);
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    ASSERT_EQ(digest(recorded.output).size(), 16u) << recorded.output;
    EXPECT_EQ(digest(recorded.output), digest(plain.output)) << "recording changed the run";
    EXPECT_NE(recorded.output.find("replay di 2000 fotogrammi"), std::string::npos) << recorded.output;

    // Without a frame count the replay runs to its end.
    const auto back = headless("KV_REPLAY=" + quote(kvr), game->data());
    ASSERT_EQ(back.status, 0) << back.output;
    EXPECT_EQ(digest(back.output), digest(recorded.output));
    // The pads mattered: the same frames without them end elsewhere.
    const auto idle = headless("", game->data(), FRAMES);
    EXPECT_NE(digest(idle.output), digest(recorded.output));
    // A shorter playback stops at the same frame as a shorter plain run.
    const auto part = headless("KV_REPLAY=" + quote(kvr), game->data(), 700);
    EXPECT_EQ(digest(part.output), digest(headless(std::string("INPUT=") + MATCH, game->data(), 700).output));
}

TEST_F(ReplayHeadless, DamagedOrForeignReplaysAreRefused) {
    const std::string kvr = game->file("short.kvr");
    ASSERT_EQ(headless("INPUT=100-104:1:20000 KV_RECORD=" + quote(kvr), game->data(), 200).status, 0);
    auto bytes = read_bytes(kvr);
    ASSERT_GT(bytes.size(), 100u);
    bytes[bytes.size() / 2] ^= 0x40;
    const std::string damaged = game->file("damaged.kvr");
    FILE* f = std::fopen(damaged.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    const auto r = headless("KV_REPLAY=" + quote(damaged), game->data());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("danneggiato"), std::string::npos) << r.output;
    EXPECT_EQ(digest(r.output), "") << "ran anyway";

    // Recorded with another game program: the header names another KVCD.
    bytes = read_bytes(kvr);
    bytes[8] ^= 1;
    const std::string foreign_kvr = game->file("foreign.kvr");
    f = std::fopen(foreign_kvr.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const auto foreign = headless("KV_REPLAY=" + quote(foreign_kvr), game->data());
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.output.find("altro gioco"), std::string::npos) << foreign.output;
}

#ifndef _WIN32
TEST_F(ReplayHeadless, FailedRecordingWriteKeepsThePreviousFileAndSaysSo) {
    const std::string kvr = game->file("kept.kvr");
    ASSERT_EQ(headless("KV_RECORD=" + quote(kvr), game->data(), 50).status, 0);
    const auto before = read_bytes(kvr);
    ASSERT_FALSE(before.empty());
    // A full disk: files of this process may not grow past 4 KB.
    const auto r = run_command("trap '' XFSZ; ulimit -f 4; env INPUT=" + std::string(MATCH) + " KV_RECORD=" +
                               quote(kvr) + " " + quote(KVHEADLESS) + " " + quote(game->data()) + " 2000");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("non riesco a scrivere il replay"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("resta com'era"), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(kvr), before);
    EXPECT_FALSE(kv_test::fs::exists(kvr + ".tmp"));
}
#endif

}  // namespace
