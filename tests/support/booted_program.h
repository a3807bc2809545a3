#pragma once
// 68k test programs booted as KVCD inside the test process: a temporary data
// folder, the program's log captured from stderr, frames run until it ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files.h"

namespace kv_test {

// Where the programs leave their results (KV_RESULTS of the 68k side).
constexpr uint32_t RESULTS = 0x1F9000;

// Result long k of the running program.
uint32_t program_result(int k);

class BootedProgram : public ::testing::Test {
protected:
    TempDir dir;
    std::string log;

    // Clears chip memory and the run flags, so that a program's end ends the run.
    void SetUp() override;
    // Ends a capture a test left open, so the next test's output is its own.
    void TearDown() override;
    // Copies hunk into the folder as KVCD and boots it with stderr captured.
    void start_hunk(const std::string& hunk);
    // Runs frames until the program ends or max_frames ran; the captured
    // output goes to log.  Returns the frames run.
    int run_until_exit(int max_frames);

private:
    bool capturing = false;
};

}  // namespace kv_test
