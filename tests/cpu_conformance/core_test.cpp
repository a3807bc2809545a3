// The core's interface behaviour: the instruction hook and its abort flag,
// exception frames, interrupts, trace, STOP, RTE formats and MOVEC.  The
// programs are short hand-assembled sequences (source in the comments).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "cpu/m68k.h"
#include "cpu/state.h"
#include "register_protocol.h"

namespace {

std::unique_ptr<uint8_t[]> mem(new uint8_t[0x1000000]());
std::vector<uint32_t> hooked;       // PCs passed to the hook
uint32_t abort_at_call = 0;          // abort on this hook call (1-based), 0 = never
int cycles_seen_at_abort = -1;
unsigned last_write_address = 0;     // as passed to the long-word write callback

uint32_t rd16(uint32_t a) { return (mem[a & 0xFFFFFF] << 8) | mem[(a + 1) & 0xFFFFFF]; }
uint32_t rd32(uint32_t a) { return (rd16(a) << 16) | rd16(a + 2); }
void wr16(uint32_t a, uint32_t v) {
    mem[a & 0xFFFFFF] = uint8_t(v >> 8);
    mem[(a + 1) & 0xFFFFFF] = uint8_t(v);
}
void wr32(uint32_t a, uint32_t v) {
    wr16(a, v >> 16);
    wr16(a + 2, v);
}

}  // namespace

unsigned m68k_read_memory_8(unsigned a) { return mem[a & 0xFFFFFF]; }
unsigned m68k_read_memory_16(unsigned a) { return rd16(a); }
unsigned m68k_read_memory_32(unsigned a) { return rd32(a); }
unsigned m68k_read_disassembler_8(unsigned a) { return mem[a & 0xFFFFFF]; }
unsigned m68k_read_disassembler_16(unsigned a) { return rd16(a); }
unsigned m68k_read_disassembler_32(unsigned a) { return rd32(a); }
void m68k_write_memory_8(unsigned a, unsigned v) { mem[a & 0xFFFFFF] = uint8_t(v); }
void m68k_write_memory_16(unsigned a, unsigned v) { wr16(a, v); }
void m68k_write_memory_32(unsigned a, unsigned v) {
    last_write_address = a;
    wr32(a, v);
}
void m68k_instr_hook(unsigned pc) {
    hooked.push_back(pc);
    if (abort_at_call && hooked.size() == abort_at_call) {
        cycles_seen_at_abort = m68k_cycles_run();
        m68k_hook_abort = 1;
    }
}

namespace {

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t VBR = 0x40000;
constexpr uint32_t ISP = 0x8000;
constexpr uint32_t USP = 0x6000;
constexpr uint32_t MSP = 0x7000;
constexpr uint32_t HANDLER = 0x20000;  // vector n jumps to HANDLER + 0x100 * n

class Core : public ::testing::Test {
protected:
    void SetUp() override {
        std::fill(mem.get(), mem.get() + 0x100000, 0);
        for (uint32_t v = 0; v < 256; v++) {
            wr32(VBR + 4 * v, HANDLER + 0x100 * v);
            for (uint32_t i = 0; i < 0x100; i += 2) wr16(HANDLER + 0x100 * v + i, 0x4E71);  // nop
        }
        hooked.clear();
        abort_at_call = 0;
        cycles_seen_at_abort = -1;
        m68k_init();
        m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
        m68k_pulse_reset();
        m68k_set_reg(M68K_REG_SR, 0x2700);
        m68k_set_reg(M68K_REG_USP, USP);
        m68k_set_reg(M68K_REG_ISP, ISP);
        m68k_set_reg(M68K_REG_MSP, MSP);
        m68k_set_reg(M68K_REG_VBR, VBR);
        m68k_set_reg(M68K_REG_PC, CODE);
        m68k_set_irq(0);
    }
    static void code(std::span<const uint16_t> words, uint32_t at = CODE) {
        for (uint16_t w : words) {
            wr16(at, w);
            at += 2;
        }
    }
    static void code(std::initializer_list<uint16_t> words, uint32_t at = CODE) {
        code(std::span<const uint16_t>(words.begin(), words.size()), at);
    }
    static uint32_t reg(m68k_register_t r) { return m68k_get_reg(nullptr, r); }
    // Runs until the hook reaches the given call, which is not executed.
    static int run_calls(uint32_t calls) {
        abort_at_call = calls;
        hooked.clear();
        return m68k_execute(100000);
    }
};

TEST_F(Core, HookAbortOnFirstInstructionReturnsZeroAndKeepsPc) {
    code({0x7001});  // moveq #1,d0
    m68k_set_reg(M68K_REG_D0, 0);
    EXPECT_EQ(run_calls(1), 0);
    EXPECT_EQ(reg(M68K_REG_PC), CODE);
    EXPECT_EQ(reg(M68K_REG_D0), 0u);
    // The abort flag was consumed: the next slice runs the instruction.
    EXPECT_EQ(m68k_hook_abort, 0);
    abort_at_call = 0;
    hooked.clear();
    EXPECT_GT(m68k_execute(1), 0);
    EXPECT_EQ(reg(M68K_REG_D0), 1u);
}

TEST_F(Core, HookAbortLaterReturnsCyclesSoFar) {
    code({0x7001, 0x5280, 0x5280});  // moveq #1,d0; addq.l #1,d0; addq.l #1,d0
    int consumed = run_calls(3);
    EXPECT_GT(consumed, 0);
    EXPECT_EQ(consumed, cycles_seen_at_abort);
    EXPECT_EQ(reg(M68K_REG_PC), CODE + 4);
    EXPECT_EQ(reg(M68K_REG_D0), 2u);
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[2], CODE + 4);
}

