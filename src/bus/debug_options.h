#pragma once
// The machine's diagnostic switches: traces, dumps, a scripted input, a sound
// capture, the blitter's speed.  The core never reads the environment: a
// program fills these (debugenv/debug_environment.h reads the variables of
// the same names) and hands them to the machine before it boots.
#include <cstdint>
#include <string>

struct DebugOptions {
    // The processor: a PC watch window [watch_lo, watch_hi) reported once per
    // 100 frames (WATCHLO, WATCHHI; hexadecimal), a slice trace of frame
    // trace_frame and an instruction trace of trace_count instructions from
    // it on (TRACEF, TRACEN).
    bool watch = false;
    uint32_t watch_lo = 0;
    uint64_t watch_hi = 0x100000000ull;  // exclusive
    bool run_trace = false;
    uint64_t trace_frame = 0;  // 0: no instruction trace
    long trace_count = 4000;
    // The scheduler's PC line every 20 frames, from frame pc_lines_from on (DBGPC).
    bool pc_lines = false;
    long long pc_lines_from = 0;

    // The chipset.
    int blit_speed = 100;    // percent of the real blitter's speed; 0 = instant (KV_BLITSPEED)
    bool no_render = false;  // the line renderer draws nothing (NORENDER)
    int line_debug = -1;     // a frame whose lines are logged, -1 none (LINEDBG)
    bool chip_dump = false;  // a dump of the chipset's state at one frame (CHIPDUMP)
    uint64_t chip_dump_frame = 0;
    bool chip_dump_cop2 = false;  // the dump lists the second copper list (COP2)
    bool swap_stat = false;       // the double-buffer statistic (SWAPSTAT)
    bool blit_stat = false;       // the blitter's load every 50 frames (BLITSTAT)
    long long snap_every = 0;     // a picture every n frames, 0 none (SNAP)
    long long snap_start = 0;     // from this frame on (SNAPSTART)
    std::string wav_path;         // the sound captured to this WAV file, empty none (WAV)

    // The OS emulation.
    std::string input_script;      // scripted pad input FROM-TO:PORT:BITS,... (INPUT)
    bool language_forced = false;  // GetLanguageSelection answers language_selection (LANG_SEL)
    int32_t language_selection = 0;
    int32_t cheats = 0;     // cheat bits ORed into the settings' (KV_CHEATS)
    int32_t cheats_at = 0;  // from this frame on (KV_CHEATS_AT)
};

// The options the running machine reads.  Never null: a default set until a
// program hands its own over.
extern const DebugOptions* debug_options;
// Hands the options to the machine; they are copied.  Switches that parts of
// the machine read once (the INPUT script, the traces) are read again.
void debug_options_set(const DebugOptions& options);
// Moves on at every debug_options_set: a part that read a switch once keeps
// the generation it read and reads again when it differs.
extern uint32_t debug_options_generation;
