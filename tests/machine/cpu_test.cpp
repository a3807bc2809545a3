// The binding and the scheduler with the real CPU core running small 68k
// routines (cpu_progs.s) from chip memory; the chipset and the OS emulation
// are recording stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "cpu/m68k.h"
#include "debugenv/debug_environment.h"
#include "fake_machine.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

namespace {

// Entry addresses inside the routine image, which SetUp loads at 0x1000. They have to match the
// layout of the assembled file, as nothing looks them up at run time.
constexpr uint32_t NOP_LOOP = 0x1000;
constexpr uint32_t CALL_LOOP = 0x1100;
constexpr uint32_t IDLE = 0x1200;
constexpr uint32_t HANDLER = 0x1300;
constexpr uint32_t BEAM_LOOP = 0x1400;
constexpr uint32_t TRAP_PC = 0xF10DD8;
constexpr uint32_t USER_SP = 0x1F8000;
constexpr uint32_t SUPER_SP = 0x1FFFF0;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Puts the routines in chip memory and starts each test in user mode. The debug options keep the
// values of their last load, so SetUp and TearDown both unset the variables and load again;
// otherwise one test's trace settings would reach the next.
class MachineCpu : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"WATCHLO", "WATCHHI", "TRACEF", "TRACEN", "DBGPC"}) unsetenv(v);
        debug_options_load_environment();
        fake::reset();
        core_start("unused");  // power-on first: it clears chip memory
        FILE* f = std::fopen(CPU_PROGS_BIN, "rb");
        ASSERT_NE(f, nullptr) << CPU_PROGS_BIN;
        const size_t n = std::fread(bus::chip() + 0x1000, 1, 0x1000, f);
        std::fclose(f);
        // The image has to be longer than 0x400 bytes, or nothing would have been loaded at
        // BEAM_LOOP.
        ASSERT_GT(n, BEAM_LOOP - 0x1000);
        // 60 FE is a 68k branch to itself. If the core ever executed inside the trap area it would
        // spin there and use up its budget, which the slice tests would notice.
        for (uint32_t i = 0; i < HLE_TRAP_SIZE; i += 2) {
            bus::hle_ram()[i] = 0x60;
            bus::hle_ram()[i + 1] = 0xFE;
        }
        // Clearing sr selects user mode with interrupt mask 0, so a7 is the user stack pointer and
        // ssp waits for the first exception.
        cpu::regs().sr = 0;
        cpu::regs().a[7] = USER_SP;
        cpu::regs().ssp = SUPER_SP;
    }
    void TearDown() override {
        for (const char* v : {"WATCHLO", "WATCHHI", "TRACEF", "TRACEN", "DBGPC"}) unsetenv(v);
        debug_options_load_environment();
    }
};

// A slice that starts in the trap area executes nothing, yet has to report one cycle, so that a
// caller adding up cycles still moves forward. The unchanged pc and a7 show that no instruction
// ran.
TEST_F(MachineCpu, SliceStoppedOnItsFirstInstructionCountsOne) {
    for (uint32_t pc : {TRAP_PC, 0xF00000u, 0xF33FFEu}) {
        SCOPED_TRACE(pc);
        cpu::regs().pc = pc;
        EXPECT_EQ(interp_run(908), 1);
        EXPECT_EQ(cpu::regs().pc, pc);
        EXPECT_EQ(cpu::regs().a[7], USER_SP);
    }
}

TEST_F(MachineCpu, CallStopsInFrontOfTheTrapAddress) {
    cpu::regs().pc = CALL_LOOP;
    const int used = interp_run(908);
    EXPECT_GT(used, 1);
    // Using less than the budget shows that the call ended the slice, not the cycle count.
    EXPECT_LT(used, 908);
    EXPECT_EQ(cpu::regs().pc, TRAP_PC);
    EXPECT_EQ(cpu::regs().d[0], 7u);
    // The call has already pushed its return address, 8 bytes into the loop, and the dispatcher is
    // expected to pop it.
    EXPECT_EQ(cpu::regs().a[7], USER_SP - 4);
    EXPECT_EQ(mem_r32(cpu::regs().a[7]), CALL_LOOP + 8);
}

