#pragma once
// Runs whole PAL frames: 313 lines, each the chipset's line work followed by a
// 908-cycle CPU slice interleaved with OS-call dispatches.
#include <cstdint>

inline constexpr int LINES_PER_FRAME = 313;
inline constexpr int CYCLES_PER_LINE = 908;
inline constexpr int CCK_PER_LINE = 227;

extern uint64_t frame_no;
extern uint64_t line_cck_base;
extern int32_t line_cycles_done;

void core_start(const char* path);
void run_frames(int count);
uint64_t now_cck();
