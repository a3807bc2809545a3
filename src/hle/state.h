#pragma once
// The OS emulation's machine state: plain data, one copy per machine.  The
// Machine holds it and binding a machine points hle::state at its copy;
// the emulation works on *hle::state.  What belongs to the host (open
// files, folders, settings, log verbosity) stays outside it.
#include <cstdint>

inline constexpr int HLE_LIB_COUNT = 18;
inline constexpr uint32_t HLE_UNKNOWN_OFFSETS = 512;

// ---- interrupts (exec and lowlevel's vertical-blank routines) ----
inline constexpr int INT_SOURCES = 16;
inline constexpr int SERVERS_CAP = 16;
inline constexpr int VBLANK_LL_CAP = 8;
inline constexpr int ICTX_CAP = 16;

// One interrupt the processor has entered and the emulation not yet finished.
struct IntContext {
    int32_t level, source, index, state;  // state: 0 choose, 1 handler, 2 chain
    uint32_t d0, d1, a0, a1, a5, a6;      // registers at entry
};
static_assert(sizeof(IntContext) == 40);

// ---- devices and CD audio ----
inline constexpr int PIO_CAP = 32;
inline constexpr int CD_TRACKS = 100;
struct PendingIo {
    uint32_t request;
    uint32_t padding;
    uint64_t due;  // frame number
};
static_assert(sizeof(PendingIo) == 16);

// ---- allocator (exec memory) ----
inline constexpr int FREEL_CAP = 256;
inline constexpr int USED_CAP = 1024;

struct MemBlock {
    uint32_t address, size;
};

// ---- message queue ----
inline constexpr int MQ_CAP = 256;
struct QueuedMsg {
    uint32_t port, message;
};

namespace hle {

struct State {
    // Calls to unemulated offsets already told, per library.
    uint32_t unknown_logged[HLE_LIB_COUNT][HLE_UNKNOWN_OFFSETS];

    // Interrupt vectors and servers, lowlevel's vertical-blank routines and
    // the interrupts being run.
    uint32_t intvec[INT_SOURCES];
    uint32_t servers[INT_SOURCES][SERVERS_CAP];
    int32_t nservers[INT_SOURCES];
    uint32_t vblank_ll[VBLANK_LL_CAP];
    uint32_t vblank_ll_data[VBLANK_LL_CAP];
    int32_t nvbll;
    IntContext ictx[ICTX_CAP];
    int32_t nictx;
    int32_t disable_cnt;

    // Pending I/O requests and CD audio.
    PendingIo pio[PIO_CAP];
    int32_t npio;
    bool pio_full_told;  // the full table was told once
    uint64_t cd_track_start;
    uint32_t track_bytes[CD_TRACKS];  // measured at boot
    uint32_t cd_track_playing;        // request of the track playing, 0 none
    uint64_t cd_wait_poll_frame;
    uint32_t cd_wait_port;

    // Exec memory: free blocks by address and allocation records.
    MemBlock freel[FREEL_CAP];
    int32_t nfree;
    MemBlock used[USED_CAP];
    int32_t nused;

    // Queued messages.
    QueuedMsg mq[MQ_CAP];
    int32_t nmq;
    bool mq_full_told;

    // The processor waits on a blocked call (or on the program's end):
    // the rest of each line passes idle.
    int32_t blocking;
    // The program ended while hle_keep_running was set, with its status.
    int32_t exited;
    int32_t exit_status;

    // Blocked calls and program loads.
    int32_t blocking_on;
    uint64_t block_until;
    int32_t joy_script_next;  // first event of the INPUT script that has not ended yet
    int32_t hle_loading;
    uint64_t hle_loading_from;
};

// The bound machine's state; unbound_state() while no machine is bound.
extern State* state;
State& unbound_state();

}  // namespace hle
