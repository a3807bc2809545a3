// The two CIAs and the CD32 pad's serial button protocol.
#include "chipset/chipset.h"
#include "chipset/pad.h"
#include "profile/game_profile.h"

namespace {

// Emulates the registers, timers and interrupts of two CIAs, plus a pad read serially. cia_r8 and
// cia_w8 pick the chip and register from the address, while cia_timers_line advances running
// timers in batches of ticks. Timer underflows go through cia_int, which records the cause and, if
// it is enabled, sets the chip's bit in regs.intreq. For the pad, cd32_potgo_write selects serial
// mode, port A writes move the shift position, and cd32_potgor returns the button at that
// position.
constexpr uint16_t cia_intreq_bit[2] = {INTF_PORTS, INTF_EXTER};
constexpr uint8_t pad_fire_bit[2] = {0x40, 0x80};  // CIA-A port A, per game port

enum : int {
    REG_PRA, REG_PRB, REG_DDRA, REG_DDRB, REG_TALO, REG_TAHI, REG_TBLO, REG_TBHI,
    REG_TODLO, REG_TODMID, REG_TODHI, REG_UNUSED, REG_SDR, REG_ICR, REG_CRA, REG_CRB
};

constexpr uint8_t CR_START = 0x01, CR_RUNMODE = 0x08, CR_LOAD = 0x10;

// Which CIA an address selects: CIA-A on odd addresses with bit 12 clear,
// CIA-B on even addresses with bit 13 clear; -1 for neither.
int cia_select(uint32_t address) {
    // For example 0xBFE001 selects CIA-A and 0xBFD000 CIA-B; the tests need opposite values of bit
    // 0, so no address matches both.
    if ((address & 0x1001) == 0x0001) return CIA_A;
    if ((address & 0x2001) == 0) return CIA_B;
    return -1;
}

void write_timer_high(uint16_t& counter, uint16_t& latch, uint8_t& control, uint8_t value) {
    latch = uint16_t((latch & 0x00FF) | value << 8);
    // A continuous timer already running keeps its count and takes the new latch at its next
    // underflow; otherwise the counter loads now, and a one-shot timer also starts.
    const bool continuous_running = (control & CR_START) && !(control & CR_RUNMODE);
    if (continuous_running) return;
    counter = latch;
    if (control & CR_RUNMODE) control |= CR_START;
}

// Counts a running timer down by ticks; returns the number of underflows.
int run_timer(int which, uint16_t& counter, uint16_t latch, uint8_t& control, uint8_t icr_bit, int64_t ticks) {
    int underflows = 0;
    while (ticks > 0) {
        // A count of n underflows on tick n + 1. With counter 2, latch 4 and 10 ticks, 3 ticks
        // reach the first underflow, 5 more the second, and the last 2 leave the counter at 2.
        if (counter >= ticks) {
            counter = uint16_t(counter - ticks);
            break;
        }
        ticks -= int64_t(counter) + 1;
        counter = latch;
        cia_int(which, icr_bit);
        ++underflows;
        // A one-shot timer stops with the counter reloaded from the latch, and leftover ticks are
        // discarded.
        if (control & CR_RUNMODE) {
            control &= uint8_t(~CR_START);
            break;
        }
    }
    return underflows;
}

// The pad's data line for port p: 1 released, 0 pressed.
unsigned pad_data_bit(int port) {
    const chipset::Pad& unit = chipset::state->pad;
    const uint32_t pad = pad_bits(port);
    if (!unit.cd32_mode[port]) return (pad & PAD_BLUE) ? 0 : 1;
    const int position = unit.cd32_shift[port];
    if (position < 0 || position >= CD32_SHIFT_POSITIONS) return 1;
    const int entry = cd32_bits[position];
    if (entry == CD32_PRESSED) return 0;
    if (entry == CD32_RELEASED) return 1;
    return ((pad >> entry) & 1) ? 0 : 1;
}

}  // namespace

void cia_int(int which, uint8_t bits) {
    CiaRecord& c = chipset::state->cia.unit[which & 1];
    // The cause is kept even when masked, so enabling it later through the ICR can still raise the
    // interrupt.
    c.icr_data |= bits;
    if (bits & c.icr_mask) {
        c.icr_data |= 0x80;
        chipset::state->regs.intreq |= cia_intreq_bit[which & 1];
    }
}

void cia_tod_tick(int which) {
    CiaRecord& c = chipset::state->cia.unit[which & 1];
    c.tod = (c.tod + 1) & 0xFFFFFF;
}

uint32_t cia_r8(uint32_t address) {
    const int which = cia_select(address);
    if (which < 0) return 0xFF;
    CiaRecord& c = chipset::state->cia.unit[which];
    switch ((address >> 8) & 0xF) {
    case REG_PRA:
        if (which == CIA_B) return uint8_t(~c.ddra | c.pra);
        // Bits 2-5 read high here, and the fire bits come from the pad words, low while red is
        // held, whatever pra holds.
        return (c.pra & c.ddra & 0x03) | 0x3C | ((pad_bits(0) & PAD_RED) ? 0 : 0x40) |
               ((pad_bits(1) & PAD_RED) ? 0 : 0x80);
    case REG_PRB: return uint8_t(~c.ddrb | c.prb);
    case REG_DDRA: return c.ddra;
    case REG_DDRB: return c.ddrb;
    case REG_TALO: return c.ta & 0xFF;
    case REG_TAHI: return c.ta >> 8;
    case REG_TBLO: return c.tb & 0xFF;
    case REG_TBHI: return c.tb >> 8;
    case REG_TODLO: {
        const uint32_t v = c.tod_latched ? c.tod_latch : c.tod;
        // Reading the low byte ends the freeze begun by reading the high byte, so the order high,
        // middle, low gives one consistent time.
        c.tod_latched = 0;
        return v & 0xFF;
    }
    case REG_TODMID: return ((c.tod_latched ? c.tod_latch : c.tod) >> 8) & 0xFF;
    case REG_TODHI:
        c.tod_latch = c.tod;
        c.tod_latched = 1;
        return (c.tod >> 16) & 0xFF;
    case REG_SDR: return c.sdr;
    case REG_ICR: {
        const uint8_t v = c.icr_data;
        c.icr_data = 0;
        return v;
    }
    case REG_CRA: return c.cra;
    case REG_CRB: return c.crb;
    default: return 0;
    }
}

