#pragma once
// The display: line renderer, sprite DMA and the frame buffers.
#include <cstdint>

inline constexpr int FB_ROWS = 288;
inline constexpr int FB_COLS = 768;
extern uint32_t fb[FB_ROWS * FB_COLS];  // 0x00RRGGBB

void sprite_dma_line(int line);             // step 6 of the line
void render_line(int line);                 // step 10 of the line
void color_write(int reg_index, uint16_t value);  // COLOR00-COLOR31, reg_index 0-31
void frame_stat_line(int line);             // step 9: double-buffer statistic
uint32_t chipset_cop1_bpl1pt();
