// Binds the CPU core to the machine: the register block that is authoritative
// between slices, the stack and status-register helpers the OS emulation uses
// to fake exception entry and return, and the per-instruction hook.
#include "bus/cpu_binding.h"

#include <cstdio>
#include <cstdlib>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/debug_options.h"
#include "cpu/m68k.h"

// Set while a slice runs (the clock adds the cycles of the slice so far).
int interp_active;

namespace {

constexpr uint32_t SR_S = 0x2000;
constexpr uint32_t SR_WRITABLE = 0xF71F;  // T1 T0 S M, I2-I0, X N Z V C

// The debugging switches as the hook uses them, taken from the debug options
// on first use.
struct DebugEnv {
    bool loaded = false;
    bool watch = false;
    uint32_t watch_lo = 0;
    uint64_t watch_hi = 0;           // exclusive
    uint64_t watch_block = ~0ull;    // frame_no / 100 of the last watch line; none yet
    bool run_trace = false;          // one "run" line per slice of trace_frame
    uint64_t trace_frame = 0;        // 0 = instruction trace off
    long trace_left = 0;
};
DebugEnv dbg;

// 0 = no switch on, the hook's common path; -1 = options not read yet.
int hook_debug = -1;

void load_debug_env() {
    dbg = DebugEnv{};
    dbg.loaded = true;
    const DebugOptions& o = *debug_options;
    dbg.watch = o.watch;
    dbg.watch_lo = o.watch_lo;
    dbg.watch_hi = o.watch_hi;
    dbg.run_trace = o.run_trace;
    dbg.trace_frame = o.trace_frame;
    dbg.trace_left = o.trace_count;
    hook_debug = (dbg.watch ? 1 : 0) | (dbg.trace_frame != 0 && dbg.trace_left > 0 ? 2 : 0);
}

unsigned reg(m68k_register_t r) { return m68k_get_reg(nullptr, r); }

void watch_pc(uint32_t pc) {
    if (pc < dbg.watch_lo || pc >= dbg.watch_hi) return;
    const uint64_t block = bus::clock->frame_no / 100;
    if (block == dbg.watch_block) return;
    dbg.watch_block = block;
    std::fprintf(stderr, "[watch] f%llu pc=%06x\n", (unsigned long long)bus::clock->frame_no, pc);
}

void trace_pc(uint32_t pc) {
    if (bus::clock->frame_no < dbg.trace_frame) return;
    if (dbg.trace_left <= 0) {
        hook_debug &= ~2;
        return;
    }
    --dbg.trace_left;
    char text[256];
    text[0] = 0;
    m68k_disassemble(text, pc, M68K_CPU_TYPE_68EC020);
    std::fprintf(stderr, "T %06x %-30s d0=%08x d3=%08x a6=%06x a1=%06x a3=%06x sr=%04x\n", pc, text,
                 reg(M68K_REG_D0), reg(M68K_REG_D3), reg(M68K_REG_A6), reg(M68K_REG_A1),
                 reg(M68K_REG_A3), reg(M68K_REG_SR));
}

}  // namespace

void mach_debug_env_reload() {
    dbg = DebugEnv{};
    hook_debug = -1;
}

void interp_load() { m68k_load_registers(cpu::regs()); }

void interp_save() { m68k_save_registers(cpu::regs()); }

int interp_run(int cycles) {
    cpu::Registers& r = cpu::regs();
    if (!dbg.loaded) load_debug_env();
    const int ipl = bus_chipset.ipl();
    if (dbg.run_trace && bus::clock->frame_no == dbg.trace_frame)
        std::fprintf(stderr, "run pc=%06x ipl=%d cyc=%d\n", r.pc, ipl, cycles);
    interp_load();
    m68k_set_irq(unsigned(ipl));  // sampled once per slice
    // Below the OS-call addresses the hook has work only for the switches.
    m68k_set_hook_floor(hook_debug != 0 ? 0 : HLE_TRAP_BASE);
    interp_active = 1;
    const int used = m68k_execute(cycles);
    interp_active = 0;
    interp_save();
    return used > 0 ? used : 1;  // the line budget must always shrink
}

void cpu_set_sr(uint32_t value) {
    cpu::Registers& r = cpu::regs();
    const bool was_super = r.sr & SR_S;
    const bool to_super = value & SR_S;
    if (was_super && !to_super) {
        r.ssp = r.a[7];
        r.a[7] = r.usp;
    } else if (!was_super && to_super) {
        r.usp = r.a[7];
        r.a[7] = r.ssp;
    }
    r.sr = uint16_t(value & SR_WRITABLE);
}

void cpu_push16(uint32_t value) {
    cpu::Registers& r = cpu::regs();
    r.a[7] -= 2;
    mem_w16(r.a[7], value & 0xFFFFu);
}

void cpu_push32(uint32_t value) {
    cpu::Registers& r = cpu::regs();
    r.a[7] -= 4;
    mem_w32(r.a[7], value);
}

uint32_t cpu_pop32() {
    cpu::Registers& r = cpu::regs();
    const uint32_t v = mem_r32(r.a[7]);
    r.a[7] += 4;
    return v;
}

void cpu_rte() {
    cpu::Registers& r = cpu::regs();
    const uint32_t status = mem_r16(r.a[7]);
    r.a[7] += 2;
    const uint32_t ret = mem_r32(r.a[7]);
    r.a[7] += 4;
    const uint32_t format = mem_r16(r.a[7]);
    r.pc = ret;
    // Format 2 carries the instruction address after the format word; any
    // other format is released as a four-word frame.
    r.a[7] += ((format >> 12) == 2) ? 6 : 2;
    cpu_set_sr(status);
}

namespace {

// The debugging switches' side of the hook, off the common path.
[[gnu::noinline, gnu::cold]] void hook_switches(uint32_t pc) {
    if (hook_debug < 0) load_debug_env();
    if (hook_debug & 1) watch_pc(pc);
    if (hook_debug & 2) trace_pc(pc);
}

}  // namespace

// The hook runs before the instructions the core cannot run from chip memory
// (OS calls are reached only by leaving it) and, while a switch is on, before
// every instruction: interp_run sets the core's hook floor.  It is forced
// inline into the core's loop with link-time optimisation (GCC warns that an
// external function might not be inlinable; without LTO it stays a call).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void mach_instr_hook(uint32_t pc) {
    if (hle_is_hle_pc(pc)) [[unlikely]] {
        m68k_hook_abort = 1;
        return;
    }
    if (hook_debug != 0) [[unlikely]] hook_switches(pc);
}

[[gnu::always_inline]] void m68k_instr_hook(unsigned pc) { mach_instr_hook(pc); }
#pragma GCC diagnostic pop
