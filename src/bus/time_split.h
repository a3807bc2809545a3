#pragma once
// Where a frame's host time goes: CPU slices, OS-call dispatches, the
// chipset's line work and, inside it, the line renderer and audio.  Built in
// only when KV_TIME_SPLIT is defined (the CMake option of that name); without
// it the scopes below are empty and compile to nothing.  Built in, it is
// still off until a benchmark sets time_split_on.
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

enum TimeSplitPart : int { SPLIT_CPU, SPLIT_HLE, SPLIT_LINE, SPLIT_RENDER, SPLIT_AUDIO, SPLIT_PARTS };

extern bool time_split_on;
// Ticks spent in each part while on; SPLIT_LINE includes the renderer and audio.
extern uint64_t time_split_ticks[SPLIT_PARTS];

inline uint64_t time_split_now() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

#ifdef KV_TIME_SPLIT
inline constexpr bool TIME_SPLIT_BUILT = true;
// Times the enclosing scope into one part while the split is on.
struct TimeSplitScope {
    int part;
    uint64_t start;
    explicit TimeSplitScope(int p) : part(p), start(time_split_on ? time_split_now() : 0) {}
    ~TimeSplitScope() {
        if (time_split_on) time_split_ticks[part] += time_split_now() - start;
    }
    TimeSplitScope(const TimeSplitScope&) = delete;
    TimeSplitScope& operator=(const TimeSplitScope&) = delete;
};
#else
inline constexpr bool TIME_SPLIT_BUILT = false;
struct TimeSplitScope {
    explicit TimeSplitScope(int) {}
};
#endif
