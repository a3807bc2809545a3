// Per-frame services: the resident check, the cheats and the frames they
// start from, completion of timed requests, the loading flag and the CD skip.
#include <cstdlib>

#include "chipset/chipset.h"
#include "debugenv/debug_environment.h"
#include "services_test_util.h"

using namespace services_test;

namespace {

// 16 bytes whose 64-bit FNV-1a digest is the one of the game's main module
// (built backwards from the digest, each step of the hash being invertible).
constexpr uint8_t RESIDENT_BYTES[16] = {0x2d, 0x32, 0x63, 0x39, 0x26, 0x22, 0x19, 0x18,
                                        0x36, 0x2f, 0xe7, 0x36, 0xce, 0xea, 0x19, 0x6d};
// Chip memory offset of the 16 bytes the resident check looks at, 0x32250 to 0x3225F.
constexpr uint32_t RESIDENT_AT = 0x32250;
constexpr uint32_t REQ = 0x10000, PORT = 0x18000;

// Fixture for ticking single frames by hand. The cheat flags and the KV_ variables outlive a test,
// so they are cleared both before and after each one.
class FrameServices : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        cheat_flags = 0;
        unsetenv("KV_CHEATS");
        unsetenv("KV_CHEATS_AT");
        // The variables take effect when they are loaded, not when they are set, so the load has
        // to follow the unsetenv calls. Tests that call setenv load again for the same reason.
        debug_options_load_environment();
        frame_services_reset();
    }
    void TearDown() override {
        unsetenv("KV_CHEATS");
        unsetenv("KV_CHEATS_AT");
        debug_options_load_environment();
        frame_services_reset();
        cheat_flags = 0;
    }
    static void make_resident() { std::memcpy(bus::chip() + RESIDENT_AT, RESIDENT_BYTES, sizeof RESIDENT_BYTES); }
    // Sets the frame counter directly, so a test can jump to a frame without running those before
    // it.
    static void tick_at(uint64_t frame) {
        bus::clock->frame_no = frame;
        hle_frame_tick();
    }
    // A CD play request pending until `due`, with its reply port.
    static void pending_play(uint64_t due) {
        // In the request, +14 is the reply port and +28 the command word, here 37 for play.
        mem_w32(REQ + 14, PORT);
        mem_w16(REQ + 28, 37);
        hle::state->pio[0] = {REQ, 0, due};
        hle::state->npio = 1;
        // Holds the address of the playing request rather than a yes/no flag; 0 means none.
        hle::state->cd_track_playing = REQ;
    }
};

TEST_F(FrameServices, ResidentCheckNeedsEveryByte) {
    EXPECT_EQ(cdmain_resident_pub(), 0);
    make_resident();
    EXPECT_EQ(cdmain_resident_pub(), 1);
    for (uint32_t k : {0u, 7u, 15u}) {
        // Flips one bit, and the same XOR below restores it, so each position is tested with the
        // other 15 bytes intact.
        bus::chip()[RESIDENT_AT + k] ^= 0x01;
        EXPECT_EQ(cdmain_resident_pub(), 0) << k;
        bus::chip()[RESIDENT_AT + k] ^= 0x01;
    }
    bus::chip()[RESIDENT_AT + 16] = 0x99;  // the byte after does not count
    EXPECT_EQ(cdmain_resident_pub(), 1);
}

TEST_F(FrameServices, CheatFromTheEnvironmentAppliesEveryFrameOnceResident) {
    setenv("KV_CHEATS", "2", 1);
    debug_options_load_environment();
    tick_at(0);
    EXPECT_EQ(bus::chip()[0x3AEA3], 0u);  // not resident: nothing written
    make_resident();
    for (uint64_t f = 1; f < 4; ++f) {
        tick_at(f);
        EXPECT_EQ(bus::chip()[0x3AEA3], 0x20u) << f;
        bus::chip()[0x3AEA3] = 0x01;  // the game clears it again
        // A second tick of the same frame number writes again. The expected 0x21 is 0x01 | 0x20:
        // the cheat sets its bit and keeps the others in the byte.
        tick_at(f);
        EXPECT_EQ(bus::chip()[0x3AEA3], 0x21u) << f;
        bus::chip()[0x3AEA3] = 0;
    }
    EXPECT_EQ(cheat_flags, 2);
    // Targets of the other two cheat bits, which must stay untouched when the flags are 2.
    EXPECT_EQ(bus::chip()[0x3AEB3], 0u);
    EXPECT_EQ(bus::chip()[0x3AEA2], 0u);
}

TEST_F(FrameServices, CheatsWaitForTheirStartFrame) {
    setenv("KV_CHEATS", "2", 1);
    setenv("KV_CHEATS_AT", "500", 1);
    debug_options_load_environment();
    make_resident();
    tick_at(499);
    EXPECT_EQ(bus::chip()[0x3AEA3], 0u);
    // The start frame is inclusive: 499 writes nothing, 500 does.
    tick_at(500);
    EXPECT_EQ(bus::chip()[0x3AEA3], 0x20u);
}

