// A hunk file booted as KVCD for two frames, then loaded once more into the
// running machine as LoadSeg loads a module.  Whatever the file holds, the
// loader refuses it or places it inside chip memory, the program runs without
// touching host memory outside the machine, and nothing appears outside the
// data folder.
#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "hle/hle_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_data_folder({data, size});
    fuzz_boot();
    fuzz_frames(2);
    uint32_t entry = 0;
    hle_loadseg_file((fuzz_data_dir() + "/KVCD").c_str(), &entry);
    fuzz_check_scratch();
    return 0;
}
