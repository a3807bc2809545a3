/*
 * Steps a 68k program frame by frame on cleared chip memory; start_hunk opens the stderr capture
 * that run_until_exit closes, so call them in pairs.
 */
#include "booted_program.h"

#include <cstring>

#include "bus/bus.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

namespace kv_test {

// Longs lie four bytes apart: k = 3 reads 0x1F900C.
uint32_t program_result(int k) { return mem_r32(RESULTS + 4 * uint32_t(k)); }

void BootedProgram::SetUp() {
    std::memset(bus::chip(), 0, CHIP_SIZE);
    hle_keep_running = 1;
    hle::state->exited = 0;
    hle_savedir[0] = 0;
    verbose = 0;
}

void BootedProgram::TearDown() {
    if (capturing) log = testing::internal::GetCapturedStderr();
    capturing = false;
}

void BootedProgram::start_hunk(const std::string& hunk) {
    fs::copy_file(hunk, dir.path / "KVCD", fs::copy_options::overwrite_existing);
    // Begins before core_start so that boot output reaches log too.
    testing::internal::CaptureStderr();
    capturing = true;
    core_start(dir.str().c_str());
}

int BootedProgram::run_until_exit(int max_frames) {
    int n = 0;
    // A return of max_frames can also mean an exit during the last frame.
    while (!hle::state->exited && n < max_frames) {
        run_frames(1);
        ++n;
    }
    log = testing::internal::GetCapturedStderr();
    capturing = false;
    return n;
}

}  // namespace kv_test