// Below the hook floor, instructions fetched from the window run without the
// hook; the first one above the floor or outside the window is hooked, however
// it is reached, and its abort holds it unexecuted.
TEST_F(Core, HookFloorHooksOnlyAboveItOrOutsideTheWindow) {
    struct Case {
        uint32_t window, floor, first_hooked;
    };
    constexpr uint32_t FAR = 0x90000;
    const Case cases[] = {
        {0x100000, 0x80000, FAR},   // above the floor
        {0x80000, 0xF00000, FAR},   // outside the window
        {0x100000, 0, CODE},        // every instruction
        {0, 0xF00000, CODE},        // no window: every instruction
    };
    struct Restore {
        ~Restore() {
            m68k_set_fetch_window(nullptr, 0);
            m68k_set_hook_floor(0);
        }
    } restore;
    for (const Case& c : cases) {
        SetUp();
        // moveq #1,d0; jmp FAR.l / FAR: addq.l #1,d0
        code({0x7001, 0x4EF9, uint16_t(FAR >> 16), uint16_t(FAR)});
        code({0x5280}, FAR);
        m68k_set_fetch_window(mem.get(), c.window);
        m68k_set_hook_floor(c.floor);
        run_calls(1);
        ASSERT_EQ(hooked.size(), 1u) << c.window << " " << c.floor;
        EXPECT_EQ(hooked[0], c.first_hooked);
        EXPECT_EQ(reg(M68K_REG_PC), c.first_hooked);
        EXPECT_EQ(reg(M68K_REG_D0), c.first_hooked == FAR ? 1u : 0u);
    }
}

TEST_F(Core, BudgetEndsTheSlice) {
    code({0x60FE});  // bra.s *
    int consumed = m68k_execute(908);
    EXPECT_GE(consumed, 908);
    EXPECT_LT(consumed, 908 + 20);
    EXPECT_EQ(reg(M68K_REG_PC), CODE);
}

struct ExceptionCase {
    const char* what;
    std::vector<uint16_t> program;
    uint16_t sr;
    uint32_t d0, d1;
    uint32_t vector;
    uint32_t format;
    uint32_t stacked_pc_offset;  // from CODE
};

