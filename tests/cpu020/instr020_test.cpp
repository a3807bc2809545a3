// 68020 instructions and addressing modes, one snippet per case from
// cases020.S.  Expected values are worked out from the instruction
// descriptions of the programmer's reference manual.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

namespace {

using namespace cpu020;

struct Reg {
    m68k_register_t reg;
    unsigned value;
};
struct Mem {
    unsigned address;
    unsigned size;  // 1, 2 or 4
    unsigned value;
};
struct Case {
    const char* label;  // snippet t_<label>
    std::vector<Reg> in;
    std::vector<Mem> mem_in;
    std::vector<Reg> out;
    std::vector<Mem> mem_out;
    unsigned ccr_in = 0;
    int ccr = -1;  // X N Z V C after the snippet, -1 = not checked
    unsigned ccr_mask = 0x1F;
    int vector = -1;  // exception expected instead of a return
};

constexpr m68k_register_t D0 = M68K_REG_D0, D1 = M68K_REG_D1, D2 = M68K_REG_D2, D3 = M68K_REG_D3,
                          D5 = M68K_REG_D5, D7 = M68K_REG_D7, A0 = M68K_REG_A0,
                          A1 = M68K_REG_A1, A2 = M68K_REG_A2, A3 = M68K_REG_A3, A6 = M68K_REG_A6,
                          SP = M68K_REG_SP;
constexpr unsigned S = kScratch;  // 0x200000
constexpr unsigned X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

const Program& cases_program() {
    static Program p = load_program("cases020");
    return p;
}

void poke(const Mem& m) {
    if (m.size == 1) poke8(m.address, m.value);
    else if (m.size == 2) poke16(m.address, m.value);
    else poke32(m.address, m.value);
}
unsigned peek(const Mem& m) {
    return m.size == 1 ? peek8(m.address) : m.size == 2 ? peek16(m.address) : peek32(m.address);
}

const char* reg_name(m68k_register_t r) {
    static const char* names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1", "a2",
                                  "a3", "a4", "a5", "a6", "a7", "pc", "sr", "sp"};
    return r <= M68K_REG_SP ? names[r] : "reg";
}

void run_case(const Case& c) {
    SCOPED_TRACE(c.label);
    const Program& p = cases_program();
    if (!p.error.empty()) GTEST_SKIP() << p.error;
    unsigned entry = p.symbol(std::string("t_") + c.label);
    ASSERT_NE(entry, 0u) << "no snippet t_" << c.label;
    reset_machine(p);
    m68k_set_reg(M68K_REG_SR, 0x2700 | c.ccr_in);
    for (const Reg& r : c.in) m68k_set_reg(r.reg, r.value);
    for (const Mem& m : c.mem_in) poke(m);
    RunResult r = run_from(entry, 10000);
    if (c.vector >= 0) {
        EXPECT_EQ(r.vector, c.vector) << "expected an exception";
    } else {
        ASSERT_TRUE(r.exited) << "snippet did not return; exception vector " << r.vector;
    }
    for (const Reg& reg : c.out)
        EXPECT_EQ(m68k_get_reg(nullptr, reg.reg), reg.value) << reg_name(reg.reg) << std::hex << " = $" << reg.value;
    for (const Mem& m : c.mem_out)
        EXPECT_EQ(peek(m), m.value) << std::hex << "memory at $" << m.address;
    if (c.ccr >= 0) {
        unsigned ccr = m68k_get_reg(nullptr, M68K_REG_SR) & c.ccr_mask;
        EXPECT_EQ(ccr, static_cast<unsigned>(c.ccr) & c.ccr_mask) << "condition codes";
    }
}

void run_table(const std::vector<Case>& cases) {
    for (const Case& c : cases) run_case(c);
}

