// Blitter timing, interrupts, fills, shifts and the bounds of a blit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "blit_setup.h"
#include "bus/bus.h"
#include "chipset/state.h"
#include "chipset_test_util.h"
#include "debugenv/debug_environment.h"
#include "machine/scheduler.h"

namespace {

// The channel enable bits sit above the minterm byte in con0. A test ORs them with a minterm such
// as 0xF0 (D = A), 0xAA (D = C) or a constant, 0x00 or 0xFF.
constexpr uint16_t USEA = 0x0800, USEB = 0x0400, USEC = 0x0200, USED = 0x0100;
// These bits go into con1. FCI has an effect only together with a fill mode, as the carry a row
// starts with.
constexpr uint16_t DESC = 0x02, FCI = 0x04, IFE = 0x08, EFE = 0x10;

class Blitter : public ::testing::Test {
protected:
    // This runs once per test, not once per table entry, so a test that loops over cases calls
    // reset_chipset() again inside the loop.
    void SetUp() override { reset_chipset(); }
};

// The other fields keep the BlitRegs defaults, and the tests rely on these leaving words unmasked
// and unshifted and rows contiguous. Changing a default would alter most expectations below.
BlitRegs copy_a_to_d(uint32_t from, uint32_t to) {
    BlitRegs r;
    r.con0 = USEA | USED | 0xF0;
    r.apt = from;
    r.dpt = to;
    return r;
}

// A BLTSIZE of 0 stands for the largest blit, not an empty one: 1024 * 64 = 65,536 words, or
// 131,072 bytes. The source ends at 0x30000, well below the destination at 0x60000, so the copy
// cannot overwrite its own input.
TEST_F(Blitter, SizeZeroCopies1024RowsOf64Words) {
    // Eight more words than the blit covers are filled, so the word after the source is non-zero
    // (65536 * 7 + 1 truncates to 1). A blit that ran one word too far would therefore show at the
    // end of the destination.
    for (uint32_t i = 0; i < 65536 + 8; ++i) put_words(0x10000 + 2 * i, {uint16_t(i * 7 + 1)});
    load_blit(copy_a_to_d(0x10000, 0x60000));
    custom_w16(0x058, 0x0000);
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(chip_word(0x60000 + 2 * i), uint16_t(i * 7 + 1)) << i;
    EXPECT_EQ(chip_word(0x60000 + 2 * 65536), 0);
    EXPECT_EQ(chipset::state->regs.bltpt[0], 0x10000u + 131072);
    EXPECT_EQ(chipset::state->regs.bltpt[3], 0x60000u + 131072);
    // A copy from A to D costs two colour clocks a word plus four for the blit.
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, 1024u * 64 * 2 + 4);
}

TEST_F(Blitter, BusyForTheCostScaledBySpeed) {
    struct Case {
        int speed;
        uint64_t busy_for;
    };
    // The blit costs 10 * 20 * 2 + 4 = 404 clocks at speed 100, and the speed divides that as a
    // percentage. At 33 the result is 40400 / 33 = 1224.2, rounded down to 1224.
    for (Case c : {Case{100, 404}, Case{50, 808}, Case{200, 202}, Case{33, 1224}}) {
        SCOPED_TRACE(c.speed);
        reset_chipset();
        chipset::host.blit_speed = c.speed;
        bus::clock->line_cck_base = 5000;
        set_cck_in_line(20);
        load_blit(copy_a_to_d(0x1000, 0x3000));
        start_blit(10, 20);
        EXPECT_EQ(chipset::state->blitter.end, 5020 + c.busy_for);
        // This is the last clock at which the blit is still busy; the end time itself already
        // counts as idle. The offset may exceed the length of a line, because it is simply added
        // to the line's base.
        set_cck_in_line(20 + uint32_t(c.busy_for) - 1);
        EXPECT_EQ(blitter_busy_now(), 1);
        blitter_poll_irq();
        EXPECT_EQ(chipset::state->regs.intreq & INTF_BLIT, 0);
        set_cck_in_line(20 + uint32_t(c.busy_for));
        // Asking whether the blitter is busy must not raise the interrupt as a side effect. Only
        // blitter_poll_irq() turns the elapsed end time into an INTREQ bit.
        EXPECT_EQ(blitter_busy_now(), 0);
        EXPECT_EQ(chipset::state->regs.intreq & INTF_BLIT, 0) << "raised only at the next check";
        blitter_poll_irq();
        EXPECT_EQ(chipset::state->regs.intreq & INTF_BLIT, INTF_BLIT);
    }
}