class Exceptions : public Core, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(Exceptions, TakeTheRightVectorWithTheRightFrame) {
    const auto& c = GetParam();
    code(c.program);
    m68k_set_reg(M68K_REG_SR, c.sr);
    m68k_set_reg(M68K_REG_D0, c.d0);
    m68k_set_reg(M68K_REG_D1, c.d1);
    run_calls(2);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * c.vector) << c.what;
    uint32_t sp = reg(M68K_REG_A7);
    EXPECT_EQ(sp, ISP - (c.format == 2 ? 12u : 8u)) << c.what;
    EXPECT_EQ(reg(M68K_REG_SR) & 0xF000, 0x2000u) << c.what;
    EXPECT_EQ(rd16(sp) & 0xFF00, c.sr & 0xFF00u) << c.what;  // the flags may have changed
    EXPECT_EQ(rd32(sp + 2), CODE + c.stacked_pc_offset) << c.what;
    EXPECT_EQ(rd16(sp + 6), (c.format << 12) | (c.vector * 4)) << c.what;
    if (c.format == 2) {
        EXPECT_EQ(rd32(sp + 8), CODE) << c.what;  // the faulting instruction
    }
    if (!(c.sr & 0x2000)) {
        EXPECT_EQ(reg(M68K_REG_USP), USP) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Exceptions,
    ::testing::Values(
        ExceptionCase{"trap #5", {0x4E45}, 0x2000, 0, 0, 37, 0, 2},
        ExceptionCase{"trap from user mode", {0x4E45}, 0x0000, 0, 0, 37, 0, 2},
        ExceptionCase{"illegal", {0x4AFC}, 0x2000, 0, 0, 4, 0, 0},
        ExceptionCase{"line A", {0xA123}, 0x2000, 0, 0, 10, 0, 0},
        ExceptionCase{"coprocessor opcode", {0xF200, 0x0000}, 0x2000, 0, 0, 11, 0, 0},
        ExceptionCase{"bkpt", {0x4848}, 0x2000, 0, 0, 4, 0, 0},
        ExceptionCase{"callm", {0x06D0, 0x0000}, 0x2000, 0, 0, 4, 0, 0},
        ExceptionCase{"move to sr in user mode", {0x46C0}, 0x0000, 0, 0, 8, 0, 0},
        ExceptionCase{"movec in user mode", {0x4E7A, 0x0801}, 0x0000, 0, 0, 8, 0, 0},
        ExceptionCase{"movec to an unknown register", {0x4E7A, 0x0ABC}, 0x2000, 0, 0, 4, 0, 0},
        ExceptionCase{"chk.w above bound", {0x4181}, 0x2000, 10, 5, 6, 2, 2},
        ExceptionCase{"chk.w negative", {0x4181}, 0x2000, 0xFFFF, 5, 6, 2, 2},
        ExceptionCase{"chk2.l out of bounds", {0x04D0, 0x1800}, 0x2000, 0, 100, 6, 2, 4},
        ExceptionCase{"divu.w by zero", {0x80C1}, 0x2000, 10, 0, 5, 2, 2},
        ExceptionCase{"divu.l by zero", {0x4C41, 0x0000}, 0x2000, 10, 0, 5, 2, 4},
        ExceptionCase{"trapv with V set", {0x4E76}, 0x2002, 0, 0, 7, 2, 2},
        ExceptionCase{"trapeq with Z set", {0x57FC}, 0x2004, 0, 0, 7, 2, 2}));

TEST_F(Core, ChkInBoundsAndTrapvClearDoNotTrap) {
    code({0x4181, 0x4E76, 0x57FC, 0x7001});  // chk.w d1,d0; trapv; trapeq; moveq #1,d0
    m68k_set_reg(M68K_REG_D0, 3);
    m68k_set_reg(M68K_REG_D1, 5);
    m68k_set_reg(M68K_REG_SR, 0x2000);
    run_calls(4);
    EXPECT_EQ(hooked.back(), CODE + 6);
    EXPECT_EQ(reg(M68K_REG_A7), ISP);
}

TEST_F(Core, ChkBoundsComeFromMemory) {
    // chk2.l (a0),d1 with bounds 10..20
    code({0x04D0, 0x1800, 0x4E71});
    wr32(0x3000, 10);
    wr32(0x3004, 20);
    m68k_set_reg(M68K_REG_A0, 0x3000);
    for (uint32_t v : {10u, 15u, 20u}) {
        hooked.clear();
        m68k_set_reg(M68K_REG_PC, CODE);
        m68k_set_reg(M68K_REG_D1, v);
        run_calls(2);
        EXPECT_EQ(hooked[1], CODE + 4) << v;
        EXPECT_EQ((reg(M68K_REG_SR) & 4) != 0, v != 15) << v;  // Z on a bound
    }
}

TEST_F(Core, AutovectoredInterruptPushesFormatZeroFrameOnIsp) {
    code({0x4E71, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x0000);  // user mode, mask 0
    m68k_set_irq(3);
    run_calls(1);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0], HANDLER + 0x100 * 27);
    EXPECT_EQ(reg(M68K_REG_SR), 0x2300u);
    EXPECT_EQ(reg(M68K_REG_A7), ISP - 8);
    EXPECT_EQ(rd16(ISP - 8), 0x0000u);
    EXPECT_EQ(rd32(ISP - 6), CODE);
    EXPECT_EQ(rd16(ISP - 2), 27u * 4);
    EXPECT_EQ(reg(M68K_REG_USP), USP);
}

