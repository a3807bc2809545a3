// The core and the disassembler must agree on every encoding: an instruction
// the disassembler prints moves the PC by its length (unless it branches or
// traps), and what it prints as data raises an illegal-instruction, line-A
// or line-F exception in the core.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "harness.h"

namespace {

using namespace cpu020;

constexpr unsigned kCode = 0x10000;

// Instructions whose next PC is not the following instruction.
bool changes_flow(unsigned op) {
    if ((op & 0xF000) == 0x6000) return true;                       // Bcc, BRA, BSR
    if ((op & 0xF0F8) == 0x50C8) return true;                       // DBcc
    if ((op & 0xF0F8) == 0x50F8 && (op & 7) >= 2 && (op & 7) <= 4) return true;  // TRAPcc
    if ((op & 0xFFC0) == 0x4E80 || (op & 0xFFC0) == 0x4EC0) return true;  // JSR, JMP
    if ((op & 0xFFF0) == 0x4E40) return true;                       // TRAP
    if (op >= 0x4E72 && op <= 0x4E77) return true;                  // STOP RTE RTD RTS TRAPV RTR
    if ((op & 0xFFC0) == 0x06C0) return true;                       // CALLM, RTM
    if ((op & 0xFFF8) == 0x4848) return true;                       // BKPT
    if (op == 0x4AFC) return true;                                  // ILLEGAL
    return false;
}

// Extension-word bits the manual shows as zero.  The disassembler prints
// such words as data; the core ignores the bits.  Both are fair readings of
// an undefined encoding, so the test clears the bits and checks that the
// instruction then decodes to the length the core ran.
bool clear_reserved_bits(unsigned op) {
    unsigned ext = peek16(kCode + 2);
    unsigned cleared = ext;
    unsigned ss = (op >> 6) & 3;
    if ((op & 0xF8C0) == 0xE8C0) {  // bit fields
        unsigned kind = (op >> 8) & 7;
        bool has_register = kind == 1 || kind == 3 || kind == 5 || kind == 7;
        cleared &= has_register ? 0x7FFF : 0x0FFF;
    } else if ((op & 0xF9C0) == 0x00C0 && ss == 3 && ((op >> 9) & 7) <= 2) {  // CMP2, CHK2
        cleared &= 0xF800;
    } else if (op == 0x0CFC || op == 0x0EFC) {  // CAS2
        cleared &= ~0x0E38u;
        poke16(kCode + 4, peek16(kCode + 4) & ~0x0E38u);
    } else if ((op & 0xF9C0) == 0x08C0 && ((op >> 9) & 7) >= 5) {  // CAS
        cleared &= 0x01C7;
    } else if ((op & 0xFF00) == 0x0E00 && ss != 3) {  // MOVES
        cleared &= 0xF800;
    } else if ((op & 0xFF80) == 0x4C00) {  // MULx.L, DIVx.L
        cleared &= 0x7C07;
    } else {
        return false;
    }
    poke16(kCode + 2, cleared);
    return true;
}

void load_state(const std::array<uint8_t, 1024>& vectors) {
    std::memcpy(memory(), vectors.data(), vectors.size());
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_reg(M68K_REG_VBR, 0);
    for (unsigned i = 0; i < 8; ++i) m68k_set_reg(static_cast<m68k_register_t>(M68K_REG_D0 + i), i * 0x11 + 3);
    for (unsigned i = 0; i < 7; ++i) m68k_set_reg(static_cast<m68k_register_t>(M68K_REG_A0 + i), 0x400000 + i * 0x1000);
    m68k_set_reg(M68K_REG_ISP, 0x600000);
    m68k_set_reg(M68K_REG_USP, 0x500000);
    m68k_set_reg(M68K_REG_PC, kCode);
}

TEST(CoreAndDisassembler, AgreeOnEveryEncoding) {
    reset_machine(Program{});
    std::array<uint8_t, 1024> vectors;
    std::memcpy(vectors.data(), memory(), vectors.size());
    std::mt19937 random(68020);
    unsigned disagreements = 0;
    unsigned checked = 0;
    for (unsigned round = 0; round < 400000; ++round) {
        // Random words, with the first one drawn from the whole opcode space.
        for (unsigned i = 0; i < 24; i += 2) poke16(kCode + i, random() & 0xFFFF);
        char text[100];
        unsigned length = m68k_disassemble(text, kCode, M68K_CPU_TYPE_68EC020);
        unsigned op = peek16(kCode);
        bool data = std::string(text).starts_with("dc.w ");
        if (!data && changes_flow(op)) continue;
        std::array<uint8_t, 24> code;
        std::memcpy(code.data(), memory() + kCode, code.size());
        load_state(vectors);
        m68k_execute(1);
        unsigned pc = m68k_get_reg(nullptr, M68K_REG_PC) & 0xFFFFFF;
        std::memcpy(memory() + kCode, code.data(), code.size());  // the instruction may have written over itself
        bool trapped = pc >= kCatchBase && pc < kCatchBase + 0x400;
        int vector = trapped ? static_cast<int>((pc - kCatchBase) / 4) : -1;
        bool illegal = vector == 4 || vector == 10 || vector == 11;
        ++checked;
        std::string problem;
        if (data && !illegal) {
            std::array<uint8_t, 24> original;
            std::memcpy(original.data(), memory() + kCode, original.size());
            if (clear_reserved_bits(op)) {
                unsigned clean_length = m68k_disassemble(text, kCode, M68K_CPU_TYPE_68EC020);
                if (!std::string(text).starts_with("dc.w ") && (trapped || pc == kCode + clean_length)) continue;
            }
            std::memcpy(memory() + kCode, original.data(), original.size());
            m68k_disassemble(text, kCode, M68K_CPU_TYPE_68EC020);
            problem = "printed as data but the core ran it";
        }
        else if (!data && illegal)
            problem = "the core raised vector " + std::to_string(vector);
        else if (!data && !trapped && pc != kCode + length)
            problem = "the core moved the PC by " + std::to_string(pc - kCode) + ", the text says " +
                      std::to_string(length);
        if (problem.empty()) continue;
        if (++disagreements <= 25) {
            char words[64];
            std::snprintf(words, sizeof words, "%04x %04x %04x %04x", peek16(kCode), peek16(kCode + 2),
                          peek16(kCode + 4), peek16(kCode + 6));
            ADD_FAILURE() << words << " '" << text << "': " << problem;
        }
    }
    EXPECT_GT(checked, 250000u);
    EXPECT_EQ(disagreements, 0u);
}

}  // namespace
