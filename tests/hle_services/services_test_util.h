#pragma once
// Booting the services' 68k test programs as KVCD and reading their results.
#include "booted_program.h"
#include "chipset/chipset.h"
#include "hle_test_util.h"

namespace services_test {

using namespace hle_test;

inline std::string program_path(const char* name) {
    return std::string(SERVICES_PROG_DIR) + "/services_prog_" + name + ".hunk";
}

inline uint32_t result(int k) { return kv_test::program_result(k); }

// A clean machine with the chipset and the services reset, its data folder
// a temporary one.
class ServicesMachine : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        fresh_machine(dir.str());
        chipset_init();
        services_reset();
    }
};

// A data folder with one program as KVCD, booted and run frame by frame.
class BootedProgram : public kv_test::BootedProgram {
protected:
    void SetUp() override {
#ifndef SERVICES_HAVE_PROGRAMS
        GTEST_SKIP() << "68k cross compiler not available";
#endif
        kv_test::BootedProgram::SetUp();
        bus::clock->frame_no = 0;
    }
    void start(const char* program) { start_hunk(program_path(program)); }
    // Runs frames until the program ends; returns the frames run.
    int finish(int max_frames = 100) { return run_until_exit(max_frames); }
    void expect_clean_exit() {
        EXPECT_EQ(hle::state->exited, 1) << log;
        EXPECT_EQ(hle::state->exit_status, 0) << log;
        EXPECT_EQ(result(9), 0x600Du) << log;
    }
};

}  // namespace services_test