TEST_F(Core, InterruptIntoAStoppedHandlerIsTakenOnce) {
    // The hook stops the handler's first instruction (as it does for a
    // handler in the OS trap area): the interrupt is in, and stays taken.
    code({0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x2000);
    m68k_set_irq(3);
    int consumed = run_calls(1);
    EXPECT_GT(consumed, 0);
    EXPECT_EQ(reg(M68K_REG_PC), HANDLER + 0x100 * 27);
    EXPECT_EQ(reg(M68K_REG_A7), ISP - 8);
    m68k_set_irq(3);  // still asserted at the next slice
    run_calls(2);
    EXPECT_EQ(hooked[0], HANDLER + 0x100 * 27);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * 27 + 2);
    EXPECT_EQ(reg(M68K_REG_A7), ISP - 8);
}

TEST_F(Core, InterruptAtOrBelowMaskWaits) {
    code({0x4E71, 0x4E71, 0x46FC, 0x2000, 0x4E71});  // nop; nop; move #$2000,sr; nop
    m68k_set_reg(M68K_REG_SR, 0x2300);
    m68k_set_irq(3);
    run_calls(4);
    // Taken right after the mask drops, before the next instruction.
    ASSERT_EQ(hooked.size(), 4u);
    EXPECT_EQ(hooked[2], CODE + 4);
    EXPECT_EQ(hooked[3], HANDLER + 0x100 * 27);
    EXPECT_EQ(rd32(ISP - 6), CODE + 8);
}

TEST_F(Core, LevelSevenIsTakenOnceThroughAnyMask) {
    code({0x4E71, 0x4E71, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_irq(7);
    run_calls(3);
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[0], HANDLER + 0x100 * 31);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * 31 + 2);  // not taken again while held
    // Held at 7 across slices: still no new interrupt.
    hooked.clear();
    m68k_set_irq(7);
    run_calls(2);
    EXPECT_EQ(hooked[0], HANDLER + 0x100 * 31 + 4);
}

TEST_F(Core, InterruptWithMasterStackLeavesThrowawayFrameOnIsp) {
    code({0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x3000);  // S and M, mask 0: running on MSP
    EXPECT_EQ(reg(M68K_REG_A7), MSP);
    m68k_set_irq(2);
    run_calls(1);
    EXPECT_EQ(hooked[0], HANDLER + 0x100 * 26);
    EXPECT_EQ(reg(M68K_REG_SR), 0x2200u);
    EXPECT_EQ(reg(M68K_REG_A7), ISP - 8);
    EXPECT_EQ(reg(M68K_REG_MSP), MSP - 8);
    EXPECT_EQ(rd16(MSP - 8), 0x3000u);
    EXPECT_EQ(rd16(MSP - 2), 26u * 4);
    EXPECT_EQ(rd16(ISP - 2), 0x1000u | 26 * 4);
    // RTE from the interrupt stack goes through the throwaway frame back
    // to the master stack's frame.
    code({0x4E73}, HANDLER + 0x100 * 26);
    hooked.clear();
    m68k_set_irq(0);
    run_calls(2);
    EXPECT_EQ(hooked[1], CODE);
    EXPECT_EQ(reg(M68K_REG_SR), 0x3000u);
    EXPECT_EQ(reg(M68K_REG_A7), MSP);
    EXPECT_EQ(reg(M68K_REG_ISP), ISP);
}

TEST_F(Core, StopWaitsForAnInterrupt) {
    code({0x4E72, 0x2000, 0x4E71});  // stop #$2000
    EXPECT_EQ(m68k_execute(908), 908);
    EXPECT_EQ(reg(M68K_REG_PC), CODE + 4);
    EXPECT_EQ(m68k_execute(908), 908);  // still stopped
    EXPECT_EQ(hooked.size(), 1u);
    m68k_set_irq(4);
    run_calls(1);
    EXPECT_EQ(hooked.back(), HANDLER + 0x100 * 28);
    EXPECT_EQ(rd32(ISP - 6), CODE + 4);
}

TEST_F(Core, StoppedCoreResumesWhenItsPcIsMoved) {
    code({0x4E72, 0x2700});  // stop #$2700
    code({0x7005}, 0x5000);  // moveq #5,d0
    m68k_execute(908);
    m68k_set_reg(M68K_REG_PC, CODE + 4);  // reloading the same PC keeps it stopped
    EXPECT_EQ(m68k_execute(908), 908);
    EXPECT_EQ(hooked.size(), 1u);
    m68k_set_reg(M68K_REG_PC, 0x5000);
    run_calls(2);
    EXPECT_EQ(hooked[0], 0x5000u);
    EXPECT_EQ(reg(M68K_REG_D0), 5u);
}

// The machine's register block goes in and comes out in one pass; the core
// must end up exactly as the register-by-register protocol leaves it, for
// each of the status register's stack selections and for a stopped core,
// which the move of its PC resumes.
TEST_F(Core, RegisterBlockMatchesRegisterByRegister) {
    struct Case {
        const char* what;
        uint16_t sr_before, sr;
        bool stopped;
        uint32_t pc;
    };
    const Case cases[] = {
        {"user", 0x2700, 0x0011, false, 0x1234},
        {"supervisor", 0x0000, 0x2704, false, 0x1234},
        {"supervisor, master stack", 0x2000, 0x3708, false, 0x1234},
        {"user with M", 0x3000, 0x1000, false, 0x1234},
        {"stopped, PC moved", 0x2700, 0x2700, true, 0x5000},
        {"stopped, same PC", 0x2700, 0x2700, true, CODE + 4},
    };
    const size_t size = m68k_context_size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m68k_set_reg(M68K_REG_SR, c.sr_before);
        if (c.stopped) {
            code({0x4E72, 0x2700});  // stop #$2700
            m68k_set_reg(M68K_REG_PC, CODE);
            m68k_execute(908);
        }
        std::vector<uint8_t> start(size), bulk(size), single(size);
        m68k_get_context(start.data());

        cpu::Registers r{};
        for (int i = 0; i < 8; ++i) {
            r.d[i] = 0x100 + i;
            r.a[i] = 0x200 + i;
        }
        r.sr = c.sr;
        r.usp = 0x3000;
        r.ssp = 0x4000;
        r.vbr = 0x800;
        r.pc = c.pc;
        m68k_load_registers(r);
        m68k_get_context(bulk.data());

        m68k_set_context(start.data());
        kv_test::load_registers_one_by_one(r);
        m68k_get_context(single.data());
        EXPECT_EQ(bulk, single);

        // Out again: the stack pointer A7 does not hold, by the S bit; the
        // other one keeps what the block had.
        m68k_set_reg(M68K_REG_A3, 0xABCD);
        cpu::Registers out = r;
        m68k_save_registers(out);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(out.d[i], reg(m68k_register_t(M68K_REG_D0 + i)));
            EXPECT_EQ(out.a[i], reg(m68k_register_t(M68K_REG_A0 + i)));
        }
        EXPECT_EQ(out.a[3], 0xABCDu);
        EXPECT_EQ(out.sr, reg(M68K_REG_SR));
        const bool super = r.sr & 0x2000;
        EXPECT_EQ(out.usp, super ? reg(M68K_REG_USP) : r.usp);
        EXPECT_EQ(out.ssp, super ? r.ssp : reg(M68K_REG_ISP));
        EXPECT_EQ(out.vbr, 0x800u);
        EXPECT_EQ(out.pc, reg(M68K_REG_PC));
    }
}

