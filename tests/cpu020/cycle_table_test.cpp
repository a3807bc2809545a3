// Cycles charged for one instruction, by instruction and effective-address
// mode: a table of hand-encoded instructions, each run alone from a fresh
// machine, with the count the core charges for it.  The counts are the
// machine's reference timing model, which the cpu_timing test checks form by
// form against the shared reference table; these few keep the main families
// checked in builds without that table.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

namespace {

using namespace cpu020;

constexpr unsigned CODE = kLoadAddress;
constexpr unsigned DATA = kScratch;  // A0 and A1 point here

struct Reg {
    m68k_register_t reg;
    unsigned value;
};

struct CycleCase {
    const char* name;
    std::vector<unsigned> words;  // the instruction and its extension words
    int cycles;
    std::vector<Reg> regs = {};   // set after the defaults
    unsigned ccr = 0;
};

constexpr m68k_register_t D0 = M68K_REG_D0, D1 = M68K_REG_D1, A7 = M68K_REG_A7;

// Runs the case's instruction once with a budget of one cycle: the core
// stops after the first instruction and reports what it charged.
int cycles_of(const CycleCase& c) {
    reset_machine(Program{});
    unsigned a = CODE;
    for (unsigned w : c.words) {
        poke16(a, w);
        a += 2;
    }
    for (unsigned i = 0; i < 8; ++i) poke32(DATA + 4 * i, 0x01020304u * (i + 1));
    m68k_set_reg(M68K_REG_A0, DATA);
    m68k_set_reg(M68K_REG_A1, DATA + 0x100);
    m68k_set_reg(M68K_REG_D0, 0x00001234);
    m68k_set_reg(M68K_REG_D1, 3);
    // A format-0 frame for RTE: status, return address, format/vector word.
    m68k_set_reg(A7, kStackTop - 8);
    poke16(kStackTop - 8, 0x2700);
    poke32(kStackTop - 6, CODE + 0x40);
    poke16(kStackTop - 2, 0x0000);
    for (const Reg& r : c.regs) m68k_set_reg(r.reg, r.value);
    m68k_set_reg(M68K_REG_SR, 0x2700 | c.ccr);
    m68k_set_reg(M68K_REG_PC, CODE);
    return m68k_execute(1);
}

constexpr unsigned Z = 0x04;

const std::vector<CycleCase> cases = {
    // Arithmetic and logic, <ea>,Dn and Dn,<ea>, by source mode.
    {"add.l d1,d0", {0xD081}, 2},
    {"add.w (a0),d0", {0xD050}, 6},
    {"and.l (a0)+,d0", {0xC098}, 6},
    {"or.w -(a0),d0", {0x8060}, 7, {{M68K_REG_A0, DATA + 8}}},
    {"cmp.l (8,a0),d0", {0xB0A8, 0x0008}, 7},
    {"sub.l (xxx).l,d0", {0x90B9, 0x0020, 0x0000}, 6},
    {"add.l #imm,d0", {0xD0BC, 0x0001, 0x0000}, 6},
    {"add.l d0,(a0)", {0xD190}, 8},
    {"eor.l d0,d1", {0xB181}, 2},
    {"addi.l #imm,d0", {0x0680, 0x0001, 0x0000}, 2},
    {"addi.w #imm,(a0)", {0x0650, 0x0001}, 8},
    {"addq.l #1,(a0)", {0x5290}, 8},
    {"adda.l d1,a0", {0xD1C1}, 2},
    {"clr.l d0", {0x4280}, 2},
    {"tst.l (a0)", {0x4A90}, 6},
    {"ext.l d0", {0x48C0}, 4},
    {"swap d0", {0x4840}, 4},
    // MOVE in several source and destination modes.
    {"move.l d0,d1", {0x2200}, 2},
    {"move.l (a0),d1", {0x2210}, 6},
    {"move.l d0,(a1)", {0x2280}, 4},
    {"move.l (a0)+,(a1)+", {0x22D8}, 8},
    {"move.w d0,-(a1)", {0x3300}, 5},
    {"move.l (4,a0),(8,a1)", {0x2368, 0x0004, 0x0008}, 10},
    {"move.b (4,a0,d1.w),d2", {0x1430, 0x1004}, 9},
    {"move.l (xxx).w,d0", {0x2038, 0x1000}, 6},
    {"move.l #imm,d0", {0x203C, 0x1234, 0x5678}, 6},
    {"movea.l d0,a1", {0x2240}, 2},
    // Shifts: the count does not change the time; rotates: it does.
    {"lsl.l d1,d0 (count 3)", {0xE3A8}, 6},
    {"lsl.l d1,d0 (count 31)", {0xE3A8}, 6, {{D1, 31}}},
    {"lsr.l d1,d0 (count 0)", {0xE2A8}, 6, {{D1, 0}}},
    {"lsr.l d1,d0 (count 17)", {0xE2A8}, 6, {{D1, 17}}},
    {"asr.w d1,d0", {0xE260}, 6},
    {"asl.l d1,d0", {0xE3A0}, 8},
    {"rol.l #3,d0", {0xE798}, 11},
    {"rol.l d1,d0 (count 40)", {0xE3B8}, 48, {{D1, 40}}},
    {"rol.l d1,d0 (count 0)", {0xE3B8}, 8, {{D1, 0}}},
    {"roxr.b d1,d0", {0xE230}, 15},
    {"lsl.w (a0)", {0xE3D0}, 9},
    // Multiply and divide, word and long.
    {"mulu.w d1,d0", {0xC0C1}, 27},
    {"muls.w d1,d0", {0xC1C1}, 27},
    {"mulu.w (a0),d0", {0xC0D0}, 31},
    {"mulu.l d1,d0", {0x4C01, 0x0000}, 43},
    {"muls.l d1,d0", {0x4C01, 0x0800}, 43},
    {"divu.w d1,d0", {0x80C1}, 44},
    {"divs.w d1,d0", {0x81C1}, 56},
    {"divu.l d1,d0", {0x4C41, 0x0000}, 84},
    {"divs.l d1,d0", {0x4C41, 0x0800}, 84},
    // Bit fields, register and memory.
    {"bfextu d0{4:8},d1", {0xE9C0, 0x1108}, 8},
    {"bfins d1,d0{4:8}", {0xEFC0, 0x1108}, 10},
    {"bfffo d0{0:32},d1", {0xEDC0, 0x1000}, 18},
    {"bfextu (a0){4:8},d1", {0xE9D0, 0x1108}, 19},
    {"bfset (a0){4:8}", {0xEED0, 0x0108}, 24},
    {"bfffo (a0){4:8},d1", {0xEDD0, 0x1108}, 32},
    // Branches taken and not taken, DBcc.
    {"beq.s taken", {0x6702}, 6, {}, Z},
    {"beq.s not taken", {0x6702}, 4},
    {"beq.w not taken", {0x6700, 0x0010}, 6},
    {"bra.s", {0x6002}, 10},
    {"bsr.s", {0x6102}, 7},
    {"dbf d0 loops", {0x51C8, 0xFFFE}, 6, {{D0, 5}}},
    {"dbf d0 expires", {0x51C8, 0xFFFE}, 10, {{D0, 0}}},
    {"dbt d0 (condition true)", {0x50C8, 0xFFFE}, 6},
    {"jmp (a0)", {0x4ED0}, 4},
    {"rts", {0x4E75}, 10},
    {"lea (8,a0),a1", {0x43E8, 0x0008}, 7},
    {"nop", {0x4E71}, 2},
    // MOVEM: 4 cycles a register on top of a cost by mode.
    {"movem.l d0-d3,-(a7)", {0x48E7, 0xF000}, 20},
    {"movem.l (a7)+,d0-d3", {0x4CDF, 0x000F}, 24},
    {"movem.w (a0),d0/d1", {0x4C90, 0x0003}, 20},
    // Exceptions and their return.
    {"trap #0", {0x4E40}, 20},
    {"illegal", {0x4AFC}, 20},
    {"chk.w d1,d0 out of range", {0x4181}, 40, {{D0, 0x8000}}},
    {"divu.w by zero", {0x80C1}, 38, {{D1, 0}}},
    {"rte (format 0)", {0x4E73}, 20},
};

TEST(CycleTable, EachInstructionChargesItsCount) {
    for (const CycleCase& c : cases) EXPECT_EQ(cycles_of(c), c.cycles) << c.name;
}

}  // namespace
