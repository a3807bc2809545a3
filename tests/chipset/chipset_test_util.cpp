#include "chipset/pad.h"
#include "chipset_test_util.h"

#include <cstring>

#include "chipset/display.h"
#include "hle/hle.h"
#include "machine/scheduler.h"

void reset_chipset() {
    std::memset(bus::chip(), 0, CHIP_SIZE);
    std::memset(custom, 0, sizeof custom);
    dmacon = intena = intreq = adkcon = 0;
    cop1lc = cop2lc = 0;
    std::memset(bplpt, 0, sizeof bplpt);
    std::memset(sprpt, 0, sizeof sprpt);
    std::memset(bltpt, 0, sizeof bltpt);
    std::memset(palette, 0, sizeof palette);
    diwhigh_valid = 0;
    beam_v = beam_h = 0;
    total_lines = 0;
    cop_pc = 0;
    cop_h = 0;
    cop_waiting = cop_stopped = 0;
    cop_ir1 = cop_ir2 = 0;
    blit_speed = 100;
    blit_end = 0;
    blit_irq_pending = 0;
    bzero_flag = 0;
    stat_blit_cck_frame = 0;
    std::memset(cia, 0, sizeof cia);
    for (CiaRecord& c : cia) c.ta_latch = c.tb_latch = 0xFFFF;
    eclk_acc = 0;
    cd32_mode[0] = cd32_mode[1] = 0;
    cd32_shift[0] = cd32_shift[1] = 0;
    pad_set(0, 0);
    pad_set(1, 0);
    bus::clock->frame_no = 0;
    bus::clock->line_cck_base = 0;
    bus::clock->line_cycles_done = 0;
}

void set_cck_in_line(uint32_t cck_into_line) {
    bus::clock->line_cycles_done = int32_t(cck_into_line * 4);
}

uint64_t cck_now() { return now_cck(); }

void put_words(uint32_t address, std::initializer_list<uint16_t> words) {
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
        bus::clock->line_cycles_done = 0;
        chipset_line(line);
    }
}

void run_frame() {
    run_lines(0, LINES_PER_FRAME - 1);
    bus::clock->frame_no += 1;
}

uint32_t row_colour(int line) { return fb[(line - 26) * FB_COLS + FB_COLS / 2]; }
