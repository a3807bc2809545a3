// The chipset section and the OS tables of a real saved state, mutated: the
// input replaces, from its start, the bytes of the chipset section followed
// by the OS section without its first block (the trap area's memory, which
// the emulation only reads as 68k memory).  Bytes the input does not reach
// keep the saved values, so a short input changes a few fields and the
// header, chip memory and the counters stay those of a real file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "machine/state_file.h"

namespace {

constexpr size_t CHIPSET_BYTES = 2212;
constexpr size_t OS_MEMORY_BYTES = 524288;
std::vector<uint8_t> saved;    // the real file
std::vector<uint8_t> sections; // what the input overlays
std::vector<uint8_t> file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_data_folder(fuzz_seed_program());
    fuzz_boot();
    fuzz_frames(20);
    saved = fuzz_save_state();
    if (saved.size() < STATE_CHIPSET_OFFSET + CHIPSET_BYTES + OS_MEMORY_BYTES) __builtin_trap();
    const auto chipset = saved.begin() + STATE_CHIPSET_OFFSET;
    sections.assign(chipset, chipset + CHIPSET_BYTES);
    sections.insert(sections.end(), chipset + CHIPSET_BYTES + OS_MEMORY_BYTES, saved.end());
    fuzz_seed_corpus(*argc, *argv, "busy-machine-sections", sections);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> merged(data, data + size);
    if (size < sections.size()) merged.insert(merged.end(), sections.begin() + size, sections.end());
    file.assign(saved.begin(), saved.begin() + STATE_CHIPSET_OFFSET);
    const size_t head = std::min(merged.size(), CHIPSET_BYTES);
    file.insert(file.end(), merged.begin(), merged.begin() + head);
    if (merged.size() > CHIPSET_BYTES) {
        const auto os = saved.begin() + STATE_CHIPSET_OFFSET + CHIPSET_BYTES;
        file.insert(file.end(), os, os + OS_MEMORY_BYTES);
        file.insert(file.end(), merged.begin() + CHIPSET_BYTES, merged.end());
    }
    fuzz_boot();
    if (machine_state_load_bytes(file)) fuzz_frames(1);
    fuzz_check_scratch();
    return 0;
}
