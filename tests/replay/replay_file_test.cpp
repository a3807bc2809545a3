// Replay files: what is written reads back the same; anything damaged,
// foreign or oversized is refused as a whole and leaves the caller's replay
// as it was; a write that fails half-way keeps the file that was there.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <zstd.h>

#include "replay/replay_file.h"
#include "files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using kv_test::read_bytes;
using kv_test::TempDir;

constexpr uint64_t GAME = 0x1122334455667788ull;

// A small replay shaped like a real one: a state with long zero runs and a
// few hundred frames of pads that change now and then.
Replay sample(uint32_t frames = 300) {
    Replay r;
    r.kvcd_digest = GAME;
    r.start_state.assign(70000, 0);
    for (size_t i = 0; i < r.start_state.size(); i += 97) r.start_state[i] = uint8_t(i * 7);
    for (uint32_t f = 0; f < frames; ++f) {
        r.pads.push_back((f / 17) % 2 ? 0x400000u : 0x2u);
        r.pads.push_back(f % 50 < 5 ? 0x20000u | 0x8u : 0u);
    }
    return r;
}

std::vector<uint8_t> encoded(const Replay& r) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(replay_encode(r, bytes));
    return bytes;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The header's digest made right again after an edit of the body, so that
// the checks behind it are reached.
void redigest(std::vector<uint8_t>& b) {
    const uint64_t d = replay_digest(std::span(b).subspan(REPLAY_HEADER_BYTES));
    for (int i = 0; i < 8; ++i) b[32 + size_t(i)] = uint8_t(d >> (8 * i));
}

TEST(ReplayFile, RoundTripKeepsStateAndEveryPadWord) {
    const Replay r = sample();
    const std::vector<uint8_t> bytes = encoded(r);
    EXPECT_LT(bytes.size(), r.start_state.size() / 4) << "compressed";
    Replay back;
    ASSERT_EQ(replay_decode(bytes, GAME, back), ReplayError::none);
    EXPECT_EQ(back.kvcd_digest, GAME);
    EXPECT_EQ(back.start_state, r.start_state);
    EXPECT_EQ(back.pads, r.pads);
    EXPECT_EQ(back.frames(), 300u);
    // 0 takes the replay of any game.
    ASSERT_EQ(replay_decode(bytes, 0, back), ReplayError::none);
}

TEST(ReplayFile, EmptyRecordingIsAReplayOfNoFrames) {
    Replay back;
    ASSERT_EQ(replay_decode(encoded(sample(0)), GAME, back), ReplayError::none);
    EXPECT_EQ(back.frames(), 0u);
}

TEST(ReplayFile, DamagedOrForeignFilesAreRefusedAndTheReplayIsKept) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        ReplayError expected;
    };
    // The compressed state starts at the header's end; its size is at 24.
    auto state_packed = [](const std::vector<uint8_t>& b) {
        return size_t(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24);
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, ReplayError::not_replay},
        {"header cut", [](auto& b) { b.resize(REPLAY_HEADER_BYTES - 1); }, ReplayError::not_replay},
        {"a state file", [](auto& b) { std::memcpy(b.data(), "23VK", 4); }, ReplayError::not_replay},
        {"next version", [](auto& b) { put32(b, 4, REPLAY_VERSION + 1); }, ReplayError::version},
        {"body cut", [](auto& b) { b.pop_back(); }, ReplayError::damaged},
        {"byte added", [](auto& b) { b.push_back(0); }, ReplayError::damaged},
        {"byte flipped", [](auto& b) { b[b.size() / 2] ^= 0x10; }, ReplayError::damaged},
        {"digest wrong", [](auto& b) { b[33] ^= 1; }, ReplayError::damaged},
        {"other game", [](auto& b) { b[8] ^= 1; }, ReplayError::other_game},
        {"more frames than the pads hold", [](auto& b) { put32(b, 16, 301); }, ReplayError::damaged},
        {"fewer frames", [](auto& b) { put32(b, 16, 299); }, ReplayError::damaged},
        {"frames past the limit", [](auto& b) { put32(b, 16, REPLAY_MAX_FRAMES + 1); }, ReplayError::damaged},
        {"state larger than declared", [](auto& b) { put32(b, 20, 69999); }, ReplayError::damaged},
        {"state past the limit", [](auto& b) { put32(b, 20, REPLAY_MAX_STATE_BYTES + 1); }, ReplayError::damaged},
        {"no state", [](auto& b) { put32(b, 20, 0); }, ReplayError::damaged},
        {"sizes past the file", [](auto& b) { put32(b, 28, 0xFFFFFFF0u); }, ReplayError::damaged},
        {"split moved",
         [&](auto& b) {
             put32(b, 24, uint32_t(state_packed(b) - 1));
             put32(b, 28, uint32_t(b.size() - REPLAY_HEADER_BYTES - state_packed(b)));
         },
         ReplayError::damaged},
        {"compressed data broken, digest remade",
         [&](auto& b) {
             b[REPLAY_HEADER_BYTES + state_packed(b) / 2] ^= 0xFF;
             redigest(b);
         },
         ReplayError::damaged},
        {"pads swapped for garbage, digest remade",
         [&](auto& b) {
             for (size_t i = REPLAY_HEADER_BYTES + state_packed(b) + 4; i < b.size(); ++i) b[i] = uint8_t(i * 31);
             redigest(b);
         },
         ReplayError::damaged},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = encoded(sample());
        c.damage(bytes);
        Replay kept = sample(3);
        EXPECT_EQ(replay_decode(bytes, GAME, kept), c.expected) << c.what;
        EXPECT_EQ(kept.frames(), 3u) << c.what << ": the caller's replay changed";
    }
}