TEST_F(FrameServices, EachCheatBitWritesItsVariables) {
    // Expected bytes at 0x3AEA2, 0x3AEA3, 0x3AEB3 and 0x3AA68, then the word at 0x3AAC2. Flags 7
    // expects the results of 1, 2 and 4 together.
    struct Case { int32_t flags; uint8_t a2, a3, b3, a68; uint16_t word; };
    const Case cases[] = {
        {1, 0x01, 0, 0, 0xFF, 12},
        {2, 0, 0x20, 0, 0, 0},
        {4, 0, 0, 0x10, 0, 0},
        {7, 0x01, 0x20, 0x10, 0xFF, 12},
    };
    make_resident();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Clears what the previous row wrote; the word at 0x3AAC2 needs both of its bytes cleared.
        for (uint32_t a : {0x3AEA2u, 0x3AEA3u, 0x3AEB3u, 0x3AA68u, 0x3AAC2u, 0x3AAC3u}) bus::chip()[a] = 0;
        cheat_flags = c.flags;
        tick_at(10);
        EXPECT_EQ(bus::chip()[0x3AEA2], c.a2);
        EXPECT_EQ(bus::chip()[0x3AEA3], c.a3);
        EXPECT_EQ(bus::chip()[0x3AEB3], c.b3);
        EXPECT_EQ(bus::chip()[0x3AA68], c.a68);
        EXPECT_EQ(mem_r16(0x3AAC2), c.word);
    }
    // With bit 0 of the flag byte set, the first cheat writes nothing.
    bus::chip()[0x3AA68] = 0;
    // 0x3AEA2 still holds 0x01 from the last row (flags 7), which is what holds the cheat back
    // here. The 3 would become 12 if it ran.
    mem_w16(0x3AAC2, 3);
    cheat_flags = 1;
    tick_at(11);
    EXPECT_EQ(bus::chip()[0x3AA68], 0u);
    EXPECT_EQ(mem_r16(0x3AAC2), 3u);
}

TEST_F(FrameServices, FirstCheatRedrawsOnlyWhenTheGameBuffersMatch) {
    make_resident();
    // First copper list: BPL1PTH/BPL1PTL = 0x50000.
    chipset::state->regs.cop1lc = 0x20000;
    mem_w32(0x20000, 0x00E00005);
    mem_w32(0x20004, 0x00E20000);
    // End of the copper list, a wait that is never satisfied.
    mem_w32(0x20008, 0xFFFFFFFE);
    struct Case { uint32_t d, g; uint16_t size; bool blit; };
    const Case cases[] = {
        {0x50100, 0x50100, 0x2BC5, true},
        {0x50100, 0x50104, 0x2BC5, false},   // d and g differ
        {0x4FF00, 0x4FF00, 0x2BC5, false},   // below the bitplane
        {0x50000 + 60000, 0x50000 + 60000, 0x2BC5, false},  // too far above it
        {0x50100, 0x50100, 0x2BC4, false},   // not the bar's size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        // Bit 0 left set by an earlier row would stop the cheat, and old blitter registers would
        // look like a new blit, so all three are cleared for each row.
        bus::chip()[0x3AEA2] = 0;
        chipset::state->regs.custom[0x040 >> 1] = 0;
        chipset::state->regs.custom[0x066 >> 1] = 0;
        mem_w32(0x33C50, c.d);
        mem_w32(0x33C58, 0x60000);
        mem_w32(0x33C60, 0x61000);
        mem_w32(0x33C68, c.g);
        mem_w16(0x33C70, c.size);
        cheat_flags = 1;
        tick_at(20);
        // Custom registers are indexed by word, hence the shift. 0x0FCA in BLTCON0 enables all
        // four channels with the cookie-cut minterm. The size 0x2BC5 is 175 lines of 5 words, so
        // 10 bytes plus the modulo of 30 in BLTDMOD step one 40-byte row.
        EXPECT_EQ(chipset::state->regs.custom[0x040 >> 1], c.blit ? 0x0FCAu : 0u);
        EXPECT_EQ(chipset::state->regs.custom[0x066 >> 1], c.blit ? 30u : 0u);
        if (c.blit) {
            // Channel C reads the destination itself, split into high and low words: 0x50100 gives
            // 0x0005 and 0x0100. Channel A gets 0x61000, the pointer stored at 0x33C60.
            EXPECT_EQ(chipset::state->regs.custom[0x048 >> 1], c.d >> 16);
            EXPECT_EQ(chipset::state->regs.custom[0x04A >> 1], c.d & 0xFFFF);
            EXPECT_EQ(chipset::state->regs.custom[0x050 >> 1], 0x0006u);
            EXPECT_EQ(chipset::state->regs.custom[0x052 >> 1], 0x1000u);
            EXPECT_EQ(chipset::state->regs.custom[0x058 >> 1], 0x2BC5u);
        }
    }
}

