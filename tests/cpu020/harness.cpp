/*
 * Backs the CPU core with one flat RAM array and runs test code on it until something stops it.
 * The core's memory callbacks and the tests' peeks and pokes go through the same masked byte
 * access, so both see the same bytes. A test loads a program, calls reset_machine, sets registers
 * and memory, then uses run_from or call. The instruction hook reports back through file-level
 * flags that run_from clears first and copies into its result, so one machine exists per process
 * and runs cannot overlap.
 */
#include "harness.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef CPU020_PROGRAM_DIR
#define CPU020_PROGRAM_DIR "."
#endif

namespace cpu020 {
namespace {

std::vector<uint8_t> ram(kMemorySize);
uint64_t instruction_count = 0;
int caught_vector = -1;
bool caught_alt = false;
bool reached_exit = false;
unsigned abort_pc = 0;

constexpr unsigned kMask = kMemorySize - 1;

}  // namespace

uint8_t* memory() { return ram.data(); }
void set_abort_at(unsigned pc) { abort_pc = pc; }
unsigned peek8(unsigned a) { return ram[a & kMask]; }
// Built from single bytes, high byte first, so odd addresses work and an access at 0xFFFFFF takes
// its second byte from address 0.
unsigned peek16(unsigned a) { return (peek8(a) << 8) | peek8(a + 1); }
unsigned peek32(unsigned a) { return (peek16(a) << 16) | peek16(a + 2); }
void poke8(unsigned a, unsigned v) { ram[a & kMask] = static_cast<uint8_t>(v); }
void poke16(unsigned a, unsigned v) { poke8(a, v >> 8); poke8(a + 1, v); }
void poke32(unsigned a, unsigned v) { poke16(a, v >> 16); poke16(a + 2, v); }

unsigned Program::symbol(const std::string& name) const {
    auto it = symbols.find(name);
    return it == symbols.end() ? 0 : it->second;
}

Program load_program(const std::string& name) {
    Program p;
    std::string base = std::string(CPU020_PROGRAM_DIR) + "/" + name;
    std::ifstream bin(base + ".bin", std::ios::binary);
    if (!bin) {
        p.error = "missing " + base + ".bin";
        return p;
    }
    p.image.assign(std::istreambuf_iterator<char>(bin), {});
    // The image must end at or below kScratch, which leaves 0x1F0000 bytes from the load address.
    if (p.image.size() > kScratch - kLoadAddress) {
        p.error = "image too large: " + base + ".bin";
        p.image.clear();
        return p;
    }
    std::ifstream sym(base + ".sym");
    std::string line;
    // A line with fewer than three fields is skipped, and a repeated name keeps its last value.
    while (std::getline(sym, line)) {
        std::istringstream in(line);
        std::string value, type, symbol_name;
        if (in >> value >> type >> symbol_name)
            p.symbols[symbol_name] = static_cast<unsigned>(std::stoul(value, nullptr, 16));
    }
    if (p.symbols.empty()) p.error = "no symbols in " + base + ".sym";
    return p;
}

void reset_machine(const Program& program) {
    std::memset(ram.data(), 0, ram.size());
    if (!program.image.empty())
        std::memcpy(ram.data() + kLoadAddress, program.image.data(), program.image.size());
    for (unsigned v = 0; v < 256; ++v) {
        poke32(v * 4, kCatchBase + v * 4);
        poke32(kAltVectorBase + v * 4, kCatchBase + 0x800 + v * 4);
    }
    // Reset takes the initial SP and PC from vectors 0 and 1, so these writes must follow the loop
    // above and precede the reset pulse.
    poke32(0, kStackTop);
    poke32(4, kExitAddress);
    for (unsigned a = kCatchBase; a < kExitAddress + 16; a += 2) poke16(a, 0x4E71);
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
    m68k_pulse_reset();
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_reg(M68K_REG_ISP, kStackTop);
    m68k_set_reg(M68K_REG_VBR, 0);
}

RunResult run_from(unsigned pc, uint64_t max_instructions) {
    unsigned sp = m68k_get_reg(nullptr, M68K_REG_SP) - 4;
    poke32(sp, kExitAddress);
    m68k_set_reg(M68K_REG_SP, sp);
    m68k_set_reg(M68K_REG_PC, pc);
    instruction_count = 0;
    caught_vector = -1;
    caught_alt = false;
    reached_exit = false;
    RunResult r;
    // The limit is tested only between slices, so a run can exceed it. A set_abort_at stop ends a
    // slice but not this loop, which resumes at the same instruction.
    while (!reached_exit && caught_vector < 0 && instruction_count < max_instructions)
        r.cycles += static_cast<unsigned>(m68k_execute(100000));
    r.exited = reached_exit;
    r.vector = caught_vector;
    r.alt_table = caught_alt;
    r.instructions = instruction_count;
    return r;
}

// The first argument lands at the lowest address, and run_from pushes the return address just
// below it. From SP 0x800000, two arguments start at 0x7FFFF8 and the return address is at
// 0x7FFFF4.
unsigned call(unsigned function, std::initializer_list<unsigned> args, unsigned* d1, RunResult* result) {
    unsigned sp = m68k_get_reg(nullptr, M68K_REG_SP) - 4 * static_cast<unsigned>(args.size());
    unsigned at = sp;
    for (unsigned word : args) {
        poke32(at, word);
        at += 4;
    }
    m68k_set_reg(M68K_REG_SP, sp);
    RunResult r = run_from(function);
    if (result) *result = r;
    if (d1) *d1 = m68k_get_reg(nullptr, M68K_REG_D1);
    m68k_set_reg(M68K_REG_SP, m68k_get_reg(nullptr, M68K_REG_SP) + 4 * static_cast<unsigned>(args.size()));
    return m68k_get_reg(nullptr, M68K_REG_D0);
}

}  // namespace cpu020

using cpu020::peek8;
using cpu020::peek16;
using cpu020::peek32;

unsigned m68k_read_memory_8(unsigned a) { return peek8(a); }
unsigned m68k_read_memory_16(unsigned a) { return peek16(a); }
unsigned m68k_read_memory_32(unsigned a) { return peek32(a); }
unsigned m68k_read_disassembler_8(unsigned a) { return peek8(a); }
unsigned m68k_read_disassembler_16(unsigned a) { return peek16(a); }
unsigned m68k_read_disassembler_32(unsigned a) { return peek32(a); }
void m68k_write_memory_8(unsigned a, unsigned v) { cpu020::poke8(a, v); }
void m68k_write_memory_16(unsigned a, unsigned v) { cpu020::poke16(a, v); }
void m68k_write_memory_32(unsigned a, unsigned v) { cpu020::poke32(a, v); }

void m68k_instr_hook(unsigned pc) {
    using namespace cpu020;
    pc &= 0xFFFFFF;
    if (abort_pc && pc == abort_pc) {
        // Cleared before stopping, otherwise resuming at this pc would stop again forever.
        abort_pc = 0;
        m68k_hook_abort = 1;
        return;
    }
    if (pc >= kCatchBase && pc < kCatchBase + 0x1000) {
        // Handlers are four bytes apart: 0xE00814 gives 0x14 >> 2 = vector 5, and bit 0x800 marks
        // the second table.
        caught_vector = static_cast<int>((pc & 0x3FF) >> 2);
        caught_alt = (pc & 0x800) != 0;
        m68k_hook_abort = 1;
        return;
    }
    if (pc == kExitAddress) {
        reached_exit = true;
        m68k_hook_abort = 1;
        return;
    }
    ++instruction_count;
}