struct RteCase {
    uint16_t format_word;
    uint32_t released;  // bytes, 0 = format error
};

class Rte : public Core, public ::testing::WithParamInterface<RteCase> {};

TEST_P(Rte, ReleasesTheFrameOrTakesFormatError) {
    const auto& c = GetParam();
    code({0x4E73});
    code({0x4E71}, 0x5000);
    uint32_t sp = ISP - 0x40;
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_reg(M68K_REG_A7, sp);
    wr16(sp, 0x2304);
    wr32(sp + 2, 0x5000);
    wr16(sp + 6, c.format_word);
    run_calls(2);
    if (c.released) {
        EXPECT_EQ(hooked[1], 0x5000u);
        EXPECT_EQ(reg(M68K_REG_A7), sp + c.released);
        EXPECT_EQ(reg(M68K_REG_SR), 0x2304u);
    } else {
        EXPECT_EQ(hooked[1], HANDLER + 0x100 * 14);
        EXPECT_EQ(rd32(reg(M68K_REG_A7) + 2), CODE);  // the RTE itself
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Rte,
                         ::testing::Values(RteCase{0x0078, 8}, RteCase{0x2080, 12},
                                           RteCase{0x9000, 20}, RteCase{0x3000, 0},
                                           RteCase{0x7000, 0}, RteCase{0xF000, 0}));

TEST_F(Core, RteToUserModeSwitchesStacks) {
    code({0x4E73});
    code({0x4E71}, 0x5000);
    wr16(ISP - 8, 0x0000);
    wr32(ISP - 6, 0x5000);
    wr16(ISP - 2, 0x0000);
    m68k_set_reg(M68K_REG_A7, ISP - 8);
    run_calls(2);
    EXPECT_EQ(reg(M68K_REG_A7), USP);
    EXPECT_EQ(reg(M68K_REG_ISP), ISP);
}

TEST_F(Core, TraceOnEveryInstructionWithT1) {
    code({0x4E71, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0xA000);
    run_calls(2);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * 9);
    EXPECT_EQ(reg(M68K_REG_A7), ISP - 12);
    EXPECT_EQ(rd16(ISP - 12), 0xA000u);
    EXPECT_EQ(rd32(ISP - 10), CODE + 2);
    EXPECT_EQ(rd16(ISP - 6), 0x2000u | 9 * 4);
    EXPECT_EQ(rd32(ISP - 4), CODE);
    EXPECT_EQ(reg(M68K_REG_SR) & 0xC000, 0u);
}

TEST_F(Core, TracedTrapIsTracedIntoItsHandler) {
    code({0x4E45});  // trap #5
    m68k_set_reg(M68K_REG_SR, 0xA000);
    run_calls(2);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * 9);
    EXPECT_EQ(rd32(reg(M68K_REG_A7) + 2), HANDLER + 0x100 * 37);  // traced PC: the trap handler
    EXPECT_EQ(rd32(reg(M68K_REG_A7) + 8), CODE);
}