TEST_F(FrameServices, PendingRequestCompletesInTheTickOfItsDueFrame) {
    pending_play(1000);
    tick_at(999);
    EXPECT_EQ(hle::state->npio, 1);
    EXPECT_EQ(hle::state->cd_track_playing, REQ);
    tick_at(1000);
    EXPECT_EQ(hle::state->npio, 0);
    EXPECT_EQ(hle::state->cd_track_playing, 0u);
    ASSERT_EQ(hle::state->nmq, 1);
    EXPECT_EQ(hle::state->mq[0].message, REQ);
    // Error byte 0 and node type 7, a replied message, are what the program sees in its request.
    EXPECT_EQ(mem_r8(REQ + 31), 0u);
    EXPECT_EQ(mem_r8(REQ + 8), 7u);
}

TEST_F(FrameServices, EveryDueRequestOfAFrameCompletes) {
    const uint32_t reqs[] = {0x10000, 0x10100, 0x10200, 0x10300};
    const uint64_t due[] = {5, 9, 3, 5};
    for (int k = 0; k < 4; ++k) {
        mem_w32(reqs[k] + 14, PORT);
        hle::state->pio[k] = {reqs[k], 0, due[k]};
    }
    hle::state->npio = 4;
    // Due frames 5, 3 and 5 have been reached, so an overdue request completes too. Slots 2 and 3
    // are neighbours, so removing one must not make the scan miss the other. The request due at 9
    // ends up in slot 0.
    tick_at(5);
    ASSERT_EQ(hle::state->npio, 1);
    EXPECT_EQ(hle::state->pio[0].request, 0x10100u);
    EXPECT_EQ(hle::state->nmq, 3);
}

TEST_F(FrameServices, LoadingLastsAtMost1500Frames) {
    hle::state->hle_loading = 1;
    hle::state->hle_loading_from = 100;
    // 1600 - 100 is exactly 1500 and still counts as loading; 1601 is one frame too many.
    bus::clock->frame_no = 1600;
    EXPECT_EQ(hle_is_loading(), 1);
    bus::clock->frame_no = 1601;
    EXPECT_EQ(hle_is_loading(), 0);
    EXPECT_EQ(hle::state->hle_loading, 0);
    // The timeout cleared the flag itself, so going back to a frame within the limit does not
    // bring loading back.
    bus::clock->frame_no = 1600;
    EXPECT_EQ(hle_is_loading(), 0);
}

TEST_F(FrameServices, OpeningAProgramFileStartsLoadingAndAPlayEndsIt) {
    write_text(0x30000, "CdMain.bin");
    bus::clock->frame_no = 200;
    cpu::regs().d[1] = 0x30000;
    // Open in dos.library, which takes the name pointer in d1.
    ASSERT_TRUE(call(LIB_DOS, 30));
    EXPECT_EQ(hle_is_loading(), 1);
    mem_w32(REQ + 20, 0xF21000);
    mem_w16(REQ + 28, 37);
    mem_w32(REQ + 44, 5);
    cpu::regs().a[1] = REQ;
    // SendIO in exec.library, with the request in a1; the play command ends the loading state well
    // before the 1500-frame limit.
    ASSERT_TRUE(call(LIB_EXEC, 462));
    EXPECT_EQ(hle_is_loading(), 0);
}

TEST_F(FrameServices, SkipCdWaitOnlyWhileTheGameWaitsForTheMusic) {
    struct Case { uint64_t now; bool resident, pending; int want; };
    const Case cases[] = {
        {1000, true, true, 1}, {1001, true, true, 1}, {1002, true, true, 1},
        {1003, true, true, 0},   // polled three frames ago
        {1001, false, true, 0},  // not the game's main module
        {1001, true, false, 0},  // already answered (aborted): no second reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        services_reset();
        hle::state->nmq = 0;
        // Removes the bytes an earlier row put there, or the row without the main module would
        // still find it.
        std::memset(bus::chip() + RESIDENT_AT, 0, 16);
        if (c.resident) make_resident();
        // Due long after the frames tested, so a reply can come only from the skip.
        pending_play(5000);
        // Empties the pending list but leaves cd_track_playing at REQ, so the skip has to look at
        // the list as well.
        if (!c.pending) hle::state->npio = 0;
        hle::state->cd_wait_poll_frame = 1000;
        bus::clock->frame_no = c.now;
        EXPECT_EQ(hle_skip_cd_wait(), c.want);
        EXPECT_EQ(hle::state->cd_track_playing, c.want ? 0u : REQ);
        EXPECT_EQ(hle::state->nmq, c.want);
        // The request stays queued only if it was pending and the skip was refused; a granted skip
        // takes it out and queues one reply.
        EXPECT_EQ(hle::state->npio, c.pending && !c.want ? 1 : 0);
    }
}

TEST_F(FrameServices, GetMsgOnTheCdPortMarksTheWait) {
    pending_play(5000);
    bus::clock->frame_no = 77;
    cpu::regs().a[0] = PORT;
    // GetMsg in exec.library, with the port in a0. The request is not due until 5000, so the port
    // is empty and d0 is 0. That empty poll records the frame and port, and the skip measures its
    // three-frame limit from that frame.
    ASSERT_TRUE(call(LIB_EXEC, 372));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    EXPECT_EQ(hle::state->cd_wait_poll_frame, 77u);
    EXPECT_EQ(hle::state->cd_wait_port, PORT);
}

}  // namespace
