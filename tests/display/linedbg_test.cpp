// LINEDBG, read once on the first rendered line: a trace of lines 246-269 of
// the chosen frame. main() sets it before anything runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chipset/copper.h"
#include "chipset/state.h"
#include "debugenv/debug_environment.h"
#include "display_rig.h"

using namespace rig;

namespace {

TEST(LineDebug, TracesLines246To269OfTheChosenFrame) {
    reset();
    set(BPLCON0, 0x5200);
    set(DIWSTRT, 0x2C81);
    set(DIWSTOP, 0xF8C1);   // stops at line 248
    chipset::state->regs.dmacon = 0x0300;
    chipset::state->copper.pc = 0x12344;
    for (uint64_t f : {2u, 3u, 4u}) {
        bus::clock->frame_no = f;
        testing::internal::CaptureStderr();
        for (int line = 0; line < 313; ++line) render_line(line);
        const std::string out = testing::internal::GetCapturedStderr();
        if (f != 3) {
            EXPECT_EQ(out, "") << f;
            continue;
        }
        std::string want;
        for (int line = 246; line <= 269; ++line)
            want += "L" + std::to_string(line) + " con0=5200 vs=2c ve=f8 dma=" + (line < 248 ? "1" : "0") +
                    " cop_pc=012344\n";
        EXPECT_EQ(out, want);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LINEDBG", "3", 1);
    debug_options_load_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
