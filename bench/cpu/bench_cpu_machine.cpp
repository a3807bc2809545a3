// The same workload on the machine's own bus, hook and CPU binding: chip
// memory, interp_run slices of one video line (908 cycles) and the hook's
// trap-range test.  Instructions per call are counted once by stepping.
//
//   bench_cpu_machine [seconds]      (default 3)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "cpu/m68k.h"
#include "hle/hle.h"
#include "kernels.h"
#include "workload_files.h"

namespace {

constexpr uint32_t kStackTop = 0x1FF000;
constexpr int kLineCycles = 908;

// Stores the bytes high first, the order the 68020 reads, whatever the host's own order. The
// address is neither masked nor checked, so all four bytes must lie inside chip memory.
void put32(uint32_t a, uint32_t v) {
    bus::chip()[a] = uint8_t(v >> 24);
    bus::chip()[a + 1] = uint8_t(v >> 16);
    bus::chip()[a + 2] = uint8_t(v >> 8);
    bus::chip()[a + 3] = uint8_t(v);
}

// Leaves the stack as a jsr from C would: the return address at a7 (0x1FEFF8) and the one argument
// four bytes above it. Clearing every register first makes each call start from the same state.
void start_call(uint32_t entry, uint32_t arg) {
    std::memset(&cpu::regs(), 0, sizeof(cpu::Registers));
    // Supervisor mode with the interrupt mask at 7; it has to follow the clearing above.
    cpu::regs().sr = 0x2700;
    cpu::regs().a[7] = kStackTop - 8;
    put32(kStackTop - 8, HLE_TRAP_BASE);  // returning into the trap area ends the call
    put32(kStackTop - 4, arg);
    cpu::regs().pc = entry;
}

// Sums what each slice reports and leaves the routine's result in cpu::regs().d[0]. The program
// counter is looked at only between slices, and a routine that never returns keeps this looping.
uint64_t run_call(uint32_t entry, uint32_t arg) {
    start_call(entry, arg);
    uint64_t cycles = 0;
    while (!hle_is_hle_pc(cpu::regs().pc)) cycles += uint64_t(interp_run(kLineCycles));
    return cycles;
}

uint64_t count_instructions(uint32_t entry, uint32_t arg) {
    start_call(entry, arg);
    // Must come after start_call, which fills cpu::regs(), while the loop below reads the program
    // counter from the core.
    interp_load();
    uint64_t n = 0;
    while (!hle_is_hle_pc(m68k_get_reg(nullptr, M68K_REG_PC))) {
        // A budget of one cycle is used up by the first instruction, so each pass runs one.
        m68k_execute(1);
        ++n;
    }
    interp_save();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds <= 0) seconds = 3.0;
    std::string base = std::string(BENCH_WORKLOAD_DIR) + "/bench_cpu_workload";
    Workload w = load_workload(base);
    if (w.image.empty() || !w.entry || w.image.size() > kStackTop / 2) {
        std::fprintf(stderr, "bench_cpu_machine: cannot load %s.bin and .sym\n", base.c_str());
        return 1;
    }
    std::memcpy(bus::chip() + kWorkloadLoad, w.image.data(), w.image.size());
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
    m68k_pulse_reset();
    m68k_set_fetch_window(bus::chip(), CHIP_SIZE);  // as core_start does

    const uint32_t expected = k_workload(kWorkloadRounds);
    // This untimed call warms up the code and leaves d0 to be checked against the host's result
    // before anything is measured.
    run_call(w.entry, kWorkloadRounds);
    if (cpu::regs().d[0] != expected) {
        std::fprintf(stderr, "bench_cpu_machine: workload result %08x, host computes %08x\n",
                     cpu::regs().d[0], expected);
        return 1;
    }
    const uint64_t per_call = count_instructions(w.entry, kWorkloadRounds);

    uint64_t cycles = 0, calls = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    // The clock is read after whole calls only, so the run may overshoot by part of a call, but
    // elapsed and calls cover the same work.
    while (elapsed < seconds) {
        cycles += run_call(w.entry, kWorkloadRounds);
        ++calls;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double instructions = double(per_call) * double(calls);
    std::printf("machine bus, hook and %d-cycle slices\n", kLineCycles);
    std::printf("workload: %llu calls of k_workload(%u), %.2f s\n", (unsigned long long)calls, kWorkloadRounds, elapsed);
    std::printf("instructions: %.0f, %.1f million per second\n", instructions, instructions / elapsed / 1e6);
    std::printf("emulated cycles: %llu, %.1f million per second\n", (unsigned long long)cycles,
                double(cycles) / elapsed / 1e6);
    return 0;
}
