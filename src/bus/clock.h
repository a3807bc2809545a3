#pragma once
// The machine's clock: whole PAL frames of 313 lines, each 908 CPU cycles or
// 227 colour clocks.  The scheduler moves it on; the chipset and the OS
// emulation read it.
#include <cstdint>

inline constexpr int LINES_PER_FRAME = 313;
inline constexpr int CYCLES_PER_LINE = 908;
inline constexpr int CCK_PER_LINE = 227;

extern uint64_t frame_no;
extern uint64_t line_cck_base;
extern int32_t line_cycles_done;

// Colour clocks since the boot, the running CPU slice's cycles included.
uint64_t now_cck();
