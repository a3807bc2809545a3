// Frame and line structure of the scheduler, against recording stand-ins for
// the CPU core, the chipset and the OS emulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "cpu/m68k.h"
#include "debugenv/debug_environment.h"
#include "fake_machine.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

namespace {

constexpr uint32_t TRAP_PC = 0xF10DD8;  // exec -552
constexpr uint32_t GAME_PC = 0x002000;

class MachineScheduler : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DBGPC");
        unsetenv("TRACEF");
        debug_options_load_environment();
        fake::reset();
        cpu::regs().pc = GAME_PC;
        cpu::regs().a[7] = 0x1F8000;
    }
    void TearDown() override { unsetenv("DBGPC"); }
};

TEST_F(MachineScheduler, CoreStartInitialisesInOrder) {
    core_start("/data/dir");
    const std::vector<std::string> expect = {"m68k_init", "m68k_set_cpu_type 3", "m68k_pulse_reset",
                                             "m68k_set_fetch_window chip", "chipset_init", "hle_init /data/dir"};
    EXPECT_EQ(fake::calls, expect);
}

TEST_F(MachineScheduler, ZeroOrNegativeFramesRunNothing) {
    // An arbitrary value that would show whether anything touched the registers. There is no reset
    // between the counts, so a trace left by one of them would also fail the next.
    cpu::regs().d[0] = 42;
    for (int count : {0, -1, -100}) {
        run_frames(count);
        EXPECT_EQ(bus::clock->frame_no, 0u);
        EXPECT_TRUE(fake::lines.empty());
        EXPECT_TRUE(fake::execute_budgets.empty());
        EXPECT_EQ(fake::frames_done, 0);
        EXPECT_EQ(fake::frame_ticks, 0);
        EXPECT_EQ(cpu::regs().pc, GAME_PC);
        EXPECT_EQ(cpu::regs().d[0], 42u);
    }
}

TEST_F(MachineScheduler, ThreeFramesAreNineHundredThirtyNineLines) {
    run_frames(3);
    EXPECT_EQ(bus::clock->frame_no, 3u);
    ASSERT_EQ(fake::lines.size(), 939u);
    for (size_t i = 0; i < fake::lines.size(); ++i) ASSERT_EQ(fake::lines[i], int(i % 313)) << i;
    // One full-budget slice per line when the CPU uses its whole budget.
    EXPECT_EQ(fake::execute_budgets, std::vector<int>(939, 908));
    const std::vector<std::string> ends = {"chipset_frame_done", "hle_frame_tick", "chipset_frame_done",
                                           "hle_frame_tick", "chipset_frame_done", "hle_frame_tick"};
    EXPECT_EQ(fake::calls, ends);
}

TEST_F(MachineScheduler, FrameEndServicesFollowTheLastLine) {
    std::vector<std::string> order;
    fake::on_line = [&](int line) {
        if (line == 312) order.push_back("line 312");
    };
    run_frames(1);
    order.insert(order.end(), fake::calls.begin(), fake::calls.end());
    EXPECT_EQ(order, (std::vector<std::string>{"line 312", "chipset_frame_done", "hle_frame_tick"}));
}

