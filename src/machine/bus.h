#pragma once
// The emulated address space: 2 MB chip memory, the CIA and custom-register
// windows and the OS emulation's memory at 0xF00000.
#include <cstdint>

inline constexpr uint32_t CHIP_SIZE = 0x200000;
inline constexpr uint32_t HLE_BASE = 0xF00000;
inline constexpr uint32_t HLE_SIZE = 0x80000;
inline constexpr uint32_t PAGE_COUNT = CHIP_SIZE / 256;

extern uint8_t chip[CHIP_SIZE];
extern uint8_t hle[HLE_SIZE];
extern uint32_t pagegen[PAGE_COUNT];

uint32_t mem_r8(uint32_t address);
uint32_t mem_r16(uint32_t address);
uint32_t mem_r32(uint32_t address);
void mem_w8(uint32_t address, uint32_t value);
void mem_w16(uint32_t address, uint32_t value);
void mem_w32(uint32_t address, uint32_t value);