TEST_F(Core, RefusedInstructionIsNotTraced) {
    code({0x4AFC});  // illegal
    m68k_set_reg(M68K_REG_SR, 0xA000);
    run_calls(2);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * 4);
}

TEST_F(Core, TracedStopDoesNotStop) {
    code({0x4E72, 0xA000});  // stop #$a000
    m68k_set_reg(M68K_REG_SR, 0xA000);
    run_calls(2);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[1], HANDLER + 0x100 * 9);
    EXPECT_EQ(rd32(reg(M68K_REG_A7) + 2), CODE + 4);
}

TEST_F(Core, TraceOnChangeOfFlowWithT0) {
    code({0x4E71, 0x6002, 0x4E71, 0x4E71});  // nop; bra.s +2; nop; nop
    m68k_set_reg(M68K_REG_SR, 0x6000);
    run_calls(3);
    EXPECT_EQ(hooked[1], CODE + 2);  // nop did not trace
    EXPECT_EQ(hooked[2], HANDLER + 0x100 * 9);
    EXPECT_EQ(rd32(ISP - 10), CODE + 6);  // the branch target
}

TEST_F(Core, OddInstructionAddressTakesAddressError) {
    code({0x4ED0});  // jmp (a0)
    m68k_set_reg(M68K_REG_A0, 0x5001);
    run_calls(3);
    EXPECT_EQ(hooked[2], HANDLER + 0x100 * 3);
    EXPECT_EQ(rd16(reg(M68K_REG_A7) + 6) >> 12, 0xAu);
}

TEST_F(Core, MovecReachesTheControlRegisters) {
    // movec d1,vbr; movec vbr,d0; movec msp,d2; movec d3,cacr; movec cacr,d4
    code({0x4E7B, 0x1801, 0x4E7A, 0x0801, 0x4E7A, 0x2803, 0x4E7B, 0x3002, 0x4E7A, 0x4002});
    m68k_set_reg(M68K_REG_D1, VBR);
    m68k_set_reg(M68K_REG_D3, 0xFFFFFFFF);
    run_calls(6);
    EXPECT_EQ(reg(M68K_REG_D0), VBR);
    EXPECT_EQ(reg(M68K_REG_D2), MSP);
    EXPECT_EQ(reg(M68K_REG_CACR), reg(M68K_REG_D4));
    EXPECT_EQ(reg(M68K_REG_CACR) & ~0x3u, 0u);  // only E and F stay set
}

TEST_F(Core, SettingSrSelectsTheStackPointer) {
    m68k_set_reg(M68K_REG_SR, 0x0000);
    EXPECT_EQ(reg(M68K_REG_SP), USP);
    m68k_set_reg(M68K_REG_SR, 0x2000);
    EXPECT_EQ(reg(M68K_REG_SP), ISP);
    m68k_set_reg(M68K_REG_SR, 0x3000);
    EXPECT_EQ(reg(M68K_REG_SP), MSP);
    m68k_set_reg(M68K_REG_A7, 0x1234);
    EXPECT_EQ(reg(M68K_REG_MSP), 0x1234u);
    EXPECT_EQ(reg(M68K_REG_ISP), ISP);
    EXPECT_EQ(reg(M68K_REG_USP), USP);
}

// 68020 forms outside the 68000's set, one or a few instructions each.
struct Snippet {
    const char* what;
    std::vector<uint16_t> program;
    uint32_t instructions;  // to run
    uint16_t sr;
    uint32_t d0, d1, a0;
    uint32_t pc_after;      // offset from CODE
    uint32_t d0_after;
    int ccr_after;          // -1: not checked
};

