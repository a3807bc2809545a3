#pragma once
// Flat 16 MB machine for the CPU tests: memory callbacks with a 24-bit
// address bus, raw images linked at 0x10000, symbols from the linker's map,
// and a hook that stops the core at an exit address or when it enters an
// exception vector.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cpu/m68k.h"

namespace cpu020 {

inline constexpr unsigned kMemorySize = 1u << 24;
inline constexpr unsigned kLoadAddress = 0x10000;
inline constexpr unsigned kStackTop = 0x800000;
inline constexpr unsigned kScratch = 0x200000;      // data area for tests
inline constexpr unsigned kExitAddress = 0xE01000;  // returning here ends a run
inline constexpr unsigned kCatchBase = 0xE00000;    // vector n of table 0 points to kCatchBase + 4n
inline constexpr unsigned kAltVectorBase = 0x300000;  // second table, handlers at kCatchBase + 0x800 + 4n

struct Program {
    std::vector<uint8_t> image;
    std::map<std::string, unsigned> symbols;
    std::string error;  // empty when loaded
    unsigned symbol(const std::string& name) const;  // 0 when missing
};

// Reads NAME.bin and NAME.sym from the build's program folder.
Program load_program(const std::string& name);

struct RunResult {
    bool exited = false;      // reached kExitAddress
    int vector = -1;          // exception vector entered, -1 none
    bool alt_table = false;   // the vector came from the table at kAltVectorBase
    uint64_t instructions = 0;
    uint64_t cycles = 0;
};

// Clears memory, copies the image, fills both vector tables, resets the core
// and leaves it in supervisor mode with SP = kStackTop and VBR = 0.
void reset_machine(const Program& program);

// Runs from pc with kExitAddress pushed as the return address, until exit,
// an exception entry or the instruction limit.
RunResult run_from(unsigned pc, uint64_t max_instructions = 50'000'000);

// Calls a C function with the given 32-bit argument words (in memory order;
// a 64-bit argument is two words, high first).  Returns d0, d1 in *d1.
unsigned call(unsigned function, std::initializer_list<unsigned> args, unsigned* d1 = nullptr,
              RunResult* result = nullptr);

// One-shot: the hook sets m68k_hook_abort when it sees pc (0 = never).
void set_abort_at(unsigned pc);

uint8_t* memory();
unsigned peek8(unsigned address);
unsigned peek16(unsigned address);
unsigned peek32(unsigned address);
void poke8(unsigned address, unsigned value);
void poke16(unsigned address, unsigned value);
void poke32(unsigned address, unsigned value);

}  // namespace cpu020