// Each slice gets what the line has left. With 300 cycles per slice the budgets are 908, 608, 308
// and 8; the last slice overshoots by 292, and the next line still gets 908, so the excess is not
// carried over.
TEST_F(MachineScheduler, SlicesShareTheLineBudgetAndDropTheOvershoot) {
    struct Case {
        const char* what;
        std::vector<int> consumed;  // per slice, repeating the last value
        std::vector<int> budgets;   // budgets of the first line's slices
    };
    const std::vector<Case> cases = {
        {"whole line", {908}, {908}},
        {"three slices", {300, 300, 300, 300}, {908, 608, 308, 8}},
        {"overshoot dropped", {900, 60}, {908, 8}},
        {"nothing consumed counts one", {0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the logs of the previous case. It also zeroes pc and restores the default
        // execute, so both are set after it.
        fake::reset();
        cpu::regs().pc = GAME_PC;
        size_t n = 0;
        // Once the list is used up, its last value repeats for the rest of the frame. Only the
        // first line and the start of the second are compared.
        fake::execute = [&](int) { return c.consumed[std::min(n++, c.consumed.size() - 1)]; };
        run_frames(1);
        if (c.budgets.empty()) {
            // 908 slices of one cycle each, budgets 908 down to 1.
            ASSERT_EQ(fake::execute_budgets.size(), 908u * 313u);
            for (int i = 0; i < 908; ++i) ASSERT_EQ(fake::execute_budgets[i], 908 - i);
            continue;
        }
        std::vector<int> first(fake::execute_budgets.begin(),
                               fake::execute_budgets.begin() + std::ptrdiff_t(c.budgets.size()));
        EXPECT_EQ(first, c.budgets);
        // The next line starts afresh with the full budget.
        ASSERT_GT(fake::execute_budgets.size(), c.budgets.size());
        // The entry just after the first line's slices is the first slice of the second line.
        EXPECT_EQ(fake::execute_budgets[c.budgets.size()], 908);
    }
}

// Each dispatch is charged 40 cycles. After 22 of them 880 are used, which is below 908, so a 23rd
// still starts; it brings the total to 920 and ends the line.
TEST_F(MachineScheduler, AtMostTwentyThreeDispatchesPerLine) {
    cpu::regs().pc = TRAP_PC;
    std::vector<int32_t> done;
    fake::dispatch = [&] {
        done.push_back(bus::clock->line_cycles_done);
    };  // never leaves the trap range
    run_frames(1);
    EXPECT_EQ(fake::dispatches, 23 * 313);
    EXPECT_TRUE(fake::execute_budgets.empty());
    ASSERT_GE(done.size(), 24u);
    // The hook reads the count before its own call is charged, so the values run from 0 to 880.
    for (int i = 0; i < 23; ++i) EXPECT_EQ(done[i], 40 * i);
    EXPECT_EQ(done[23], 0);  // next line
}

TEST_F(MachineScheduler, DispatchesAreChargedBeforeTheSlice) {
    // A call returns to the game; the game's next slice gets what is left.
    cpu::regs().pc = TRAP_PC;
    // The default dispatch pops this address, which takes pc back to the game.
    cpu_push32(GAME_PC);
    fake::execute = [](int budget) { return budget; };
    run_frames(1);
    EXPECT_EQ(fake::dispatches, 1);
    ASSERT_FALSE(fake::execute_budgets.empty());
    // 908 less the 40 of the dispatch leaves 868 for the first line; the second line has no
    // dispatch and gets the full budget.
    EXPECT_EQ(fake::execute_budgets[0], 868);
    EXPECT_EQ(fake::execute_budgets[1], 908);
    EXPECT_EQ(cpu::regs().pc, GAME_PC);
}

TEST_F(MachineScheduler, BlockedCallIsRetriedOncePerLineWithTheCpuIdle) {
    cpu::regs().pc = TRAP_PC;
    cpu_push32(GAME_PC);
    std::vector<uint64_t> dispatch_lines;
    const int block_for = 400;  // crosses a frame boundary
    fake::dispatch = [&] {
        // The index counts on across frames, so it can be compared directly with the number of the
        // call.
        dispatch_lines.push_back(fake::lines.size() - 1);
        if (fake::dispatches <= block_for) {
            hle::state->blocking = 1;
            return;
        }
        hle::state->blocking = 0;
        cpu::regs().pc = cpu_pop32();
    };
    run_frames(2);
    ASSERT_EQ(fake::dispatches, block_for + 1);
    for (int i = 0; i <= block_for; ++i) ASSERT_EQ(dispatch_lines[i], uint64_t(i)) << i;
    EXPECT_EQ(fake::lines.size(), 626u);  // the chipset's line work went on
    EXPECT_EQ(fake::frames_done, 2);
    EXPECT_EQ(fake::frame_ticks, 2);
    // The CPU ran nothing until the call completed, then the rest of that line.
    ASSERT_EQ(fake::execute_budgets.size(), 626u - block_for);
    EXPECT_EQ(fake::execute_budgets[0], 868);
    EXPECT_EQ(cpu::regs().pc, GAME_PC);
}

// Checks the clock at the start of each line and twice inside each slice. The first slice of a
// line uses 301 cycles and the second takes the remaining 607, so each line adds five entries. In
// the second slice the offsets are 301 / 4 = 75 and, with 37 cycles run, 338 / 4 = 84.
TEST_F(MachineScheduler, ClockCountsLinesAndCyclesDone) {
    std::vector<std::pair<uint64_t, uint64_t>> seen;  // (now_cck, expected)
    fake::on_line = [&](int) { seen.push_back({now_cck(), bus::clock->line_cck_base}); };
    int slice = 0;
    fake::execute = [&](int budget) {
        // The 37 left by the previous slice would otherwise be counted as progress of this one.
        fake::cycles_run = 0;
        seen.push_back({now_cck(), bus::clock->line_cck_base + (908 - budget) / 4});
        fake::cycles_run = 37;
        seen.push_back({now_cck(), bus::clock->line_cck_base + (908 - budget + 37) / 4});
        ++slice;
        return slice % 2 ? 301 : budget;
    };
    run_frames(1);
    ASSERT_EQ(seen.size(), 313u * 5);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].first, seen[i].second) << i;

    // Between slices the slice's cycles do not count, even if the core still
    // reports some.
    bus::clock->line_cck_base = 1000;
    bus::clock->line_cycles_done = 103;
    fake::cycles_run = 50;
    // 103 / 4 gives 25, and the 50 cycles are left out while interp_active is 0.
    EXPECT_EQ(now_cck(), 1025u);
    interp_active = 1;
    // The cycles are added before the division: (103 + 50) / 4 = 38. Dividing each part first
    // would give 25 + 12 = 37.
    EXPECT_EQ(now_cck(), 1038u);
    interp_active = 0;
}

