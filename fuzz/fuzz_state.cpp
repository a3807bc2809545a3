// A whole state file loaded into a freshly booted machine, then one frame
// when it was accepted.  At start-up an empty corpus folder gets a real
// saved state of the busy machine (about 2.6 MB; run with a max_len above
// that).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "machine/state_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_data_folder(fuzz_seed_program());
    fuzz_boot();
    fuzz_frames(20);
    const std::vector<uint8_t> seed = fuzz_save_state();
    fuzz_seed_corpus(*argc, *argv, "busy-machine.kvs", seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_boot();
    if (machine_state_load_bytes({data, size})) fuzz_frames(1);
    fuzz_check_scratch();
    return 0;
}