TEST(BitField, RegisterForms) {
    run_table({
        {"bfextu_reg", {{D0, 0x12345678}}, {}, {{D1, 0x23}}, {}, X | V | C, X},
        {"bfexts_reg", {{D0, 0x9ABCDEF0}}, {}, {{D1, 0xFFFFFFF9}}, {}, 0, N},
        // A register field that runs past bit 0 continues at bit 31.
        {"bfextu_wrap", {{D0, 0x12345678}}, {}, {{D1, 0x81}}, {}, 0, N},
        // Register offsets are taken modulo 32: -4 is 28.
        {"bfextu_dneg", {{D0, 0x12345678}, {D2, 0xFFFFFFFC}}, {}, {{D1, 0x81}}, {}, 0, N},
        // Only bits 4-0 of a width register count, 0 meaning 32.
        {"bfextu_w0", {{D0, 0x12345678}, {D3, 0x60}}, {}, {{D1, 0x12345678}}, {}, 0, 0},
        // BFFFO with no bit set gives offset + width.
        {"bfffo_none", {{D0, 0}, {D1, 0xFFFFFFFF}}, {}, {{D1, 12}}, {}, 0, Z},
        {"bfffo_reg", {{D0, 0x00400000}}, {}, {{D1, 9}}, {}, 0, 0},
        {"bfins_wrap", {{D0, 0x12345678}, {D1, 0xAB}}, {}, {{D0, 0xB234567A}}, {}, 0, N},
        {"bfchg_reg", {{D0, 0x12345678}}, {}, {{D0, 0x12CB5678}}, {}, 0, 0},
        {"bfclr_reg", {{D0, 0xF0000000}}, {}, {{D0, 0}}, {}, 0, N},
        {"bfset_wrap", {{D0, 0}}, {}, {{D0, 0xC0000003}}, {}, 0, Z},
        {"bftst_reg", {{D0, 0x80000000}}, {}, {{D0, 0x80000000}}, {}, V | C, N},
    });
}

TEST(BitField, MemoryForms) {
    constexpr unsigned B = S + 0x10;
    run_table({
        {"bfextu_mem", {{A0, B}}, {{B, 4, 0x12345678}}, {{D1, 0x234}}, {}, 0, 0},
        // A negative offset in a register reaches the bytes below the base.
        {"bfextu_mneg", {{A0, B}, {D2, 0xFFFFFFFC}}, {{B - 1, 1, 0xAB}, {B, 1, 0xCD}}, {{D1, 0xBC}}, {}, 0, N},
        // A 32-bit field at offset 4 spans five bytes; bits outside it stay.
        {"bfins_mem5", {{A0, B}, {D1, 0x89ABCDEF}},
         {{B, 4, 0xFF000000}, {B + 4, 1, 0x0F}},
         {}, {{B, 4, 0xF89ABCDE}, {B + 4, 1, 0xFF}}, 0, N},
        {"bfset_mneg", {{A0, B}, {D2, 0xFFFFFFFF}}, {},
         {}, {{B - 2, 1, 0}, {B - 1, 1, 0x01}, {B, 1, 0xE0}, {B + 1, 1, 0}}, 0, Z},
        // BFFFO answers offset + position, also for a negative offset.
        {"bfffo_mneg", {{A0, B}, {D2, 0xFFFFFFF8}}, {{B - 1, 1, 0x00}, {B, 1, 0x10}}, {{D1, 3}}, {}, 0, 0},
        {"bfexts_mem", {{A0, B}}, {{B, 1, 0x01}, {B + 1, 1, 0x80}}, {{D1, 0xFFFFFFFF}}, {}, 0, N},
        // The offset register is signed 32-bit: $7fffffff is byte $0fffffff,
        // bit 7, which the 24-bit bus folds back to just below a0 + 0.
        {"bfextu_mneg", {{A0, B + 1}, {D2, 0x7FFFFFFF}}, {{B, 1, 0x01}, {B + 1, 1, 0xFC}}, {{D1, 0xFE}}, {}, 0, N},
        // 32 bits from offset 12 come from five bytes.
        {"bfextu_mem5", {{A0, B}, {D2, 12}}, {{B, 4, 0x01234567}, {B + 4, 2, 0x89AB}}, {{D1, 0x3456789A}}, {}, 0, 0},
        {"bfchg_mem", {{A0, B}}, {{B, 2, 0xFF00}}, {}, {{B, 2, 0xE0F8}, {B + 2, 1, 0}}, 0, N},
        // Offset 256 is 32 bytes on; set bytes around the field must not show.
        {"bfffo_mnone", {{A0, B}, {D2, 0x100}, {D3, 8}},
         {{B + 31, 1, 0xFF}, {B + 33, 1, 0xFF}}, {{D1, 0x108}}, {}, 0, Z},
    });
}

