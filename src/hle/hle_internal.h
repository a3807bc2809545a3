#pragma once
// Shared pieces of the OS emulation: the library table, call helpers,
// the per-library function tables and the state other parts of the
// emulation (devices, per-frame services, the state file) work on.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "hle/hle.h"
#include "hle/state.h"

// ---- libraries ----
inline constexpr uint32_t HLE_LIB_FIRST_BASE = 0xF11000;
inline constexpr uint32_t HLE_LIB_STRIDE = 0x2000;
inline constexpr uint32_t HLE_LIB_STRUCT_SIZE = 2048;
inline constexpr uint32_t HLE_VECTOR_AREA = 0x1000;

enum HleLib {
    LIB_EXEC, LIB_DOS, LIB_GRAPHICS, LIB_INTUITION, LIB_LOCALE, LIB_LOWLEVEL,
    LIB_NONVOLATILE, LIB_AUDIO_DEV, LIB_CD_DEV, LIB_GENERIC, LIB_KEYBOARD_DEV,
    LIB_INPUT_DEV, LIB_TIMER_DEV, LIB_CIAA, LIB_CIAB, LIB_POTGO, LIB_ICON, LIB_UTILITY,
};

extern const std::array<const char*, HLE_LIB_COUNT> libnames;
constexpr uint32_t lib_base(int index) { return HLE_LIB_FIRST_BASE + HLE_LIB_STRIDE * uint32_t(index); }
inline constexpr uint32_t EXEC_BASE = 0xF11000;
inline constexpr uint32_t EXEC_THIS_TASK = EXEC_BASE + 0x114;

// Fixed trap addresses.
inline constexpr uint32_t TRAP_FIXED_FIRST = 0xF01000;
inline constexpr uint32_t TRAP_FIXED_LAST = 0xF010FF;
inline constexpr uint32_t TRAP_INT_ENTRY = 0xF01008;   // + 8 * (level - 1)
inline constexpr uint32_t TRAP_INT_RETURN = 0xF01040;
inline constexpr uint32_t TRAP_PROGRAM_EXIT = 0xF01048;
inline constexpr uint32_t TRAP_CRASH = 0xF01050;

// libnames index of a name (case-insensitive), or -1.
int lib_lookup(const char* name);

// ---- function tables ----
// One table per library and piece of the emulation; lib_call searches the
// tables of the called library by vector offset (the n of a call to -n).
struct HleFunc {
    uint16_t offset;
    void (*call)();
};
struct HleFuncTable {
    std::span<const HleFunc> funcs;
    // Called for offsets that no table of the library answers, in place of
    // the unemulated-call path (libraries with a default of their own).
    void (*fallback)(uint32_t offset);
};

extern const HleFuncTable exec_library_table;    // library opening
extern const HleFuncTable exec_memory_table;     // memory, ports, messages, signals
extern const HleFuncTable exec_interrupt_table;  // interrupts and processor state
extern const HleFuncTable exec_device_table;     // I/O requests
extern const HleFuncTable dos_table;
extern const HleFuncTable graphics_table;
extern const HleFuncTable intuition_table;
extern const HleFuncTable locale_table;
extern const HleFuncTable lowlevel_table;
extern const HleFuncTable lowlevel_vblank_table;
extern const HleFuncTable nonvolatile_table;

void lib_call(int library, uint32_t offset);

// Interrupt traps (entry of level 1-7, return of a handler or server).
void hle_int_entry(int level);
void hle_int_continue();
// CD audio track lengths, measured at boot.
void cd_measure_tracks();
// Registrations, pending requests and CD state back to their boot values.
void services_reset();

// ---- interrupts (exec and lowlevel's vertical-blank routines) ----

void interrupts_reset();

// ---- devices and CD audio ----
// Writes the error byte, drops the request's pending entry, queues its reply.
void io_complete(uint32_t request, uint32_t error);
int io_pending(uint32_t request);  // 1 while the request has a pending entry
void devices_reset();

// ---- host-side caches of the debug options ----
// Derived from the bound machine's debug options and built again whenever
// they change (binding a machine sets its own): nothing of the machine,
// never saved.  The INPUT script's cursor is machine state (hle::State).
struct JoyEvent {
    uint32_t from, to, port, bits;  // `bits` are held on `port` in frames from..to
};
struct OptionCaches {
    std::vector<JoyEvent> script;    // the INPUT script's events
    int32_t script_events = -1;      // -1 until the script has been parsed
    uint32_t script_generation = 0;  // of the debug options parsed
    uint32_t cheats_generation = 0;  // of the debug options read; 0 none yet
    int32_t cheats_from = -1;        // the debug options' first cheat frame
};
extern OptionCaches option_caches;

// ---- lowlevel ----
uint32_t joy_state(int port);
void joy_script_reset();  // the input script is parsed again on the next read (tests)

// ---- per-frame services ----
void frame_services_reset();  // the debug options' cheats are read again (tests)

// ---- call conventions ----
void hle_return();                  // pop the return address into pc
void hle_block();                   // the call waits: pc stays on the trap
// Text argument at an emulated address: at most max_len bytes (cut), always terminated.
void read_text(uint32_t address, char* out, size_t max_len);
inline constexpr size_t HLE_TEXT_MAX = 255;

// Trace line prefixed with the frame number (callers test verbose first).
void hle_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The program ended or crashed: flush the log and leave with this status.
void hle_exit(int status);

// ---- allocator (exec memory) ----
inline constexpr uint32_t MEMF_CLEAR = 0x10000;
inline constexpr uint32_t MEMF_LARGEST = 0x20000;
inline constexpr uint32_t ARENA_START = 0x1000;
inline constexpr uint32_t ARENA_SIZE = 0x1EF000;

void mem_reset();
uint32_t mem_alloc(uint64_t size, uint32_t flags);  // size is widened so that no request wraps
void mem_free(uint32_t address, uint32_t size);

// ---- message queue ----

int mq_put(uint32_t port, uint32_t message);  // 0 when the queue is full or port is 0
void remove_msg(uint32_t message);

// CD playback state read by GetMsg (owned by the device emulation).

// ---- dos ----
inline constexpr int DOS_SLOTS = 64;
inline constexpr size_t HLE_PATH_MAX = 1024;
extern FILE* files[DOS_SLOTS];
extern char filepath[DOS_SLOTS][HLE_PATH_MAX];

int find_file(const char* name, char* path);  // path: HLE_PATH_MAX bytes
void dos_reset();
// Frame wait of `frames` frames (Delay, WaitTOF, WaitBOVP); blocks or returns.
void frame_wait(int64_t frames);

// ---- hunk loader ----
uint32_t hle_loadseg_file(const char* path, uint32_t* entry);
