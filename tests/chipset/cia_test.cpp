// The CIAs' registers, timers, time of day and interrupt control, and the
// CD32 pad's serial protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chipset/pad.h"
#include "chipset/state.h"
#include "chipset_test_util.h"
#include "hle/hle.h"

namespace {

// The two bases differ in their lowest bit as well: CIA-A answers at odd addresses and CIA-B at
// even ones.
constexpr uint32_t CIAA = 0xBFE001, CIAB = 0xBFD000;
// Registers lie 0x100 apart, so ICR, number 13, of CIA-A is at 0xBFED01.
uint32_t reg(uint32_t base, int n) { return base + uint32_t(n) * 0x100; }
// The order is the register number that reg() multiplies, so nothing may be inserted or moved. R11
// holds the place of register 11.
enum { PRA, PRB, DDRA, DDRB, TALO, TAHI, TBLO, TBHI, TODLO, TODMID, TODHI, R11, SDR, ICR, CRA, CRB };

class Cia : public ::testing::Test {
protected:
    void SetUp() override { reset_chipset(); }
    // Runs timer steps for whole lines and collects ICR reads of one CIA.
    std::vector<uint8_t> timer_lines(uint32_t base, int lines) {
        std::vector<uint8_t> icr;
        for (int i = 0; i < lines; ++i) {
            cia_timers_line();
            // Reading ICR clears it, so each entry holds only what happened in its own line. Two
            // underflows in one line still give a single bit, so tests that count them choose
            // periods longer than a line.
            icr.push_back(uint8_t(cia_r8(reg(base, ICR))));
        }
        return icr;
    }
    static int count_bit(const std::vector<uint8_t>& icr, uint8_t bit) {
        int n = 0;
        for (uint8_t v : icr) n += (v & bit) ? 1 : 0;
        return n;
    }
    // E-clock ticks that pass in the first n lines.
    static int64_t ticks_in(int lines) { return int64_t(std::floor(lines * ECLK_PER_LINE + 1e-9)); }
};

TEST_F(Cia, AddressDecoding) {
    struct Case {
        uint32_t address;
        int which;  // -1: neither
        int reg;
    };
    // CIA-A is chosen when address bit 12 is clear and the address is odd, CIA-B when bit 13 is
    // clear and it is even. Bits 8 to 11 give the register and the rest are ignored, so 0xBFE0FF
    // is still register 0. 0xBFF000 has both select bits set, and 0xBFE000 picks CIA-A at an even
    // address, so neither answers.
    const Case cases[] = {
        {0xBFE001, CIA_A, 0}, {0xBFE101, CIA_A, 1}, {0xBFEE01, CIA_A, 14}, {0xBFEF01, CIA_A, 15},
        {0xBFD000, CIA_B, 0}, {0xBFD100, CIA_B, 1}, {0xBFDF00, CIA_B, 15},
        {0xBF0001, CIA_A, 0}, {0xBFC000, CIA_B, 0}, {0xBFE0FF, CIA_A, 0},
        {0xBFF000, -1, 0}, {0xBFF001, -1, 0}, {0xBFE000, -1, 0}, {0xBFD001, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        reset_chipset();
        cia_w8(c.address, 0x5A);  // PRA, PRB ... : watch which byte of which record changes
        // The first four bytes of a record lie in the order of registers 0 to 3, so the index of
        // the changed byte is the register number.
        const uint8_t* a = &chipset::state->cia.unit[CIA_A].pra;
        const uint8_t* b = &chipset::state->cia.unit[CIA_B].pra;
        int changed_a = -1, changed_b = -1;
        for (int i = 0; i < 4; ++i) {
            if (a[i] == 0x5A) changed_a = i;
            if (b[i] == 0x5A) changed_b = i;
        }
        if (c.which < 0) {
            EXPECT_EQ(mem_r8(c.address), 0xFFu);
            EXPECT_EQ(cia_r8(c.address), 0xFFu);
            EXPECT_EQ(changed_a, -1);
            EXPECT_EQ(changed_b, -1);
        } else if (c.reg < 4) {
            EXPECT_EQ(c.which == CIA_A ? changed_a : changed_b, c.reg);
            EXPECT_EQ(c.which == CIA_A ? changed_b : changed_a, -1);
        } else {
            // Bit 4 of a control register is a load command and is not stored, so 0x5A reads back
            // as 0x4A. The record was just reset, so ORing both registers gives whichever was
            // written.
            EXPECT_EQ(chipset::state->cia.unit[c.which].cra | chipset::state->cia.unit[c.which].crb,
                      0x5A & 0xEF);
        }
    }
    // The bus forwards the 24-bit address.
    mem_w8(0x01BFD300, 0x77);
    // The top address byte is dropped, which leaves 0xBFD300, register 3 of CIA-B.
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].ddrb, 0x77);
    EXPECT_EQ(mem_r8(0xBFD300), 0x77u);
}

