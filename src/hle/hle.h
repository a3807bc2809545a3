#pragma once
// The operating-system emulation: trapped library calls, boot, per-frame services.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "bus/bus.h"  // the trap addresses and hle_is_hle_pc
#include "hle/state.h"

extern char hle_datadir[1024];
extern char hle_savedir[1024];
extern int32_t hle_language;  // 0 English, 1 Italian, 2 German
extern int verbose;           // log verbosity of the OS emulation, set at start-up

// For tests and tools that inspect the machine after the program ended:
// when hle_keep_running is set, the program's exit, a crash or an unknown
// trap address records the status in hle::state->exit_status, sets
// hle::state->exited and stops the CPU (the call stays blocked) instead of
// ending the process.
extern int hle_keep_running;

void hle_init(const char* datadir);
// In-memory snapshots of the OS emulation: its tables and counters appended
// to out and taken back in the same order (its memory at 0xF00000 is the
// bus's to keep).  The game's open files are kept as path and position:
// a file still open at the same path seeks, any other is opened again.
void hle_snapshot_save(std::vector<uint8_t>& out);
const uint8_t* hle_snapshot_load(const uint8_t* in);
// The game's open files (host files: their paths and positions) alone, for a
// machine that is not bound; the rest of its OS state stays in its hle::State.
void hle_open_files_save(std::vector<uint8_t>& out);
const uint8_t* hle_open_files_load(const uint8_t* in);
// Host writes (the NV store) of frames that may be undone; see
// machine_hold_host_writes and machine_journal_host_writes.  Each held write
// and each undo record carries the frame its write was made in.
void hle_hold_host_writes(bool hold);          // false writes every held one
void hle_journal_host_writes(bool on);         // false forgets every undo record
// The frames before this one are kept for good: their held writes go to
// their files, their undo records are forgotten.
void hle_keep_host_writes(uint64_t before_frame);
void hle_drop_host_writes();  // forgets the held ones, no host file changes
// Forgets the held writes made in the frame or later and puts back what the
// files held before the undoable ones, newest first.
void hle_undo_host_writes_from(uint64_t frame);
size_t hle_held_host_writes();
size_t hle_host_write_undos();
// The OS emulation's section of the machine state file, at the stream's
// current position; the same rules as the chipset's section.
int hle_state(FILE* file, int save);
// Length of the OS section at the start of bytes when it is complete and
// valid, else 0.
size_t hle_state_check(std::span<const uint8_t> bytes);
void hle_state_apply(std::span<const uint8_t> section);
void hle_dispatch();
void hle_frame_tick();
// Before a frame's first line: this frame's scripted pad bits (INPUT).
void hle_frame_start();
uint32_t hle_joy_bits(int port);  // ReadJoyPort's answer: the pad unit's word and its type

// Game cheats, bits 0-2, set from the settings (the debug options' are ORed in).
extern int32_t cheat_flags;
int cdmain_resident_pub();  // 1 while the game's main module is in memory
int hle_is_loading();       // 1 while a program load is in progress
int hle_skip_cd_wait();     // ends a wait for CD music; 1 when one was ended