void cia_w8(uint32_t address, uint32_t value) {
    const int which = cia_select(address);
    if (which < 0) return;
    chipset::State& S = *chipset::state;
    CiaRecord& c = S.cia.unit[which];
    chipset::Pad& pad = S.pad;
    const uint8_t v = uint8_t(value);
    switch ((address >> 8) & 0xF) {
    case REG_PRA:
        if (which == CIA_A) {
            // A rising edge on an output fire line clocks the pad's shift register.
            for (int port = 0; port < 2; ++port) {
                const uint8_t bit = pad_fire_bit[port];
                if (pad.cd32_mode[port] && (c.ddra & bit) && !(c.pra & bit) && (v & bit) &&
                    pad.cd32_shift[port] < CD32_SHIFT_POSITIONS)
                    ++pad.cd32_shift[port];
            }
        }
        // Stored last, since the edge test above compares against the previous value.
        c.pra = v;
        break;
    case REG_PRB: c.prb = v; break;
    case REG_DDRA: c.ddra = v; break;
    case REG_DDRB: c.ddrb = v; break;
    case REG_TALO: c.ta_latch = uint16_t((c.ta_latch & 0xFF00) | v); break;
    case REG_TAHI: write_timer_high(c.ta, c.ta_latch, c.cra, v); break;
    case REG_TBLO: c.tb_latch = uint16_t((c.tb_latch & 0xFF00) | v); break;
    case REG_TBHI: write_timer_high(c.tb, c.tb_latch, c.crb, v); break;
    case REG_TODLO: c.tod = (c.tod & 0xFFFF00) | v; break;
    case REG_TODMID: c.tod = (c.tod & 0xFF00FF) | uint32_t(v) << 8; break;
    case REG_TODHI: c.tod = (c.tod & 0x00FFFF) | uint32_t(v) << 16; break;
    case REG_SDR: c.sdr = v; break;
    case REG_ICR:
        // Bit 7 chooses set or clear for the mask bits given: 0x82 enables timer B's interrupt,
        // 0x02 disables it.
        if (v & 0x80)
            c.icr_mask |= v & 0x7F;
        else
            c.icr_mask &= uint8_t(~v);
        if (c.icr_mask & c.icr_data & 0x7F) {
            c.icr_data |= 0x80;
            S.regs.intreq |= cia_intreq_bit[which];
        }
        break;
    case REG_CRA:
        if (v & CR_LOAD) c.ta = c.ta_latch;
        c.cra = v & uint8_t(~CR_LOAD);
        break;
    case REG_CRB:
        if (v & CR_LOAD) c.tb = c.tb_latch;
        c.crb = v & uint8_t(~CR_LOAD);
        break;
    default: break;
    }
}

void cia_timers_line() {
    chipset::Cias& cias = chipset::state->cia;
    double& eclk_acc = cias.eclk_acc;
    // The carry is a fraction; anything else can only come from a damaged state file.
    if (!(eclk_acc >= 0.0 && eclk_acc < 1.0)) eclk_acc = 0.0;
    eclk_acc += ECLK_PER_LINE;
    // Whole ticks run now and the fraction carries over: a sum of 45.75 would give 45 ticks and
    // leave 0.75.
    const int ticks = int(eclk_acc);
    eclk_acc -= ticks;
    for (int which = 0; which < 2; ++which) {
        CiaRecord& c = cias.unit[which];
        int underflows_a = 0;
        if (c.cra & CR_START) underflows_a = run_timer(which, c.ta, c.ta_latch, c.cra, 0x01, ticks);
        if (c.crb & CR_START) {
            // Timer A runs first so that B, in this mode, can count its underflows from the same
            // call; with A stopped, B gets 0.
            const bool counts_a = (c.crb & 0x60) == 0x40;
            run_timer(which, c.tb, c.tb_latch, c.crb, 0x02, counts_a ? underflows_a : ticks);
        }
    }
}

void cd32_potgo_write(uint16_t value) {
    chipset::Pad& pad = chipset::state->pad;
    constexpr uint16_t select_mask[2] = {0x0300, 0x3000};
    constexpr uint16_t select_value[2] = {0x0200, 0x2000};
    for (int port = 0; port < 2; ++port) {
        if ((value & select_mask[port]) == select_value[port]) {
            // The position resets only on entering serial mode, so repeating the select write does
            // not restart the sequence.
            if (!pad.cd32_mode[port]) pad.cd32_shift[port] = 0;
            pad.cd32_mode[port] = 1;
        } else {
            pad.cd32_mode[port] = 0;
        }
    }
}

// Bits 14 and 10 are clear in 0xBB00 and carry the data lines: 0xFF00 with both released, 0xFB00
// with only port 0 pressed.
uint16_t cd32_potgor() { return uint16_t(0xBB00 | pad_data_bit(1) << 14 | pad_data_bit(0) << 10); }
