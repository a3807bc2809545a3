#pragma once
// The OS emulation's host writes (the NV store) while frames run that may be
// undone; see machine_hold_host_writes and machine_journal_host_writes.  A
// machine that is not bound keeps its own here.
#include <cstdint>
#include <string>
#include <vector>

// A write of a frame that may never be kept: it stays in the machine.
struct HeldHostWrite {
    uint64_t frame;  // the frame it was made in
    std::string path;
    std::vector<uint8_t> bytes;
};

// What a file held before a write of a kept frame replaced it, so that
// going back before that frame can put it back.
struct HostWriteUndo {
    enum class Before : uint8_t { bytes, no_file, unknown };
    uint64_t frame;  // the frame the write was made in
    std::string path;
    Before before;
    std::vector<uint8_t> bytes;  // when before == bytes
};

struct HeldHostWrites {
    bool holding = false;
    bool journaling = false;
    std::vector<HeldHostWrite> writes;  // oldest first
    std::vector<HostWriteUndo> undo;    // oldest first
    size_t undo_bytes = 0;              // the earlier contents they keep
};

// Moves the bound machine's held writes, undo records and modes out (none
// after); and back in.
void hle_park_host_writes(HeldHostWrites& out);
void hle_unpark_host_writes(HeldHostWrites& in);