TEST_F(Cia, PortReads) {
    CiaRecord& a = chipset::state->cia.unit[CIA_A];
    a.pra = 0xFF;
    // Each port bit reads the output latch where its direction bit is 1 and the input pin where it
    // is 0. The expected values below combine the two.
    a.ddra = 0x03;
    EXPECT_EQ(cia_r8(reg(CIAA, PRA)), 0xFFu);
    a.pra = 0x02;
    EXPECT_EQ(cia_r8(reg(CIAA, PRA)), 0xFEu) << "bits 0-1 follow the output latch";
    a.ddra = 0x00;
    // As inputs, bits 0 and 1 of this port read 0, while the other lines read 1 when nothing pulls
    // them down.
    EXPECT_EQ(cia_r8(reg(CIAA, PRA)), 0xFCu);
    // Red pulls its line low, so pressing it clears a bit: 0xFC becomes 0xBC, and 0x3C once the
    // pad on port 1 joins in.
    pad_set(0, 1u << 22);
    EXPECT_EQ(cia_r8(reg(CIAA, PRA)), 0xBCu) << "red on port 0 is bit 6";
    pad_set(1, 1u << 22);
    EXPECT_EQ(cia_r8(reg(CIAA, PRA)), 0x3Cu);
    // This mask holds all buttons and directions except bit 22, so none of the others may reach
    // the fire lines.
    pad_set(0, 0x00BF000F);
    pad_set(1, 0x00BF000F);  // everything but red
    EXPECT_EQ(cia_r8(reg(CIAA, PRA)), 0xFCu);

    CiaRecord& b = chipset::state->cia.unit[CIA_B];
    b.ddra = 0xF0;
    b.pra = 0x50;
    // The upper four bits are outputs and give the 5 of the latch; the lower four are inputs and
    // give F.
    EXPECT_EQ(cia_r8(reg(CIAB, PRA)), 0x5Fu) << "inputs read 1";
    b.ddrb = 0x0F;
    b.prb = 0x05;
    EXPECT_EQ(cia_r8(reg(CIAB, PRB)), 0xF5u);
    a.ddrb = 0xFF;
    a.prb = 0x12;
    EXPECT_EQ(cia_r8(reg(CIAA, PRB)), 0x12u);
    EXPECT_EQ(cia_r8(reg(CIAB, DDRA)), 0xF0u);
    EXPECT_EQ(cia_r8(reg(CIAB, DDRB)), 0x0Fu);
    cia_w8(reg(CIAB, SDR), 0x99);
    EXPECT_EQ(cia_r8(reg(CIAB, SDR)), 0x99u);
    EXPECT_EQ(cia_r8(reg(CIAB, R11)), 0u);
}

