// Custom-register writes and reads, the interrupt level and the beam registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chipset/display.h"
#include "chipset/pad.h"
#include "chipset/state.h"
#include "chipset_test_util.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

namespace {

// Drives the custom registers by offset or through the bus and checks the effect in the shared
// chipset state, in the values read back and in the interrupt level. The fixture resets the
// chipset before each test, and tests that loop over cases needing a fresh machine reset it again
// themselves. Time matters for the blitter and beam tests: they place the clock by hand or run
// lines, because a finished blit shows its interrupt only when a register read or a line catches
// up with it. Many tests set state fields directly to isolate one register's behaviour.
class Registers : public ::testing::Test {
protected:
    void SetUp() override { reset_chipset(); }
};

struct PointerPair {
    const char* name;
    uint32_t high_offset;
    // Points into the live chipset state, so a test can seed the field and see exactly which half
    // a register write changed.
    uint32_t* pointer;
};

TEST_F(Registers, PointerPairsTakeHighWordAndEvenLowWord) {
    // The registers lie in the order C, B, A, D, while bltpt is indexed A, B, C, D; hence the
    // indices 2, 1, 0, 3.
    const std::vector<PointerPair> pairs = {
        {"BLTCPT", 0x048, &chipset::state->regs.bltpt[2]},
        {"BLTBPT", 0x04C, &chipset::state->regs.bltpt[1]},
        {"BLTAPT", 0x050, &chipset::state->regs.bltpt[0]},
        {"BLTDPT", 0x054, &chipset::state->regs.bltpt[3]},
        {"COP1LC", 0x080, &chipset::state->regs.cop1lc},
        {"COP2LC", 0x084, &chipset::state->regs.cop2lc},
    };
    std::vector<PointerPair> all = pairs;
    static const char* const bpl[8] = {"BPL1PT", "BPL2PT", "BPL3PT", "BPL4PT", "BPL5PT", "BPL6PT", "BPL7PT", "BPL8PT"};
    static const char* const spr[8] = {"SPR0PT", "SPR1PT", "SPR2PT", "SPR3PT", "SPR4PT", "SPR5PT", "SPR6PT", "SPR7PT"};
    for (int i = 0; i < 8; ++i)
        all.push_back({bpl[i], uint32_t(0x0E0 + 4 * i), &chipset::state->regs.bplpt[i]});
    for (int i = 0; i < 8; ++i)
        all.push_back({spr[i], uint32_t(0x120 + 4 * i), &chipset::state->regs.sprpt[i]});

    for (const PointerPair& p : all) {
        SCOPED_TRACE(p.name);
        *p.pointer = 0xAAAAAAAA;
        // The 0xAAAA left in the low half of the seeded pointer proves that a high-word write does
        // not clear it.
        custom_w16(p.high_offset, 0x0012);
        EXPECT_EQ(*p.pointer, 0x0012AAAAu);
        custom_w16(p.high_offset + 2, 0x3457);  // odd: bit 0 is dropped
        EXPECT_EQ(*p.pointer, 0x00123456u);
        custom_w16(p.high_offset, 0x0001);      // the high word leaves the low word alone
        EXPECT_EQ(*p.pointer, 0x00013456u);
        EXPECT_EQ(chipset::state->regs.custom[p.high_offset / 2], 0x0001);
        EXPECT_EQ(chipset::state->regs.custom[p.high_offset / 2 + 1],
                  0x3457);  // the register file keeps the raw value
    }
    // Pointer writes reach only their own pointer.
    reset_chipset();
    // From a zeroed state the A pointer becomes 0x00010000; the OR below is zero only if B, C and
    // D all stayed zero.
    custom_w16(0x050, 0x0001);
    EXPECT_EQ(chipset::state->regs.bltpt[0], 0x00010000u);
    EXPECT_EQ(chipset::state->regs.bltpt[1] | chipset::state->regs.bltpt[2] |
                  chipset::state->regs.bltpt[3],
              0u);
}

struct SetClearCase {
    uint32_t offset;
    uint16_t* reg;
    // The bits that can be set at all: 11 for DMACON, 15 for the others. Bit 15 of a write only
    // chooses between set and clear, so it never appears in the stored value.
    uint16_t keep_mask;
};

TEST_F(Registers, SetClearRegistersAreNotStored) {
    const SetClearCase cases[] = {
        {0x096, &chipset::state->regs.dmacon, 0x07FF},
        {0x09A, &chipset::state->regs.intena, 0x7FFF},
        {0x09C, &chipset::state->regs.intreq, 0x7FFF},
        {0x09E, &chipset::state->regs.adkcon, 0x7FFF},
    };
    for (const SetClearCase& c : cases) {
        SCOPED_TRACE(c.offset);
        *c.reg = 0;
        // Bit 15 is set, so all the other bits are set, as far as the register keeps them.
        custom_w16(c.offset, 0xFFFF);
        EXPECT_EQ(*c.reg, c.keep_mask);
        custom_w16(c.offset, 0x0101);  // bit 15 clear: clears bits 0 and 8
        EXPECT_EQ(*c.reg, uint16_t(c.keep_mask & ~0x0101));
        // Sets bit 0 again and leaves the rest as it was, so only bit 8 is still missing. DMACON
        // goes 0x07FF, 0x06FE, 0x06FF over the three writes.
        custom_w16(c.offset, 0x8001);
        EXPECT_EQ(*c.reg, uint16_t(c.keep_mask & ~0x0100));
        EXPECT_EQ(chipset::state->regs.custom[c.offset / 2], 0)
            << "set/clear registers stay out of the register file";
    }
}

TEST_F(Registers, ByteWritesReachRegistersInBothHalves) {
    chipset::state->regs.dmacon = 0x07FF;
    // A byte write puts the byte on both halves of the word, so the value acts as a full set/clear
    // write: 0x07FF & ~0x1212 = 0x05ED.
    mem_w8(0xDFF096, 0x12);  // 0x1212, bit 15 clear: clears bits 1, 4, 9 and 12
    EXPECT_EQ(chipset::state->regs.dmacon, 0x05ED);
    chipset::state->regs.dmacon = 0x07FF;
    mem_w8(0xDFF097, 0x12);  // the odd address reaches the same register
    EXPECT_EQ(chipset::state->regs.dmacon, 0x05ED);
    // An odd address gives the whole colour word 0x1212, not just its low byte.
    mem_w8(0xDFF181, 0x12);
    EXPECT_EQ(chipset::state->regs.custom[0x180 / 2], 0x1212);
    mem_w32(0xDFF080, 0x00123456);  // a long write is high word then low word
    EXPECT_EQ(chipset::state->regs.cop1lc, 0x00123456u);
    // Only the low nine address bits pick the register: 0x300 & 0x1FF = 0x100.
    mem_w16(0xDFF300, 0x4321);  // the register file repeats through the 4 KB block
    EXPECT_EQ(chipset::state->regs.custom[0x100 / 2], 0x4321);
}

TEST_F(Registers, OtherWritesOfTheWriteTable) {
    // BLTCON0L replaces the low byte of BLTCON0 and is not kept itself.
    chipset::state->regs.custom[0x040 / 2] = 0x1234;
    custom_w16(0x05A, 0xABCD);
    EXPECT_EQ(chipset::state->regs.custom[0x040 / 2], 0x12CD);
    EXPECT_EQ(chipset::state->regs.custom[0x05A / 2], 0);

    // COPJMP1/2 restart the copper without touching its position.
    chipset::state->regs.cop1lc = 0x1000;
    chipset::state->regs.cop2lc = 0x2000;
    for (uint32_t offset : {0x088u, 0x08Au}) {
        // Both flags are set first, so the strobe has to clear a stopped copper as well as a
        // waiting one.
        chipset::state->copper.stopped = chipset::state->copper.waiting = 1;
        chipset::state->copper.h = 100;
        // The strobe is the write itself; the value does not influence the restart, though the
        // register file still keeps it.
        custom_w16(offset, 0x5555);
        EXPECT_EQ(chipset::state->copper.pc, offset == 0x088 ? 0x1000u : 0x2000u);
        EXPECT_EQ(chipset::state->copper.stopped, 0);
        EXPECT_EQ(chipset::state->copper.waiting, 0);
        // The position belongs to the beam and not to the list, so a restart within a line goes on
        // from where the copper was.
        EXPECT_EQ(chipset::state->copper.h, 100);
        EXPECT_EQ(chipset::state->regs.custom[offset / 2], 0x5555);
    }

    // DIWHIGH validity.
    for (uint32_t offset : {0x08Eu, 0x090u}) {
        // Writing DIWHIGH makes it valid, and a later write to either window register at 0x08E or
        // 0x090 makes it invalid again. A program therefore has to write DIWHIGH last.
        custom_w16(0x1E4, 0x2100);
        EXPECT_EQ(chipset::state->regs.diwhigh_valid, 1);
        custom_w16(offset, 0x2C81);
        EXPECT_EQ(chipset::state->regs.diwhigh_valid, 0);
        EXPECT_EQ(chipset::state->regs.custom[offset / 2], 0x2C81);
    }

    // POTGO selects the pad's shift mode and is kept.
    custom_w16(0x034, 0x2000);
    // 0x2000 makes port 1's pin 5 an output while its data bit stays low, which is how a program
    // asks for shift mode.
    EXPECT_EQ(chipset::state->pad.cd32_mode[1], 1);
    EXPECT_EQ(chipset::state->regs.custom[0x034 / 2], 0x2000);

    // Colour registers are kept and reach the palette.
    custom_w16(0x186, 0x0F80);
    EXPECT_EQ(chipset::state->regs.custom[0x186 / 2], 0x0F80);
    // Offset 0x186 is colour (0x186 - 0x180) / 2 = 3, and each 4-bit component is doubled: F, 8, 0
    // become FF, 88, 00.
    EXPECT_EQ(chipset::state->display.palette[3], 0xFF8800u);

    // Audio, display and blitter control registers are only kept.
    for (uint32_t offset : {0x040u, 0x044u, 0x060u, 0x070u, 0x0A0u, 0x0A4u, 0x0AAu, 0x0AEu, 0x0D8u,
                            0x100u, 0x108u, 0x140u, 0x17Eu, 0x1FCu, 0x1FEu}) {
        // Mixing the offset into the value makes it different for each register, so a write that
        // lands in the wrong slot is noticed.
        custom_w16(offset, 0x7000 | offset);
        EXPECT_EQ(chipset::state->regs.custom[offset / 2], 0x7000 | offset) << std::hex << offset;
    }
    // The OR is zero only if none of the writes above leaked into a set/clear register.
    EXPECT_EQ(chipset::state->regs.dmacon | chipset::state->regs.intena |
                  chipset::state->regs.intreq | chipset::state->regs.adkcon,
              0);
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, 0u) << "no blit started by any of them";
}

