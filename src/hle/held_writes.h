#pragma once
// The OS emulation's host writes (the NV store) held back while frames run
// that may not be kept; see machine_hold_host_writes.  A machine that is not
// bound keeps its own here.
#include <cstdint>
#include <string>
#include <vector>

struct HeldHostWrite {
    uint64_t frame;  // the frame it was made in
    std::string path;
    std::vector<uint8_t> bytes;
};

struct HeldHostWrites {
    bool holding = false;
    std::vector<HeldHostWrite> writes;  // oldest first
};

// Moves the bound machine's held writes and its hold out (none held after);
// and back in.
void hle_park_host_writes(HeldHostWrites& out);
void hle_unpark_host_writes(HeldHostWrites& in);
