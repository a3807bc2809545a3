// Interrupts: the chain driver worked step by step through the dispatcher,
// the table capacities, and 68k programs whose handlers and servers run as
// real code under the scheduler.
#include "chipset/chipset.h"
#include "services_test_util.h"

using namespace services_test;

namespace {

constexpr uint32_t USER_STACK = 0x1F7000;
constexpr uint32_t SUPER_STACK = 0x1FFFF0;
constexpr uint32_t RESUME_PC = 0x4000;
constexpr uint16_t USER_SR = 0x0015;  // user mode, mask 0, some condition codes

// Interrupt structures laid out in chip memory: name at +10, data +14, code +18.
uint32_t make_interrupt(uint32_t at, uint32_t data, uint32_t code) {
    mem_w32(at + 10, 0);
    mem_w32(at + 14, data);
    mem_w32(at + 18, code);
    return at;
}

class IntLoop : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        cpu::regs().sr = USER_SR;
        cpu::regs().a[7] = USER_STACK;
        cpu::regs().ssp = SUPER_STACK;
        cpu::regs().d[0] = 0xD0D0D0D0;
        cpu::regs().d[1] = 0xD1D1D1D1;
        cpu::regs().a[0] = 0xA0A0A0A0;
        cpu::regs().a[1] = 0xA1A1A1A1;
        cpu::regs().a[5] = 0xA5A5A5A5;
        cpu::regs().a[6] = 0xA6A6A6A6;
    }
    // What the processor does when it takes a level-L autovector.
    void take(int level) {
        const uint16_t sr = cpu::regs().sr;
        cpu_set_sr(0x2000u | uint32_t(level) << 8);
        cpu_push16(uint32_t(24 + level) * 4);
        cpu_push32(RESUME_PC);
        cpu_push16(sr);
        cpu::regs().pc = 0xF01000 + 8 * uint32_t(level);
        hle_dispatch();
    }
    // The running routine trashes the scratch registers and returns with RTS.
    void routine_returns() {
        cpu::regs().d[0] = cpu::regs().d[1] = cpu::regs().a[0] = cpu::regs().a[1] =
            cpu::regs().a[5] = cpu::regs().a[6] = 0xBAD;
        cpu::regs().pc = cpu_pop32();
        ASSERT_EQ(cpu::regs().pc, 0xF01040u);
        hle_dispatch();
    }
    void expect_running(uint32_t code, uint32_t data) {
        EXPECT_EQ(cpu::regs().pc, code);
        EXPECT_EQ(cpu::regs().a[5], code);
        EXPECT_EQ(cpu::regs().a[1], data);
        EXPECT_EQ(cpu::regs().a[6], 0xF11000u);
        EXPECT_EQ(mem_r32(cpu::regs().a[7]), 0xF01040u);
        EXPECT_TRUE(cpu::regs().sr & 0x2000);
    }
    void expect_resumed() {
        EXPECT_EQ(cpu::regs().pc, RESUME_PC);
        EXPECT_EQ(cpu::regs().sr, USER_SR);
        EXPECT_EQ(cpu::regs().a[7], USER_STACK);
        EXPECT_EQ(cpu::regs().ssp, SUPER_STACK);
        EXPECT_EQ(cpu::regs().d[0], 0xD0D0D0D0u);
        EXPECT_EQ(cpu::regs().d[1], 0xD1D1D1D1u);
        EXPECT_EQ(cpu::regs().a[0], 0xA0A0A0A0u);
        EXPECT_EQ(cpu::regs().a[1], 0xA1A1A1A1u);
        EXPECT_EQ(cpu::regs().a[5], 0xA5A5A5A5u);
        EXPECT_EQ(cpu::regs().a[6], 0xA6A6A6A6u);
        EXPECT_EQ(hle::state->nictx, 0);
    }
    // A registration call; the interrupted program's registers are kept and
    // the call's d0 goes to `answer`.
    uint32_t answer = 0;
    void call_with(int lib, uint32_t offset, uint32_t d0, uint32_t a0, uint32_t a1) {
        const cpu::Registers saved = cpu::regs();
        cpu::regs().d[0] = d0;
        cpu::regs().a[0] = a0;
        cpu::regs().a[1] = a1;
        ASSERT_TRUE(call(lib, offset));
        answer = cpu::regs().d[0];
        cpu::regs() = saved;
    }
};