struct SizeCase {
    uint16_t bltsizv;  // written first when size_offset is BLTSIZH
    uint32_t size_offset;
    uint16_t value;
    // Decoded sizes: BLTSIZE holds the height in its upper 10 bits and the width in words in its
    // lower 6, while BLTSIZV and BLTSIZH hold one each. A field of zero stands for its maximum, so
    // BLTSIZE 0x0040 is 1 row of 64 words and 0x0001 is 1024 rows of 1 word.
    uint64_t height, width;
};

TEST_F(Registers, BlitSizeRegistersStartBlitsOfTheDecodedSize) {
    // With no channel enabled a blit costs 2 colour clocks per word plus 4.
    const SizeCase cases[] = {
        {0, 0x058, 0x0041, 1, 1},
        {0, 0x058, 0xFFFF, 1023, 63},
        {0, 0x058, 0x0000, 1024, 64},
        {0, 0x058, 0x0040, 1, 64},
        {0, 0x058, 0x0001, 1024, 1},
        {0x0003, 0x05E, 0x0005, 3, 5},
        {0x8003, 0x05E, 0xF805, 3, 5},  // BLTSIZV keeps 15 bits, BLTSIZH 11
        {0x0000, 0x05E, 0x0001, 32768, 1},
        {0x0001, 0x05E, 0x0000, 1, 2048},
        {0x0000, 0x05E, 0x0000, 32768, 2048},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.size_offset << " " << c.value);
        reset_chipset();
        // The height has to be in place before BLTSIZH, since that write starts the blit. For the
        // BLTSIZE cases this value plays no part.
        custom_w16(0x05C, c.bltsizv);
        custom_w16(c.size_offset, c.value);
        EXPECT_EQ(chipset::state->blitter.cck_this_frame, c.height * c.width * 2 + 4);
        // The end is an absolute time. The clock stands at zero after the reset, so here it equals
        // the cost: 3 rows of 5 words give 3 * 5 * 2 + 4 = 34.
        EXPECT_EQ(chipset::state->blitter.end, c.height * c.width * 2 + 4);
        EXPECT_EQ(chipset::state->regs.custom[c.size_offset / 2], c.value);
    }
}

