// The bus: every program-visible access of the CPU and the OS emulation goes
// through here.  Chip memory is tested first with a single check; the register
// windows and the OS memory are the rare, slower paths.
#include "bus/bus.h"

#include <cstring>

#include "cpu/m68k.h"

namespace bus {

namespace {
Memory unbound;  // zero, like the memory of a machine just made
}  // namespace

Memory& unbound_memory() { return unbound; }
Memory* memory = &unbound;
uint32_t page_epoch = 1;

void bind_memory(Memory& m) {
    memory = &m;
    ++page_epoch;
    // Chip memory reads have no side effects: the core may fetch from it directly.
    m68k_set_fetch_window(m.chip, CHIP_SIZE);
}

}  // namespace bus

using bus::page_epoch;

namespace {
uint32_t no_cia_r8(uint32_t) { return 0; }
void no_cia_w8(uint32_t, uint32_t) {}
uint32_t no_custom_r16(uint32_t) { return 0; }
void no_custom_w16(uint32_t, uint32_t) {}
int no_ipl() { return 0; }
}  // namespace

BusChipset bus_chipset = {no_cia_r8, no_cia_w8, no_custom_r16, no_custom_w16, no_ipl};

void bus_connect_chipset(const BusChipset& chipset) { bus_chipset = chipset; }

void bus_mark_written(uint32_t address, uint32_t size) {
    if (size == 0) return;
    uint32_t* const marks = bus::memory->pagegen;
    for (uint32_t page = address >> 8; page <= (address + size - 1) >> 8 && page < PAGE_COUNT; ++page)
        marks[page] = page_epoch;
}

void bus_mark_all() {
    bus::Memory& m = *bus::memory;
    ++page_epoch;
    for (uint32_t& g : m.pagegen) g = page_epoch;
    for (uint32_t& g : m.hle_pagegen) g = page_epoch;
    ++page_epoch;
}

namespace {

constexpr uint32_t ADDR_MASK = 0xFFFFFF;  // 24-bit address bus

inline bool in_chip_byte(uint32_t a) { return (a & 0xE00000u) == 0; }
inline bool in_hle(uint32_t a) { return a - HLE_BASE < HLE_SIZE; }
inline bool in_cia(uint32_t a) { return (a >> 16) == 0xBF; }
inline bool in_custom(uint32_t a) { return (a & 0xFFF000u) == 0xDFF000u; }
inline uint32_t custom_offset(uint32_t a) { return a & 0x1FEu; }

// Big-endian loads and stores straight on the byte array; a copy plus a byte
// swap compiles to one or two instructions and keeps the fast paths small.
inline uint32_t chip_word(const uint8_t* chip, uint32_t a) {
    uint16_t v;
    std::memcpy(&v, chip + a, 2);
    return __builtin_bswap16(v);
}
inline uint32_t chip_long(const uint8_t* chip, uint32_t a) {
    uint32_t v;
    std::memcpy(&v, chip + a, 4);
    return __builtin_bswap32(v);
}
inline void chip_put_word(uint8_t* chip, uint32_t a, uint32_t value) {
    const uint16_t v = __builtin_bswap16(uint16_t(value));
    std::memcpy(chip + a, &v, 2);
}
inline void chip_put_long(uint8_t* chip, uint32_t a, uint32_t value) {
    const uint32_t v = __builtin_bswap32(value);
    std::memcpy(chip + a, &v, 4);
}

}  // namespace

// The register and OS-memory paths are kept out of line (and out of the
// optimiser's cross-function analysis) so that the chip-memory fast paths stay
// small enough to inline into the CPU core.  Each takes a 24-bit address that
// is not in chip memory's fast range.
#if defined(__clang__)  // clang has no noipa; noinline keeps them out of line
#define KV_SLOW_PATH [[gnu::noinline, gnu::cold]]
#else
#define KV_SLOW_PATH [[gnu::noipa, gnu::cold]]
#endif

