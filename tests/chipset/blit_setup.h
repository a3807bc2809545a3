/*
 * Holds a blit's register values in a struct and passes them to the chip as 16-bit register
 * writes. Fill a BlitRegs, hand it to load_blit, then call start_blit: its BLTSIZE write must come
 * last, because that write starts the blit.
 */
#pragma once
// Programs a blit through the register file the way a program does.
#include <cstdint>

#include "chipset/chipset.h"

struct BlitRegs {
    uint16_t con0 = 0, con1 = 0;
    // All ones leave channel A's first and last words unmasked.
    uint16_t afwm = 0xFFFF, alwm = 0xFFFF;
    int16_t amod = 0, bmod = 0, cmod = 0, dmod = 0;
    uint32_t apt = 0, bpt = 0, cpt = 0, dpt = 0;
    uint16_t adat = 0, bdat = 0, cdat = 0;
};

// The high word sits at the lower offset: 0x00012345 goes out as 0x0001, then 0x2345.
inline void write_pointer(uint32_t high_offset, uint32_t value) {
    custom_w16(high_offset, value >> 16);
    custom_w16(high_offset + 2, value & 0xFFFF);
}

inline void load_blit(const BlitRegs& r) {
    custom_w16(0x040, r.con0);
    custom_w16(0x042, r.con1);
    custom_w16(0x044, r.afwm);
    custom_w16(0x046, r.alwm);
    custom_w16(0x060, uint16_t(r.cmod));
    custom_w16(0x062, uint16_t(r.bmod));
    custom_w16(0x064, uint16_t(r.amod));
    custom_w16(0x066, uint16_t(r.dmod));
    custom_w16(0x070, r.cdat);
    custom_w16(0x072, r.bdat);
    custom_w16(0x074, r.adat);
    write_pointer(0x050, r.apt);
    write_pointer(0x04C, r.bpt);
    write_pointer(0x048, r.cpt);
    write_pointer(0x054, r.dpt);
}

// BLTSIZE for up to 1024 rows by 64 words.
inline void start_blit(int height, int width) { custom_w16(0x058, uint16_t((height & 0x3FF) << 6 | (width & 0x3F))); }