TEST_F(Cia, ContinuousTimerUnderflowsEveryLatchPlusOneTicks) {
    // With bit 7 set, a write to ICR enables the sources named in the low bits, here timer A.
    cia_w8(reg(CIAA, ICR), 0x81);
    cia_w8(reg(CIAA, TALO), 0xFF);
    cia_w8(reg(CIAA, TAHI), 0x00);  // stopped: loads the counter
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].ta, 0x00FF);
    cia_w8(reg(CIAA, CRA), 0x01);
    const std::vector<uint8_t> icr = timer_lines(CIAA, 100);
    // A line is about 45.4 ticks, so 100 lines are 4540 ticks. With latch 255 the period is 256,
    // which gives 17 underflows.
    EXPECT_EQ(count_bit(icr, 0x01), ticks_in(100) / 256);
    EXPECT_EQ(count_bit(icr, 0x80), ticks_in(100) / 256) << "enabled: bit 7 with each";
    // The first underflow comes in the sixth line (256 ticks, 5.6 lines).
    EXPECT_EQ(icr[4], 0);
    EXPECT_EQ(icr[5], 0x81);
    EXPECT_EQ(chipset::state->regs.intreq & INTF_PORTS, INTF_PORTS);
    // 17 periods use 4352 of the 4540 ticks. The other 188 have counted down from 255, leaving 67.
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].ta, uint16_t(255 - ticks_in(100) % 256));
}

TEST_F(Cia, OneShotTimerUnderflowsOnceAndStops) {
    cia_w8(reg(CIAB, TALO), 0xFF);
    // One-shot mode has to be set before the high byte is written, because that write starts the
    // timer only in this mode.
    cia_w8(reg(CIAB, CRA), 0x08);   // one-shot, stopped
    cia_w8(reg(CIAB, TAHI), 0x00);  // loads and starts it
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].cra, 0x09);
    // 30 lines are 1362 ticks, enough for five periods of 256, so a single underflow shows that
    // the timer really stopped.
    const std::vector<uint8_t> icr = timer_lines(CIAB, 30);
    EXPECT_EQ(count_bit(icr, 0x01), 1);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].cra & 0x01, 0);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].ta, 0x00FF) << "reloaded from the latch";
    EXPECT_EQ(chipset::state->regs.intreq & INTF_EXTER, 0) << "masked: no interrupt";
}

TEST_F(Cia, TimerHighByteWrites) {
    struct Case {
        uint8_t control;
        bool loads;
        uint8_t control_after;
    };
    // The high-byte write loads the counter in every state except running continuously, and in
    // one-shot mode it also sets the start bit.
    const Case cases[] = {
        {0x00, true, 0x00},   // stopped
        {0x01, false, 0x01},  // running continuously: latch only
        {0x08, true, 0x09},   // one-shot: loads and starts
        {0x09, true, 0x09},   // one-shot running: loads again
    };
    for (int timer = 0; timer < 2; ++timer)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "timer " << timer << " control " << int(c.control));
            reset_chipset();
            CiaRecord& r = chipset::state->cia.unit[CIA_A];
            (timer ? r.crb : r.cra) = c.control;
            (timer ? r.tb : r.ta) = 0x1111;
            cia_w8(reg(CIAA, timer ? TBLO : TALO), 0x34);
            // The low byte changes only the latch, whose high byte is still 0xFF from the reset.
            // The counter keeps 0x1111 until the high byte arrives.
            EXPECT_EQ(timer ? r.tb_latch : r.ta_latch, 0xFF34);
            cia_w8(reg(CIAA, timer ? TBHI : TAHI), 0x12);
            EXPECT_EQ(timer ? r.tb_latch : r.ta_latch, 0x1234);
            EXPECT_EQ(timer ? r.tb : r.ta, c.loads ? 0x1234 : 0x1111);
            EXPECT_EQ(timer ? r.crb : r.cra, c.control_after);
            // Reads return the counter, not the latch, so a timer that was not loaded still shows
            // 0x11 in both bytes.
            EXPECT_EQ(cia_r8(reg(CIAA, timer ? TBLO : TALO)), c.loads ? 0x34u : 0x11u);
            EXPECT_EQ(cia_r8(reg(CIAA, timer ? TBHI : TAHI)), c.loads ? 0x12u : 0x11u);
        }
}

TEST_F(Cia, ControlLoadBitLoadsAndIsNotStored) {
    CiaRecord& r = chipset::state->cia.unit[CIA_B];
    r.ta_latch = 0x0ABC;
    r.tb_latch = 0x0DEF;
    // 0x11 is load plus start, and 0x19 adds one-shot. Only the load bit disappears from what is
    // read back.
    cia_w8(reg(CIAB, CRA), 0x11);
    cia_w8(reg(CIAB, CRB), 0x19);
    EXPECT_EQ(r.ta, 0x0ABC);
    EXPECT_EQ(r.tb, 0x0DEF);
    EXPECT_EQ(cia_r8(reg(CIAB, CRA)), 0x01u);
    EXPECT_EQ(cia_r8(reg(CIAB, CRB)), 0x09u);
}

