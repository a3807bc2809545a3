// Placeholders for display entry points whose code has not landed yet.
// Each goes away when its real definition arrives.
#include "chipset/chipset.h"
#include "chipset/display.h"

uint32_t fb[FB_ROWS * FB_COLS];
void chipset_frame_done() {}
void sprite_dma_line(int) {}
void render_line(int) {}
void color_write(int, uint16_t) {}
void frame_stat_line(int) {}
uint32_t chipset_cop1_bpl1pt() { return 0; }
