// Runs the compiled integer workload on the CPU core and reports emulated
// instructions and cycles per second of host time.
//
//   bench_cpu [seconds]      (default 3)
//
// As in the machine, the hook is asked only above the memory the core fetches
// from directly: it does there what the machine's hook does on its common
// path, one range test against the OS trap area and two tests of cached
// switches.  Instructions are counted by one call of each routine run with
// every instruction hooked.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/m68k.h"
#include "kernels.h"
#include "workload_files.h"

namespace {

constexpr uint32_t kMemorySize = 1u << 24;
// Keeps 24 address bits, so an address such as 0x01000010 reaches the same byte as 0x10.
constexpr uint32_t kMask = kMemorySize - 1;
constexpr uint32_t kStackTop = 0x800000;
constexpr uint32_t kTrapBase = 0xF00000;  // returning here ends a call
constexpr uint32_t kTrapSize = 0x34000;

// Four spare bytes let a word at the top of memory be read in one piece.
std::vector<uint8_t> ram(kMemorySize + 4);
// Advanced only by m68k_instr_hook(); main() zeroes it before each timed stretch, so that checking
// calls stay out of the figures.
uint64_t instructions = 0;
bool stopped = false;
int watch_switch = 0;  // stand-ins for the machine's cached debug switches
int trace_switch = 0;

// The copy and byte swap turn big-endian guest memory into a little-endian host value and work at
// odd addresses. Only the first byte's address is masked, so a read at 0xFFFFFF takes its second
// byte from the spare ones.
uint32_t rd16(uint32_t a) {
    uint16_t v;
    std::memcpy(&v, &ram[a & kMask], 2);
    return __builtin_bswap16(v);
}
uint32_t rd32(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, &ram[a & kMask], 4);
    return __builtin_bswap32(v);
}
// Masks each byte by itself, so a word written at 0xFFFFFF puts its low byte at address 0 and
// leaves the spare bytes alone.
void wr16(uint32_t a, uint32_t v) {
    ram[a & kMask] = uint8_t(v >> 8);
    ram[(a + 1) & kMask] = uint8_t(v);
}
void wr32(uint32_t a, uint32_t v) {
    wr16(a, v >> 16);
    wr16(a + 2, v);
}

struct CallResult {
    uint32_t d0;
    uint64_t cycles;
};

// Runs one guest function under the C calling convention: return address at sp, arguments at sp +
// 4 and sp + 8, result in d0. The return address lies in the trap area, so the function's final
// return trips the hook and ends the loop. A function of one argument simply never reads arg1.
CallResult call(uint32_t function, uint32_t arg0, uint32_t arg1 = 0) {
    uint32_t sp = kStackTop - 12;
    wr32(sp, kTrapBase);
    wr32(sp + 4, arg0);
    wr32(sp + 8, arg1);
    m68k_set_reg(M68K_REG_SP, sp);
    m68k_set_reg(M68K_REG_PC, function);
    // Must be cleared before the loop, since the previous call left it set and the function would
    // not run at all.
    stopped = false;
    uint64_t cycles = 0;
    while (!stopped) cycles += uint64_t(m68k_execute(908 * 313));
    return {m68k_get_reg(nullptr, M68K_REG_D0), cycles};
}

// Instructions of one call, each counted by the hook.
uint64_t count_instructions(uint32_t function, uint32_t arg0, uint32_t arg1 = 0) {
    m68k_set_hook_floor(0);
    instructions = 0;
    call(function, arg0, arg1);
    m68k_set_hook_floor(kTrapBase);
    return instructions;
}

}  // namespace

// The callbacks and the hook are forced inline into the core's handlers with
// link-time optimisation, as the machine's bus and hook are.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] unsigned m68k_read_memory_8(unsigned a) { return ram[a & kMask]; }
[[gnu::always_inline]] unsigned m68k_read_memory_16(unsigned a) { return rd16(a); }
[[gnu::always_inline]] unsigned m68k_read_memory_32(unsigned a) { return rd32(a); }
unsigned m68k_read_disassembler_8(unsigned a) { return ram[a & kMask]; }
unsigned m68k_read_disassembler_16(unsigned a) { return rd16(a); }
unsigned m68k_read_disassembler_32(unsigned a) { return rd32(a); }
[[gnu::always_inline]] void m68k_write_memory_8(unsigned a, unsigned v) { ram[a & kMask] = uint8_t(v); }
[[gnu::always_inline]] void m68k_write_memory_16(unsigned a, unsigned v) { wr16(a, v); }
[[gnu::always_inline]] void m68k_write_memory_32(unsigned a, unsigned v) { wr32(a, v); }

