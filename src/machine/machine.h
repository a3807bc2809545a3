#pragma once
// The whole emulated machine as one object: boot, run, in-memory snapshots
// and a digest of its state.  The front end and the tools use the core
// through this header (and the chipset's pad unit for the pad words).
//
// Several machines can live in one process.  The modules below work on the
// machine that is bound (the CPU's memory callbacks and the OS emulation's
// call table leave no room for a machine parameter), and every entry point
// here binds the machine it is given first, which costs one comparison when
// it is bound already.  Each module's state is a plain struct the Machine
// holds (memory, clock, scheduler, processor, OS emulation, chipset, and the
// frame's picture and sound); binding points each module's handle at the
// machine's part.  Only the host's side of a machine (the CD track's place
// in its open file, the game's open files, folders and settings) is parked
// while another machine is bound and put back at its next bind.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/debug_options.h"
#include "chipset/state.h"
#include "cpu/state.h"
#include "hle/held_writes.h"
#include "hle/state.h"
#include "machine/scheduler.h"

// A copy of a whole machine.  Keep one and snapshot into it again: only what
// changed since is copied (memory by 256-byte pages).  The picture of the
// last frame is not in it: every frame draws all of it anew (its last row,
// below the last line, stays black).  The samples not yet taken are.
struct Snapshot {
    std::vector<uint8_t> state;  // registers, clock, chipset and OS tables
    std::vector<uint8_t> chip;
    std::vector<uint32_t> chip_marks;
    std::vector<uint8_t> hle;
    std::vector<uint32_t> hle_marks;
};

// The host part of a machine, outside snapshots, kept while another one is
// bound: its host files (the CD stream's place, the game's open files),
// folders, settings, the game's language and cheats, the blitter's speed,
// the exit handling and the held host writes.
struct MachineParked {
    bool valid = false;
    std::vector<uint8_t> host_files;
    std::string datadir, savedir;
    int32_t language = 0;
    int32_t cheats = 0;
    int keep_running = 0;
    int blit_speed = -1;
    HeldHostWrites host_writes;
};

struct Machine {
    bool booted = false;
    DebugOptions debug;  // the diagnostic switches it runs with, taken at the boot
    MachineParked parked;
    // The modules' state, worked on while bound.  The memory (2.5 MB) and the
    // output (the last frame's picture and the sound not yet taken, 1.4 MB)
    // are made with the machine, so that a Machine may live on a stack.
    std::unique_ptr<bus::Memory> memory;
    bus::Clock clock{};
    scheduler::State scheduler_state{};
    hle::State hle_state{};
    cpu::State cpu_state{};
    chipset::State chipset_state{};
    std::unique_ptr<chipset::Output> chipset_output;

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();  // a bound machine that goes is unbound first
};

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

// What a boot takes beyond the data folder: the folder of the game's NV
// items (empty: the one set before, else the data folder), the game's
// language, whether the program's end leaves the process running (the end
// is then told by machine_exited) and the diagnostic switches.
struct MachineSetup {
    std::string datadir;
    std::string savedir;
    int32_t language = 0;  // 0 English, 1 Italian, 2 German
    bool keep_running = false;
    DebugOptions debug;
};

// Boots the game program KVCD of datadir from power-on, with the debug
// options in force (debug_options) or the ones given.
void machine_boot(Machine& machine, const char* datadir);
void machine_boot(Machine& machine, const char* datadir, const DebugOptions& options);
void machine_boot(Machine& machine, const MachineSetup& setup);
// Makes machine the one the modules work on; the entry points below do it.
void machine_bind(Machine& machine);
void run_frames(Machine& machine, int count);

void machine_snapshot(const Machine& machine, Snapshot& snapshot);
// The machine runs on from a restored snapshot exactly as it ran on from the
// moment it was taken.
void machine_restore(Machine& machine, const Snapshot& snapshot);

// Frames that are never kept (run-ahead's, a replay's, a prediction to be
// rolled back) must not change the player's files.  While held, what the OS
// emulation writes to host files (the NV store) stays in the machine: the
// game reads back what it stored, restoring a snapshot or loading a state
// from before a write forgets it, and no host file changes.  Releasing the
// hold (false) writes every held write out, oldest first.
void machine_hold_host_writes(Machine& machine, bool hold);
// Frames that are kept but may still be gone back over (those of a rewind
// ring): while journaling, a write that is not held goes to its file at once
// and the machine remembers what the file held before (its bytes, or that
// there was none) with the frame.  Restoring a snapshot or loading a state
// from before the write puts that back, newest first.  Ending the journal
// forgets the records: every write made stays.
void machine_journal_host_writes(Machine& machine, bool on);
// Frames before `before_frame` are kept for good: their held writes go to
// their files, their undo records are forgotten; the later ones stay.
void machine_keep_host_writes(Machine& machine, uint64_t before_frame);
// Forgets every held write (a replay's own); no host file changes.
void machine_drop_host_writes(Machine& machine);
size_t machine_held_host_writes(const Machine& machine);
size_t machine_host_write_undos(const Machine& machine);

// 64 bits over chip memory, the CPU registers, the chipset's and the OS
// emulation's state: equal machines give equal digests in any build.
uint64_t machine_digest(const Machine& machine);

FramePicture machine_picture(const Machine& machine);
FrameSound machine_sound(const Machine& machine);
void machine_sound_taken(Machine& machine);  // the samples were consumed

// Chip memory as it stands, for reading the game's own addresses
// (profile/game_profile.h).
const uint8_t* machine_memory(const Machine& machine);

// How every machine of the process mixes and draws for the player: the
// gains (1.6 and 0.5 at the start), 0 mono .. 1 hard left and right, the LED
// filter emulated or not, and the widescreen rows' extra pixels a side (0
// turns them off).
struct MachineOutputSettings {
    double effects_gain, music_gain, stereo_separation;
    int led_filter;  // 1 emulated, 0 not
};
void machine_set_output(const MachineOutputSettings& settings);
void machine_set_widescreen(int extra_pixels);
// While held, the frames mixed are not written to the WAV capture (frames
// run ahead, skipped or fast-forwarded).
void machine_hold_sound_capture(bool hold);

// The pad words the front end holds (bits of profile/game_profile.h): port 0
// is game port 0 (player 2), port 1 game port 1 (player 1).
void pad_set(Machine& machine, int port, uint32_t bits);

// Emulated frames since the boot.
uint64_t machine_frame(const Machine& machine);

// The program ended (a machine booted to keep running), and with what status.
bool machine_exited(const Machine& machine);
int32_t machine_exit_status(const Machine& machine);
// A program load is in progress.
bool machine_loading(const Machine& machine);
// Ends a wait for CD music; true when one was ended.
bool machine_skip_cd_wait(Machine& machine);
// The folder the game's NV items are read from and written to; a change
// takes effect with the next access.
std::string machine_save_folder(const Machine& machine);
void machine_set_save_folder(Machine& machine, const char* folder);
int32_t machine_language(const Machine& machine);
// The game's main module is in memory.
bool machine_game_resident(const Machine& machine);
// The cheats the game plays with (bits 0..2).
int32_t machine_cheats(const Machine& machine);
void machine_set_cheats(Machine& machine, int32_t cheats);
// How much the OS emulation logs, for every machine of the process.
void machine_log_verbosity(int level);

// `machine` goes on as `from` stands now, host part included (open files,
// folders, held writes), as if it had run from's frames itself; `from` is
// left as a machine never booted.  A session run on a machine of its own
// hands its end back to the machine it started from.
void machine_take_over(Machine& machine, Machine& from);
