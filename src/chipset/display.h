#pragma once
// The display: line renderer, sprite DMA and the frame buffers.
#include <cstdint>

inline constexpr int FB_ROWS = 288;
inline constexpr int FB_COLS = 768;
inline constexpr int FB_FIRST_LINE = 26;  // row r of the picture shows line r + 26

// Widescreen rows: one pixel per low-resolution pixel, 320 + 2 * ws_extra used.
inline constexpr int WS_COLS = 448;
inline constexpr int WS_EXTRA_MAX = 64;

void sprite_dma_line(int line);             // the line's sprite fetches, before it is drawn
void render_line(int line);                 // draws the line into the output's picture
void color_write(int reg_index, uint16_t value);  // COLOR00-COLOR31, reg_index 0-31
// The line renderer uses the processor's vector units where it has them;
// turned off, it draws the same picture with plain code (for tests).
void render_allow_vector_units(bool allow);
// Which playfield shows at a column of the line last drawn: 0 none (the
// background or the border), 1 playfield 1 (any playfield outside dual
// playfield), 2 playfield 2.  Sprites in front of it or behind it follow this.
int playfield_marker(int column);
void frame_stat_line(int line);             // the double-buffer statistic, before drawing
uint32_t chipset_cop1_bpl1pt();
