#pragma once
// The whole emulated machine as one object: boot, run, in-memory snapshots
// and a digest of its state.  The front end and the tools use the core
// through this header (and the chipset's pad unit for the pad words).
#include <cstdint>
#include <memory>

struct Machine {
    bool booted = false;
};
struct Snapshot;

// The frame picture the chipset drew in the last frame: FB_ROWS rows of
// FB_COLS pixels 0x00RRGGBB, and the widescreen rows beside them.
struct FramePicture {
    const uint32_t* pixels;
    int width, height;
    const uint32_t* wide;        // WS_COLS pixels a row
    const uint8_t* wide_rows;    // per row: 0 none, 1 aligned, 2 clamped
    int wide_width;
};

// The stereo sound of the frames run since the last machine_sound_taken:
// frames pairs of samples, left then right.
struct FrameSound {
    const int16_t* samples;
    int frames;
};

// Boots the game program KVCD of datadir from power-on.
void machine_boot(Machine& machine, const char* datadir);
void run_frames(Machine& machine, int count);

void machine_snapshot(const Machine& machine, Snapshot& snapshot);
// The machine runs on from a restored snapshot exactly as it ran on from the
// moment it was taken.
void machine_restore(Machine& machine, const Snapshot& snapshot);

// 64 bits over chip memory, the CPU registers, the chipset's and the OS
// emulation's state: equal machines give equal digests in any build.
uint64_t machine_digest(const Machine& machine);

FramePicture machine_picture(const Machine& machine);
FrameSound machine_sound(const Machine& machine);
void machine_sound_taken(Machine& machine);  // the samples were consumed

// Emulated frames since the boot.
uint64_t machine_frame(const Machine& machine);
