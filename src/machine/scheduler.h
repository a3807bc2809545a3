#pragma once
// Runs whole PAL frames: 313 lines, each the chipset's line work followed by a
// 908-cycle CPU slice interleaved with OS-call dispatches.
#include <cstdint>

#include "bus/clock.h"

namespace scheduler {

// The scheduler's own machine state, plain data; the Machine holds it and
// binding the machine points scheduler::state at it.
struct State {
    // The word after the frame counter in the state file, once a code
    // translator's; this machine has none, boots with 0 and writes back
    // what a loaded file held.
    int32_t translator_word;
};

// The bound machine's part; unbound_state() while no machine is bound.
extern State* state;
State& unbound_state();

}  // namespace scheduler

void core_start(const char* path);
void run_frames(int count);
