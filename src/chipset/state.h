#pragma once
// The chipset's machine state: plain data, one copy per machine, grouped by
// unit.  The Machine holds it and binding a machine points chipset::state at
// its copy; the chipset works on *chipset::state.  The frame's picture and
// sound are the machine's output, held beside it (chipset::Output).  What
// belongs to the host (the player's mixing and widescreen settings, the
// blitter's speed setting, the open CD track file and the WAV capture) stays
// outside both, in chipset::host and the files' own code.
#include <cstdint>

#include "chipset/audio.h"
#include "chipset/cia.h"
#include "chipset/display.h"

namespace chipset {

// The custom-register file and the pointers the units run on (zero at power-on).
struct Registers {
    uint16_t custom[256];  // last value written, indexed by offset / 2
    uint16_t dmacon, intena, intreq, adkcon;
    uint32_t cop1lc, cop2lc;
    uint32_t bplpt[8];
    uint32_t sprpt[8];
    uint32_t bltpt[4];  // A, B, C, D
    int diwhigh_valid;
};

struct Beam {
    int32_t v, h;
    uint64_t total_lines;  // lines run since power-on
};

struct Copper {
    uint32_t pc;
    int32_t h;  // horizontal position in colour clocks within the line
    int waiting;
    int stopped;
    uint16_t ir1, ir2;  // the pending WAIT
};

struct Blitter {
    uint64_t end;  // colour-clock time when the last blit finishes
    int irq_pending;
    int bzero;
    bool in_progress;         // a blit started and not yet finished
    uint64_t cck_this_frame;  // blit cost started this frame, cleared per frame
};

struct Sprites {
    uint16_t pos[8], ctl[8];
    uint64_t data[8], datb[8];
    int state[8];  // 0 control fetch next, 1 waiting, 2 displaying, 3 done
};

struct Cias {
    CiaRecord unit[2];  // CIA_A, CIA_B
    double eclk_acc;    // E-clock ticks carried into the next line
};

// The two CD32 pads: their words (ReadJoyPort's bits) and the serial shift
// protocol's place.  The front end sets the live words; a scripted input
// adds its bits for the current frame.
struct Pad {
    uint32_t live[2];
    uint32_t scripted[2];
    int cd32_mode[2];   // shift mode selected through POTGO
    int cd32_shift[2];  // clock position within the shift table
};

// CD audio as the mixer plays it; the track file itself is the host's.
struct CdAudio {
    int track = 0;  // track being played
    int left = 0;   // further tracks to play after it
    int paused = 0;
    int16_t buf[CDBUF_FRAMES * 2];
    int buf_pos = 0, buf_n = 0;
    double vol = 1.0, vol_target = 1.0, vol_step = 0.0;
};

struct Audio {
    AudChannel channel[4];
    double outacc;         // the output position within the second, a fraction
    int32_t outacc_lines;  // outacc × lines per second, counted exactly
    LedFilterSide led_left, led_right;
    CdAudio cd;
};

struct Display {
    uint32_t palette[256];  // 0x00RRGGBB
};

struct State {
    Registers regs;
    Beam beam;
    Copper copper;
    Blitter blitter;
    Sprites sprites;
    Cias cia;
    Pad pad;
    Audio audio;
    Display display;
};

// What a frame leaves for the player: its picture and its sound.
struct Output {
    uint32_t picture[FB_ROWS * FB_COLS];  // 0x00RRGGBB; row r shows line r + FB_FIRST_LINE
    // Widescreen rows: one pixel per low-resolution pixel, 320 + 2 * ws_extra used.
    uint32_t wide[FB_ROWS * WS_COLS];
    uint8_t wide_rows[FB_ROWS];      // 0 none, 1 aligned, 2 clamped to the bitmap edge
    int16_t sound[ABUF_FRAMES * 2];  // stereo frames, left then right
    int sound_frames;
};

// The host's side: the player's settings and the capture, one per process.
struct Host {
    double fx_gain = 1.6;     // Paula mix gain
    double cd_gain = 0.5;     // CD audio gain
    double stereo_sep = 0.7;  // 0 mono .. 1 hard left/right
    int led_filter_mode = 1;  // whether the LED filter is emulated
    int ws_extra = 0;         // widescreen pixels per side; 0 turns the rows off
    int blit_speed = -1;      // percent; -1 until the first blit, 0 = instant
    int wav_samples = 0;      // frames written to the WAV capture
    int wav_hold = 0;         // while set, frames mixed are not captured
};

// The bound machine's state and output; unbound_state() and
// unbound_output() while no machine is bound.
extern State* state;
extern Output* output;
State& unbound_state();
Output& unbound_output();
extern Host host;

}  // namespace chipset
