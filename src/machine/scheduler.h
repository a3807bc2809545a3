#pragma once
// Runs whole PAL frames: 313 lines, each the chipset's line work followed by a
// 908-cycle CPU slice interleaved with OS-call dispatches.
#include <cstdint>

#include "bus/clock.h"

void core_start(const char* path);
void run_frames(int count);