class Snippets : public Core, public ::testing::WithParamInterface<Snippet> {};

TEST_P(Snippets, Run) {
    const auto& c = GetParam();
    code(c.program);
    m68k_set_reg(M68K_REG_SR, c.sr);
    m68k_set_reg(M68K_REG_D0, c.d0);
    m68k_set_reg(M68K_REG_D1, c.d1);
    m68k_set_reg(M68K_REG_A0, c.a0);
    run_calls(c.instructions + 1);
    EXPECT_EQ(reg(M68K_REG_PC), CODE + c.pc_after) << c.what;
    EXPECT_EQ(reg(M68K_REG_D0), c.d0_after) << c.what;
    if (c.ccr_after >= 0) {
        EXPECT_EQ(reg(M68K_REG_SR) & 0x1F, unsigned(c.ccr_after)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms020, Snippets,
    ::testing::Values(
        // bra.l .+$12344
        Snippet{"bra.l", {0x60FF, 0x0001, 0x2342}, 1, 0x2700, 7, 0, 0, 0x12344, 7, -1},
        // tst.w a0
        Snippet{"tst.w an", {0x4A48}, 1, 0x2700, 0, 0, 0x8000, 2, 0, 0x08},
        // cmpi.w #5,(4,pc); nop; dc.w 5
        Snippet{"cmpi pc-relative", {0x0C7A, 0x0005, 0x0004, 0x4E71, 0x0005}, 1, 0x2700, 0, 0, 0, 6, 0,
                0x04},
        // move.w ccr,d0
        Snippet{"move from ccr", {0x42C0}, 1, 0x271F, 0xFFFFFFFF, 0, 0, 2, 0xFFFF001F, 0x1F},
        // chk.l d1,d0: in range as a long although negative as a word
        Snippet{"chk.l in range", {0x4101}, 1, 0x2700, 0x18000, 0x20000, 0, 2, 0x18000, -1},
        // tst.l #0
        Snippet{"tst immediate", {0x4ABC, 0x0000, 0x0000}, 1, 0x270F, 0, 0, 0, 6, 0, 0x04},
        // dbf d0,* with d0 = 3 runs four times, then falls through
        Snippet{"dbf countdown", {0x51C8, 0xFFFE, 0x4E71}, 4, 0x2700, 3, 0, 0, 4, 0xFFFF, -1}));

TEST_F(Core, BsrLongPushesTheReturnAddress) {
    code({0x61FF, 0x0001, 0x2342});  // bsr.l .+$12344
    run_calls(2);
    EXPECT_EQ(hooked[1], CODE + 0x12344);
    EXPECT_EQ(reg(M68K_REG_A7), ISP - 4);
    EXPECT_EQ(rd32(ISP - 4), CODE + 6);
}

TEST_F(Core, AddressesLeaveTheCoreAs24Bits) {
    code({0x23C0, 0xFF00, 0x3000});  // move.l d0,$ff003000
    m68k_set_reg(M68K_REG_D0, 0xCAFEF00D);
    run_calls(2);
    EXPECT_EQ(last_write_address, 0x003000u);
    EXPECT_EQ(rd32(0x3000), 0xCAFEF00Du);
}

TEST_F(Core, FullExtensionWordModes) {
    // move.l ([8,a0,d1.l*4],12),d0   pre-indexed memory indirect
    // move.l ([8,a0],d1.w*2,12),d2   post-indexed memory indirect
    // lea (0x1000,a0,d1.l*8),a1      scaled index, 16-bit base displacement
    code({0x2030, 0x1D22, 0x0008, 0x000C, 0x2430, 0x1326, 0x0008, 0x000C, 0x43F0, 0x1F20, 0x1000});
    m68k_set_reg(M68K_REG_A0, 0x3000);
    m68k_set_reg(M68K_REG_D1, 3);
    wr32(0x3000 + 8 + 12, 0x4000);   // pointer for the pre-indexed form
    wr32(0x4000 + 12, 0x11111111);
    wr32(0x3000 + 8, 0x5000);        // pointer for the post-indexed form
    wr32(0x5000 + 6 + 12, 0x22222222);
    run_calls(4);
    EXPECT_EQ(reg(M68K_REG_D0), 0x11111111u);
    EXPECT_EQ(reg(M68K_REG_D2), 0x22222222u);
    EXPECT_EQ(reg(M68K_REG_A1), 0x3000u + 0x1000 + 24);
}

TEST_F(Core, RandomCodeAlwaysMakesProgress) {
    // Every opcode and extension word, valid or not, must run or trap and
    // spend cycles; nothing may hang the slice or fault the host.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 40; round++) {
        for (uint32_t a = 0; a < 0x10000; a += 2) wr16(a, next());
        for (uint32_t v = 0; v < 256; v++) wr32(VBR + 4 * v, next() & 0xFFFE);
        m68k_pulse_reset();
        m68k_set_reg(M68K_REG_VBR, VBR);
        m68k_set_reg(M68K_REG_SR, next() & 0xF71F);
        for (int r = 0; r < 16; r++) m68k_set_reg(m68k_register_t(r), next() & 0xFFFF);
        m68k_set_reg(M68K_REG_PC, next() & 0xFFFE);
        for (int slice = 0; slice < 50; slice++) {
            m68k_set_irq(next() & 7);
            EXPECT_GE(m68k_execute(908), 908) << "round " << round << " slice " << slice;
        }
    }
}

}  // namespace

