#pragma once
// The machine's copy of the processor registers, authoritative between slices,
// and the helpers the OS emulation uses to simulate exception entry and return.
#include <cstdint>

struct CpuRegs {
    uint32_t d[8];
    uint32_t a[8];  // a[7] is the active stack pointer
    uint32_t pc;
    uint16_t sr;
    uint32_t usp;   // valid while S is set
    uint32_t ssp;   // valid while S is clear
    uint32_t vbr;
    uint32_t reserved;
};

extern CpuRegs cpu;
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