TEST(LongMultiplyDivide, Divide) {
    run_table({
        // Quotients round toward zero; the remainder takes the dividend's sign.
        {"divs_l", {{D0, 2}, {D1, 0xFFFFFFF9}}, {}, {{D1, 0xFFFFFFFD}}, {}, X | V | C, X | N},
        {"divsl_l", {{D0, 2}, {D1, 0xFFFFFFF9}}, {}, {{D1, 0xFFFFFFFD}, {D2, 0xFFFFFFFF}}, {}, 0, N},
        {"divsl_l", {{D0, 0xFFFFFFFE}, {D1, 7}}, {}, {{D1, 0xFFFFFFFD}, {D2, 1}}, {}, 0, N},
        {"divs_l64", {{D0, 0xFFFFFFF9}, {D1, 100}, {D2, 0}}, {}, {{D1, 0xFFFFFFF2}, {D2, 2}}, {}, 0, N},
        {"divs_l64", {{D0, 2}, {D1, 0xFFFFFFF9}, {D2, 0xFFFFFFFF}}, {}, {{D1, 0xFFFFFFFD}, {D2, 0xFFFFFFFF}}, {}, 0, N},
        {"divs_l64", {{D0, 4}, {D1, 0}, {D2, 1}}, {}, {{D1, 0x40000000}, {D2, 0}}, {}, 0, 0},
        // Overflow sets V, clears C and leaves both registers alone.
        {"divs_l64", {{D0, 2}, {D1, 0}, {D2, 1}}, {}, {{D1, 0}, {D2, 1}}, {}, C, V, V | C},
        {"divs_l", {{D0, 0xFFFFFFFF}, {D1, 0x80000000}}, {}, {{D1, 0x80000000}}, {}, C, V, V | C},
        // The most negative quotient still fits; so does the largest unsigned one.
        {"divs_l64", {{D0, 2}, {D1, 0}, {D2, 0xFFFFFFFF}}, {}, {{D1, 0x80000000}, {D2, 0}}, {}, V, N},
        {"divu_l64", {{D0, 2}, {D1, 0xFFFFFFFE}, {D2, 1}}, {}, {{D1, 0xFFFFFFFF}, {D2, 0}}, {}, V, N},
        {"divs_l", {{D0, 5}, {D1, 1}}, {}, {{D1, 0}}, {}, N, Z},
        {"divsl_l", {{D0, 4}, {D1, 0xFFFFFFF8}, {D2, 0x12345678}}, {}, {{D1, 0xFFFFFFFE}, {D2, 0}}, {}, 0, N},
        {"divu_l", {{D0, 3}, {D1, 100}}, {}, {{D1, 33}}, {}, 0, 0},
        {"divul_l", {{D0, 7}, {D1, 100}}, {}, {{D1, 14}, {D2, 2}}, {}, 0, 0},
        {"divu_l64", {{D0, 0x10}, {D1, 5}, {D2, 1}}, {}, {{D1, 0x10000000}, {D2, 5}}, {}, 0, 0},
        {"divu_l64", {{D0, 2}, {D1, 0}, {D2, 2}}, {}, {{D1, 0}, {D2, 2}}, {}, C, V, V | C},
        // Division by zero traps through vector 5.
        {"divs_zero", {{D0, 0}, {D1, 5}}, {}, {{D1, 5}}, {}, 0, -1, 0x1F, 5},
        {"divu_zero64", {{D0, 0}, {D1, 5}, {D2, 1}}, {}, {{D1, 5}, {D2, 1}}, {}, 0, -1, 0x1F, 5},
    });
}

TEST(LongMultiplyDivide, Multiply) {
    run_table({
        {"mulu_l64", {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}}, {}, {{D1, 1}, {D2, 0xFFFFFFFE}}, {}, V | C, N},
        {"muls_l64", {{D0, 0xFFFFFFFE}, {D1, 0x40000000}}, {}, {{D1, 0x80000000}, {D2, 0xFFFFFFFF}}, {}, 0, N},
        {"mulu_l64", {{D0, 0}, {D1, 5}, {D2, 7}}, {}, {{D1, 0}, {D2, 0}}, {}, 0, Z},
        {"muls_l", {{D0, 0xFFFFFFFD}, {D1, 5}}, {}, {{D1, 0xFFFFFFF1}}, {}, X, X | N},
        // A 32-bit product that does not fit sets V and keeps the low half.
        {"muls_l", {{D0, 0x10000}, {D1, 0x10000}}, {}, {{D1, 0}}, {}, 0, V, V | C},
        {"muls_l", {{D0, 0x80000000}, {D1, 0xFFFFFFFF}}, {}, {{D1, 0x80000000}}, {}, 0, V, V | C},
        {"mulu_l", {{D0, 0x10000}, {D1, 0xFFFF}}, {}, {{D1, 0xFFFF0000}}, {}, 0, N},
        {"mulu_l", {{D0, 0x10000}, {D1, 0x10000}}, {}, {{D1, 0}}, {}, 0, V, V | C},
    });
}

