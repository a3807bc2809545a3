#pragma once
// Booting the services' 68k test programs as KVCD and reading their results.
#include "hle_test_util.h"

namespace services_test {

using namespace hle_test;

inline std::string program_path(const char* name) {
    return std::string(SERVICES_PROG_DIR) + "/services_prog_" + name + ".hunk";
}

inline uint32_t result(int k) { return mem_r32(0x1F9000 + 4 * uint32_t(k)); }

// A data folder with one program as KVCD, booted and run frame by frame.
class BootedProgram : public ::testing::Test {
protected:
    TempDir dir;
    std::string log;
    bool capturing = false;

    void SetUp() override {
#ifndef SERVICES_HAVE_PROGRAMS
        GTEST_SKIP() << "68k cross compiler not available";
#endif
        std::memset(chip, 0, sizeof chip);
        hle_keep_running = 1;
        hle_exited = 0;
        hle_savedir[0] = 0;
        verbose = 0;
        frame_no = 0;
    }
    void TearDown() override {
        if (capturing) log = testing::internal::GetCapturedStderr();
    }
    void start(const char* program) {
        fs::copy_file(program_path(program), dir.path / "KVCD", fs::copy_options::overwrite_existing);
        testing::internal::CaptureStderr();
        capturing = true;
        core_start(dir.str().c_str());
    }
    // Runs frames until the program ends; returns the frames run.
    int finish(int max_frames = 100) {
        int n = 0;
        while (!hle_exited && n < max_frames) {
            run_frames(1);
            ++n;
        }
        log = testing::internal::GetCapturedStderr();
        capturing = false;
        return n;
    }
    void expect_clean_exit() {
        EXPECT_EQ(hle_exited, 1) << log;
        EXPECT_EQ(hle_exit_status, 0) << log;
        EXPECT_EQ(result(9), 0x600Du) << log;
    }
};

}  // namespace services_test
