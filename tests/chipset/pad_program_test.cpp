// A 68k program booted as the game reads both pads with the CD32 serial
// protocol once per frame while the pad words change from frame to frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "bus/bus.h"
#include "chipset/pad.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

namespace fs = std::filesystem;

namespace {

// Boots a 68k program that polls both pads and compares what it stores in memory with values
// worked out here from the same pad words. The machine starts once for the suite and the program
// keeps looping between checks. For each case the test sets both pads, runs two frames, makes sure
// the read counter moved, and then compares the shifted buttons, the direction registers and the
// fire lines.
constexpr uint32_t RESULTS = 0x1F9000;
constexpr uint32_t PLAY = 1u << 17, REVERSE = 1u << 18, FORWARD = 1u << 19, GREEN = 1u << 20;
constexpr uint32_t YELLOW = 1u << 21, RED = 1u << 22, BLUE = 1u << 23;
constexpr uint32_t RIGHT = 1, LEFT = 2, DOWN = 4, UP = 8;

uint32_t result(int i) { return mem_r32(RESULTS + 4 * uint32_t(i)); }

// The nine positions a pad shifts out: the seven buttons, then released, then pressed.
uint32_t shifted(uint32_t pad) {
    const uint32_t order[7] = {BLUE, RED, YELLOW, GREEN, FORWARD, REVERSE, PLAY};
    // Position 7 reads released and position 8 pressed, so bit 8 is set whatever the pad holds:
    // RED alone gives 0x002 | 0x100 = 0x102.
    uint32_t bits = 1u << 8;
    for (int i = 0; i < 7; ++i)
        if (pad & order[i]) bits |= 1u << i;
    return bits;
}

uint16_t joydat(uint32_t pad) {
    const int r = pad & RIGHT ? 1 : 0, l = pad & LEFT ? 1 : 0, d = pad & DOWN ? 1 : 0, u = pad & UP ? 1 : 0;
    // The low bit of each pair is an exclusive or: RIGHT alone gives 3, RIGHT with DOWN gives 2.
    return uint16_t(r << 1 | l << 9 | (r ^ d) | (l ^ u) << 8);
}

class PadProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path dir = fs::path(PROGRAM_WORK) / "pad_reader";
        fs::remove_all(dir);
        fs::create_directories(dir / "saves");
        fs::copy_file(PAD_READER_HUNK, dir / "KVCD");
        std::snprintf(hle_savedir, sizeof hle_savedir, "%s", (dir / "saves").string().c_str());
        core_start(dir.string().c_str());
        run_frames(3);
    }
};

TEST_F(PadProgram, ReadsEveryButtonAndDirectionOfBothPads) {
    ASSERT_GT(result(0), 0u) << "the program did not reach its pad loop";
    const std::vector<uint32_t> pads = {
        0, BLUE, RED, YELLOW, GREEN, FORWARD, REVERSE, PLAY,
        RIGHT, LEFT, DOWN, UP, RIGHT | DOWN, LEFT | UP, RIGHT | UP, LEFT | DOWN,
        RED | BLUE | PLAY | UP, BLUE | RED | YELLOW | GREEN | FORWARD | REVERSE | PLAY | RIGHT | DOWN,
    };
    for (int port = 0; port < 2; ++port)
        for (uint32_t pad : pads) {
            SCOPED_TRACE(testing::Message() << "port " << port << " pad " << std::hex << pad);
            // The complement of the pad without LEFT, which the second mask drops: RED gives
            // 0x00BE000D.
            const uint32_t other = (pad ^ 0x00FE000Fu) & 0x00FE000Du;  // something else on the other pad
            pad_set(port, pad);
            pad_set(port ^ 1, other);
            // The program writes this counter after its other results, so a higher count means a
            // finished read.
            const uint32_t before = result(0);
            run_frames(2);
            ASSERT_GE(result(0), before + 1) << "no new read";
            const uint32_t p0 = port ? other : pad, p1 = port ? pad : other;
            EXPECT_EQ(result(1), shifted(p0));
            EXPECT_EQ(result(2), shifted(p1));
            EXPECT_EQ(result(3), uint32_t(joydat(p0)) << 16 | joydat(p1));
            // A pressed RED pulls its fire line to 0: bit 6 for port 0, bit 7 for port 1.
            EXPECT_EQ(result(4) & 0xC0, (p0 & RED ? 0u : 0x40u) | (p1 & RED ? 0u : 0x80u));
        }
    pad_set(0, 0);
    pad_set(1, 0);
}

}  // namespace