TEST(CompareAndSwap, BothOutcomes) {
    constexpr unsigned B = S + 0x10, B2 = S + 0x20;
    run_table({
        {"cas_l", {{A0, B}, {D0, 0x11111111}, {D1, 0x22222222}}, {{B, 4, 0x11111111}},
         {{D0, 0x11111111}}, {{B, 4, 0x22222222}}, 0, Z},
        // Mismatch: the operand is loaded into Dc; flags are operand - Dc.
        {"cas_l", {{A0, B}, {D0, 5}, {D1, 9}}, {{B, 4, 3}}, {{D0, 3}}, {{B, 4, 3}}, 0, N | C},
        {"cas_w", {{A0, B}, {D0, 0xFFFF1234}, {D1, 0xAAAA5678}}, {{B, 4, 0x1234ABCD}},
         {{D0, 0xFFFF1234}}, {{B, 4, 0x5678ABCD}}, 0, Z},
        {"cas_b", {{A0, B}, {D0, 0x11223344}, {D1, 0}}, {{B, 1, 0x55}}, {{D0, 0x11223355}}, {{B, 1, 0x55}}, 0, 0},
        {"cas2_l", {{A0, B}, {A1, B2}, {D0, 1}, {D1, 2}, {D2, 3}, {D3, 4}}, {{B, 4, 1}, {B2, 4, 2}},
         {{D0, 1}, {D1, 2}}, {{B, 4, 3}, {B2, 4, 4}}, 0, Z},
        // Second operand differs: nothing is written, both are loaded.
        {"cas2_l", {{A0, B}, {A1, B2}, {D0, 1}, {D1, 2}, {D2, 3}, {D3, 4}}, {{B, 4, 1}, {B2, 4, 7}},
         {{D0, 1}, {D1, 7}}, {{B, 4, 1}, {B2, 4, 7}}, 0, 0},
        // First operand differs: flags come from the first comparison.
        {"cas2_l", {{A0, B}, {A1, B2}, {D0, 1}, {D1, 2}, {D2, 3}, {D3, 4}}, {{B, 4, 0}, {B2, 4, 2}},
         {{D0, 0}, {D1, 2}}, {{B, 4, 0}, {B2, 4, 2}}, 0, N | C},
        {"cas2_w", {{A0, B}, {A1, B2}, {D0, 0x10001}, {D1, 0x20002}, {D2, 5}, {D3, 6}},
         {{B, 2, 1}, {B2, 2, 2}}, {}, {{B, 2, 5}, {B2, 2, 6}}, 0, Z},
    });
}

TEST(Bounds, Cmp2AndChk2) {
    constexpr unsigned B = S + 0x10;
    const Mem unsigned_bytes = {B, 2, 0x1020};
    const Mem signed_bytes = {B, 2, 0xF010};
    const Mem signed_words = {B, 4, 0xFFF00010};
    run_table({
        {"cmp2_b", {{A0, B}, {D1, 0x15}}, {unsigned_bytes}, {}, {}, 0, 0, Z | C},
        {"cmp2_b", {{A0, B}, {D1, 0x10}}, {unsigned_bytes}, {}, {}, 0, Z, Z | C},
        // Only the low byte of a data register is compared.
        {"cmp2_b", {{A0, B}, {D1, 0xFFFFFF20}}, {unsigned_bytes}, {}, {}, 0, Z, Z | C},
        {"cmp2_b", {{A0, B}, {D1, 0x21}}, {unsigned_bytes}, {}, {}, 0, C, Z | C},
        {"cmp2_b", {{A0, B}, {D1, 0x0F}}, {unsigned_bytes}, {}, {}, 0, C, Z | C},
        // Bounds -16..16: the arithmetically smaller bound is the lower one.
        {"cmp2_b", {{A0, B}, {D1, 0xF8}}, {signed_bytes}, {}, {}, 0, 0, Z | C},
        {"cmp2_b", {{A0, B}, {D1, 0x05}}, {signed_bytes}, {}, {}, 0, 0, Z | C},
        {"cmp2_b", {{A0, B}, {D1, 0x20}}, {signed_bytes}, {}, {}, 0, C, Z | C},
        {"cmp2_b", {{A0, B}, {D1, 0x80}}, {signed_bytes}, {}, {}, 0, C, Z | C},
        // An address register is compared in full against sign-extended bounds.
        {"cmp2_w_an", {{A0, B}, {A1, 0xFFFFFFF8}}, {signed_words}, {}, {}, 0, 0, Z | C},
        {"cmp2_w_an", {{A0, B}, {A1, 0x0000FFF8}}, {signed_words}, {}, {}, 0, C, Z | C},
        {"chk2_b", {{A0, B}, {D1, 0x20}}, {unsigned_bytes}, {}, {}, 0, Z, Z | C},
        {"chk2_l", {{A0, B}, {D1, 0x201}}, {{B, 4, 0x100}, {B + 4, 4, 0x200}}, {}, {}, 0, -1, 0x1F, 6},
        {"chk2_l", {{A0, B}, {D1, 0x180}}, {{B, 4, 0x100}, {B + 4, 4, 0x200}}, {}, {}, 0, 0, Z | C},
    });
}