// The clock moves by 10 cck per dispatch, the 40 cycles charged for each.
TEST_F(MachineScheduler, ClockInsideADispatch) {
    cpu::regs().pc = TRAP_PC;
    std::vector<uint64_t> seen;
    fake::dispatch = [&] {
        seen.push_back(now_cck() - bus::clock->line_cck_base);
        // The fifth call pushes a return address and pops it again, so a7 ends where it was and pc
        // leaves the trap. No further dispatch adds to seen during the frame.
        if (seen.size() == 5) {
            cpu::regs().a[7] -= 4;
            mem_w32(cpu::regs().a[7], GAME_PC);
            cpu::regs().pc = cpu_pop32();
        }
    };
    run_frames(1);
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 10, 20, 30, 40}));
}

TEST_F(MachineScheduler, DebugLinesEveryTwentyFramesFromDbgpc) {
    // Fills the seven long words from 0x64 to 0x7C with distinct values, so a vector printed in
    // the wrong place would show.
    for (uint32_t k = 0; k < 7; ++k) mem_w32(0x64 + 4 * k, 0xF01008 + 8 * k);
    mem_w16(GAME_PC, 0x4E75);
    cpu::regs().vbr = 0;
    cpu::regs().sr = 0x0004;
    cpu::regs().d[0] = 0x1F;
    fake::ipl = 3;
    struct Case {
        const char* value;
        std::vector<int> frames;
    };
    // Frames 0 to 40 run. A line is due at multiples of 20 that are not below DBGPC, so 30 leaves
    // only frame 40, 41 leaves none, and a negative value acts like 0.
    const Case cases[] = {{"0", {0, 20, 40}}, {"30", {40}}, {"41", {}}, {"-5", {0, 20, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        bus::clock->frame_no = 0;
        setenv("DBGPC", c.value, 1);
        debug_options_load_environment();
        testing::internal::CaptureStderr();
        run_frames(41);
        const std::string out = testing::internal::GetCapturedStderr();
        std::string expect;
        for (int f : c.frames) {
            expect +=
                "vec64-7c: f01008 f01010 f01018 f01020 f01028 f01030 f01038 vbr=0 op=4e75\n"
                "[pc] f" + std::to_string(f) + " pc=002000 sr=0004 a7=1f8000 blk=0 ipl=3 d0=1f\n";
        }
        EXPECT_EQ(out, expect);
    }
}

}  // namespace
