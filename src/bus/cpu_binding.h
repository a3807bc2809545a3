#pragma once
// The CPU's slices and the helpers the OS emulation uses to simulate
// exception entry and return, on the bound machine's registers between slices
// (cpu::regs(), authoritative there).
#include <cstdint>

#include "cpu/state.h"

extern int interp_active;

int interp_run(int cycles);
void interp_load();
void interp_save();
void cpu_set_sr(uint32_t value);
void cpu_push16(uint32_t value);
void cpu_push32(uint32_t value);
uint32_t cpu_pop32();
void cpu_rte();
void mach_instr_hook(uint32_t pc);

// Forget the hook's copy of the debug options' watch and traces so that the
// next slice or instruction takes them again (debug_options_set does).
void mach_debug_env_reload();
