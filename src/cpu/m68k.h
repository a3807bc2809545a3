#pragma once
// The 68EC020 core's interface.  The program supplies the nine memory callbacks
// and the instruction hook below; every opcode fetch, extension-word fetch and
// operand access goes through the memory callbacks, but for the fetches from
// the window the program may lend (m68k_set_fetch_window).
#include <cstdint>

namespace cpu {
struct Registers;
}

enum m68k_register_t {
    M68K_REG_D0 = 0, M68K_REG_D1, M68K_REG_D2, M68K_REG_D3,
    M68K_REG_D4, M68K_REG_D5, M68K_REG_D6, M68K_REG_D7,
    M68K_REG_A0 = 8, M68K_REG_A1, M68K_REG_A2, M68K_REG_A3,
    M68K_REG_A4, M68K_REG_A5, M68K_REG_A6, M68K_REG_A7,
    M68K_REG_PC = 16,
    M68K_REG_SR = 17,
    M68K_REG_SP = 18,   // the active stack pointer
    M68K_REG_USP = 19,
    M68K_REG_ISP = 20,
    M68K_REG_MSP = 21,
    M68K_REG_SFC = 22,
    M68K_REG_DFC = 23,
    M68K_REG_VBR = 24,
    M68K_REG_CACR = 25,
    M68K_REG_CAAR = 26,
};

inline constexpr unsigned M68K_CPU_TYPE_68EC020 = 3;

void m68k_init();
void m68k_set_cpu_type(unsigned cpu_type);
void m68k_pulse_reset();
unsigned m68k_get_reg(void* context, m68k_register_t reg);  // context: null = the current one
void m68k_set_reg(m68k_register_t reg, unsigned value);
void m68k_set_irq(unsigned level);                          // 0-7, autovectored
// The machine's register block into the core and back, with the same effect
// as setting SR, USP, ISP, D0-D7, A0-A6, VBR and PC one by one through
// m68k_set_reg (in that order), and reading them back through m68k_get_reg:
// once a slice, so in one pass instead of a call per register.
void m68k_load_registers(const cpu::Registers& r);
void m68k_save_registers(cpu::Registers& r);
int m68k_execute(int cycles);                               // returns the cycles consumed
int m68k_cycles_run();                                      // cycles consumed so far inside m68k_execute
// Lends the core the program's memory for instruction fetches: addresses
// 0..size-1 (after the cut to 24 bits) are read from memory[address] directly,
// big-endian, instead of through m68k_read_memory_16/32.  Only for memory
// whose reads have no side effects and that the callbacks would return
// unchanged.  A null memory withdraws it.
void m68k_set_fetch_window(const uint8_t* memory, unsigned size);
// The hook is called before every instruction at or above this address
// (after the cut to 24 bits) and before every one outside the fetch window;
// the others run without it.  For a program whose hook has nothing to do
// below it.  0, the default, hooks every instruction.
void m68k_set_hook_floor(unsigned address);
// The core's whole register and execution state as plain bytes, for a
// machine that keeps it between runs (snapshots, several machines in one
// process).  Valid outside m68k_execute only.
unsigned m68k_context_size();
void m68k_get_context(void* out);        // m68k_context_size() bytes
void m68k_set_context(const void* in);
unsigned m68k_disassemble(char* text, unsigned pc, unsigned cpu_type);  // returns the length in bytes

// Tested right after every call of the instruction hook: when set, the core
// clears it, leaves PC on the instruction without executing it and returns
// from m68k_execute with the cycles consumed so far.
extern int m68k_hook_abort;

// Supplied by the program.
unsigned m68k_read_memory_8(unsigned address);
unsigned m68k_read_memory_16(unsigned address);
unsigned m68k_read_memory_32(unsigned address);
unsigned m68k_read_disassembler_8(unsigned address);
unsigned m68k_read_disassembler_16(unsigned address);
unsigned m68k_read_disassembler_32(unsigned address);
void m68k_write_memory_8(unsigned address, unsigned value);
void m68k_write_memory_16(unsigned address, unsigned value);
void m68k_write_memory_32(unsigned address, unsigned value);
// Called with the PC of an instruction before it runs (see m68k_set_hook_floor).
void m68k_instr_hook(unsigned pc);
