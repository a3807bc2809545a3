// A 68k program booted by kvheadless installs its own level-3 handler in the
// vector table and counts vertical-blank interrupts over 100 frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;
using kv_test::quote;

namespace {

TEST(VblankProgram, CountsExactlyOneInterruptPerFrame) {
    const fs::path dir = fs::path(PROGRAM_WORK) / "vblank_counter";
    kv_test::fresh_folder(dir);
    fs::copy_file(VBLANK_COUNTER_HUNK, dir / "KVCD");
    unsetenv("KV_STDERR");
    const kv_test::ProcessResult run = kv_test::run_command(quote(KVHEADLESS) + " " + quote(dir.string()) + " 400");
    const std::string& out = run.output;
    ASSERT_NE(run.status, -1) << out;  // it exited normally
    EXPECT_EQ(run.status, 0) << out;
    EXPECT_NE(out.find("[hle] il programma e' uscito, d0=100\n"), std::string::npos) << out;
}

}  // namespace
