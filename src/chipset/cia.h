#pragma once
// The two 8520 CIAs (timers, time of day, interrupt control) and the CD32
// pad's serial button protocol over CIA-A port A and POTGO/POTGOR.
#include <cstddef>
#include <cstdint>

// One CIA exactly as the machine state file stores it (36 bytes, little-endian).
struct CiaRecord {
    uint8_t pra, prb, ddra, ddrb;
    uint8_t icr_data;     // bit 7 set while an enabled source is pending
    uint8_t icr_mask;
    uint8_t cra, crb;
    uint8_t sdr;
    uint8_t reserved0;
    uint16_t ta, tb;
    uint16_t ta_latch, tb_latch;
    uint16_t reserved1;
    uint32_t tod;         // 24 bits used
    uint32_t tod_latch;
    uint32_t tod_latched; // 1 after a TODHI read until a TODLO read
    uint32_t reserved2;
};
static_assert(sizeof(CiaRecord) == 36);
static_assert(offsetof(CiaRecord, ta) == 10 && offsetof(CiaRecord, tb_latch) == 16);
static_assert(offsetof(CiaRecord, tod) == 20 && offsetof(CiaRecord, reserved2) == 32);

inline constexpr int CIA_A = 0;
inline constexpr int CIA_B = 1;
inline constexpr double ECLK_PER_LINE = 45.400256;

// Shift-table entries that are not a pad-word bit number.
inline constexpr int CD32_RELEASED = -1;
inline constexpr int CD32_PRESSED = -2;
inline constexpr int CD32_SHIFT_POSITIONS = 9;
// Pad-word bit reported at each clock position after shift mode is entered:
// blue, red, yellow, green, forward, reverse, play, then a fixed released and
// a fixed pressed bit that tell a pad from a plain joystick.
inline constexpr int cd32_bits[CD32_SHIFT_POSITIONS] = {23, 22, 21, 20, 19, 18, 17, CD32_RELEASED, CD32_PRESSED};

void cia_int(int which, uint8_t bits);
void cia_tod_tick(int which);
void cia_timers_line();
void cd32_potgo_write(uint16_t value);
uint16_t cd32_potgor();