TEST_F(MachineCpu, FrameAlternatesSlicesAndDispatches) {
    cpu::regs().pc = CALL_LOOP;
    std::vector<uint32_t> d0_at_call;
    fake::dispatch = [&] {
        d0_at_call.push_back(cpu::regs().d[0]);
        // Clearing d0 forces the loop to load 7 again before its next call, so a stale value
        // cannot satisfy the check on d0_at_call.
        cpu::regs().d[0] = 0;
        cpu::regs().pc = cpu_pop32();
    };
    run_frames(1);
    EXPECT_EQ(bus::clock->frame_no, 1u);
    // More than 626 calls in 313 lines means over two per line on average, so slices and
    // dispatches must take turns within a line.
    EXPECT_GT(fake::dispatches, 2 * 313);
    // Every call returned: the loop counted all but possibly the last one.
    EXPECT_GE(cpu::regs().d[1] + 1, uint32_t(fake::dispatches));
    EXPECT_LE(cpu::regs().d[1], uint32_t(fake::dispatches));
    for (uint32_t d0 : d0_at_call) ASSERT_EQ(d0, 7u);
    // The frame may end between a call and its dispatch, with the return address still on the
    // stack.
    EXPECT_TRUE(cpu::regs().a[7] == USER_SP || cpu::regs().a[7] == USER_SP - 4)
        << std::hex << cpu::regs().a[7];
}

TEST_F(MachineCpu, InterruptTakenAtTheSliceAndReturnedByRte) {
    // Vector 27 lies at 27 * 4 = 0x6C.
    mem_w32(0x6C, HANDLER);  // level-3 autovector
    fake::ipl = 3;

    cpu::regs().pc = IDLE;
    // Mask 3 holds back level 3, because an interrupt below level 7 has to be higher than the mask
    // to be taken.
    cpu::regs().sr = 0x0300;  // masked: nothing happens
    interp_run(200);
    EXPECT_EQ(cpu::regs().d[2], 0u);
    EXPECT_LT(cpu::regs().pc, HANDLER);

    cpu::regs().pc = IDLE;
    cpu::regs().sr = 0x0000;
    const uint32_t d3_before = cpu::regs().d[3];
    interp_run(200);
    EXPECT_EQ(cpu::regs().d[2], 1u);
    EXPECT_EQ(cpu::regs().pc, HANDLER + 2);
    // Taking the interrupt sets the supervisor bit and raises the mask to 3. The level is still
    // asserted, so this mask is what keeps d2 at one entry.
    EXPECT_EQ(cpu::regs().sr & 0x2700, 0x2300);
    EXPECT_EQ(cpu::regs().usp, USER_SP);
    // The exception frame is 8 bytes: sr at +0, pc at +2, and the format and vector word at +6.
    ASSERT_EQ(cpu::regs().a[7], SUPER_SP - 8);
    EXPECT_EQ(mem_r16(cpu::regs().a[7] + 6), 0x006Cu);  // format 0, vector 27
    const uint32_t stacked_pc = mem_r32(cpu::regs().a[7] + 2);
    EXPECT_TRUE(stacked_pc == IDLE || stacked_pc == IDLE + 2) << std::hex << stacked_pc;

    // The request has to go before the return. The restored sr has mask 0, so a level still at 3
    // would be taken again in the next slice.
    fake::ipl = 0;
    cpu_rte();
    EXPECT_EQ(cpu::regs().pc, stacked_pc);
    EXPECT_EQ(cpu::regs().sr & 0x2000, 0);
    EXPECT_EQ(cpu::regs().a[7], USER_SP);
    EXPECT_EQ(cpu::regs().ssp, SUPER_SP);
    interp_run(100);  // back in the idle loop, on the user stack
    EXPECT_GT(cpu::regs().d[3], d3_before);
    EXPECT_LT(cpu::regs().pc, HANDLER);
    EXPECT_EQ(cpu::regs().a[7], USER_SP);
}

