// The frame scheduler: 313 lines a frame, each the chipset's line work followed
// by 908 CPU cycles shared between interpreter slices and OS-call dispatches.
#include "machine/scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "bus/debug_options.h"
#include "bus/time_split.h"
#include "chipset/chipset.h"
#include "cpu/m68k.h"
#include "hle/hle.h"
#include "machine/state_file.h"

namespace scheduler {
namespace {
State unbound;
}  // namespace
State& unbound_state() { return unbound; }
State* state = &unbound;
}  // namespace scheduler

namespace {

constexpr int DISPATCH_CYCLES = 40;

void run_line(bus::Clock& clock, int line) {
    // The chipset's line work reads the clock; it must see the start of this
    // line, not the cycles left over from the previous one.
    clock.line_cycles_done = 0;
    {
        TimeSplitScope split(SPLIT_LINE);
        chipset_line(line);
    }
    int budget = CYCLES_PER_LINE;
    do {
        clock.line_cycles_done = CYCLES_PER_LINE - budget;
        if (hle_is_hle_pc(cpu::regs().pc)) {
            {
                TimeSplitScope split(SPLIT_HLE);
                hle_dispatch();
            }
            if (hle::state->blocking) break;  // the rest of the line passes with the CPU idle
            budget -= DISPATCH_CYCLES;
            continue;
        }
        TimeSplitScope split(SPLIT_CPU);
        budget -= interp_run(budget);
    } while (budget > 0);
    // An overshoot of the last instruction is dropped; the next line starts afresh.
}

void debug_lines(uint64_t frame_no) {
    if (!debug_options->pc_lines) return;
    const long long from = debug_options->pc_lines_from;
    if (from > 0 && frame_no < uint64_t(from)) return;
    if (frame_no % 20 != 0) return;
    std::fprintf(stderr, "vec64-7c:");
    for (uint32_t v = 0x64; v <= 0x7C; v += 4) std::fprintf(stderr, " %06x", mem_r32(v));
    std::fprintf(stderr, " vbr=%x op=%04x\n", cpu::regs().vbr, mem_r16(cpu::regs().pc));
    std::fprintf(stderr, "[pc] f%llu pc=%06x sr=%04x a7=%06x blk=%d ipl=%d d0=%x\n",
                 (unsigned long long)frame_no, cpu::regs().pc, unsigned(cpu::regs().sr),
                 cpu::regs().a[7], int(hle::state->blocking), chipset_ipl(), cpu::regs().d[0]);
}

}  // namespace

void core_start(const char* path) {
    // A new boot starts from power-on, whatever ran before in this process.
    std::memset(bus::chip(), 0, CHIP_SIZE);
    *bus::clock = {};
    *scheduler::state = {};
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
    m68k_pulse_reset();
    // Chip memory reads have no side effects: the core may fetch from it directly.
    m68k_set_fetch_window(bus::chip(), CHIP_SIZE);
    chipset_init();
    hle_init(path);
    bus_mark_all();
}

void run_frames(int count) {
    bus::Clock& clock = *bus::clock;
    for (int f = 0; f < count; ++f) {
        hle_frame_start();
        for (int line = 0; line < LINES_PER_FRAME; ++line) run_line(clock, line);
        chipset_frame_done();
        hle_frame_tick();
        debug_lines(clock.frame_no);
        ++clock.frame_no;
    }
}