TEST(ReplayFile, PadWordWithBitsNoPadHasIsRefused) {
    // The encoder masks the words; a file made elsewhere may not.
    Replay r = sample();
    std::vector<uint8_t> bytes = encoded(r);
    const size_t state_packed = size_t(bytes[24] | bytes[25] << 8 | bytes[26] << 16 | uint32_t(bytes[27]) << 24);
    std::vector<uint8_t> pads(r.pads.size() * 4);
    r.pads[7] = 0x01000000;
    for (size_t i = 0; i < r.pads.size(); ++i) put32(pads, i * 4, r.pads[i]);
    std::vector<uint8_t> packed(ZSTD_compressBound(pads.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), pads.data(), pads.size(), 1));
    bytes.resize(REPLAY_HEADER_BYTES + state_packed);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    put32(bytes, 28, uint32_t(packed.size()));
    redigest(bytes);
    Replay back;
    EXPECT_EQ(replay_decode(bytes, GAME, back), ReplayError::damaged);
    EXPECT_EQ(back.frames(), 0u);
}

TEST(ReplayFile, FilesReadBackAndOversizedOnesAreNotRead) {
    TempDir dir;
    const std::string path = (dir.path / "a.kvr").string();
    ASSERT_EQ(replay_write_file(path.c_str(), sample()), ReplayError::none);
    Replay back;
    ASSERT_EQ(replay_read_file(path.c_str(), GAME, back), ReplayError::none);
    EXPECT_EQ(back.pads, sample().pads);
    EXPECT_FALSE(kv_test::fs::exists(path + ".tmp"));
    EXPECT_EQ(replay_read_file((dir.path / "none.kvr").string().c_str(), GAME, back), ReplayError::open);
    EXPECT_EQ(replay_read_file(dir.str().c_str(), GAME, back), ReplayError::open) << "a folder";

    // Larger than any replay: refused from its size, not read.
    const std::string big = (dir.path / "big.kvr").string();
    FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fseek(f, long(REPLAY_MAX_FILE_BYTES), SEEK_SET), 0);
    std::fputc(0, f);
    std::fclose(f);
    EXPECT_EQ(replay_read_file(big.c_str(), GAME, back), ReplayError::too_big);
}

#ifndef _WIN32
// A full disk, made with a cap on the size of the files a process may write.
TEST(ReplayFile, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = (dir.path / "kept.kvr").string();
    ASSERT_EQ(replay_write_file(path.c_str(), sample(10)), ReplayError::none);
    const std::vector<uint8_t> before = read_bytes(path);

    // A replay that does not compress below the cap.
    Replay large = sample();
    uint32_t x = 2463534242u;
    for (uint8_t& b : large.start_state) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit cap{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &cap);
        _exit(replay_write_file(path.c_str(), large) == ReplayError::write ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as done";
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_FALSE(kv_test::fs::exists(path + ".tmp"));
}
#endif

}  // namespace