TEST_F(Registers, ReadTable) {
    chipset::state->regs.dmacon = 0x0383;
    chipset::state->regs.adkcon = 0x1100;
    chipset::state->regs.intena = 0x4028;
    chipset::state->regs.intreq = 0x0030;
    struct ReadCase {
        uint32_t offset;
        uint32_t value;
    };
    // Three of these offsets, 0x010, 0x01C and 0x01E, return the fields seeded above; DMACONR adds
    // the blitter's flags to its field.
    const ReadCase cases[] = {
        {0x002, 0x0383 | 0x2000},  // BZERO: no blit has produced a non-zero word
        {0x010, 0x1100}, {0x016, 0xFF00}, {0x018, 0x3000},
        {0x01C, 0x4028}, {0x01E, 0x0030}, {0x07C, 0x00F8},
    };
    // Supplies the 0x2000 expected at offset 0x002.
    chipset::state->blitter.bzero = 1;
    for (const ReadCase& c : cases) EXPECT_EQ(custom_r16(c.offset), c.value) << std::hex << c.offset;

    // Everything else reads 0xFFFF, whatever was written there.
    for (uint32_t offset = 0; offset < 0x200; offset += 2)
        if (offset != 0x058 && offset != 0x05E) custom_w16(offset, 0x1234);
    // Offsets that have an answer of their own. Those missing from the value table above are the
    // beam registers at 0x004 and 0x006 and the pad counters at 0x00A and 0x00C, whose values have
    // separate tests.
    const std::vector<uint32_t> answered = {0x002, 0x004, 0x006, 0x00A, 0x00C, 0x010, 0x016, 0x018, 0x01C, 0x01E, 0x07C};
    for (uint32_t offset = 0; offset < 0x200; offset += 2) {
        bool listed = false;
        for (uint32_t a : answered) listed |= a == offset;
        if (!listed) { EXPECT_EQ(custom_r16(offset), 0xFFFFu) << std::hex << offset; }
    }
    // The bus keeps the addressed half for a byte read and the even register for an odd word read.
    EXPECT_EQ(mem_r8(0xDFF07C), 0x00u);
    EXPECT_EQ(mem_r8(0xDFF07D), 0xF8u);
    EXPECT_EQ(mem_r16(0xDFF07D), 0x00F8u);
}