TEST_F(IntLoop, ServersThenVBlankRoutinesThenAcknowledge) {
    const uint32_t s1 = make_interrupt(0x10000, 0x111, 0x20000), s2 = make_interrupt(0x10100, 0x222, 0x20100);
    call_with(LIB_EXEC, 168, 5, 0, s1);
    call_with(LIB_EXEC, 168, 0x25, 0, s2);  // the source is taken modulo 16
    call_with(LIB_LOWLEVEL, 108, 0, 0x20200, 0x333);
    EXPECT_EQ(answer, 1u);  // handle of the first routine
    custom_w16(0x09A, 0xC020);
    custom_w16(0x09C, 0x8020);
    take(3);
    expect_running(0x20000, 0x111);
    routine_returns();
    expect_running(0x20100, 0x222);
    routine_returns();
    expect_running(0x20200, 0x333);
    EXPECT_TRUE(chipset::state->regs.intreq & 0x20);  // acknowledged only after the last routine
    routine_returns();
    EXPECT_FALSE(chipset::state->regs.intreq & 0x20);
    expect_resumed();
}

TEST_F(IntLoop, SourcesOfALevelAreServedFromTheHighestBit) {
    // BLIT by a handler that clears its request, VERTB and COPER by servers.
    const uint32_t blit = make_interrupt(0x10000, 6, 0x20600);
    const uint32_t vertb = make_interrupt(0x10100, 5, 0x20500);
    const uint32_t coper = make_interrupt(0x10200, 4, 0x20400);
    call_with(LIB_EXEC, 162, 6, 0, blit);
    EXPECT_EQ(answer, 0u);  // no vector before
    call_with(LIB_EXEC, 168, 5, 0, vertb);
    call_with(LIB_EXEC, 168, 4, 0, coper);
    custom_w16(0x09A, 0xC070);
    custom_w16(0x09C, 0x8070);
    take(3);
    expect_running(0x20600, 6);
    custom_w16(0x09C, 0x0040);
    routine_returns();
    expect_running(0x20500, 5);
    routine_returns();
    expect_running(0x20400, 4);
    routine_returns();
    EXPECT_EQ(chipset::state->regs.intreq & 0x70, 0);
    expect_resumed();
}

TEST_F(IntLoop, RequestsWithoutCodeOrMasterEnableEndTheInterrupt) {
    // Level 4 with AUD0 requested and nothing registered: acknowledged.
    custom_w16(0x09A, 0xC080);
    custom_w16(0x09C, 0x8180);  // AUD1 requested but not enabled: left alone
    take(4);
    EXPECT_EQ(chipset::state->regs.intreq & 0x180, 0x100);
    expect_resumed();
    // A chain that is running ends at its next choice once the master bit is off.
    const uint32_t s = make_interrupt(0x10000, 0, 0x20000);
    call_with(LIB_EXEC, 168, 5, 0, s);
    custom_w16(0x09A, 0xC020);
    custom_w16(0x09C, 0x8020);
    take(3);
    expect_running(0x20000, 0);
    custom_w16(0x09A, 0x4000);
    routine_returns();  // the chain ends and acknowledges; the choice sees no master bit
    expect_resumed();
}

TEST_F(IntLoop, RemIntServerMovesTheLastServerIntoTheGap) {
    for (uint32_t k = 0; k < 3; ++k) call_with(LIB_EXEC, 168, 5, 0, 0x10000 + 0x100 * k);
    call_with(LIB_EXEC, 174, 5, 0, 0x10000);
    ASSERT_EQ(hle::state->nservers[5], 2);
    EXPECT_EQ(hle::state->servers[5][0], 0x10200u);
    EXPECT_EQ(hle::state->servers[5][1], 0x10100u);
    call_with(LIB_EXEC, 174, 5, 0, 0x99999);  // not registered: nothing changes
    EXPECT_EQ(hle::state->nservers[5], 2);
}