TEST_F(Cia, TimerBCountsTimerAUnderflows) {
    // Latches 9 and 1: A underflows every 10 ticks, B every second A underflow.
    cia_w8(reg(CIAA, TALO), 9);
    cia_w8(reg(CIAA, TAHI), 0);
    cia_w8(reg(CIAA, TBLO), 1);
    cia_w8(reg(CIAA, TBHI), 0);
    cia_w8(reg(CIAA, CRA), 0x01);
    // Bit 6 makes timer B count underflows of timer A. Starting A first loses nothing, because
    // time moves only in cia_timers_line().
    cia_w8(reg(CIAA, CRB), 0x41);
    for (int lines = 1; lines <= 40; ++lines) {
        cia_timers_line();
        const int64_t ticks = ticks_in(lines);
        // Several underflows fit into one line here, so the test follows the counters. After two
        // lines, 90 ticks, A has underflowed nine times and is back at 9, and B stands at 1 - 9 %
        // 2 = 0.
        ASSERT_EQ(chipset::state->cia.unit[CIA_A].ta, 9 - ticks % 10) << lines;
        ASSERT_EQ(chipset::state->cia.unit[CIA_A].tb, 1 - (ticks / 10) % 2) << lines;
    }
    // With at most one underflow per line the interrupt bits can be counted.
    reset_chipset();
    // A period of 100 ticks is longer than a line. 300 lines are 13,620 ticks, so A underflows 136
    // times and B, at every second one, 68 times.
    cia_w8(reg(CIAA, TALO), 99);
    cia_w8(reg(CIAA, TAHI), 0);
    cia_w8(reg(CIAA, TBLO), 1);
    cia_w8(reg(CIAA, TBHI), 0);
    cia_w8(reg(CIAA, CRA), 0x01);
    cia_w8(reg(CIAA, CRB), 0x41);
    std::vector<uint8_t> icr = timer_lines(CIAA, 300);
    EXPECT_EQ(count_bit(icr, 0x01), ticks_in(300) / 100);
    EXPECT_EQ(count_bit(icr, 0x02), ticks_in(300) / 200);
    // Any other input mode counts E-clock ticks; a stopped timer A counts nothing.
    for (uint8_t mode : {uint8_t(0x01), uint8_t(0x21), uint8_t(0x61)}) {
        reset_chipset();
        cia_w8(reg(CIAA, TBLO), 199);
        cia_w8(reg(CIAA, TBHI), 0);
        cia_w8(reg(CIAA, CRB), mode);
        // Timer A is not running here, so B can reach an underflow every 200 ticks only by
        // counting the clock itself.
        EXPECT_EQ(count_bit(timer_lines(CIAA, 300), 0x02), ticks_in(300) / 200) << int(mode);
    }
    reset_chipset();
    // With a zero latch B would underflow on every count it received, so even one stray count
    // would show.
    cia_w8(reg(CIAA, TBLO), 0);
    cia_w8(reg(CIAA, TBHI), 0);
    cia_w8(reg(CIAA, CRB), 0x41);
    EXPECT_EQ(count_bit(timer_lines(CIAA, 10), 0x02), 0);
}

// A latch of 0 is a period of one tick, the shortest there is. A underflows on each tick and B on
// each underflow of A, so both reload to 0 every time and must end there.
TEST_F(Cia, ZeroLatchUnderflowsEveryTick) {
    cia_w8(reg(CIAB, TALO), 0);
    cia_w8(reg(CIAB, TAHI), 0);
    cia_w8(reg(CIAB, TBLO), 0);
    cia_w8(reg(CIAB, TBHI), 0);
    cia_w8(reg(CIAB, CRA), 0x01);
    cia_w8(reg(CIAB, CRB), 0x41);
    timer_lines(CIAB, 10);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].ta, 0);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tb, 0);
}