TEST_F(Registers, DmaconrShowsBlitterStateOnly) {
    custom_w16(0x096, 0xFFFF);
    // Bits 13 and 14 of the write are not kept, so whatever shows there in a later read comes from
    // the blitter.
    EXPECT_EQ(chipset::state->regs.dmacon, 0x07FF);
    chipset::state->blitter.bzero = 0;
    EXPECT_EQ(custom_r16(0x002), 0x07FFu);

    // A copy from zeroed memory: busy for its cost, and BZERO since every word was zero.
    custom_w16(0x040, 0x09F0);  // A and D, D = A
    custom_w16(0x042, 0x0000);
    custom_w16(0x044, 0xFFFF);
    custom_w16(0x046, 0xFFFF);
    custom_w16(0x050, 0x0000); custom_w16(0x052, 0x1000);
    custom_w16(0x054, 0x0000); custom_w16(0x056, 0x2000);
    // A base other than zero makes the blit end at 10000 + 404 = 10404, so a mix-up of absolute
    // time and position in the line would fail the probes.
    bus::clock->line_cck_base = 10000;
    set_cck_in_line(0);
    custom_w16(0x058, (10 << 6) | 20);  // cost 10 * 20 * 2 + 4 = 404
    struct Probe {
        uint32_t at;
        bool busy, irq;
    };
    // The probes sit on both sides of the end: at 403 the blit is still busy, at 404 it is done.
    // They must run in rising order, because the interrupt request stays set in INTREQ once it is
    // raised.
    for (Probe p : {Probe{0, true, false}, Probe{403, true, false}, Probe{404, false, true}, Probe{900, false, true}}) {
        set_cck_in_line(p.at);
        // This read has to come before the INTREQ check below, since it is what turns a finished
        // blit into an interrupt request.
        const uint32_t v = custom_r16(0x002);
        EXPECT_EQ((v & 0x4000) != 0, p.busy) << p.at;
        EXPECT_EQ(v & 0x2000, 0x2000u) << p.at;
        // Masks out bits 13 and 14, the two blitter flags, and leaves the stored DMACON bits.
        EXPECT_EQ(v & 0x9FFF, 0x07FFu) << p.at;
        EXPECT_EQ((chipset::state->regs.intreq & INTF_BLIT) != 0, p.irq)
            << "the read raises the pending interrupt at " << p.at;
    }
    // A blit that writes something clears BZERO.
    put_words(0x1000, {0x0001});
    // Aims channel A at the non-zero word just stored; the 1 x 1 copy then writes 0x0001.
    custom_w16(0x050, 0x0000); custom_w16(0x052, 0x1000);
    custom_w16(0x058, (1 << 6) | 1);
    // The clock still stands where the blit started, so BZERO already reflects the data while the
    // blit counts as busy.
    EXPECT_EQ(custom_r16(0x002) & 0x2000, 0u);
}