TEST_F(IntLoop, FullTablesIgnoreFurtherRegistrations) {
    testing::internal::CaptureStderr();
    for (uint32_t k = 0; k < SERVERS_CAP + 3; ++k) call_with(LIB_EXEC, 168, 3, 0, 0x10000 + 0x20 * k);
    for (uint32_t k = 0; k < VBLANK_LL_CAP; ++k) {
        call_with(LIB_LOWLEVEL, 108, 0, 0x20000 + 4 * k, 0x30000 + k);
        EXPECT_EQ(answer, k + 1);
    }
    call_with(LIB_LOWLEVEL, 108, 0, 0x29999, 0x39999);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(hle::state->nservers[3], SERVERS_CAP);
    EXPECT_EQ(hle::state->servers[3][SERVERS_CAP - 1], 0x10000u + 0x20 * (SERVERS_CAP - 1));
    EXPECT_EQ(hle::state->nservers[4], 0);
    EXPECT_EQ(hle::state->servers[4][0], 0u);
    EXPECT_EQ(hle::state->nvbll, VBLANK_LL_CAP);
    EXPECT_EQ(hle::state->vblank_ll_data[0], 0x30000u);
    EXPECT_NE(log.find("AddIntServer(3): catena piena"), std::string::npos) << log;
    EXPECT_NE(log.find("AddVBlankInt: tabella piena"), std::string::npos) << log;
}

TEST_F(IntLoop, NestingBeyondTheContextStackDropsTheInterrupt) {
    // Servers that never return: each interrupt stays entered.
    const uint32_t s = make_interrupt(0x10000, 0, 0x20000);
    call_with(LIB_EXEC, 168, 7, 0, s);  // AUD0, level 4
    custom_w16(0x09A, 0xC080);
    testing::internal::CaptureStderr();
    for (int k = 0; k < ICTX_CAP; ++k) {
        custom_w16(0x09C, 0x8080);
        take(4);
        ASSERT_EQ(hle::state->nictx, k + 1);
        EXPECT_EQ(cpu::regs().pc, 0x20000u);
    }
    const uint32_t sp = cpu::regs().a[7];
    custom_w16(0x09C, 0x8080);
    take(4);
    EXPECT_EQ(hle::state->nictx, ICTX_CAP);
    EXPECT_EQ(cpu::regs().pc, RESUME_PC);  // straight back
    EXPECT_EQ(cpu::regs().a[7], sp);
    EXPECT_FALSE(chipset::state->regs.intreq & 0x80);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("contesti annidati"), std::string::npos);
}