TEST(Trapcc, AllThreeForms) {
    run_table({
        {"trapeq", {}, {}, {{D7, 1}}, {}, 0},
        {"trapeq", {}, {}, {}, {}, Z, -1, 0x1F, 7},
        {"trapne_w", {}, {}, {}, {}, 0, -1, 0x1F, 7},
        {"trapne_l", {}, {}, {{D7, 1}}, {}, Z},
        {"trapt", {}, {}, {}, {}, 0, -1, 0x1F, 7},
        // The long operand is skipped, not executed.
        {"trapf_l", {}, {}, {{D7, 1}}, {}, 0},
    });
}

TEST(PackUnpack, RegisterAndMemory) {
    run_table({
        {"pack_reg", {{D0, 0x3334}, {D1, 0xFFFFFFFF}}, {}, {{D1, 0xFFFFFF34}}, {}},
        {"pack_adj", {{D0, 0x0102}, {D1, 0}}, {}, {{D1, 0x46}}, {}},
        {"pack_mem", {{A0, S + 0x12}, {A1, S + 0x22}}, {{S + 0x10, 2, 0x3536}},
         {{A0, S + 0x10}, {A1, S + 0x21}}, {{S + 0x20, 2, 0x0056}}},
        {"unpk_reg", {{D0, 0x47}, {D1, 0xFFFFFFFF}}, {}, {{D1, 0xFFFF3437}}, {}},
        {"unpk_mem", {{A0, S + 0x11}, {A1, S + 0x22}}, {{S + 0x10, 1, 0x29}},
         {{A0, S + 0x10}, {A1, S + 0x20}}, {{S + 0x20, 2, 0x3239}, {S + 0x22, 1, 0}}},
    });
}

TEST(Misc020, ExtbLinkRtd) {
    run_table({
        {"extb", {{D0, 0x12345680}}, {}, {{D0, 0xFFFFFF80}}, {}, X | V | C, X | N},
        {"extb", {{D0, 0x7F}}, {}, {{D0, 0x7F}}, {}, X | V | C, X},
        {"extb", {{D0, 0x100}}, {}, {{D0, 0}}, {}, 0, Z},
        {"link_l", {{A6, 0xA6A6A6A6}}, {},
         {{D0, kStackTop - 8}, {D1, kStackTop - 8 - 0x10000}, {D2, 0xA6A6A6A6}, {A6, 0xA6A6A6A6}, {SP, kStackTop}}, {}},
        {"rtd", {}, {}, {{D0, 2}, {SP, kStackTop}}, {}},
    });
}