TEST_F(Registers, IntreqrRaisesThePendingBlitterInterrupt) {
    bus::clock->line_cck_base = 500;
    // One word with no channel enabled costs 1 * 1 * 2 + 4 = 6, so the blit ends at 500 + 6 = 506.
    custom_w16(0x058, (1 << 6) | 1);  // cost 6
    set_cck_in_line(5);
    EXPECT_EQ(custom_r16(0x01E) & INTF_BLIT, 0u);
    set_cck_in_line(6);
    EXPECT_EQ(custom_r16(0x01E) & INTF_BLIT, INTF_BLIT);
    // The read uses up the pending flag, so one blit raises its interrupt once.
    EXPECT_EQ(chipset::state->blitter.irq_pending, 0);
}

TEST_F(Registers, BeamRegistersOverTwoFrames) {
    struct Expected {
        uint64_t frame;
        int line;
        uint32_t vposr, vhposr;
    };
    const Expected fixed[] = {
        {0, 0, 0x2200, 0x00E2}, {0, 44, 0x2200, 0x2CE2}, {0, 255, 0x2200, 0xFFE2},
        {0, 256, 0x2201, 0x00E2}, {0, 312, 0x2201, 0x38E2}, {1, 0, 0xA200, 0x00E2},
        {1, 255, 0xA200, 0xFFE2}, {1, 256, 0xA201, 0x00E2}, {1, 312, 0xA201, 0x38E2},
    };
    for (uint64_t frame = 0; frame < 2; ++frame) {
        // Set by hand because the test calls chipset_line directly; the frame's parity ends up in
        // bit 15 of VPOSR.
        bus::clock->frame_no = frame;
        for (int line = 0; line < LINES_PER_FRAME; ++line) {
            chipset_line(line);
            const uint32_t vposr = custom_r16(0x004), vhposr = custom_r16(0x006);
            EXPECT_EQ(vposr, 0x2200u | uint32_t(line >> 8) | uint32_t(frame << 15)) << line;
            // After a line has run the beam rests on its last position, 226 of 0 to 226, which is
            // 0xE2.
            EXPECT_EQ(vhposr, uint32_t((line & 0xFF) << 8 | 226)) << line;
            for (const Expected& e : fixed)
                if (e.frame == frame && e.line == line) {
                    EXPECT_EQ(vposr, e.vposr) << line;
                    EXPECT_EQ(vhposr, e.vhposr) << line;
                }
        }
    }
    EXPECT_EQ(chipset::state->beam.total_lines, 2u * LINES_PER_FRAME);
    // The base is the start of the last line run, so only the 625 lines before it count: 625 * 227
    // = 141875.
    EXPECT_EQ(bus::clock->line_cck_base, (2u * LINES_PER_FRAME - 1) * 227);
}

