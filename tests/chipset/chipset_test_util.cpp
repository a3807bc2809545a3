/*
 * Puts the chipset, bus and clock globals into a known state and then moves them on under a test's
 * control. These globals outlive a single test, so a test resets them first, then places words in
 * chip memory and sets the time or runs whole lines. Results are read back from the same globals.
 * The memory helpers bypass the bus, so they have none of its side effects.
 */
#include "chipset_test_util.h"

#include <cstring>

#include "chipset/display.h"
#include "chipset/pad.h"
#include "chipset/state.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

void reset_chipset() {
    std::memset(bus::chip(), 0, CHIP_SIZE);
    std::memset(chipset::state->regs.custom, 0, sizeof chipset::state->regs.custom);
    chipset::state->regs.dmacon = chipset::state->regs.intena = chipset::state->regs.intreq =
        chipset::state->regs.adkcon = 0;
    chipset::state->regs.cop1lc = chipset::state->regs.cop2lc = 0;
    std::memset(chipset::state->regs.bplpt, 0, sizeof chipset::state->regs.bplpt);
    std::memset(chipset::state->regs.sprpt, 0, sizeof chipset::state->regs.sprpt);
    std::memset(chipset::state->regs.bltpt, 0, sizeof chipset::state->regs.bltpt);
    std::memset(chipset::state->display.palette, 0, sizeof chipset::state->display.palette);
    chipset::state->regs.diwhigh_valid = 0;
    chipset::state->beam.v = chipset::state->beam.h = 0;
    chipset::state->beam.total_lines = 0;
    chipset::state->copper.pc = 0;
    chipset::state->copper.h = 0;
    chipset::state->copper.waiting = chipset::state->copper.stopped = 0;
    chipset::state->copper.ir1 = chipset::state->copper.ir2 = 0;
    chipset::host.blit_speed = 100;
    chipset::state->blitter.end = 0;
    chipset::state->blitter.irq_pending = 0;
    chipset::state->blitter.bzero = 0;
    chipset::state->blitter.cck_this_frame = 0;
    std::memset(chipset::state->cia.unit, 0, sizeof chipset::state->cia.unit);
    // The latches start full, not at zero, so writing only the low byte 0x34 gives 0xFF34.
    for (CiaRecord& c : chipset::state->cia.unit) c.ta_latch = c.tb_latch = 0xFFFF;
    chipset::state->cia.eclk_acc = 0;
    chipset::state->pad.cd32_mode[0] = chipset::state->pad.cd32_mode[1] = 0;
    chipset::state->pad.cd32_shift[0] = chipset::state->pad.cd32_shift[1] = 0;
    pad_set(0, 0);
    pad_set(1, 0);
    bus::clock->frame_no = 0;
    bus::clock->line_cck_base = 0;
    bus::clock->line_cycles_done = 0;
}

void set_cck_in_line(uint32_t cck_into_line) {
    // A colour clock is four cycles, so 20 becomes 80. The value is not limited to one line.
    bus::clock->line_cycles_done = int32_t(cck_into_line * 4);
}

uint64_t cck_now() { return now_cck(); }

void put_words(uint32_t address, std::initializer_list<uint16_t> words) {
    // Words are stored high byte first, and the address is not checked against the end of chip
    // memory.
    for (uint16_t w : words) {
        bus::chip()[address] = uint8_t(w >> 8);
        bus::chip()[address + 1] = uint8_t(w);
        address += 2;
    }
}

uint16_t chip_word(uint32_t address) {
    return uint16_t(bus::chip()[address] << 8 | bus::chip()[address + 1]);
}

void run_lines(int first, int last) {
    for (int line = first; line <= last; ++line) {
        // Each line starts with no cycles done, whatever offset set_cck_in_line() left behind.
        bus::clock->line_cycles_done = 0;
        chipset_line(line);
    }
}

void run_frame() {
    run_lines(0, LINES_PER_FRAME - 1);
    bus::clock->frame_no += 1;
}

uint32_t row_colour(int line) {
    return chipset::output->picture[(line - 26) * FB_COLS + FB_COLS / 2];
}
