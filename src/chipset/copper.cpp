// The copper, run at line granularity: positions advance 4 colour clocks per
// instruction and 2 more when a WAIT wakes.
#include "bus/bus.h"
#include "bus/clock.h"
#include "chipset/chipset.h"

namespace {

constexpr int32_t LAST_POSITION = 226;

// Copper DMA sees chip memory only; a list pointer past its end wraps.
uint16_t fetch_word(uint32_t address) {
    return uint16_t(bus::chip()[address & (CHIP_SIZE - 1)] << 8 |
                    bus::chip()[(address + 1) & (CHIP_SIZE - 1)]);
}

// The position test shared by WAIT and SKIP; bits 0-7 of the line only.
bool beam_reached(int line, uint16_t ir1, uint16_t ir2, int32_t h) {
    const unsigned vmask = ((ir2 >> 8) | 0x80) & 0xFF;
    const unsigned vwait = vmask & (ir1 >> 8);
    const unsigned vbeam = vmask & unsigned(line);
    const unsigned hwait = ir1 & 0xFE, hmask = ir2 & 0xFE;
    return vbeam > vwait || (vbeam == vwait && (unsigned(h) & hmask) >= (hwait & hmask));
}

// Returns true when the pending WAIT is satisfied (and wakes it).
bool wait_done(chipset::Copper& cop, int line, int limit) {
    if (cop.h > LAST_POSITION) return false;
    if (!(cop.ir2 & 0x8000) && blitter_busy_now()) {
        cop.h = limit;
        return false;
    }
    bool satisfied = beam_reached(line, cop.ir1, cop.ir2, cop.h);
    if (!satisfied) {
        const unsigned vmask = ((cop.ir2 >> 8) | 0x80) & 0xFF;
        const int32_t hwait = cop.ir1 & 0xFE;
        // The wait position lies ahead within this pass: jump there.
        if ((vmask & unsigned(line)) == (vmask & (cop.ir1 >> 8)) && limit >= hwait) {
            cop.h = hwait;
            satisfied = true;
        }
    }
    if (!satisfied) {
        if (cop.h < limit) cop.h = limit;
        return false;
    }
    cop.waiting = 0;
    cop.h += 2;
    return true;
}

}  // namespace

void copper_run(int line, int limit) {
    chipset::Copper& cop = chipset::state->copper;
    for (int executed = 0; executed < COPPER_MAX_INSTRUCTIONS; ++executed) {
        if (cop.waiting && !wait_done(cop, line, limit)) return;
        if (cop.h > limit) return;

        const uint16_t ir1 = fetch_word(cop.pc);
        const uint16_t ir2 = fetch_word(cop.pc + 2);
        cop.pc += 4;
        cop.h += 4;

        if (!(ir1 & 1)) {
            const uint32_t reg = ir1 & 0x1FE;
            if (reg < 0x040) {
                cop.stopped = 1;
                return;
            }
            custom_w16(reg, ir2);
        } else if (!(ir2 & 1)) {
            cop.ir1 = ir1;
            cop.ir2 = ir2;
            cop.waiting = 1;
        } else if (cop.h <= LAST_POSITION && beam_reached(line, ir1, ir2, cop.h)) {
            cop.pc += 4;
        }
    }
}

bool copper_idle_through(int line) {
    chipset::Copper& cop = chipset::state->copper;
    if (!cop.waiting) return false;
    const unsigned vmask = ((cop.ir2 >> 8) | 0x80) & 0xFF;
    if ((vmask & unsigned(line)) >= (vmask & (cop.ir1 >> 8))) return false;
    // Each pass that finds the wait unmet moves the position up to its
    // limit (or, waiting on the blitter, to the limit itself); the last
    // pass ends the line at the last position.
    if (cop.h <= LAST_POSITION) cop.h = LAST_POSITION;
    return true;
}

void copper_jump(uint32_t address) {
    chipset::Copper& cop = chipset::state->copper;
    cop.pc = address;
    cop.waiting = 0;
    cop.stopped = 0;
}

void copper_frame_start() {
    chipset::Copper& cop = chipset::state->copper;
    copper_jump(chipset::state->regs.cop1lc);
    cop.h = 0;
}

void copper_new_line() {
    chipset::Copper& cop = chipset::state->copper;
    // Written so that any stored position, even one from an odd state file, stays in range.
    cop.h = cop.h > CCK_PER_LINE ? cop.h - CCK_PER_LINE : 0;
}