TEST_F(Blitter, BlitsStartedWhileBusyQueueBehind) {
    bus::clock->line_cck_base = 1000;
    load_blit(copy_a_to_d(0x1000, 0x3000));
    start_blit(10, 20);  // 404
    // The clock is now at 1100 while the first blit lasts until 1404. The second one is therefore
    // charged from 1404 and ends at 1508, not at 1204.
    set_cck_in_line(100);
    BlitRegs all = copy_a_to_d(0x1000, 0x3000);
    all.con0 = USEA | USEB | USEC | USED | 0xCA;
    load_blit(all);
    start_blit(5, 5);    // 5 * 5 * 4 + 4 = 104
    EXPECT_EQ(chipset::state->blitter.end, 1000u + 404 + 104);
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, 508u);
    // One started after the queue has drained counts from its own start.
    set_cck_in_line(600);
    // The registers still enable all four channels, so this one-word blit costs 1 * 1 * 4 + 4 = 8.
    // The queue ended at 1508, before the start at 1600, and the idle gap is not charged.
    start_blit(1, 1);
    EXPECT_EQ(chipset::state->blitter.end, 1600u + 8);
}

// A program that starts blits without waiting for them queues blitter work
// far ahead of the beam (a fuzzed program wrote the largest BLTSIZE in a
// loop and stalled the machine).  Past two seconds of queued work a new blit
// is dropped, its interrupt still due at the end of the queue; once the
// queue is down to the limit blits run again.
TEST_F(Blitter, BlitQueuedMoreThanTwoSecondsAheadIsDropped) {
    // Two seconds are 100 frames of 313 lines of 227 colour clocks, 7,105,100 in all.
    constexpr uint64_t limit = 2ull * 50 * 313 * 227;
    bus::clock->line_cck_base = 1000;
    BlitRegs read_only = copy_a_to_d(0x10000, 0);
    // With D disabled these blits cost time but store nothing, so the words at 0x1000 and 0x3000
    // that the test looks at later stay untouched.
    read_only.con0 = USEA | 0xF0;
    load_blit(read_only);
    // After 54 blits 7,078,104 clocks are queued, still within the limit, so the 55th runs and
    // takes the queue to 7,209,180. The remaining ones are dropped and add nothing.
    for (int k = 0; k < 60; ++k) custom_w16(0x058, 0);  // 1024 x 64 words, 131,076 clocks each
    const uint64_t queued = chipset::state->blitter.end;
    ASSERT_GT(queued - 1000, limit);
    put_words(0x1000, {0x1234});
    load_blit(copy_a_to_d(0x1000, 0x3000));
    // The earlier blits left this flag set. Clearing it shows that the dropped blit asks for its
    // interrupt itself.
    chipset::state->blitter.irq_pending = 0;
    start_blit(1, 1);
    EXPECT_EQ(chip_word(0x3000), 0);
    EXPECT_EQ(chipset::state->blitter.end, queued);
    EXPECT_EQ(chipset::state->blitter.irq_pending, 1);
    // The distance to the end of the queue is now exactly the limit, which still lets a blit run;
    // only a longer queue drops it.
    bus::clock->line_cck_base = queued - limit;
    // The registers are not loaded again: the dropped blit must have left the pointers at 0x1000
    // and 0x3000 for this one to copy the right word.
    start_blit(1, 1);
    EXPECT_EQ(chip_word(0x3000), 0x1234);
}

TEST_F(Blitter, LineInterruptRaisedAtTheFirstLineStartAfterTheEnd) {
    run_lines(0, 2);
    load_blit(copy_a_to_d(0x1000, 0x3000));
    start_blit(100, 10);  // 2,004 colour clocks from 2 * 227
    chipset::state->regs.intreq = 0;
    int raised_at = -1;
    // The loop stops at the first line that raises the bit, so raised_at is the earliest one, or
    // -1 if no line up to 19 does.
    for (int line = 3; line < 20 && raised_at < 0; ++line) {
        run_lines(line, line);
        if (chipset::state->regs.intreq & INTF_BLIT) raised_at = line;
    }
    EXPECT_EQ(raised_at, 11);  // 11 * 227 = 2497 >= 454 + 2004
}

