#pragma once
// The display: line renderer, sprite DMA and the frame buffers.
#include <cstdint>

inline constexpr int FB_ROWS = 288;
inline constexpr int FB_COLS = 768;
inline constexpr int FB_FIRST_LINE = 26;   // row r of fb shows line r + 26
extern uint32_t fb[FB_ROWS * FB_COLS];  // 0x00RRGGBB

// Widescreen rows: one pixel per low-resolution pixel, 320 + 2 * ws_extra used.
inline constexpr int WS_COLS = 448;
inline constexpr int WS_EXTRA_MAX = 64;
extern uint32_t wsfb[FB_ROWS * WS_COLS];
extern uint8_t ws_ok[FB_ROWS];   // 0 none, 1 aligned, 2 clamped to the bitmap edge
extern int ws_extra;             // extra pixels per side; 0 turns the rows off

// Per-column results of the last rendered line.
extern uint8_t linebuf[FB_COLS];  // 0 background, 1 playfield 1, 2 playfield 2
extern uint8_t spbuf[FB_COLS];    // sprite colour index, 0 = none
extern uint8_t sppair[FB_COLS];   // sprite pair of that pixel

// Sprite DMA state, saved with the machine.
extern uint16_t spr_pos[8], spr_ctl[8];
extern uint64_t spr_data[8], spr_datb[8];
extern int spr_state[8];  // 0 control fetch next, 1 waiting, 2 displaying, 3 done

void sprite_dma_line(int line);             // the line's sprite fetches, before it is drawn
void render_line(int line);                 // draws the line into fb
void color_write(int reg_index, uint16_t value);  // COLOR00-COLOR31, reg_index 0-31
// The line renderer uses the processor's vector units where it has them;
// turned off, it draws the same picture with plain code (for tests).
void render_allow_vector_units(bool allow);
void frame_stat_line(int line);             // the double-buffer statistic, before drawing
uint32_t chipset_cop1_bpl1pt();