[[gnu::always_inline]] void m68k_instr_hook(unsigned pc) {
    // One unsigned compare covers both ends of the range: 0xF00000 gives 0 and matches, while
    // 0xEFFFFE wraps to a huge value and does not.
    if (((pc & 0xFFFFFFu) - kTrapBase) < kTrapSize) [[unlikely]] {
        // call() looks at this flag only once m68k_execute() returns, so the core's abort flag is
        // raised with it to cut the slice short. Returning early also leaves the trap address out
        // of the instruction count.
        stopped = true;
        m68k_hook_abort = 1;
        return;
    }
    // Nothing here sets either switch; the test is present for its cost, with both joined into a
    // single branch.
    if (watch_switch | trace_switch) [[unlikely]] std::abort();
    ++instructions;
}
#pragma GCC diagnostic pop

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds <= 0) seconds = 3.0;
    std::string base = std::string(BENCH_WORKLOAD_DIR) + "/bench_cpu_workload";
    Workload w = load_workload(base);
    if (w.image.empty() || !w.entry) {
        std::fprintf(stderr, "bench_cpu: cannot load %s.bin and .sym\n", base.c_str());
        return 1;
    }
    std::memcpy(ram.data() + kWorkloadLoad, w.image.data(), w.image.size());
    uint32_t workload = w.entry;
    wr32(0, kStackTop);
    wr32(4, kTrapBase);
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
    m68k_pulse_reset();
    m68k_set_fetch_window(ram.data(), kMemorySize);  // as the machine lends chip memory
    m68k_set_hook_floor(kTrapBase);                  // as the machine's binding sets it
    m68k_set_reg(M68K_REG_SR, 0x2700);

    constexpr uint32_t kRounds = kWorkloadRounds;
    const uint32_t expected = k_workload(kRounds);
    CallResult warm = call(workload, kRounds);
    if (warm.d0 != expected) {
        std::fprintf(stderr, "bench_cpu: workload result %08x, host computes %08x\n", warm.d0, expected);
        return 1;
    }

    const uint64_t per_call = count_instructions(workload, kRounds);
    uint64_t cycles = 0, calls = 0;
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        cycles += call(workload, kRounds).cycles;
        ++calls;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    instructions = per_call * calls;
    std::printf("flat memory, hook above the window\n");
    std::printf("workload: %llu calls of k_workload(%u), %.2f s\n", (unsigned long long)calls, kRounds, elapsed);
    std::printf("instructions: %llu, %.1f million per second\n", (unsigned long long)instructions,
                double(instructions) / elapsed / 1e6);
    std::printf("emulated cycles: %llu, %.1f million per second (%.1f cycles per instruction)\n",
                (unsigned long long)cycles, double(cycles) / elapsed / 1e6,
                instructions ? double(cycles) / double(instructions) : 0.0);

    // Each kernel alone, to show where the time goes.
    struct Kernel {
        const char* name;
        uint32_t arg0, arg1;
        uint32_t (*host)(uint32_t, uint32_t);
    };
    const Kernel kernels[] = {
        {"k_crc32", 7, 512, k_crc32},       {"k_dispatch", 7, 2000, k_dispatch}, {"k_bitfields", 7, 256, k_bitfields},
        {"k_atomics", 7, 500, k_atomics},   {"k_sort", 7, 200, k_sort},          {"k_recursion", 7, 128, k_recursion},
        {"k_lz", 7, 1024, k_lz},
    };
    std::printf("per kernel:\n");
    for (const Kernel& k : kernels) {
        uint32_t entry = w.symbols[k.name];
        if (!entry || call(entry, k.arg0, k.arg1).d0 != k.host(k.arg0, k.arg1)) {
            std::printf("  %-12s wrong result\n", k.name);
            continue;
        }
        const uint64_t kper_call = count_instructions(entry, k.arg0, k.arg1);
        uint64_t kcycles = 0, kcalls = 0;
        auto kstart = std::chrono::steady_clock::now();
        double kelapsed = 0;
        while (kelapsed < seconds / 8) {
            kcycles += call(entry, k.arg0, k.arg1).cycles;
            ++kcalls;
            kelapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - kstart).count();
        }
        instructions = kper_call * kcalls;
        std::printf("  %-12s %6.1f million instructions per second, %.1f cycles per instruction\n", k.name,
                    double(instructions) / kelapsed / 1e6, instructions ? double(kcycles) / double(instructions) : 0.0);
    }
    return 0;
}
