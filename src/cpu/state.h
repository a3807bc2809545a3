#pragma once
// The processor's machine state: plain data, one copy per machine.  The
// Machine holds it and binding a machine points cpu::state at its copy; the
// core executes on state->core and the machine's binding reads and writes
// state->regs between slices.  The memory callbacks and the instruction hook
// have fixed signatures, which is why the core reaches the bound machine
// through this one handle instead of a parameter.
#include <cstdint>

namespace cpu {

// The core's own register file and execution state.
struct Core {
    uint32_t r[16];  // D0-D7, A0-A7 (A7 is the active stack pointer)
    uint32_t pc;
    uint32_t ppc;  // address of the instruction being executed
    // Condition codes.  X, V and C are 0 or 1.  N is bit 31 of nword and Z is
    // set when zword is 0: an operation of size S stores its result shifted
    // to the top of both, one value for two flags.
    uint32_t x, nword, zword, v, c;
    // System byte of SR.
    uint32_t t1, t0, s, m, imask;
    uint32_t sp[3];  // USP, ISP, MSP; the active one lives in r[15]
    uint32_t vbr, sfc, dfc, cacr, caar;
    int32_t cycles;  // budget left in the current slice
    int32_t cycles_start;
    int32_t last_run;
    uint32_t irq_level;
    uint32_t nmi_pending;
    uint32_t stopped;
    uint32_t slow;           // nonzero: trace, interrupt or stop needs the slow path
    uint32_t flow_change;    // set by jumps and SR writes (T0 tracing)
    uint32_t no_trace;       // the instruction faulted before it ran
    uint32_t trace_pending;  // trace exception due before the next instruction
    uint32_t cpu_type;
};

// The registers as the machine keeps them between slices: what the OS
// emulation reads and changes, and what the state file stores.  Each slice
// loads them into the core and takes them back after.
struct Registers {
    uint32_t d[8];
    uint32_t a[8];  // a[7] is the active stack pointer
    uint32_t pc;
    uint16_t sr;
    uint32_t usp;  // valid while S is set
    uint32_t ssp;  // valid while S is clear
    uint32_t vbr;
    uint32_t reserved;
};

struct State {
    Core core;
    Registers regs;
};

// The bound machine's state; unbound_state() while no machine is bound.
extern State* state;
State& unbound_state();

// The bound machine's registers between slices.
inline Registers& regs() { return state->regs; }

}  // namespace cpu
