// Copper lists in chip memory, run through chipset_line over real lines.
#include <gtest/gtest.h>

#include <vector>

#include "chipset/state.h"
#include "chipset_test_util.h"
#include "machine/scheduler.h"

namespace {

constexpr uint32_t LIST = 0x1000;
constexpr uint32_t LIST2 = 0x2000;
constexpr uint16_t COLOR00 = 0x180, COLOR01 = 0x182;

struct Insn {
    uint16_t ir1, ir2;
};
Insn move(uint16_t reg, uint16_t value) { return {reg, value}; }
Insn wait(uint16_t ir1, uint16_t ir2 = 0xFFFE) { return {uint16_t(ir1 | 1), uint16_t(ir2 & ~1)}; }
Insn skip(uint16_t ir1, uint16_t ir2 = 0xFFFF) { return {uint16_t(ir1 | 1), uint16_t(ir2 | 1)}; }
const Insn END = {0xFFFF, 0xFFFE};

void put_list(uint32_t address, const std::vector<Insn>& list) {
    for (const Insn& i : list) {
        put_words(address, {i.ir1, i.ir2});
        address += 4;
    }
}

class Copper : public ::testing::Test {
protected:
    void SetUp() override {
        reset_chipset();
        custom_w16(0x080, 0);
        custom_w16(0x082, LIST);
        custom_w16(0x084, 0);
        custom_w16(0x086, LIST2);
        custom_w16(0x096, 0x8000 | DMAF_MASTER | DMAF_COPPER);
    }
    // First frame-buffer line showing the colour, or -1.
    int first_line_with(uint32_t colour) {
        for (int line = 26; line < LINES_PER_FRAME; ++line)
            if (row_colour(line) == colour) return line;
        return -1;
    }
};

TEST_F(Copper, PointerMovesOnLineZeroAndColourFromTheWaitedLine) {
    put_list(LIST, {move(0x0E0, 0x0002), move(0x0E2, 0x3000), wait(0x2C07), move(COLOR00, 0x0F00), END});
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->regs.bplpt[0], 0x00023000u);
    EXPECT_EQ(chipset::state->copper.waiting, 1);
    EXPECT_EQ(chipset::state->copper.ir1, 0x2C07);
    run_lines(1, 43);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0);
    run_lines(44, 44);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0x0F00);
    EXPECT_EQ(row_colour(43), 0u);
    EXPECT_EQ(row_colour(44), 0xFF0000u);
}

// Where a colour change lands depends on whether its WAIT wakes in the first
// pass (up to position 52, before the line is drawn) or the second.
TEST_F(Copper, WaitPositionDecidesTheFirstLineShown) {
    struct Case {
        Insn wait;
        int first_line;
    };
    const Case cases[] = {
        {wait(0x2C07), 44},
        {wait(0x2C31), 44},         // wakes at 50, the MOVE starts at 52
        {wait(0x2C35), 45},         // wakes at 52, the MOVE would start at 54
        {wait(0x2C41), 45},
        {wait(0x2CE3), 45},         // 226: the last position of the line
        {wait(0x2CE5), 45},         // 228 cannot be reached on its line
        {wait(0x2CFF), 45},
        {wait(0x3001, 0xFF00), 48}, // any position on line 48
        {wait(0x2C01, 0x8000), 0},  // only bit 7 of the line compared: wakes on line 0
        {wait(0xAC01, 0x8000), 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.wait.ir1 << " " << c.wait.ir2);
        reset_chipset();
        SetUp();
        put_list(LIST, {move(COLOR00, 0x0000), c.wait, move(COLOR00, 0x00F0), END});
        run_frame();
        EXPECT_EQ(first_line_with(0x00FF00), c.first_line < 26 ? 26 : c.first_line);
    }
}

TEST_F(Copper, WaitForAPassedLineWakesAtOnce) {
    put_list(LIST, {END});
    put_list(LIST2, {wait(0x1001, 0xFF00), move(COLOR00, 0x000F), END});
    run_lines(0, 30);
    custom_w16(0x08A, 0);  // the CPU strobes COPJMP2 during line 30
    run_lines(31, 40);
    EXPECT_EQ(first_line_with(0x0000FF), 31);
}