TEST(AddressingModes, MemoryIndirectAndFullFormat) {
    // a0 = S, a1 = S + $1000, a2 = S + $10, d1 = 2, d2.w = -2;
    // the long at S + $10 points at S + $1000.
    const std::vector<Reg> regs = {{A0, S}, {A1, S + 0x1000}, {A2, S + 0x10}, {D1, 2}, {D2, 0x0000FFFE}};
    const std::vector<Mem> mem = {{S + 0x10, 4, S + 0x1000}, {S + 0x1000, 4, 0x11223344}, {S + 0x1020, 4, 0xCAFEBABE}};
    const unsigned target = S + 0x1020;
    std::vector<Case> cases = {
        {"ea_pre", regs, mem, {{A3, target}}, {}},
        {"ea_post", regs, mem, {{A3, target}}, {}},
        {"ea_bs", regs, mem, {{A3, target}}, {}},
        {"ea_is", regs, mem, {{A3, target}}, {}},
        {"ea_noind", regs, mem, {{A3, target}}, {}},
        {"ea_wordix", regs, mem, {{A3, target}}, {}},
        {"ea_pc", regs, mem, {{A3, target}}, {}},
        {"ea_pcix", regs, mem, {{A3, target}}, {}},
        {"ea_postneg", regs, mem, {{A3, S + 0x1000}}, {}},
        {"ea_null", regs, mem, {{A3, S + 0x1000}}, {}},
        {"ea_zpc", regs, mem, {{A3, S + 0x1000}}, {}},
        {"ea_brief", regs, mem, {{A3, S + 0x100C}}, {}},
        {"ea_load", regs, mem, {{D0, 0xCAFEBABE}}, {}, 0, N},
        {"ea_bfield", regs, mem, {{D0, 0x2233}}, {}, 0, 0},
    };
    std::vector<Reg> store_regs = regs;
    store_regs.push_back({D0, 0x12345678});
    cases.push_back({"ea_store", store_regs, mem, {}, {{target, 4, 0x12345678}, {S + 0x10, 4, S + 0x1000}}});
    run_table(cases);
}

// Exception frames: format 0 for traps, faults and interrupts, format 2
// (with the address of the instruction that trapped) for divide by zero,
// CHK2, TRAPcc and TRAPV.  Faults stack the faulting instruction's address,
// traps the next instruction's.
TEST(Exceptions, FrameFormats) {
    const Program& p = cases_program();
    if (!p.error.empty()) GTEST_SKIP() << p.error;
    constexpr unsigned kUserStack = 0x700000;
    struct FrameCase {
        const char* label;
        std::vector<Reg> in;
        std::vector<Mem> mem_in;
        unsigned sr_in;
        int vector;
        unsigned stacked_pc_offset;  // stacked PC - snippet start
        unsigned format_word;
        int stacked_sr = -1;         // -1: the SR the snippet started with
        unsigned stacked_mask = 0xFFFF;
        unsigned instruction_offset = 0;  // format 2: instruction address - snippet start
        unsigned pushed_before = 0;       // bytes the snippet pushed before the exception
    };
    const std::vector<FrameCase> cases = {
        {"trap5", {}, {}, 0x2700, 37, 2, 0x0094},
        // N, Z and V are undefined after a division by zero.
        {"divs_zero", {{D0, 0}, {D1, 5}}, {}, 0x2700, 5, 4, 0x2014, 0x2700, 0xFF01},
        {"divu_zero64", {{D0, 0}, {D1, 5}}, {}, 0x2700, 5, 4, 0x2014, 0x2700, 0xFF01},
        // CHK2 traps with C set for out of bounds.
        {"chk2_l", {{A0, S}, {D1, 0x201}}, {{S, 4, 0x100}, {S + 4, 4, 0x200}}, 0x2700, 6, 4, 0x2018, 0x2701, 0xFF05},
        {"trapne_w", {}, {}, 0x2700, 7, 4, 0x201C},
        {"trapt", {}, {}, 0x2700, 7, 2, 0x201C},
        {"trapv", {}, {}, 0x2702, 7, 2, 0x201C},
        // RTE of a frame with an unknown format: format error at the RTE.
        {"rte_badfmt", {}, {}, 0x2700, 14, 12, 0x0038, -1, 0xFFFF, 0, 8},
        // Trace after the NOP that ran with T1 set.
        {"trace", {}, {}, 0x2700, 9, 6, 0x2024, 0xA700, 0xFFFF, 4},
        {"illegal", {}, {}, 0x2700, 4, 0, 0x0010},
        {"linea", {}, {}, 0x2700, 10, 0, 0x0028},
        {"linef", {}, {}, 0x2700, 11, 0, 0x002C},
        {"movec_bad", {}, {}, 0x2700, 4, 0, 0x0010},
        // From user mode: the frame goes on the supervisor stack.
        {"priv", {}, {}, 0x0000, 8, 0, 0x0020},
        {"movec_user", {}, {}, 0x0000, 8, 0, 0x0020},
        // MOVE from SR is privileged from the 68010 on.
        {"move_sr_user", {}, {}, 0x0000, 8, 0, 0x0020},
        {"user_trap", {}, {}, 0x0000, 32, 2, 0x0080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        unsigned entry = p.symbol(std::string("t_") + c.label);
        ASSERT_NE(entry, 0u);
        reset_machine(p);
        m68k_set_reg(M68K_REG_SR, c.sr_in);
        bool user = !(c.sr_in & 0x2000);
        if (user) m68k_set_reg(M68K_REG_USP, kUserStack);
        for (const Reg& r : c.in) m68k_set_reg(r.reg, r.value);
        for (const Mem& m : c.mem_in) poke(m);
        RunResult r = run_from(entry, 100);
        ASSERT_EQ(r.vector, c.vector);
        EXPECT_FALSE(r.alt_table);
        bool format2 = (c.format_word >> 12) == 2;
        unsigned sp = m68k_get_reg(nullptr, M68K_REG_SP);
        EXPECT_EQ(sp, (user ? kStackTop : kStackTop - 4) - c.pushed_before - (format2 ? 12 : 8)) << "frame size";
        unsigned stacked_sr = c.stacked_sr < 0 ? c.sr_in : static_cast<unsigned>(c.stacked_sr);
        EXPECT_EQ(peek16(sp) & c.stacked_mask, stacked_sr) << "stacked SR";
        EXPECT_EQ(peek32(sp + 2), entry + c.stacked_pc_offset) << "stacked PC";
        EXPECT_EQ(peek16(sp + 6), c.format_word) << "format/vector word";
        if (format2) {
            EXPECT_EQ(peek32(sp + 8), entry + c.instruction_offset) << "instruction address";
        }
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_SR) & 0xE000, 0x2000u) << "supervisor, trace off";
        if (user) {
            EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_USP), kUserStack - 4) << "user stack kept";
        }
    }
}

