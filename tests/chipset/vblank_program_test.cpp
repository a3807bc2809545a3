// A 68k program booted by kvheadless installs its own level-3 handler in the
// vector table and counts vertical-blank interrupts over 100 frames.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(VblankProgram, CountsExactlyOneInterruptPerFrame) {
    const fs::path dir = fs::path(PROGRAM_WORK) / "vblank_counter";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(VBLANK_COUNTER_HUNK, dir / "KVCD");
    unsetenv("KV_STDERR");
    const std::string cmd = quote(KVHEADLESS) + " " + quote(dir.string()) + " 400 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("[hle] il programma e' uscito, d0=100\n"), std::string::npos) << out;
}

}  // namespace
