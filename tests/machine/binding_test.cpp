// The register block helpers, the slice wrapper and the instruction hook,
// against a recording stand-in for the CPU core.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "cpu/m68k.h"
#include "debugenv/debug_environment.h"
#include "fake_machine.h"
#include "machine/scheduler.h"

namespace {

// Counts the lines that begin with prefix; a match further along a line does not count. A last
// line without a newline is still examined, and an empty text gives 0. With prefix "T ", the lines
// "T a", "run T" and "T b" give 2.
int count_lines(const std::string& text, const std::string& prefix) {
    int n = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, prefix.size(), prefix) == 0) ++n;
        pos = end + 1;
    }
    return n;
}

// Each test starts and ends with the five debug variables unset. The options are taken from the
// environment by debug_options_load_environment(), so unsetting is followed by another load, and a
// test that sets a variable must load again too.
class MachineBinding : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"WATCHLO", "WATCHHI", "TRACEF", "TRACEN", "DBGPC"}) unsetenv(v);
        debug_options_load_environment();
        fake::reset();
    }
    void TearDown() override {
        for (const char* v : {"WATCHLO", "WATCHHI", "TRACEF", "TRACEN", "DBGPC"}) unsetenv(v);
        debug_options_load_environment();
    }
};

// A change of bit 13 (0x2000, supervisor) parks a7 in the slot of the mode being left and loads it
// from the slot of the mode entered. Entering supervisor mode turns a7 = 0xA7 into usp = 0xA7 and
// a7 = 0x55, while ssp keeps its 0x55. The status is cut to the bits of 0xF71F, so 0x08E0 is
// stored as 0.
TEST_F(MachineBinding, SetSrExchangesStacksOnlyWhenSChanges) {
    struct Case {
        const char* what;
        uint16_t old_sr;
        uint32_t value;
        uint16_t sr;
        uint32_t a7, usp, ssp;  // after; before: a7 = 0xA7, usp = 0x05, ssp = 0x55
    };
    const Case cases[] = {
        {"all bits from user mode", 0x0000, 0xFFFF, 0xF71F, 0x55, 0xA7, 0x55},
        {"supervisor to user", 0x2700, 0x0000, 0x0000, 0x05, 0x05, 0xA7},
        {"user to supervisor", 0x0004, 0x2704, 0x2704, 0x55, 0xA7, 0x55},
        {"supervisor stays", 0x2000, 0x2700, 0x2700, 0xA7, 0x05, 0x55},
        {"user stays", 0x0000, 0x001F, 0x001F, 0xA7, 0x05, 0x55},
        {"bits 11 and 5-7 cleared", 0x0000, 0x08E0, 0x0000, 0xA7, 0x05, 0x55},
        {"bits above 15 ignored", 0x2000, 0x10000, 0x0000, 0x05, 0x05, 0xA7},
        {"trace and master bits kept", 0x2000, 0xD000, 0xD000, 0x05, 0x05, 0xA7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored straight into the block, since cpu_set_sr() could already exchange the stacks
        // here.
        cpu::regs().sr = c.old_sr;
        cpu::regs().a[7] = 0xA7;
        cpu::regs().usp = 0x05;
        cpu::regs().ssp = 0x55;
        cpu_set_sr(c.value);
        EXPECT_EQ(cpu::regs().sr, c.sr);
        EXPECT_EQ(cpu::regs().a[7], c.a7);
        EXPECT_EQ(cpu::regs().usp, c.usp);
        EXPECT_EQ(cpu::regs().ssp, c.ssp);
    }
}

// The frame holds the status word at offset 0, the return address at 2 and the format word at 6.
// The top four bits of the format word give the size: 0x2080 is format 2 and releases 12 bytes,
// 0x0078 is format 0 and releases 8.
TEST_F(MachineBinding, RteReleasesTheFrameOfItsFormat) {
    struct Case {
        const char* what;
        uint16_t status;
        uint16_t format;
        uint32_t released;
    };
    const Case cases[] = {
        {"format 0 to user", 0x0011, 0x0078, 8},
        {"format 2 to user", 0x0004, 0x2080, 12},
        {"format 0 staying supervisor", 0x2700, 0x0064, 8},
        {"format 2 staying supervisor", 0x2010, 0x2018, 12},
        {"unknown format 1 as four words", 0x0000, 0x1234, 8},
        {"unknown format 9 as four words", 0x0000, 0x9008, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frame = 0x1FFF00;
        cpu::regs().sr = 0x2000;
        cpu::regs().a[7] = frame;
        cpu::regs().usp = 0x1F8000;
        cpu::regs().ssp = 0;
        mem_w16(frame, c.status);
        mem_w32(frame + 2, 0x00C0FFEE);
        mem_w16(frame + 6, c.format);
        mem_w32(frame + 8, 0x11111111);  // instruction address of a format-2 frame
        cpu_rte();
        EXPECT_EQ(cpu::regs().pc, 0x00C0FFEEu);
        EXPECT_EQ(cpu::regs().sr, c.status & 0xF71F);
        // The restored status decides where the released address ends up. Staying in supervisor
        // mode, it is a7 itself; on a return to user mode it moves to ssp and a7 takes over usp,
        // 0x1F8000.
        if (c.status & 0x2000) {
            EXPECT_EQ(cpu::regs().a[7], frame + c.released);
            EXPECT_EQ(cpu::regs().usp, 0x1F8000u);
        } else {
            EXPECT_EQ(cpu::regs().ssp, frame + c.released);
            EXPECT_EQ(cpu::regs().a[7], 0x1F8000u);
        }
    }
}

// The long goes to 0x1FFC and the word to 0x1FFA, where only the low half 0x5678 is stored. The
// mark on page 0x1F shows that the pushes took the bus path and were not stored directly into
// memory.
TEST_F(MachineBinding, PushAndPopGoThroughTheBus) {
    cpu::regs().a[7] = 0x2000;
    cpu_push32(0xF01048);
    cpu_push16(0x12345678);
    EXPECT_EQ(cpu::regs().a[7], 0x1FFAu);
    EXPECT_EQ(mem_r16(0x1FFA), 0x5678u);
    EXPECT_EQ(mem_r32(0x1FFC), 0xF01048u);
    EXPECT_EQ(bus::memory->pagegen[0x1F], bus::page_epoch);
    // Steps over the pushed word, so that the pop finds the long at 0x1FFC.
    cpu::regs().a[7] += 2;
    EXPECT_EQ(cpu_pop32(), 0xF01048u);
    EXPECT_EQ(cpu::regs().a[7], 0x2000u);

    // A pop from the OS window reads the OS memory.
    bus::hle_ram()[0x10] = 0xAB;
    // Offsets 0x11 and 0x12 are not written here; the expected 0xAB0000CD relies on them being
    // zero.
    bus::hle_ram()[0x13] = 0xCD;
    cpu::regs().a[7] = 0xF00010;
    EXPECT_EQ(cpu_pop32(), 0xAB0000CDu);
}

// The log fixes the order: status, both stack pointers, D0-D7, A0-A6, vector base and, last, the
// program counter. a7 goes to the stack pointer that the mode makes active: its 0x207 lands in
// register 19 in user mode and in register 20 in supervisor mode, while the other one receives the
// stored usp or ssp.
TEST_F(MachineBinding, LoadSetsStatusFirstAndTheRightStacks) {
    using P = std::pair<int, unsigned>;
    for (bool super : {false, true}) {
        SCOPED_TRACE(super ? "supervisor" : "user");
        fake::set_reg_log.clear();
        for (int i = 0; i < 8; ++i) {
            cpu::regs().d[i] = 0x100 + i;
            cpu::regs().a[i] = 0x200 + i;
        }
        cpu::regs().sr = super ? 0x2704 : 0x0011;
        cpu::regs().usp = 0x3000;
        cpu::regs().ssp = 0x4000;
        cpu::regs().vbr = 0x800;
        cpu::regs().pc = 0x1234;
        interp_load();
        std::vector<P> expect = {
            {17, cpu::regs().sr}, {19, super ? 0x3000u : 0x207u}, {20, super ? 0x207u : 0x4000u}};
        for (int i = 0; i < 8; ++i) expect.push_back({i, 0x100u + i});
        // Stops at A6, since a7 has already travelled as one of the two stack pointers.
        for (int i = 0; i < 7; ++i) expect.push_back({8 + i, 0x200u + i});
        expect.push_back({24, 0x800});
        expect.push_back({16, 0x1234});
        EXPECT_EQ(fake::set_reg_log, expect);
    }
}

// In supervisor mode usp is refreshed from the core and ssp keeps 0xBBBB; in user mode ssp is
// refreshed and usp keeps 0xAAAA. The active pointer arrives through a7, here 0x100F, so its own
// slot may hold an old value.
TEST_F(MachineBinding, SaveKeepsTheInactiveStackPointer) {
    for (bool super : {false, true}) {
        SCOPED_TRACE(super ? "supervisor" : "user");
        for (int i = 0; i < 16; ++i) fake::regs[i] = 0x1000 + i;
        fake::regs[M68K_REG_SR] = super ? 0xFFFF2010u : 0xFFFF0010u;
        fake::regs[M68K_REG_USP] = 0x5555;
        fake::regs[M68K_REG_ISP] = 0x6666;
        fake::regs[M68K_REG_VBR] = 0x400;
        fake::regs[M68K_REG_PC] = 0x2468;
        cpu::regs().usp = 0xAAAA;
        cpu::regs().ssp = 0xBBBB;
        interp_save();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(cpu::regs().d[i], 0x1000u + i);
            EXPECT_EQ(cpu::regs().a[i], 0x1008u + i);
        }
        EXPECT_EQ(cpu::regs().sr, super ? 0x2010 : 0x0010);
        EXPECT_EQ(cpu::regs().usp, super ? 0x5555u : 0xAAAAu);
        EXPECT_EQ(cpu::regs().ssp, super ? 0xBBBBu : 0x6666u);
        EXPECT_EQ(cpu::regs().vbr, 0x400u);
        EXPECT_EQ(cpu::regs().pc, 0x2468u);
    }
}

// The result is at least 1 even when the core reports 0 or -7 cycles, so a loop that adds up
// slices still advances. An overshoot is not clipped: 950 cycles on a budget of 908 are reported
// as 950.
TEST_F(MachineBinding, RunWrapsOneSliceAndNeverReportsLessThanOne) {
    struct Case {
        int consumed;
        int reported;
    };
    for (auto c : {Case{500, 500}, Case{0, 1}, Case{-7, 1}, Case{950, 950}}) {
        SCOPED_TRACE(c.consumed);
        fake::execute_budgets.clear();
        fake::irq_log.clear();
        fake::ipl = 3;
        cpu::regs().pc = 0x1000;
        // Changes registers as a real slice would. The checks on pc and d[2] below pass only if
        // interp_run() copies the core's registers back afterwards.
        fake::execute = [&](int) {
            fake::regs[M68K_REG_PC] = 0x1008;
            fake::regs[M68K_REG_D2] = 77;
            return c.consumed;
        };
        EXPECT_EQ(interp_run(908), c.reported);
        EXPECT_EQ(fake::execute_budgets, std::vector<int>{908});
        EXPECT_EQ(fake::irq_log, std::vector<unsigned>{3});
        EXPECT_EQ(fake::active_seen, 1);
        EXPECT_EQ(interp_active, 0);
        EXPECT_EQ(cpu::regs().pc, 0x1008u);
        EXPECT_EQ(cpu::regs().d[2], 77u);
    }
}

// The range runs from 0xF00000 to 0xF33FFF inclusive once the address is cut to 24 bits, so
// 0x01F00000 stops as well. It is smaller than the OS memory window: 0xF34000 and 0xF7FFFE do not
// stop.
TEST_F(MachineBinding, HookStopsInFrontOfTheTrapRange) {
    struct Case {
        uint32_t pc;
        int abort;
    };
    const Case cases[] = {{0xF00000, 1}, {0xF33FFF, 1}, {0x01F00000, 1}, {0xF10DD8, 1},
                          {0xEFFFFF, 0}, {0xF34000, 0}, {0x001000, 0},   {0xF7FFFE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pc);
        // Cleared for each case, so that a 1 left by the case before cannot pass for this one's
        // answer.
        m68k_hook_abort = 0;
        m68k_instr_hook(c.pc);
        EXPECT_EQ(m68k_hook_abort, c.abort);
    }
}

TEST_F(MachineBinding, NoTraceOrWatchWithoutTheirVariables) {
    testing::internal::CaptureStderr();
    for (bus::clock->frame_no = 0; bus::clock->frame_no < 300; bus::clock->frame_no += 7) {
        for (uint32_t pc = 0x1000; pc < 0x1010; pc += 2) mach_instr_hook(pc);
        interp_run(908);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// TRACEN is a budget of lines that starts at frame TRACEF. Ten instructions from 0x2000 in steps
// of 2 end at 0x2012, so 0x2014 is not written. The stop in the trap range uses none of the
// budget.
TEST_F(MachineBinding, TraceWritesTracenLinesFromTheStartFrame) {
    setenv("TRACEF", "500", 1);
    setenv("TRACEN", "10", 1);
    debug_options_load_environment();
    fake::disasm_text = "moveq #1,d0";
    fake::regs[M68K_REG_D0] = 1;
    fake::regs[M68K_REG_D3] = 0xDEADBEEF;
    fake::regs[M68K_REG_A6] = 0xF11000;
    fake::regs[M68K_REG_A1] = 0x1234;
    fake::regs[M68K_REG_A3] = 0x7;
    fake::regs[M68K_REG_SR] = 0x2700;
    testing::internal::CaptureStderr();
    bus::clock->frame_no = 499;
    for (uint32_t pc = 0x1000; pc < 0x1040; pc += 2) mach_instr_hook(pc);
    bus::clock->frame_no = 500;
    mach_instr_hook(0xF10DD8);  // stopped in the trap range: not traced
    for (uint32_t pc = 0x2000; pc < 0x2040; pc += 2) mach_instr_hook(pc);
    bus::clock->frame_no = 501;
    mach_instr_hook(0x3000);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(out, "T "), 10);
    const std::string first =
        "T 002000 moveq #1,d0                    d0=00000001 d3=deadbeef a6=f11000 a1=001234 a3=000007 sr=2700\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    EXPECT_NE(out.find("T 002012 "), std::string::npos);
    EXPECT_EQ(out.find("T 002014 "), std::string::npos);
}

// The budget counts calls and not distinct addresses: 5000 calls at one address give 4000 lines.
TEST_F(MachineBinding, TraceDefaultsToFourThousandInstructions) {
    setenv("TRACEF", "1", 1);
    debug_options_load_environment();
    bus::clock->frame_no = 1;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5000; ++i) mach_instr_hook(0x1000);
    EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "T "), 4000);
}