TEST_F(Copper, BottomLinesNeedAWaitForLine255First) {
    // The usual idiom: the end of line 255, then a line of the lower part.
    put_list(LIST, {wait(0xFFDF), wait(0x1001, 0xFF00), move(COLOR00, 0x0F0F), END});
    run_frame();
    EXPECT_EQ(first_line_with(0xFF00FF), 256 + 16);
    // Waiting for line 255 at a position the first pass reaches is not enough:
    // line 255 compares above 16 and the second WAIT wakes at once.
    SetUp();
    put_list(LIST, {wait(0xFF01, 0xFF00), wait(0x1001, 0xFF00), move(COLOR00, 0x0F0F), END});
    run_frame();
    EXPECT_EQ(first_line_with(0xFF00FF), 255);
    // Without it the same WAIT wakes at line 16.
    SetUp();
    put_list(LIST, {wait(0x1001, 0xFF00), move(COLOR00, 0x0F0F), END});
    run_lines(0, 16);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0x0F0F);
}

TEST_F(Copper, EndOfListIsNeverSatisfied) {
    put_list(LIST, {move(COLOR01, 0x0123), END, move(COLOR01, 0x0FFF)});
    run_frame();
    EXPECT_EQ(chipset::state->copper.waiting, 1);
    EXPECT_EQ(chipset::state->copper.pc, LIST + 8);
    EXPECT_EQ(chipset::state->regs.custom[COLOR01 / 2], 0x0123);
    // The next frame starts the list again.
    custom_w16(COLOR01, 0);
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->regs.custom[COLOR01 / 2], 0x0123);
}

TEST_F(Copper, WaitWithoutBlitterFinishHoldsUntilTheBlitEnds) {
    for (bool blitter_finish_disabled : {false, true}) {
        SCOPED_TRACE(blitter_finish_disabled);
        SetUp();
        const uint16_t ir2 = blitter_finish_disabled ? 0xFFFE : 0x7FFE;
        put_list(LIST, {wait(0x2801, ir2), move(COLOR00, 0x0FF0), END});
        run_lines(0, 38);
        // A copy of 83 rows by 6 words, A and D: 1,000 colour clocks from 100 into line 38.
        custom_w16(0x040, 0x09F0);
        custom_w16(0x044, 0xFFFF);
        custom_w16(0x046, 0xFFFF);
        custom_w16(0x052, 0x8000);
        custom_w16(0x056, 0xA000);
        set_cck_in_line(100);
        custom_w16(0x058, (83 << 6) | 6);
        ASSERT_EQ(chipset::state->blitter.end, 38u * 227 + 100 + 1000);
        run_lines(39, 312);
        // The blit ends after the start of line 42 and before that of line 43.
        EXPECT_EQ(first_line_with(0xFFFF00), blitter_finish_disabled ? 40 : 43);
    }
}

TEST_F(Copper, SkipSkipsExactlyOneInstructionWhenReached) {
    struct Case {
        Insn skip;
        bool skips;
    };
    const Case cases[] = {
        {skip(0x0001), true},           // line 0, position 0: already reached
        {skip(0x0001, 0x8001), true},   // BFD makes no difference
        {skip(0x6401), false},          // line 100: later
        {skip(0x0041), false},          // position 64 on line 0 is not reached in the first pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.skip.ir1 << " " << c.skip.ir2);
        SetUp();
        chipset::state->regs.custom[COLOR00 / 2] = chipset::state->regs.custom[COLOR01 / 2] = 0;
        put_list(LIST, {c.skip, move(COLOR00, 0x0111), move(COLOR01, 0x0222), END});
        run_lines(0, 0);
        EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], c.skips ? 0 : 0x0111);
        EXPECT_EQ(chipset::state->regs.custom[COLOR01 / 2], 0x0222);
    }
}

