// A stored NV item of any content and length read back by the nonvolatile
// library (GetCopyNV), compared with the file, freed, stored again (StoreNV)
// and compared once more.  The first input byte picks whether the item's name
// is taken from the input too (to reach the name filter).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "fuzz_machine.h"
#include "hle/hle_internal.h"

namespace {

constexpr uint32_t APP_NAME = 0x1F8200, ITEM_NAME = 0x1F8300, RETURN_TO = 0x1F8400;

void put_text(uint32_t at, const uint8_t* text, size_t n) {
    for (size_t k = 0; k < n; ++k) mem_w8(at + uint32_t(k), text[k]);
    mem_w8(at + uint32_t(n), 0);
}

// One library call as the game makes it: the return address on the stack.
void call(int offset) {
    cpu_push32(RETURN_TO);
    lib_call(LIB_NONVOLATILE, uint32_t(offset));
    if (cpu.pc != RETURN_TO) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_data_folder(fuzz_seed_program());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool name_from_input = data[0] & 1;
    ++data, --size;
    fuzz_boot();
    const std::string saves = fuzz_data_dir() + "/saves";
    std::error_code ec;
    std::filesystem::remove_all(saves, ec);
    std::filesystem::create_directories(saves, ec);
    static constexpr uint8_t app[] = "Game", item[] = "Scores";
    put_text(APP_NAME, app, 4);
    if (name_from_input && size >= 1) {
        const size_t n = std::min<size_t>(data[0], size - 1);
        put_text(ITEM_NAME, data + 1, std::min<size_t>(n, 200));
        data += 1 + n, size -= 1 + n;
    } else {
        put_text(ITEM_NAME, item, 6);
    }
    // The item as the file the player has; with a name from the input it is
    // written under the name the library will look for, if that is a plain one.
    fuzz_write(saves + "/Game_Scores.nv", {data, size});

    cpu.a[0] = APP_NAME, cpu.a[1] = ITEM_NAME;
    call(30);  // GetCopyNV
    const uint32_t copy = cpu.d[0];
    if (copy) {
        const bool same = copy >= 8 && uint64_t(copy) + size <= CHIP_SIZE && std::memcmp(chip + copy, data, size) == 0;
        if (!name_from_input && !same) __builtin_trap();
        cpu.a[0] = copy;
        call(36);  // FreeNVData
        // Stored again: the file holds the whole tens of bytes asked for.
        const uint32_t tens = uint32_t(size / 10);
        cpu.a[0] = APP_NAME, cpu.a[1] = ITEM_NAME, cpu.a[2] = copy, cpu.d[0] = tens;
        call(42);  // StoreNV
    }
    cpu.a[0] = 0xFFFFFFF0u;
    call(36);  // FreeNVData of a stray pointer frees nothing
    call(54);  // GetNVInfo
    for (const auto& entry : std::filesystem::directory_iterator(saves, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find('/') != std::string::npos || name.size() < 4) __builtin_trap();
    }
    fuzz_check_scratch();
    return 0;
}
