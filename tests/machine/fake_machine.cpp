/*
 * Plays the chipset and the OS emulation for the machine tests and holds the recordings that the
 * tests read. Calls from the scheduler and the bus land in the functions below, which log them and
 * pass them to hooks that a test may replace. The state is global, so reset() has to run before
 * each test and before any hook, register or memory is set up, because it clears them all.
 */
#include "fake_machine.h"

#include <cstring>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/chipset.h"
#include "cpu/m68k.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

namespace fake {

unsigned regs[32];
std::vector<std::pair<int, unsigned>> set_reg_log;
std::vector<int> execute_budgets;
std::vector<unsigned> irq_log;
int cycles_run;
int active_seen;
std::function<int(int)> execute;
std::string disasm_text;
std::vector<int> lines;
int ipl;
int frames_done;
std::function<void(int)> on_line;
std::function<void(uint32_t)> on_custom_read;
int dispatches;
std::function<void()> dispatch;
int frame_ticks;
std::vector<std::string> calls;

// Out of line: the optimiser misreads inlined short-string copies here.
[[gnu::noinline]] void note(const std::string& what) { calls.push_back(what); }

void reset() {
    std::memset(regs, 0, sizeof regs);
    set_reg_log.clear();
    execute_budgets.clear();
    irq_log.clear();
    cycles_run = 0;
    active_seen = 0;
    // The default slice uses its whole budget, which gives one slice per line.
    execute = [](int budget) { return budget; };
    disasm_text = "nop";
    lines.clear();
    ipl = 0;
    frames_done = 0;
    on_line = nullptr;
    on_custom_read = nullptr;
    dispatches = 0;
    // By default a call returns at once, so a test that enters the trap area needs a return
    // address on the stack.
    dispatch = [] { cpu::regs().pc = cpu_pop32(); };
    frame_ticks = 0;
    calls.clear();

    cpu::regs() = cpu::Registers{};
    interp_active = 0;
    bus::clock->frame_no = 0;
    bus::clock->line_cck_base = 0;
    bus::clock->line_cycles_done = 0;
    hle::state->blocking = 0;
    m68k_hook_abort = 0;
    std::memset(bus::chip(), 0, CHIP_SIZE);
    std::memset(bus::memory->pagegen, 0, sizeof bus::memory->pagegen);
    mach_debug_env_reload();
    bus_connect_chipset({cia_r8, cia_w8, custom_r16, custom_w16, chipset_ipl});
}

}  // namespace fake

// --- chipset ---
void chipset_init() { fake::note("chipset_init"); }
void chipset_line(int line) {
    bus::clock->line_cck_base = uint64_t(fake::lines.size()) * CCK_PER_LINE;
    fake::lines.push_back(line);
    if (fake::on_line) fake::on_line(line);
}
int chipset_ipl() { return fake::ipl; }
void chipset_frame_done() {
    ++fake::frames_done;
    fake::note("chipset_frame_done");
}
uint32_t custom_r16(uint32_t offset) {
    if (fake::on_custom_read) fake::on_custom_read(offset);
    return 0;
}
void custom_w16(uint32_t, uint32_t) {}
uint32_t cia_r8(uint32_t) { return 0; }
void cia_w8(uint32_t, uint32_t) {}

// --- OS emulation ---
namespace hle {
State& unbound_state() {
    static State unbound{};
    return unbound;
}
// Points at a real object from the start, because reset() writes through it.
State* state = &unbound_state();
}  // namespace hle
void hle_init(const char* path) { fake::note(std::string("hle_init ") + path); }
void hle_dispatch() {
    // Counted before the hook runs, so the hook sees its own call number, starting at 1.
    ++fake::dispatches;
    fake::dispatch();
}
void hle_frame_start() {}
void hle_frame_tick() {
    ++fake::frame_ticks;
    fake::note("hle_frame_tick");
}