TEST_F(Registers, JoyDatEncodesCounterBits) {
    struct JoyCase {
        uint32_t pad;
        uint16_t joydat;
    };
    // Each axis is a two-bit value whose low bit is an exclusive or of its two directions. Right
    // alone reads 3, down alone 1, and both together 2, because the low bits cancel.
    const JoyCase cases[] = {
        {0x0, 0x0000}, {0x1, 0x0003}, {0x2, 0x0300}, {0x4, 0x0001}, {0x8, 0x0100},
        {0x5, 0x0002}, {0xA, 0x0200}, {0x9, 0x0103}, {0x6, 0x0301}, {0xF, 0x0202},
        {0x00FE0000, 0x0000},  // buttons never show here
    };
    for (const JoyCase& c : cases) {
        for (int port = 0; port < 2; ++port) {
            pad_set(port, c.pad);
            // Holding all four directions on the other pad makes it read 0x0202, so a swap of the
            // two ports shows up.
            pad_set(port ^ 1, 0xF);
            EXPECT_EQ(custom_r16(port ? 0x00C : 0x00A), c.joydat) << std::hex << c.pad << " port " << port;
        }
    }
}

TEST_F(Registers, InterruptLevelTable) {
    struct LevelCase {
        uint16_t intena, intreq;
        int level;
    };
    // The level is that of the highest source both enabled and requested, and zero without bit 14
    // of INTENA. In the last row 0x4027 & 0x3FDF leaves 0x0007: bit 5 is enabled but not
    // requested, so the level is 1 and not 3.
    const LevelCase cases[] = {
        {0x7FFF, 0x0000, 0}, {0x3FFF, 0x3FFF, 0},  // no master enable
        {0x4001, 0x0001, 1}, {0x4002, 0x0002, 1}, {0x4004, 0x0004, 1},
        {0x4008, 0x0008, 2},
        {0x4010, 0x0010, 3}, {0x4020, 0x0020, 3}, {0x4040, 0x0040, 3},
        {0x4080, 0x0080, 4}, {0x4100, 0x0100, 4}, {0x4200, 0x0200, 4}, {0x4400, 0x0400, 4},
        {0x4800, 0x0800, 5}, {0x5000, 0x1000, 5},
        {0x6000, 0x2000, 6},
        {0x4000, 0x3FFF, 0},         // requested but not enabled
        {0x7FFF, 0x4000, 0},         // bit 14 of INTREQ is no source
        {0x6008, 0x2008, 6},         // EXTER wins over PORTS
        {0x7FFF, 0x0028, 3},
        {0x4027, 0x3FDF, 1},         // only the enabled requests count
    };
    for (const LevelCase& c : cases) {
        // Plain assignment replaces the whole register; a write through the register would only
        // set or clear bits and carry over the previous row.
        chipset::state->regs.intena = c.intena;
        chipset::state->regs.intreq = c.intreq;
        EXPECT_EQ(chipset_ipl(), c.level) << std::hex << c.intena << " " << c.intreq;
    }
    // Enabling the master bit with EXTER and PORTS pending through the register.
    chipset::state->regs.intena = 0;
    chipset::state->regs.intreq = 0;
    custom_w16(0x09C, 0x8000 | 0x2008);
    custom_w16(0x09A, 0x8000 | 0x2008);
    // Both sources are enabled and requested, yet the level stays 0 until the master bit is set.
    EXPECT_EQ(chipset_ipl(), 0);
    custom_w16(0x09A, 0xC000);
    EXPECT_EQ(chipset_ipl(), 6);
    custom_w16(0x09C, 0x2000);  // acknowledge EXTER
    // PORTS is still pending, so the level falls to 2 and not to 0.
    EXPECT_EQ(chipset_ipl(), 2);
}