TEST_F(Cia, EclockFractionCarriesAcrossLines) {
    // One second of lines: 710,514 ticks, not the 704,250 of 45 whole ticks per line.
    cia_w8(reg(CIAA, TALO), 0xFF);
    // The full latch gives a period of 65,536 ticks, far longer than a line, so no underflow is
    // missed in the count.
    cia_w8(reg(CIAA, TAHI), 0xFF);
    cia_w8(reg(CIAA, CRA), 0x01);
    const int lines = 313 * 50;
    const int underflows = count_bit(timer_lines(CIAA, lines), 0x01);
    // The total is rebuilt from whole periods plus what the counter has lost since its last
    // reload: 10 * 65536 + 55,154 = 710,514.
    const int64_t counted =
        int64_t(underflows) * 65536 + (0xFFFF - chipset::state->cia.unit[CIA_A].ta);
    EXPECT_EQ(counted, 710514);
    EXPECT_EQ(counted, ticks_in(lines));
    // A carry no line step can produce (from a damaged state file) is dropped, not run.
    chipset::state->cia.eclk_acc = 1e300;
    cia_timers_line();
    // What remains after a line is the unfinished part of a tick, so it must lie from 0 up to but
    // not including 1.
    EXPECT_GE(chipset::state->cia.eclk_acc, 0.0);
    EXPECT_LT(chipset::state->cia.eclk_acc, 1.0);
}

TEST_F(Cia, InterruptControl) {
    // A source is recorded even when its mask bit is clear; the mask only decides whether bit 7
    // and the INTREQ bit follow.
    cia_int(CIA_A, 0x01);
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].icr_data, 0x01) << "masked: no bit 7";
    EXPECT_EQ(chipset::state->regs.intreq, 0);
    cia_w8(reg(CIAA, ICR), 0x81);   // enabling a pending source raises it at once
    EXPECT_EQ(chipset::state->cia.unit[CIA_A].icr_data, 0x81);
    EXPECT_EQ(chipset::state->regs.intreq, INTF_PORTS);
    EXPECT_EQ(cia_r8(reg(CIAA, ICR)), 0x81u);
    EXPECT_EQ(cia_r8(reg(CIAA, ICR)), 0x00u) << "a read clears";
    EXPECT_EQ(chipset::state->regs.intreq, INTF_PORTS) << "INTREQ is the program's to clear";

    // Bit 7 chooses between setting and clearing. 0x86 sets mask bits 1 and 2, and the later 0x02
    // clears bit 1 and leaves bit 2 alone.
    cia_w8(reg(CIAB, ICR), 0x86);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].icr_mask, 0x06);
    cia_w8(reg(CIAB, ICR), 0x02);   // clears mask bit 1
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].icr_mask, 0x04);
    cia_int(CIA_B, 0x02);
    EXPECT_EQ(chipset::state->regs.intreq & INTF_EXTER, 0);
    cia_int(CIA_B, 0x04);
    EXPECT_EQ(chipset::state->regs.intreq & INTF_EXTER, INTF_EXTER);
    // The masked source 0x02 was recorded too, so the read returns both sources plus bit 7.
    EXPECT_EQ(cia_r8(reg(CIAB, ICR)), 0x86u);
    // This enables both CIA interrupts and the master bit. PORTS is still pending from the first
    // half at level 2 and EXTER is at level 6; the higher one wins.
    chipset::state->regs.intena = 0x6008;
    EXPECT_EQ(chipset_ipl(), 6);
}

