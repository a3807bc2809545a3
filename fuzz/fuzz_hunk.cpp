// A hunk file booted as KVCD for two frames, then loaded once more into the
// running machine as LoadSeg loads a module.  Whatever the file holds, the
// loader refuses it or places it inside chip memory, the program runs without
// touching host memory outside the machine, and nothing appears outside the
// data folder.
#include <cstddef>
#include <cstdint>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "fuzz_machine.h"
#include "hle/hle_internal.h"

namespace {

constexpr uint32_t NAME_AT = 0x1F8200, RETURN_TO = 0x1F8300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_data_folder({data, size});
    fuzz_boot();
    fuzz_frames(2);
    // dos.library LoadSeg("kvcd"), as the game loads its modules.
    const char name[] = "kvcd";
    for (uint32_t k = 0; k < sizeof name; ++k) mem_w8(NAME_AT + k, uint8_t(name[k]));
    cpu.d[1] = NAME_AT;
    cpu.a[7] = RETURN_TO + 0x100;  // a stack of its own, wherever the program left its own
    cpu_push32(RETURN_TO);
    lib_call(LIB_DOS, 150);
    if (cpu.pc != RETURN_TO) __builtin_trap();
    fuzz_check_scratch();
    return 0;
}