TEST_F(MachineCpu, ClockAdvancesInsideSlices) {
    cpu::regs().pc = BEAM_LOOP;
    std::vector<std::pair<size_t, uint64_t>> reads;  // (line index, now_cck)
    fake::on_custom_read = [&](uint32_t offset) {
        EXPECT_EQ(offset, 0x006u);
        reads.push_back({fake::lines.size() - 1, now_cck()});
    };
    run_frames(1);
    ASSERT_GT(reads.size(), 313u * 10);
    size_t distinct_in_line0 = 0;
    for (size_t i = 0; i < reads.size(); ++i) {
        const uint64_t base = reads[i].first * CCK_PER_LINE;
        ASSERT_GE(reads[i].second, base) << i;
        // An instruction may begin within the budget and finish past it, so a read may fall
        // slightly beyond the line's end; 8 cck are allowed for that.
        ASSERT_LT(reads[i].second, base + CCK_PER_LINE + 8) << i;
        if (i) {
            ASSERT_GE(reads[i].second, reads[i - 1].second) << i;
        }
        if (reads[i].first == 0 && (i == 0 || reads[i].second != reads[i - 1].second)) ++distinct_in_line0;
    }
    EXPECT_GT(distinct_in_line0, 10u);
}

TEST_F(MachineCpu, NoDebugLinesByDefault) {
    cpu::regs().pc = NOP_LOOP;
    testing::internal::CaptureStderr();
    run_frames(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MachineCpu, TraceLinesFromTheStartFrame) {
    setenv("TRACEF", "500", 1);
    setenv("TRACEN", "10", 1);
    debug_options_load_environment();
    cpu::regs().pc = NOP_LOOP;
    // Two frames run, 499 and 500, and only the second reaches TRACEF; TRACEN then limits the
    // instruction lines to ten.
    bus::clock->frame_no = 499;
    testing::internal::CaptureStderr();
    run_frames(2);
    const auto lines = split_lines(testing::internal::GetCapturedStderr());
    std::vector<std::string> traced, runs;
    // Lines that do not start with "T " all go into runs, so a stray message would upset the count
    // of 313.
    for (const auto& l : lines) (l.rfind("T ", 0) == 0 ? traced : runs).push_back(l);
    ASSERT_EQ(traced.size(), 10u);
    // One slice line per line of frame 500, and the first slice of that frame
    // comes before the first traced instruction.
    EXPECT_EQ(runs.size(), 313u);
    EXPECT_EQ(lines[0].rfind("run pc=", 0), 0u);
    // " cyc=908" is 8 characters long, so finding it at size() - 8 means that the line ends with
    // it.
    EXPECT_EQ(lines[0].find(" cyc=908"), lines[0].size() - 8);
    const std::regex shape(
        "T [0-9a-f]{6} .{30} d0=[0-9a-f]{8} d3=[0-9a-f]{8} a6=[0-9a-f]{6} a1=[0-9a-f]{6} a3=[0-9a-f]{6} "
        "sr=[0-9a-f]{4}");
    for (const auto& t : traced) EXPECT_TRUE(std::regex_match(t, shape)) << t;
    // The loop's three instructions in order, disassembled.
    const uint32_t first_pc = std::stoul(traced[0].substr(2, 6), nullptr, 16);
    EXPECT_GE(first_pc, NOP_LOOP);
    EXPECT_LE(first_pc, NOP_LOOP + 4);
    for (size_t i = 1; i < traced.size(); ++i) {
        const uint32_t pc = std::stoul(traced[i].substr(2, 6), nullptr, 16);
        const uint32_t prev = std::stoul(traced[i - 1].substr(2, 6), nullptr, 16);
        // The instructions are 2 bytes each: 0x1000, 0x1002, 0x1004, then back to 0x1000. Frame
        // 499 may have stopped at any of them, so the order is checked from the first traced pc.
        EXPECT_EQ(pc, prev == NOP_LOOP + 4 ? NOP_LOOP : prev + 2);
        if (pc == NOP_LOOP) {
            EXPECT_NE(traced[i].find("nop"), std::string::npos) << traced[i];
        }
    }
}

TEST_F(MachineCpu, WatchLinePerHundredFrames) {
    setenv("WATCHLO", "1000", 1);
    setenv("WATCHHI", "2000", 1);
    debug_options_load_environment();
    cpu::regs().pc = NOP_LOOP;
    // Frames 95 to 204 run, which touches three blocks of a hundred: one line for the starting
    // frame, then one each at 100 and 200.
    bus::clock->frame_no = 95;
    testing::internal::CaptureStderr();
    run_frames(110);
    // The first line shows where the loop was when its frame block began.
    const std::regex expect(
        "\\[watch\\] f95 pc=001000\n\\[watch\\] f100 pc=00100[024]\n\\[watch\\] f200 pc=00100[024]\n");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(out, expect)) << out;
}

}  // namespace