TEST_F(Copper, MoveBelowTheBlitterRegistersStopsUntilTheNextFrame) {
    put_list(LIST, {move(COLOR00, 0x0001), move(0x02E, 0x0000), move(COLOR01, 0x0002), END});
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->copper.stopped, 1);
    custom_w16(COLOR00, 0);
    run_lines(1, 312);
    EXPECT_EQ(chipset::state->regs.custom[COLOR01 / 2], 0);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0);
    run_lines(0, 0);  // the frame restarts it
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0x0001);
    EXPECT_EQ(chipset::state->copper.stopped, 1);
    // A COPJMP strobe by the CPU restarts it within the frame.
    put_list(LIST2, {move(COLOR01, 0x0003), END});
    custom_w16(0x08A, 0);
    run_lines(1, 1);
    EXPECT_EQ(chipset::state->regs.custom[COLOR01 / 2], 0x0003);
}

TEST_F(Copper, CopperStrobesCopjmpItself) {
    put_list(LIST, {move(0x08A, 0), move(COLOR00, 0x0F00), END});
    put_list(LIST2, {move(COLOR01, 0x00F0), END});
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0);
    EXPECT_EQ(chipset::state->regs.custom[COLOR01 / 2], 0x00F0);
}

TEST_F(Copper, EndlessLoopReturnsAfter4000Instructions) {
    // The WAIT's masked position test fails at 140, so the copper jumps back to
    // 126 and wakes; the loop never reaches the end of the line.  Each BLTSIZE
    // MOVE starts an empty 1 x 1 blit, which counts 6 colour clocks.
    chipset::host.blit_speed = 0;
    put_list(LIST, {wait(0x007F, 0xFF7E), move(0x058, 0x0041), move(0x088, 0)});
    run_lines(0, 0);
    // First pass: the WAIT is fetched and cannot wake before 126.  Second pass:
    // 4,000 instructions of BLTSIZE, COPJMP1, WAIT, the last a BLTSIZE.
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, 1334u * 6);
    EXPECT_EQ(chipset::state->copper.waiting, 0);
    EXPECT_EQ(chipset::state->copper.pc, LIST + 8);
    // A call on its own goes on from there and stops at the bound as well.
    chipset::state->blitter.cck_this_frame = 0;
    copper_run(0, 226);
    EXPECT_EQ(chipset::state->blitter.cck_this_frame, 1333u * 6);
}

TEST_F(Copper, NothingRunsWithoutCopperDma) {
    for (uint16_t off : {DMAF_MASTER, DMAF_COPPER}) {
        SetUp();
        put_list(LIST, {move(COLOR00, 0x0F00), END});
        custom_w16(0x096, off);
        run_frame();
        EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0);
        EXPECT_EQ(chipset::state->copper.pc, LIST) << "restarted at line 0 all the same";
    }
    custom_w16(0x096, 0x8000 | DMAF_MASTER | DMAF_COPPER);
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0x0F00);
}

TEST_F(Copper, ListPointerPastChipMemoryWraps) {
    put_list(0, {move(COLOR00, 0x0ABC), END});
    custom_w16(0x080, 0x0020);  // 0x200000: one past the end of chip memory
    custom_w16(0x082, 0x0000);
    run_lines(0, 0);
    EXPECT_EQ(chipset::state->regs.custom[COLOR00 / 2], 0x0ABC);
}

}  // namespace

namespace {

// A line the copper spends waiting for a later one ends at the last
// position, whether the blitter holds the copper or not, and the wait still
// wakes on its line; the position is what a state file keeps of the copper.
TEST_F(Copper, LinesWaitedThroughEndAtTheLastPosition) {
    for (bool blitter_finish_disabled : {false, true}) {
        SCOPED_TRACE(blitter_finish_disabled);
        SetUp();
        const uint16_t ir2 = blitter_finish_disabled ? 0xFFFE : 0x7FFE;
        put_list(LIST, {wait(0x3001, ir2), move(COLOR00, 0x00F0), END});
        run_lines(0, 29);
        custom_w16(0x040, 0x09F0);
        custom_w16(0x052, 0x8000);
        custom_w16(0x056, 0xA000);
        set_cck_in_line(10);
        custom_w16(0x058, (100 << 6) | 4);  // busy until line 32
        run_lines(30, 30);
        EXPECT_EQ(chipset::state->copper.h, 226);
        EXPECT_EQ(chipset::state->copper.waiting, 1);
        run_lines(31, 47);
        EXPECT_EQ(chipset::state->copper.h, 226);
        run_lines(48, 312);
        EXPECT_EQ(first_line_with(0x00FF00), 48);
    }
}

}  // namespace
