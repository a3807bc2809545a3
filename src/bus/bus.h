#pragma once
// The emulated address space: 2 MB chip memory, the CIA and custom-register
// windows and the OS emulation's memory at 0xF00000.
#include <cstdint>

inline constexpr uint32_t CHIP_SIZE = 0x200000;
inline constexpr uint32_t HLE_BASE = 0xF00000;
inline constexpr uint32_t HLE_SIZE = 0x80000;
inline constexpr uint32_t PAGE_COUNT = CHIP_SIZE / 256;
inline constexpr uint32_t HLE_PAGE_COUNT = HLE_SIZE / 256;

// The OS emulation's trap addresses, 0xF00000-0xF33FFF: a PC there is an OS
// call, which the scheduler dispatches instead of running.
inline constexpr uint32_t HLE_TRAP_BASE = 0xF00000;
inline constexpr uint32_t HLE_TRAP_SIZE = 0x34000;
inline int hle_is_hle_pc(uint32_t pc) { return ((pc & 0xFFFFFFu) - HLE_TRAP_BASE) < HLE_TRAP_SIZE; }

// The chipset's side of the bus: its register windows and its interrupt
// level.  The chipset sits above the bus and connects itself at start-up
// (chipset_init); until then registers read 0, ignore writes and no
// interrupt is raised.
struct BusChipset {
    uint32_t (*cia_r8)(uint32_t address);
    void (*cia_w8)(uint32_t address, uint32_t value);
    uint32_t (*custom_r16)(uint32_t offset);
    void (*custom_w16)(uint32_t offset, uint32_t value);
    int (*ipl)();
};
void bus_connect_chipset(const BusChipset& chipset);
extern BusChipset bus_chipset;

namespace bus {

// A machine's memory: chip memory, the OS emulation's memory and their page
// marks.  Plain data; each Machine owns one and binding the machine points
// bus::memory at it.
struct Memory {
    uint8_t chip[CHIP_SIZE];
    uint8_t hle_ram[HLE_SIZE];
    // Page marks: every write to a 256-byte page sets its mark to page_epoch.
    // The epoch moves on at every snapshot, restore, load, boot and change
    // of the memory bound, so a page whose mark equals the one a snapshot
    // kept still holds what it held then.
    uint32_t pagegen[PAGE_COUNT];
    uint32_t hle_pagegen[HLE_PAGE_COUNT];
};

// The bound machine's memory; unbound_memory() while no machine is bound.
// The CPU's memory callbacks have no room for a machine parameter, so the
// bus reaches the memory through this handle.
extern Memory* memory;
Memory& unbound_memory();

// Process-wide, not per machine: an epoch is handed out to one memory only
// (binding another memory moves it on), so the marks of two memories never
// match and a snapshot of one machine restored into another copies every
// page the two hold differently.
extern uint32_t page_epoch;

inline uint8_t* chip() { return memory->chip; }
inline uint8_t* hle_ram() { return memory->hle_ram; }

// Points the bus and the CPU's instruction fetches at m.
void bind_memory(Memory& m);

}  // namespace bus

// Marks the chip-memory pages of [address, address + size) as written, for
// writes that go around mem_w* (block copies, file reads).
void bus_mark_written(uint32_t address, uint32_t size);
// A new epoch in which every page counts as written (boot, state-file load).
void bus_mark_all();

uint32_t mem_r8(uint32_t address);
uint32_t mem_r16(uint32_t address);
uint32_t mem_r32(uint32_t address);
void mem_w8(uint32_t address, uint32_t value);
void mem_w16(uint32_t address, uint32_t value);
void mem_w32(uint32_t address, uint32_t value);