TEST_F(IntLoop, StrayReturnTrapAndLevelZeroEndTheProgram) {
    testing::internal::CaptureStderr();
    cpu::regs().pc = 0xF01040;
    hle_dispatch();
    EXPECT_EQ(hle::state->exit_status, 1);
    EXPECT_EQ(hle::state->nictx, 0);
    hle::state->exited = 0;
    cpu::regs().pc = 0xF01000;
    hle_dispatch();
    EXPECT_EQ(hle::state->exit_status, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ritorno da interrupt senza contesto"), std::string::npos) << log;
    EXPECT_NE(log.find("[hle] PC sconosciuto f01000"), std::string::npos) << log;
}

TEST_F(IntLoop, ModeCallsFromUserMode) {
    // SetSR(0x2000, 0x2000): old status in d0, on the supervisor stack after.
    cpu::regs().d[0] = 0x2000;
    cpu::regs().d[1] = 0x2000;
    ASSERT_FALSE(call(LIB_EXEC, 144));  // the stack pointer moves
    EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
    EXPECT_EQ(cpu::regs().d[0], USER_SR);
    EXPECT_EQ(cpu::regs().sr, USER_SR | 0x2000);
    EXPECT_EQ(cpu::regs().a[7], SUPER_STACK);
    EXPECT_EQ(cpu::regs().usp, TEST_STACK);
    // Enable without Disable: master on, count stays 0.
    custom_w16(0x09A, 0x4000);
    ASSERT_TRUE(call(LIB_EXEC, 126));
    EXPECT_TRUE(chipset::state->regs.intena & 0x4000);
    EXPECT_EQ(hle::state->disable_cnt, 0);
}

// ---- 68k programs ----

class IntProgram : public BootedProgram {};

TEST_F(IntProgram, VBlankServerThenRoutineWithRegistersKept) {
    start("vblank_chain");
    finish();
    expect_clean_exit();
    EXPECT_EQ(result(0), 1u);  // AddVBlankInt's handle
    EXPECT_EQ(result(5), 0u) << "registers changed: mask " << result(5);
    ASSERT_GE(result(6), 8u);
    for (int k = 0; k < 8; ++k) {
        const bool server = k % 2 == 0;
        SCOPED_TRACE(k);
        EXPECT_EQ(result(20 + 4 * k), server ? 1u : 2u);
        EXPECT_EQ(result(21 + 4 * k), server ? 0x12345678u : result(2));
        EXPECT_EQ(result(22 + 4 * k), server ? result(3) : result(4));
        EXPECT_EQ(result(23 + 4 * k), 0xF11000u);
    }
    for (int k = 11; k <= 14; ++k) EXPECT_EQ(result(k), 0u) << k;
    EXPECT_EQ(hle::state->nictx, 0);
    EXPECT_EQ(cpu::regs().ssp, 0x1FFFF0u);  // every frame was taken back
}

TEST_F(IntProgram, SetIntVectorBypassesServersAndServesAnUnclearedRequestAgain) {
    start("int_vector");
    finish();
    expect_clean_exit();
    EXPECT_EQ(result(0), 0u);
    EXPECT_EQ(result(1), result(2));
    EXPECT_EQ(result(3), 0u) << "registers changed: mask " << result(3);
    EXPECT_EQ(result(4), 0u) << "main code saw " << result(4) << " handler calls";
    // Three calls per interrupt: the handler leaves its request twice.
    EXPECT_EQ(result(12), 3u);
    EXPECT_EQ(result(13), 6u);
    EXPECT_EQ(result(14), 9u);
    EXPECT_EQ(result(5), 0u);
    EXPECT_EQ(result(6), result(2));
    EXPECT_EQ(result(7), 0u);
    EXPECT_EQ(result(8), 0u);
    EXPECT_GE(result(10), 2u);
    EXPECT_EQ(result(11), 1u);
}

TEST_F(IntProgram, AudioInterruptNestsInsideTheVBlankHandler) {
    start("int_nesting");
    finish();
    expect_clean_exit();
    EXPECT_EQ(result(4), 3u);
    EXPECT_EQ(result(0), 1u);
    EXPECT_EQ(result(1), 2u);  // the level-4 handler ran inside the level-3 one
    EXPECT_EQ(result(2), 3u);
    EXPECT_EQ(result(5) & 0x2700, 0x2300u);
    EXPECT_EQ(result(6) & 0x2700, 0x2400u);
    EXPECT_EQ(result(7), 0x100u);  // AUD0 and PORTS acknowledged, AUD1 kept
    EXPECT_EQ(hle::state->nictx, 0);
    EXPECT_EQ(cpu::regs().ssp, 0x1FFFF0u);
}

TEST_F(IntProgram, DisableNestingAndProcessorModes) {
    start("cpu_modes");
    finish();
    expect_clean_exit();
    // Disable/Enable.
    EXPECT_EQ(result(0), 0x4000u);
    EXPECT_EQ(result(1), 0u);
    EXPECT_EQ(result(2), 0x4000u);
    EXPECT_EQ(result(3), 0u);
    EXPECT_EQ(result(4), 0x4000u);
    EXPECT_EQ(result(5), 0u);  // no server call while disabled
    EXPECT_GE(result(6), 2u);
    // Supervisor: frame of status word, return address and 0x0080 on the supervisor stack.
    const uint32_t user_sp = result(16);
    EXPECT_EQ(result(10), 0x1FFFF0u - 8);
    EXPECT_EQ(result(11) & 0x2700, 0u);
    EXPECT_EQ(result(12), result(15));
    EXPECT_EQ(result(13), 0x0080u);
    EXPECT_EQ(result(14) & 0x2000, 0x2000u);
    EXPECT_EQ(result(17), user_sp);  // RTE went back to the user stack
    EXPECT_GT(user_sp, 0x1F0000u);
    EXPECT_LT(user_sp, 0x1F8000u);
    // SetSR: into supervisor mode and back.
    EXPECT_EQ(result(21) & 0x2000, 0u);
    EXPECT_EQ(result(22), 0x1FFFF0u);
    EXPECT_EQ(result(23) & 0x2000, 0x2000u);
    EXPECT_EQ(result(24) & 0x2000, 0x2000u);
    EXPECT_EQ(result(25), result(20));
    // SuperState returns the caller's stack; UserState puts it back.
    EXPECT_EQ(result(31), result(30));
    EXPECT_EQ(result(32), 0x1FFFF0u);
    EXPECT_EQ(result(33) & 0x2000, 0x2000u);
    EXPECT_EQ(result(34), result(30));
    EXPECT_EQ(result(35), result(30) - 16);  // UserState takes the stack it is given
}

}  // namespace
