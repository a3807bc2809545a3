#pragma once
// The machine state file: a header, the CPU registers, chip memory and the
// scheduler's counters, then the chipset's section and the OS emulation's.
//
// Loading never leaves a mixed machine: the whole file is read and every
// section checked (complete, every count and index within its table) before
// anything of the running machine is replaced.  Saving writes a new file
// beside the old one and puts it in place only when every byte was written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "bus/state_io.h"
#include "chipset/chipset.h"
#include "hle/hle.h"

inline constexpr uint32_t STATE_MAGIC = 0x4B563332;  // "23VK" on disk
inline constexpr uint32_t STATE_VERSION = 2;
inline constexpr size_t STATE_CPU_OFFSET = 8;
inline constexpr size_t STATE_CPU_BYTES = 88;
inline constexpr size_t STATE_CHIP_OFFSET = 96;
inline constexpr size_t STATE_CHIPSET_OFFSET = 2097268;
// The OS section: its tables, then one record per file slot: open (int32),
// the file's position (int64; int32 in version 1) and, for an open file, its
// host path in a field of STATE_PATH_BYTES (the OS emulation's own
// constants; its section's reader checks the tables' size).
inline constexpr size_t STATE_HLE_TABLES_BYTES = 539012;
inline constexpr int STATE_FILE_SLOTS = 64;
inline constexpr size_t STATE_PATH_BYTES = 1024;

// save != 0 writes path, save == 0 loads it; 1 on success.  A failed load
// leaves the machine exactly as it was; a failed save leaves an existing
// file at path as it was.
int machine_state_file(const char* path, int save);
// Writes the whole state file to a stream; 1 when every byte was taken.
int machine_state_write(FILE* file);
// Loads a whole state file held in memory; the same rules as above.
int machine_state_load_bytes(std::span<const uint8_t> file);
// The running machine's state file, byte for byte as machine_state_file
// writes it, into out (resized); 1 on success.
int machine_state_save_bytes(std::vector<uint8_t>& out);