TEST(Exceptions, AutovectoredInterrupt) {
    const Program& p = cases_program();
    if (!p.error.empty()) GTEST_SKIP() << p.error;
    struct IrqCase {
        unsigned sr_in;
        unsigned level;
        int vector;  // -1: masked
    };
    const IrqCase cases[] = {
        {0x2000, 3, 27},
        {0x2200, 3, 27},
        {0x2300, 3, -1},  // a level equal to the mask waits
        {0x2700, 6, -1},
        {0x2700, 7, 31},  // level 7 is not maskable
        {0x0000, 5, 29},  // from user mode
    };
    unsigned entry = p.symbol("t_spin");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sr " << std::hex << c.sr_in << " level " << c.level);
        reset_machine(p);
        m68k_set_reg(M68K_REG_SR, c.sr_in);
        if (!(c.sr_in & 0x2000)) m68k_set_reg(M68K_REG_USP, 0x700000);
        m68k_set_irq(c.level);
        RunResult r = run_from(entry, 1000);
        m68k_set_irq(0);
        EXPECT_EQ(r.vector, c.vector);
        if (c.vector < 0) continue;
        unsigned sp = m68k_get_reg(nullptr, M68K_REG_SP);
        EXPECT_EQ(peek16(sp), c.sr_in) << "stacked SR";
        unsigned pc = peek32(sp + 2);
        EXPECT_TRUE(pc == entry || pc == entry + 2) << "stacked PC " << std::hex << pc;
        EXPECT_EQ(peek16(sp + 6), static_cast<unsigned>(c.vector * 4)) << "format 0";
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_SR) & 0x2700, 0x2000u | (c.level << 8)) << "mask raised to the level";
    }
    // STOP lowers the mask; the waiting interrupt ends it and stacks the PC after it.
    reset_machine(p);
    unsigned stop = p.symbol("t_stop");
    m68k_set_irq(2);
    RunResult r = run_from(stop, 1000);
    m68k_set_irq(0);
    ASSERT_EQ(r.vector, 26);
    unsigned sp = m68k_get_reg(nullptr, M68K_REG_SP);
    EXPECT_EQ(peek16(sp), 0x2000u);
    EXPECT_EQ(peek32(sp + 2), stop + 4);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D7), 0u);
}