// Instructions run in a chain (fetched from the window, below the hook floor)
// behave as when the loop runs them one at a time with the hook between
// them: the same cycles a slice, registers and stacked frames, where an
// instruction makes the slow path due (a mask that lets an interrupt in,
// STOP, trace), jumps to an odd address or the budget ends in a loop.
struct ChainCase {
    const char* what;
    std::vector<uint16_t> program;
    uint16_t sr;
    unsigned irq;
    int budget;  // of each of three slices
};

struct ChainOutcome {
    std::vector<int> consumed;
    std::vector<uint32_t> regs;
    std::vector<uint8_t> stacks;
    size_t hook_calls;
};

class ChainedRuns : public Core, public ::testing::WithParamInterface<ChainCase> {
protected:
    ChainOutcome run_case(bool chained) {
        const ChainCase& c = GetParam();
        SetUp();
        code(c.program);
        m68k_set_reg(M68K_REG_SR, c.sr);
        m68k_set_irq(c.irq);
        if (chained) {
            m68k_set_fetch_window(mem.get(), 0x100000);
            m68k_set_hook_floor(0xF00000);
        }
        ChainOutcome o;
        for (int slice = 0; slice < 3; slice++) o.consumed.push_back(m68k_execute(c.budget));
        for (int r = M68K_REG_D0; r <= M68K_REG_ISP; r++) o.regs.push_back(reg(m68k_register_t(r)));
        o.stacks.assign(mem.get() + USP - 0x100, mem.get() + ISP);
        o.hook_calls = hooked.size();
        m68k_set_fetch_window(nullptr, 0);
        m68k_set_hook_floor(0);
        return o;
    }
};

TEST_P(ChainedRuns, MatchOneInstructionAtATime) {
    const ChainOutcome stepped = run_case(false);
    const ChainOutcome chained = run_case(true);
    EXPECT_GT(stepped.hook_calls, 1u);
    EXPECT_EQ(chained.hook_calls, 0u);  // it did run as chains
    EXPECT_EQ(chained.consumed, stepped.consumed);
    EXPECT_EQ(chained.regs, stepped.regs);
    EXPECT_TRUE(chained.stacks == stepped.stacks);
}

INSTANTIATE_TEST_SUITE_P(
    SlowPathAndBudget, ChainedRuns,
    ::testing::Values(
        // nop; nop; move #$2000,sr; moveq #5,d0; addq.l #1,d0; bra.s *
        ChainCase{"mask drop", {0x4E71, 0x4E71, 0x46FC, 0x2000, 0x7005, 0x5280, 0x60FE}, 0x2300, 3,
                  300},
        // stop #$2000 with level 3 waiting
        ChainCase{"stop, interrupt", {0x7001, 0x4E72, 0x2000, 0x7002}, 0x2700, 3, 300},
        // moveq #1,d0; stop #$2700
        ChainCase{"stop, idle", {0x7001, 0x4E72, 0x2700, 0x7002}, 0x2700, 3, 908},
        // lea $5001.w,a0; jmp (a0)
        ChainCase{"odd jump", {0x41F8, 0x5001, 0x4ED0}, 0x2700, 0, 300},
        // moveq #1,d0; move #$a000,sr; nop; nop
        ChainCase{"trace on", {0x7001, 0x46FC, 0xA000, 0x4E71, 0x4E71}, 0x2700, 0, 300},
        // moveq #100,d1; l: addq.l #1,d0; dbra d1,l; trap #0
        ChainCase{"loop over slices", {0x7264, 0x5280, 0x51C9, 0xFFFC, 0x4E40}, 0x2700, 0, 333}));