TEST_F(Blitter, SpeedComesFromTheEnvironmentOnce) {
    struct Case {
        const char* value;
        int speed;
    };
    // An unset or negative value falls back to 100. Zero is a valid setting of its own, under
    // which a blit takes no time.
    const Case cases[] = {{nullptr, 100}, {"0", 0}, {"50", 50}, {"400", 400}, {"-5", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        reset_chipset();
        // A speed of -1 means not read yet. reset_chipset() sets 100, which would keep the first
        // blit from looking at the environment, so this has to come after it.
        chipset::host.blit_speed = -1;
        if (c.value)
            setenv("KV_BLITSPEED", c.value, 1);
        else
            unsetenv("KV_BLITSPEED");
        debug_options_load_environment();
        load_blit(copy_a_to_d(0x1000, 0x3000));
        start_blit(10, 20);
        EXPECT_EQ(chipset::host.blit_speed, c.speed);
        if (c.speed == 0) {
            EXPECT_EQ(chipset::state->regs.intreq & INTF_BLIT, INTF_BLIT)
                << "set before the starting write returns";
            EXPECT_EQ(chipset::state->blitter.irq_pending, 0);
            EXPECT_EQ(custom_r16(0x002) & DMAF_BBUSY, 0u);
            EXPECT_EQ(blitter_busy_now(), 0);
        } else {
            EXPECT_EQ(chipset::state->regs.intreq & INTF_BLIT, 0);
            EXPECT_EQ(custom_r16(0x002) & DMAF_BBUSY, DMAF_BBUSY);
            EXPECT_LT(chipset::state->blitter.end, uint64_t(1) << 32) << "the end time never wraps";
        }
        // The variable changes after the first blit has fixed the speed. A second blit that read
        // it again would pick up 999.
        setenv("KV_BLITSPEED", "999", 1);
        debug_options_load_environment();
        start_blit(1, 1);
        EXPECT_EQ(chipset::host.blit_speed, c.speed) << "read only before the first blit";
    }
    // The environment belongs to the whole process, so the variable is removed and the options are
    // loaded again to keep 999 from reaching later tests.
    unsetenv("KV_BLITSPEED");
    debug_options_load_environment();
}

TEST_F(Blitter, Fills) {
    struct Case {
        uint16_t con1;
        std::vector<uint16_t> source, expected;  // one row, words in processing order
    };
    // A fill runs from bit 0 upwards and each set bit toggles the carry. 0x0810 has bits 4 and 11
    // set: inclusive mode keeps both edges (bits 4 to 11, 0x0FF0), exclusive mode loses the upper
    // one (bits 4 to 10, 0x07F0). With FCI the carry starts at 1, so the outside is filled
    // instead: bits 0 to 4 and 11 to 15, 0xF81F.
    const Case cases[] = {
        {IFE, {0x0810}, {0x0FF0}},
        {EFE, {0x0810}, {0x07F0}},
        {IFE | FCI, {0x0810}, {0xF81F}},
        {EFE | FCI, {0x0810}, {0xF80F}},
        {IFE | EFE, {0x0810}, {0x07F0}},         // exclusive wins
        {IFE, {0x0001, 0x0000, 0x8000}, {0xFFFF, 0xFFFF, 0xFFFF}},  // the carry crosses words
        {EFE, {0x0001, 0x0000, 0x8000}, {0xFFFF, 0xFFFF, 0x7FFF}},
        {IFE, {0x0000}, {0x0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.con1);
        reset_chipset();
        const int width = int(c.source.size());
        for (int row = 0; row < 2; ++row)
            for (int j = 0; j < width; ++j) put_words(0x1000 + 2 * (row * width + j), {c.source[j]});
        BlitRegs r = copy_a_to_d(0x1000, 0x2000);
        r.con1 = c.con1;
        load_blit(r);
        start_blit(2, width);
        // Each row starts again from FCI.
        for (int row = 0; row < 2; ++row)
            for (int j = 0; j < width; ++j)
                EXPECT_EQ(chip_word(0x2000 + 2 * (row * width + j)), c.expected[j]) << row << " " << j;
    }
}

TEST_F(Blitter, DescendingShiftTakesLowBitsFromThePreviousWord) {
    put_words(0x1000, {0x1234, 0x5678});
    // A descending blit starts at the last word of the row, so both pointers name the second word.
    BlitRegs r = copy_a_to_d(0x1002, 0x2002);
    r.con0 |= 4 << 12;
    r.con1 = DESC;
    load_blit(r);
    start_blit(1, 2);
    // The shift goes left when descending. 0x5678 comes first and has no predecessor, so zeros
    // enter and give 0x6780. 0x1234 then takes the top digit of 0x5678 into its low bits and
    // becomes 0x2345.
    EXPECT_EQ(chip_word(0x2002), 0x6780);
    EXPECT_EQ(chip_word(0x2000), 0x2345);
    EXPECT_EQ(chipset::state->regs.bltpt[0], 0x0FFEu);
    EXPECT_EQ(chipset::state->regs.bltpt[3], 0x1FFEu);
}

TEST_F(Blitter, DataRegistersKeepTheLastWordsRead) {
    put_words(0x1000, {0x1111, 0x2222});
    put_words(0x3000, {0x3333, 0x4444});
    put_words(0x5000, {0x5555, 0x6666});
    BlitRegs r;
    r.con0 = USEA | USEB | USEC | 0xFF;
    // Both masks remove bits from the words read here, so a register that stored the masked value
    // would not hold 0x2222 afterwards.
    r.afwm = 0x00FF;
    r.alwm = 0x0F0F;
    r.apt = 0x1000;
    r.bpt = 0x3000;
    r.cpt = 0x5000;
    load_blit(r);
    start_blit(1, 2);
    EXPECT_EQ(chipset::state->regs.custom[0x074 / 2], 0x2222) << "unmasked";
    EXPECT_EQ(chipset::state->regs.custom[0x072 / 2], 0x4444);
    EXPECT_EQ(chipset::state->regs.custom[0x070 / 2], 0x6666);
    // Disabled channels keep their data register.
    BlitRegs d;
    d.con0 = USED | 0xAA;  // D = C
    // Channel C is off, so this value is never replaced by a read and supplies every word of the
    // row.
    d.cdat = 0xBEEF;
    d.dpt = 0x7000;
    load_blit(d);
    start_blit(1, 3);
    EXPECT_EQ(chip_word(0x7000), 0xBEEF);
    EXPECT_EQ(chip_word(0x7004), 0xBEEF);
    EXPECT_EQ(chipset::state->regs.custom[0x070 / 2], 0xBEEF);
}

TEST_F(Blitter, ZeroFlagWithoutDestination) {
    put_words(0x1000, {0x0000, 0x0100});
    BlitRegs r = copy_a_to_d(0x1000, 0x2000);
    // D is off, but the zero flag follows the minterm result, not what is stored. The pointer of A
    // still advances, which is how the second blit reaches the next word without being loaded
    // again.
    r.con0 = USEA | 0xF0;
    load_blit(r);
    start_blit(1, 1);
    EXPECT_EQ(custom_r16(0x002) & DMAF_BZERO, DMAF_BZERO);
    start_blit(1, 1);  // now reads 0x0100
    EXPECT_EQ(custom_r16(0x002) & DMAF_BZERO, 0u);
    EXPECT_EQ(chip_word(0x2000), 0) << "nothing written";
    EXPECT_EQ(chip_word(0x2002), 0);
}

TEST_F(Blitter, ZeroFlagOfBlitsWithoutSources) {
    struct Case {
        uint16_t con0;
        uint16_t zero_flag;
    };
    // Minterms 0x00 and 0xFF ignore their inputs, so the result is all zeros or all ones even when
    // no source is read. The flag must come out the same with D on or off.
    for (const Case c : {Case{USED | 0x00, DMAF_BZERO}, Case{USED | 0xFF, 0}, Case{0xFF, 0},
                         Case{0x00, DMAF_BZERO}}) {
        SCOPED_TRACE(c.con0);
        BlitRegs r = copy_a_to_d(0x1000, 0x2000);
        r.con0 = c.con0;
        load_blit(r);
        start_blit(2, 3);
        EXPECT_EQ(custom_r16(0x002) & DMAF_BZERO, c.zero_flag);
    }
}

TEST_F(Blitter, ABlitWritingBltsizeStartsNoSecondBlit) {
    // 0x0041 is a valid BLTSIZE, one row of one word. If the write started a blit, the clock count
    // would rise above the 1 * 1 * 2 + 4 = 6 of the first.
    put_words(0x1000, {0x0041});
    load_blit(copy_a_to_d(0x1000, 0xDFF058));
    start_blit(1, 1);
    EXPECT_EQ(chipset::state->regs.custom[0x058 / 2], 0x0041);
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, 6u) << "only the first blit ran";
    // Other register writes from a blit behave as usual.
    put_words(0x1000, {0x0F0F});
    load_blit(copy_a_to_d(0x1000, 0xDFF180));
    start_blit(1, 1);
    EXPECT_EQ(chipset::state->regs.custom[0x180 / 2], 0x0F0F);
}

TEST_F(Blitter, PointersPastChipMemoryGoWhereTheBusSends) {
    put_words(0x1000, {0x1111, 0x2222, 0x3333, 0x4444});
    // Only two words fit below the end of chip memory at 0x200000. The other two go to addresses
    // where nothing is stored, and reading there gives 0.
    load_blit(copy_a_to_d(0x1000, 0x1FFFFC));
    start_blit(1, 4);
    EXPECT_EQ(chip_word(0x1FFFFC), 0x1111);
    EXPECT_EQ(chip_word(0x1FFFFE), 0x2222);
    EXPECT_EQ(mem_r16(0x200000), 0u);
    // The bus keeps 24 address bits: a pointer wrapping past 2^32 lands at 0.
    load_blit(copy_a_to_d(0x1000, 0xFFFFFFFC));
    start_blit(1, 4);
    EXPECT_EQ(chip_word(0x0000), 0x3333);
    EXPECT_EQ(chip_word(0x0002), 0x4444);
    // The pointer register keeps all 32 bits: 0xFFFFFFFC + 8 wraps to 4. Only the bus access cuts
    // the address to 24 bits.
    EXPECT_EQ(chipset::state->regs.bltpt[3], 0x00000004u);
    // A line keeps its address inside chip memory.
    BlitRegs line;
    line.con0 = USEA | USEC | USED | 0xCA;
    line.con1 = 0x01 | 0x10;  // flat line to the right
    line.adat = 0x8000;
    line.bdat = 0xFFFF;
    line.cmod = -40;
    line.amod = -8;
    line.bmod = 8;
    line.apt = 0;
    line.cpt = 0x1FFFFE;
    line.dpt = 0x1FFFFE;
    load_blit(line);
    // A line draws one dot per row, here 40 to the right from the top bit of the last chip word.
    // After 16 dots it leaves that word, so the address would pass the end of chip memory if it
    // were not kept inside.
    start_blit(40, 2);
    EXPECT_EQ(chipset::state->regs.bltpt[2] & ~0x1FFFFEu, 0u);
}

}  // namespace