TEST(Misc020, MisalignedDataAndMovem) {
    run_table({
        // Operands at odd addresses are fine on the 68020.
        {"misaligned", {{A0, S + 0x11}, {A1, S + 0x21}}, {{S + 0x10, 4, 0x00112233}, {S + 0x14, 4, 0x44556677}},
         {{D0, 0x11223344}, {D1, 0x2233}}, {{S + 0x20, 4, 0x00112233}, {S + 0x24, 4, 0x44000001}}},
        // A predecrement MOVEM stores its own address register decremented
        // by the operand size.
        {"movem_predec", {{D0, 0xD0D0D0D0}, {A0, S + 0x20}, {A1, 0xA1A1A1A1}}, {},
         {{A0, S + 0x14}}, {{S + 0x14, 4, 0xD0D0D0D0}, {S + 0x18, 4, S + 0x1C}, {S + 0x1C, 4, 0xA1A1A1A1}}},
        // MOVE from CCR stays allowed in user mode.
        {"move_ccr_user", {{D0, 0xFFFFFFFF}, {M68K_REG_USP, 0x700000}, {M68K_REG_SR, 0x0015}}, {},
         {{D0, 0xFFFF0015}, {SP, 0x700000}}, {}, 0, 0x15},
    });
}

TEST(Misc020, MovecRoundTrips) {
    // SFC and DFC hold three bits; of CACR only E and F read back (C and CE
    // always read as zero); USP, MSP and ISP are the stack pointers.
    run_table({
        {"movec_rt", {{D0, 0xFFFFFFFF}, {A2, 0x123456}, {M68K_REG_A4, 0x654320}}, {},
         {{D1, 7}, {D2, 7}, {D3, 3}, {A3, 0x123456}, {D5, 0x654320}, {M68K_REG_D6, kStackTop - 4},
          {M68K_REG_USP, 0x123456}, {M68K_REG_MSP, 0x654320}}, {}},
    });
}

TEST(Misc020, MovesAndBriefPcIndex) {
    const std::vector<Reg> ptr_regs = {{D1, 2}};
    run_table({
        {"moves", {{A0, S}, {D0, 0x12345678}, {D1, 0xFFFFFFFF}, {M68K_REG_SFC, 5}, {M68K_REG_DFC, 5}}, {},
         {{D1, 0xFFFF1234}}, {{S, 4, 0x12345678}}},
        {"ea_pcbrief", ptr_regs, {}, {{D0, S + 0x1000}}, {}},
    });
}

// The hook's abort flag stops the core in front of an instruction without
// running it; the next m68k_execute starts with that instruction.
TEST(HookAbort, StopsInFrontOfTheInstruction) {
    const Program& p = cases_program();
    if (!p.error.empty()) GTEST_SKIP() << p.error;
    unsigned entry = p.symbol("t_hook_abort");
    reset_machine(p);
    m68k_set_reg(M68K_REG_PC, entry);
    set_abort_at(entry + 2);
    int used = m68k_execute(1000);
    EXPECT_GT(used, 0);
    EXPECT_LT(used, 1000);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), entry + 2);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 1u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D1), 0u) << "the stopped instruction ran";

    reset_machine(p);
    m68k_set_reg(M68K_REG_PC, entry);
    set_abort_at(entry);
    EXPECT_EQ(m68k_execute(1000), 0) << "stopped at the first instruction";
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), entry);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 0u);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 1u) << "resumes with the stopped instruction";
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), entry + 2);
}

TEST(Exceptions, MovedVectorBase) {
    const Program& p = cases_program();
    if (!p.error.empty()) GTEST_SKIP() << p.error;
    reset_machine(p);
    m68k_set_reg(M68K_REG_D0, kAltVectorBase);
    RunResult r = run_from(p.symbol("t_vbr_move"), 100);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D1), kAltVectorBase) << "MOVEC VBR reads back";
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_VBR), kAltVectorBase);
    EXPECT_EQ(r.vector, 35);
    EXPECT_TRUE(r.alt_table) << "trap taken through the table at VBR";
}

TEST(Exceptions, ReturnFromFormat0AndFormat2Frames) {
    // TRAP #1 (format 0), TRAPT and CHK (format 2) through a table of the
    // program's own; each handler counts in d5 and keeps the format word in d2.
    run_case({"vbr_rte", {{D1, 6}}, {},
              {{D0, 0xFF}, {D5, 3}, {D3, 0x0084}, {D2, 0x2018}, {SP, kStackTop}, {M68K_REG_VBR, 0}}, {}});
}

}  // namespace