TEST_F(Cia, TimeOfDayLatchAndWrites) {
    chipset::state->cia.unit[CIA_A].tod = 0x0123FF;
    // Reading the high byte freezes a copy of all three bytes, so a program that reads high,
    // middle, low gets one consistent time even if a tick falls in between.
    EXPECT_EQ(cia_r8(reg(CIAA, TODHI)), 0x01u);
    cia_tod_tick(CIA_A);  // 0x012400
    EXPECT_EQ(cia_r8(reg(CIAA, TODMID)), 0x23u) << "from the latch";
    EXPECT_EQ(cia_r8(reg(CIAA, TODLO)), 0xFFu);
    EXPECT_EQ(cia_r8(reg(CIAA, TODMID)), 0x24u) << "a TODLO read releases the latch";
    EXPECT_EQ(cia_r8(reg(CIAA, TODLO)), 0x00u);

    chipset::state->cia.unit[CIA_B].tod = 0xFFFFFF;
    cia_tod_tick(CIA_B);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tod, 0u) << "wraps at 2^24";
    // Each write replaces only its own byte, which is why writing 0x01 to the high byte later
    // leaves 0xCDEF in place.
    cia_w8(reg(CIAB, TODHI), 0xAB);
    cia_w8(reg(CIAB, TODMID), 0xCD);
    cia_w8(reg(CIAB, TODLO), 0xEF);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tod, 0xABCDEFu);
    cia_w8(reg(CIAB, TODHI), 0x01);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tod, 0x01CDEFu);
    run_lines(5, 6);
    EXPECT_EQ(chipset::state->cia.unit[CIA_B].tod, 0x01CDF1u) << "CIA-B counts lines";
}

// ---- the CD32 pad ---------------------------------------------------------

constexpr uint32_t RIGHT = 1, LEFT = 2, DOWN = 4, UP = 8;
// The buttons occupy bits 17 to 23 and the directions bits 0 to 3, so 0x00FE000F means everything
// held.
constexpr uint32_t PLAY = 1u << 17, REVERSE = 1u << 18, FORWARD = 1u << 19, GREEN = 1u << 20;
constexpr uint32_t YELLOW = 1u << 21, RED = 1u << 22, BLUE = 1u << 23;

// Reads a pad the way a game does: shift mode on POTGO, then a data-line read
// before each clock pulse on the port's fire line.
std::vector<int> read_pad(int port, int reads) {
    // Each port has its own fire line in PRA and its own data line in POTGOR; mixing them up would
    // clock one pad and read the other.
    const uint8_t fire = port ? 0x80 : 0x40;
    const uint16_t data_bit = port ? 0x4000 : 0x0400;
    std::vector<int> pressed;
    custom_w16(0x034, port ? 0x2000 : 0x0200);
    // The fire line must be an output, otherwise writes to PRA do not clock the pad.
    cia_w8(reg(CIAA, DDRA), fire | 0x03);
    for (int i = 0; i < reads; ++i) {
        // The data line is low for a pressed button. Position 0 is already on the line when the
        // mode starts, so the read comes before the clock pulse; the other order would skip blue.
        pressed.push_back((custom_r16(0x016) & data_bit) ? 0 : 1);
        cia_w8(reg(CIAA, PRA), 0x03);         // fire line low
        cia_w8(reg(CIAA, PRA), fire | 0x03);  // rising edge: next position
    }
    // Leaving the mode matters for the next call, because the position goes back to 0 only when
    // the mode is entered again.
    custom_w16(0x034, 0x0000);
    return pressed;
}

