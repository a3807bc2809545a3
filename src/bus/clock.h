#pragma once
// The machine's clock: whole PAL frames of 313 lines, each 908 CPU cycles or
// 227 colour clocks.  The scheduler moves it on; the chipset and the OS
// emulation read it.
#include <cstdint>

inline constexpr int LINES_PER_FRAME = 313;
inline constexpr int CYCLES_PER_LINE = 908;
inline constexpr int CCK_PER_LINE = 227;

namespace bus {

// A machine's clock, plain data; the Machine holds it and binding the
// machine points bus::clock at it.
struct Clock {
    uint64_t frame_no;         // emulated frames since the boot
    uint64_t line_cck_base;    // colour clocks at the start of the running line
    int32_t line_cycles_done;  // CPU cycles of the running line before the slice
};

// The bound machine's clock; unbound_clock() while no machine is bound.
extern Clock* clock;
Clock& unbound_clock();

}  // namespace bus

// Colour clocks since the boot, the running CPU slice's cycles included.
uint64_t now_cck();
