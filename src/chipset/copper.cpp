// The copper, run at line granularity: positions advance 4 colour clocks per
// instruction and 2 more when a WAIT wakes.
#include "bus/bus.h"
#include "bus/clock.h"
#include "chipset/chipset.h"

uint32_t cop_pc;
int32_t cop_h;
int cop_waiting;
int cop_stopped;
uint16_t cop_ir1, cop_ir2;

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
bool wait_done(int line, int limit) {
    if (cop_h > LAST_POSITION) return false;
    if (!(cop_ir2 & 0x8000) && blitter_busy_now()) {
        cop_h = limit;
        return false;
    }
    bool satisfied = beam_reached(line, cop_ir1, cop_ir2, cop_h);
    if (!satisfied) {
        const unsigned vmask = ((cop_ir2 >> 8) | 0x80) & 0xFF;
        const int32_t hwait = cop_ir1 & 0xFE;
        // The wait position lies ahead within this pass: jump there.
        if ((vmask & unsigned(line)) == (vmask & (cop_ir1 >> 8)) && limit >= hwait) {
            cop_h = hwait;
            satisfied = true;
        }
    }
    if (!satisfied) {
        if (cop_h < limit) cop_h = limit;
        return false;
    }
    cop_waiting = 0;
    cop_h += 2;
    return true;
}

}  // namespace

void copper_run(int line, int limit) {
    for (int executed = 0; executed < COPPER_MAX_INSTRUCTIONS; ++executed) {
        if (cop_waiting && !wait_done(line, limit)) return;
        if (cop_h > limit) return;

        const uint16_t ir1 = fetch_word(cop_pc);
        const uint16_t ir2 = fetch_word(cop_pc + 2);
        cop_pc += 4;
        cop_h += 4;

        if (!(ir1 & 1)) {
            const uint32_t reg = ir1 & 0x1FE;
            if (reg < 0x040) {
                cop_stopped = 1;
                return;
            }
            custom_w16(reg, ir2);
        } else if (!(ir2 & 1)) {
            cop_ir1 = ir1;
            cop_ir2 = ir2;
            cop_waiting = 1;
        } else if (cop_h <= LAST_POSITION && beam_reached(line, ir1, ir2, cop_h)) {
            cop_pc += 4;
        }
    }
}

void copper_jump(uint32_t address) {
    cop_pc = address;
    cop_waiting = 0;
    cop_stopped = 0;
}

void copper_frame_start() {
    copper_jump(cop1lc);
    cop_h = 0;
}

void copper_new_line() {
    // Written so that any stored position, even one from an odd state file, stays in range.
    cop_h = cop_h > CCK_PER_LINE ? cop_h - CCK_PER_LINE : 0;
}