namespace {

KV_SLOW_PATH uint32_t r8_slow(uint32_t a) {
    const bus::Memory& m = *bus::memory;
    if (in_chip_byte(a)) return m.chip[a];  // reached from the word paths' last byte
    if (in_hle(a)) return m.hle_ram[a - HLE_BASE];
    if (in_cia(a)) return bus_chipset.cia_r8(a) & 0xFFu;
    if (in_custom(a)) {
        const uint32_t w = bus_chipset.custom_r16(custom_offset(a));
        return (a & 1) ? (w & 0xFFu) : ((w >> 8) & 0xFFu);
    }
    return 0;
}

KV_SLOW_PATH uint32_t r16_slow(uint32_t a) {
    if (in_custom(a)) return bus_chipset.custom_r16(custom_offset(a)) & 0xFFFFu;
    const uint32_t hi = mem_r8(a);
    return (hi << 8) | mem_r8(a + 1);
}

KV_SLOW_PATH uint32_t r32_slow(uint32_t a) {
    const uint32_t hi = mem_r16(a);
    return (hi << 16) | mem_r16(a + 2);
}

KV_SLOW_PATH void w8_slow(uint32_t a, uint32_t b) {
    bus::Memory& m = *bus::memory;
    if (in_chip_byte(a)) {
        m.pagegen[a >> 8] = page_epoch;
        m.chip[a] = uint8_t(b);
    } else if (in_cia(a)) {
        bus_chipset.cia_w8(a, b);
    } else if (in_custom(a)) {
        // A byte write to a register lands in both halves of the word.
        bus_chipset.custom_w16(custom_offset(a), b * 0x0101u);
    } else if (in_hle(a)) {
        m.hle_pagegen[(a - HLE_BASE) >> 8] = page_epoch;
        m.hle_ram[a - HLE_BASE] = uint8_t(b);
    }
}

KV_SLOW_PATH void w16_slow(uint32_t a, uint32_t value) {
    if (in_custom(a)) {
        bus_chipset.custom_w16(custom_offset(a), value & 0xFFFFu);
    } else {
        mem_w8(a, value >> 8);
        mem_w8(a + 1, value);
    }
}

KV_SLOW_PATH void w32_slow(uint32_t a, uint32_t value) {
    mem_w16(a, value >> 16);
    mem_w16(a + 2, value & 0xFFFFu);
}

}  // namespace

// The chip-memory fast paths below and the CPU callbacks that wrap them are
// forced inline: with link-time optimisation they then land inside the core's
// opcode handlers instead of costing a call per fetch (about 1.5 times the
// instruction rate).  GCC warns that an external function might not be
// inlinable; where it is not (no LTO) it stays an ordinary call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#define KV_FAST_PATH [[gnu::always_inline]]

KV_FAST_PATH uint32_t mem_r8(uint32_t address) {
    const uint32_t a = address & ADDR_MASK;
    if (in_chip_byte(a)) return bus::memory->chip[a];
    return r8_slow(a);
}

KV_FAST_PATH uint32_t mem_r16(uint32_t address) {
    const uint32_t a = address & ADDR_MASK;
    if (a <= CHIP_SIZE - 2) return chip_word(bus::memory->chip, a);
    return r16_slow(a);
}

KV_FAST_PATH uint32_t mem_r32(uint32_t address) {
    const uint32_t a = address & ADDR_MASK;
    if (a <= CHIP_SIZE - 4) return chip_long(bus::memory->chip, a);
    return r32_slow(a);
}

KV_FAST_PATH void mem_w8(uint32_t address, uint32_t value) {
    const uint32_t a = address & ADDR_MASK;
    if (in_chip_byte(a)) {
        bus::Memory& m = *bus::memory;
        m.pagegen[a >> 8] = page_epoch;
        m.chip[a] = uint8_t(value);
        return;
    }
    w8_slow(a, value & 0xFFu);
}

KV_FAST_PATH void mem_w16(uint32_t address, uint32_t value) {
    const uint32_t a = address & ADDR_MASK;
    if (a <= CHIP_SIZE - 2) {
        // Both pages of a word that straddles a page boundary.
        bus::Memory& m = *bus::memory;
        m.pagegen[a >> 8] = page_epoch;
        m.pagegen[(a + 1) >> 8] = page_epoch;
        chip_put_word(m.chip, a, value);
        return;
    }
    w16_slow(a, value);
}

KV_FAST_PATH void mem_w32(uint32_t address, uint32_t value) {
    const uint32_t a = address & ADDR_MASK;
    if (a <= CHIP_SIZE - 4) {
        bus::Memory& m = *bus::memory;
        m.pagegen[a >> 8] = page_epoch;
        m.pagegen[(a + 3) >> 8] = page_epoch;
        chip_put_long(m.chip, a, value);
        return;
    }
    w32_slow(a, value);
}

// The CPU core's memory callbacks.  Disassembler reads take the same paths,
// side effects of register reads included.
KV_FAST_PATH unsigned m68k_read_memory_8(unsigned address) { return mem_r8(address); }
KV_FAST_PATH unsigned m68k_read_memory_16(unsigned address) { return mem_r16(address); }
KV_FAST_PATH unsigned m68k_read_memory_32(unsigned address) { return mem_r32(address); }
unsigned m68k_read_disassembler_8(unsigned address) { return mem_r8(address); }
unsigned m68k_read_disassembler_16(unsigned address) { return mem_r16(address); }
unsigned m68k_read_disassembler_32(unsigned address) { return mem_r32(address); }
KV_FAST_PATH void m68k_write_memory_8(unsigned address, unsigned value) { mem_w8(address, value); }
KV_FAST_PATH void m68k_write_memory_16(unsigned address, unsigned value) { mem_w16(address, value); }
KV_FAST_PATH void m68k_write_memory_32(unsigned address, unsigned value) { mem_w32(address, value); }

#pragma GCC diagnostic pop