TEST_F(Cia, PadReportsEachButtonAtItsShiftPosition) {
    struct Case {
        uint32_t buttons;
        std::vector<int> expected;  // positions 0-11, 1 = reads as pressed
    };
    // Positions 0 to 6 are blue, red, yellow, green, forward, reverse and play. From position 7 on
    // the values do not depend on the buttons: 8 reads as pressed and the others as released.
    // Directions never appear in this stream.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {RED, {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {BLUE, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {YELLOW, {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {GREEN, {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
        {FORWARD, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {REVERSE, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
        {PLAY, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
        {RED | BLUE | PLAY | UP | LEFT, {1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
        {0x00FE000F, {1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0}},
        {RIGHT | DOWN, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (int port = 0; port < 2; ++port)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "port " << port << " buttons " << std::hex << c.buttons);
            reset_chipset();
            pad_set(port, c.buttons);
            pad_set(port ^ 1, 0x00FE000F);  // the other pad must not leak in
            EXPECT_EQ(read_pad(port, 12), c.expected);
        }
}

TEST_F(Cia, PadDataLineOutsideShiftModeIsBlue) {
    struct Case {
        uint32_t pad0, pad1;
        uint16_t potgor;
    };
    // Blue clears bit 10 for port 0 and bit 14 for port 1: 0xFF00 becomes 0xFB00 or 0xBF00. No
    // other button shows here.
    const Case cases[] = {
        {0, 0, 0xFF00}, {BLUE, 0, 0xFB00}, {0, BLUE, 0xBF00}, {BLUE, BLUE, 0xBB00},
        {RED | PLAY, RED | GREEN | UP, 0xFF00},
    };
    for (const Case& c : cases) {
        pad_set(0, c.pad0);
        pad_set(1, c.pad1);
        EXPECT_EQ(custom_r16(0x016), c.potgor) << std::hex << c.pad0 << " " << c.pad1;
    }
}

TEST_F(Cia, PadClockNeedsShiftModeAnOutputLineAndARisingEdge) {
    pad_set(1, RED);
    // A lambda, so that every check reads the current position, not a copy taken at the start.
    auto position = [] { return chipset::state->pad.cd32_shift[1]; };
    custom_w16(0x034, 0x2000);
    cia_w8(reg(CIAA, PRA), 0x00);
    cia_w8(reg(CIAA, PRA), 0x80);
    EXPECT_EQ(position(), 0) << "fire line still an input";
    cia_w8(reg(CIAA, DDRA), 0x80);
    // The latch already holds 0x80 from the write made while the line was an input. Turning it
    // into an output and writing the same value again is not an edge.
    cia_w8(reg(CIAA, PRA), 0x80);
    EXPECT_EQ(position(), 0) << "no edge: already high";
    cia_w8(reg(CIAA, PRA), 0x00);
    EXPECT_EQ(position(), 0) << "a falling edge does not count";
    cia_w8(reg(CIAA, PRA), 0x80);
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(custom_r16(0x016) & 0x4000, 0u) << "position 1: red, pressed";
    cia_w8(reg(CIAA, PRA), 0x40);  // port 0's line: port 0 is not in shift mode
    // Bit 7 fell with the previous write and rises again here, which moves port 1 on to position
    // 2.
    cia_w8(reg(CIAA, PRA), 0xC0);
    EXPECT_EQ(position(), 2);
    EXPECT_EQ(chipset::state->pad.cd32_shift[0], 0);

    custom_w16(0x034, 0x2000);  // staying in the mode keeps the position
    EXPECT_EQ(position(), 2);
    // 0x3000 keeps pin 5 an output but drives it high. The mode needs an output that is low, as
    // with 0x2000.
    custom_w16(0x034, 0x3000);  // pin 5 released: the mode ends
    EXPECT_EQ(chipset::state->pad.cd32_mode[1], 0);
    cia_w8(reg(CIAA, PRA), 0x00);
    cia_w8(reg(CIAA, PRA), 0x80);
    EXPECT_EQ(position(), 2) << "no clocking outside the mode";
    custom_w16(0x034, 0x2000);  // entering again starts at position 0
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(custom_r16(0x016) & 0x4000, 0x4000u) << "position 0: blue, released";

    // Both ports can be in shift mode at once.
    custom_w16(0x034, 0x2200);
    EXPECT_EQ(chipset::state->pad.cd32_mode[0] + chipset::state->pad.cd32_mode[1], 2);
    // Bit 8 drives the line of port 0 high and ends its mode, while port 1 keeps its setting, so
    // the two ports are judged separately.
    custom_w16(0x034, 0x2300);
    EXPECT_EQ(chipset::state->pad.cd32_mode[0], 0);
    EXPECT_EQ(chipset::state->pad.cd32_mode[1], 1);
}

TEST_F(Cia, PadPositionFromAStateFileIsRangeChecked) {
    // With everything held, a bad position that was mapped onto a real button would read as
    // pressed.
    pad_set(1, 0x00FE000F);
    custom_w16(0x034, 0x2000);
    // The valid positions run from 0 to 8, so -1 and 9 are the nearest values outside, and the
    // large ones would reach far beyond any table. All of them must read as released.
    for (int bad : {-1, -1000000, 9, 12345678}) {
        chipset::state->pad.cd32_shift[1] = bad;
        EXPECT_EQ(custom_r16(0x016) & 0x4000, 0x4000u) << bad;
    }
}

}  // namespace