TEST_F(Registers, LineZeroRaisesVerticalBlankAndTicksTimeOfDay) {
    // Lets event bit 2, the time-of-day alarm, raise CIA-A's interrupt. The 0x84 below is that
    // event plus bit 7, the request itself, and it reaches INTREQ as PORTS.
    chipset::state->cia.unit[CIA_A].icr_mask = 0x04;
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->regs.intreq & (INTF_VERTB | INTF_PORTS), INTF_VERTB | INTF_PORTS);
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].icr_data, 0x84);
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].tod, 1u);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tod, 1u);
    chipset::state->regs.intreq = 0;
    run_lines(1, 312);
    EXPECT_EQ(chipset::state->regs.intreq & INTF_VERTB, 0);
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].tod, 1u);
    // CIA-B counts lines and CIA-A counts frames: after one frame they stand at 313 and 1.
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tod, 313u);
}

TEST_F(Registers, SpriteDmaRunsOnlyWithMasterAndSpriteEnable) {
    // A sprite list at 0x3000: control words for lines 30-31, then the end.
    for (uint16_t enable : {uint16_t(0), DMAF_SPRITE, DMAF_MASTER, uint16_t(DMAF_MASTER | DMAF_SPRITE)}) {
        SCOPED_TRACE(enable);
        reset_chipset();
        // The high bytes of the control words are the first line, 0x1E = 30, and the line after
        // the last, 0x20 = 32. Two data words follow for each of the two lines, and the zero pair
        // ends the list.
        put_words(0x3000, {0x1E40, 0x2000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000});
        chipset::state->regs.sprpt[0] = 0x3000;
        custom_w16(0x096, 0x8000 | enable);
        run_lines(0, 40);
        if (enable == (DMAF_MASTER | DMAF_SPRITE)) {
            EXPECT_NE(chipset::state->regs.sprpt[0], 0x3000u);
        } else {
            // Either enable bit on its own must leave the pointer untouched, just like no enable
            // at all.
            EXPECT_EQ(chipset::state->regs.sprpt[0], 0x3000u);
        }
    }
}

// A second boot in one process starts from power-on: nothing of the
// previous machine survives in the registers, the copper, the blitter,
// the sprites, the audio channels or the frame buffer.
TEST_F(Registers, InitReturnsEveryUnitToPowerOn) {
    for (uint16_t& w : chipset::state->regs.custom) w = 0x5555;
    // Zero differs from the power-on value of the timer latches, 0xFFFF, so the check below cannot
    // pass on leftovers.
    for (CiaRecord& c : chipset::state->cia.unit) c.ta_latch = c.tb_latch = 0;
    chipset::state->regs.dmacon = 0x0200;
    chipset::state->regs.intena = 0x4020;
    chipset::state->regs.cop1lc = 0x12340;
    chipset::state->display.palette[3] = 0xFF00FF;
    chipset::state->regs.bplpt[2] = 0x40000;
    chipset::state->beam.total_lines = 999;
    chipset::output->picture[100] = 0x123456;
    chipset_init();
    // An assertion rather than an expectation: the first wrong word ends the test instead of
    // reporting every register.
    for (uint16_t w : chipset::state->regs.custom) ASSERT_EQ(w, 0);
    for (const CiaRecord& c : chipset::state->cia.unit) {
        EXPECT_EQ(c.ta_latch, 0xFFFF);
        EXPECT_EQ(c.tb_latch, 0xFFFF);
    }
    EXPECT_EQ(chipset::state->regs.dmacon, 0);
    EXPECT_EQ(chipset::state->regs.intena, 0);
    EXPECT_EQ(chipset::state->regs.cop1lc, 0u);
    EXPECT_EQ(chipset::state->display.palette[3], 0u);
    EXPECT_EQ(chipset::state->regs.bplpt[2], 0u);
    EXPECT_EQ(chipset::state->beam.total_lines, 0u);
    EXPECT_EQ(chipset::output->picture[100], 0u);
}

TEST_F(Registers, PokeCutsToSixteenBits) {
    // The address wraps like a bus address, 0x1180 & 0x1FF = 0x180, and only the low half of the
    // value is stored.
    chipset_poke(0x1180, 0x12345678);
    EXPECT_EQ(chipset::state->regs.custom[0x180 / 2], 0x5678);
}

}  // namespace