namespace {

// A snapshot keeps only the pages marked as written: a blit marks exactly the
// pages its destination words touch, whether a row lies in chip memory, runs
// past its end or goes backwards, copied or cleared.
TEST_F(Blitter, MarksThePagesOfEveryWordItWrites) {
    struct Case {
        const char* what;
        uint16_t con0, con1;
        uint32_t dpt;
        int16_t dmod;
        int height, width;
    };
    // In the row past chip memory, the first row ends at 0x1FFF20 and the modulo 0xD0 puts the
    // second at 0x1FFFF0. Eight of its 16 words fit and the other eight fall outside.
    const Case cases[] = {
        {"copy across a page edge", USEA | USED | 0xF0, 0, 0x30F0, 200, 3, 20},
        {"copy of an odd modulo", USEA | USED | 0xF0, 0, 0x4000, 251, 4, 5},
        {"descending copy", USEA | USED | 0xF0, DESC, 0x52FE, 100, 3, 40},
        {"clear", USED | 0x00, 0, 0x60F8, 300, 4, 10},
        {"descending fill with ones", USED | 0xFF, DESC, 0x7106, 0, 2, 6},
        {"a row running past chip memory", USEA | USED | 0xF0, 0, 0x1FFF00, 0xD0, 2, 16},
        {"clear past chip memory", USED | 0x00, 0, 0x1FFFF8, 0, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_chipset();
        // reset_chipset() clears chip memory directly and leaves the page marks alone, so marks
        // from the previous case have to be removed here.
        std::memset(bus::memory->pagegen, 0, sizeof bus::memory->pagegen);
        BlitRegs r = copy_a_to_d(0x1000, c.dpt);
        r.con0 = c.con0;
        r.con1 = c.con1;
        r.dmod = c.dmod;
        load_blit(r);
        start_blit(c.height, c.width);
        std::vector<uint32_t> expected(PAGE_COUNT, 0);
        // Descending reverses the modulo as well as the step: half the step is 1 or -1 and gives
        // dmod its sign.
        const int32_t step = (c.con1 & DESC) ? -2 : 2;
        uint32_t d = c.dpt;
        for (int row = 0; row < c.height; ++row, d += uint32_t((step / 2) * c.dmod))
            for (int j = 0; j < c.width; ++j, d += uint32_t(step)) {
                const uint32_t a = d & 0xFFFFFF;
                if (a > CHIP_SIZE - 2) continue;
                // A page is 256 bytes. With an odd address the two bytes of a word can lie on
                // different pages, so both are marked.
                expected[a >> 8] = expected[(a + 1) >> 8] = bus::page_epoch;
            }
        // Comparing every page catches marks that are too many as well as marks that are missing.
        for (uint32_t page = 0; page < PAGE_COUNT; ++page)
            ASSERT_EQ(bus::memory->pagegen[page], expected[page]) << "page " << page;
    }
}

}  // namespace
