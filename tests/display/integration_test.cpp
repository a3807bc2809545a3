// The display driven through the chipset's own register file and per-line
// driver: the processor writes colours through the bank and LOCT bits, the
// copper loads the screen every frame and switches mode at a line.
#include <gtest/gtest.h>

#include "chipset/copper.h"
#include "chipset/state.h"
#include "display_rig.h"

using namespace rig;

namespace {

void put_copper(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) poke16(address, w), address += 2;
}

TEST(Integration, CopperSplitScreenThroughTheRegisterFile) {
    reset();
    chipset::state->copper.pc = 0, chipset::state->copper.h = 0,
    chipset::state->copper.waiting = chipset::state->copper.stopped = 0;
    chipset::state->beam.total_lines = 0;
    bus::clock->line_cck_base = 0;
    // Colours through the register file: all 32, high nibbles then LOCT.
    Lcg r{42};
    uint32_t want_palette[32];
    for (int n = 0; n < 32; ++n) {
        const uint32_t c = r.next() & 0xFFFFFF;
        want_palette[n] = c;
        custom_w16(0x106, 0x0000);
        custom_w16(0x180 + 2 * uint32_t(n), (c >> 12 & 0xF00) | (c >> 8 & 0xF0) | (c >> 4 & 0xF));
        custom_w16(0x106, 0x0200);
        custom_w16(0x180 + 2 * uint32_t(n), (c >> 8 & 0xF00) | (c >> 4 & 0xF0) | (c & 0xF));
    }
    for (int n = 0; n < 32; ++n)
        ASSERT_EQ(chipset::state->display.palette[n], want_palette[n]) << n;

    // A DIWHIGH left from earlier is cancelled by the DIWSTRT/DIWSTOP writes.
    custom_w16(0x1E4, 0x0000);
    const uint32_t planes = 0x20000;
    fill_random(planes, 6 * 0x4000, 9);
    put_copper(0x1000, {0x0100, 0x6200, 0x0102, 0x0000, 0x0104, 0x0000, 0x0106, 0x0000, 0x010C, 0x0000,
                        0x01E4, 0x0000, 0x008E, 0x2C81, 0x0090, 0x2CC1, 0x0092, 0x0038, 0x0094, 0x00D0,
                        0x0108, 0x0000, 0x010A, 0x0000});
    uint32_t at = 0x1000 + 24 * 2;
    for (uint32_t p = 0; p < 6; ++p) {
        const uint32_t a = planes + 0x4000 * p;
        put_copper(at, {uint16_t(0x00E0 + 4 * p), uint16_t(a >> 16), uint16_t(0x00E2 + 4 * p), uint16_t(a)});
        at += 8;
    }
    // From line 0x80 on: HAM6 and a new colour 0.
    put_copper(at, {0x8001, 0xFFFE, 0x0100, 0x6A00, 0x0180, 0x0123, 0xFFFF, 0xFFFE});
    custom_w16(0x080, 0x0000);
    custom_w16(0x082, 0x1000);
    custom_w16(0x096, 0x8380);   // DMAEN, BPLEN, COPEN

    for (int frame = 0; frame < 2; ++frame) {
        custom_w16(0x180, 0x0FFF);   // the copper changes colour 0 late in the frame; restore it
        for (int line = 0; line < 313; ++line) {
            bus::clock->line_cycles_done = 0;
            chipset_line(line);
        }
    }
    EXPECT_EQ(chipset::state->regs.diwhigh_valid, 0);
    EXPECT_EQ(chipset_cop1_bpl1pt(), planes);

    Screen s{.g = 1, .planes = 6, .words = 20, .fetch_column = 82, .vstart = 44, .vstop = 300, .hstart = 129,
             .hstop = 449, .base = {planes, planes + 0x4000, planes + 0x8000, planes + 0xC000, planes + 0x10000,
                                    planes + 0x14000}};
    std::vector<uint32_t> want(FB_COLS);
    std::vector<uint8_t> marker(FB_COLS);
    int mismatches = 0;
    for (int line = 26; line < 313 && mismatches < 5; ++line) {
        s.kind = line < 0x80 ? Screen::HalfBrite : Screen::Ham6;
        const uint32_t saved = chipset::state->display.palette[0];
        if (line < 0x80) chipset::state->display.palette[0] = 0xFFFFFF;
        model_row(s, line, want.data(), marker.data());
        chipset::state->display.palette[0] = saved;
        for (int x = 0; x < FB_COLS && mismatches < 5; ++x)
            if (pixel(line - 26, x) != want[x]) {
                ADD_FAILURE() << "line " << line << " column " << x << ": got " << std::hex << pixel(line - 26, x)
                              << " want " << want[x];
                ++mismatches;
            }
    }
}

}  // namespace