// The whole output is compared with a single line, so the slices in frames 6 and 8 must write
// nothing. The cyc field matches the 300 handed to the slice of frame 7.
TEST_F(MachineBinding, SliceLineOnlyInTheTraceFrame) {
    setenv("TRACEF", "7", 1);
    debug_options_load_environment();
    fake::ipl = 4;
    cpu::regs().pc = 0x1ABC;
    testing::internal::CaptureStderr();
    bus::clock->frame_no = 6;
    interp_run(908);
    bus::clock->frame_no = 7;
    interp_run(300);
    bus::clock->frame_no = 8;
    interp_run(908);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "run pc=001abc ipl=4 cyc=300\n");
}

// The bounds are read as hexadecimal. The hook runs three times in each of the frames 0 to 349,
// yet an address inside the bounds gives just four lines, the first two for frames 0 and 100.
TEST_F(MachineBinding, WatchWritesOneLinePerHundredFrames) {
    struct Case {
        const char* what;
        const char* lo;
        const char* hi;  // null: unset
        uint32_t pc;
        int lines;
    };
    const Case cases[] = {
        {"inside", "1000", "2000", 0x1500, 4},
        {"lower bound included", "1000", "2000", 0x1000, 4},
        {"upper bound excluded", "1000", "2000", 0x2000, 0},
        {"below", "1000", "2000", 0x0FFE, 0},
        {"no upper bound", "1000", nullptr, 0xF7FFFE, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("WATCHLO", c.lo, 1);
        debug_options_load_environment();
        // The environment outlives a pass of the loop, so a case without an upper bound must
        // remove the one set by the case before it.
        if (c.hi)
            setenv("WATCHHI", c.hi, 1);
        else
            unsetenv("WATCHHI");
        debug_options_load_environment();
        mach_debug_env_reload();
        testing::internal::CaptureStderr();
        for (bus::clock->frame_no = 0; bus::clock->frame_no < 350; ++bus::clock->frame_no)
            for (int i = 0; i < 3; ++i) mach_instr_hook(c.pc);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_lines(out, "[watch] "), c.lines);
        if (c.lines) {
            char want[64];
            std::snprintf(want, sizeof want, "[watch] f0 pc=%06x\n[watch] f100 pc=%06x\n", c.pc, c.pc);
            EXPECT_EQ(out.substr(0, std::strlen(want)), want);
        }
    }
}

}  // namespace
