// Placeholders for chipset entry points whose code has not landed yet.
// Each goes away when its real definition arrives.
#include "chipset/chipset.h"

uint16_t custom[256];
uint16_t dmacon, intena, intreq, adkcon;
uint32_t cop1lc, cop2lc;
uint32_t bplpt[8];
uint32_t sprpt[8];
uint32_t bltpt[4];
uint32_t palette[256];
int diwhigh_valid;
int32_t beam_v, beam_h;
uint64_t total_lines;

void chipset_init() {}
void chipset_line(int line) { beam_v = line; }
int chipset_ipl() { return 0; }
void custom_w16(uint32_t, uint32_t) {}
uint32_t custom_r16(uint32_t) { return 0; }
void chipset_poke(uint32_t offset, uint32_t value) { custom_w16(offset & 0x1FE, value & 0xFFFF); }
uint32_t cia_r8(uint32_t) { return 0; }
void cia_w8(uint32_t, uint32_t) {}
