/* The screens that the 68k display programs put up. The program and the host
   test both build their picture from these definitions, so the test can model
   the expected frame without reading the emulated machine's memory. Plain C,
   integer arithmetic only. */
#ifndef KV_DISPLAY_SCREENS_H
#define KV_DISPLAY_SCREENS_H

#define SCR_ROWS 256
#define SCR_MAX_REGS 12
#define SCR_MAX_SPRITES 4

struct scr_reg {
    unsigned short offset, value;
};

struct scr_sprite {
    int n, vstart, vstop, hstart, attach;
};

struct scr_screen {
    struct scr_reg regs[SCR_MAX_REGS]; /* loaded by the copper list, in order */
    int planes;
    int stride;                        /* bytes from one row of a plane to the next */
    int sprite_words;                  /* words per sprite fetch: 1, 2 or 4 */
    struct scr_sprite sprites[SCR_MAX_SPRITES];
    int sprite_count;
};

/* 0: six-plane extra-half-brite with scroll and sprites, one pair attached.
   1: four-plane high-resolution dual playfield, playfield 2 in front.
   2: eight-plane HAM8 with four-word fetches, a colour mask and 64-pixel sprites. */
static const struct scr_screen scr_screens[3] = {
    {{{0x100, 0x6200}, {0x102, 0x0033}, {0x104, 0x0012}, {0x106, 0x0000}, {0x10C, 0x0031},
      {0x1FC, 0x0000}, {0x08E, 0x2C81}, {0x090, 0x2CC1}, {0x092, 0x0038}, {0x094, 0x00D0},
      {0x108, 0x0004}, {0x10A, 0x0004}},
     6, 44, 1,
     {{0, 0x50, 0x70, 0xA0, 0}, {2, 0x60, 0x90, 0xC0, 0}, {3, 0x60, 0x90, 0xC4, 1}, {6, 0x58, 0x68, 0xB0, 0}},
     4},
    {{{0x100, 0xC600}, {0x102, 0x0021}, {0x104, 0x0054}, {0x106, 0x0800}, {0x10C, 0x0000},
      {0x1FC, 0x0000}, {0x08E, 0x2C81}, {0x090, 0x2CC1}, {0x092, 0x0038}, {0x094, 0x00D4},
      {0x108, 0x0000}, {0x10A, 0x0000}},
     4, 80, 1,
     {{1, 0x40, 0x100, 0x90, 0}, {4, 0x80, 0xA0, 0x150, 0}},
     2},
    {{{0x100, 0x0A10}, {0x102, 0x0000}, {0x104, 0x0024}, {0x106, 0x0000}, {0x10C, 0x2C00},
      {0x1FC, 0x000F}, {0x08E, 0x2C81}, {0x090, 0x2CC1}, {0x092, 0x0038}, {0x094, 0x00D0},
      {0x108, 0x0000}, {0x10A, 0x0000}},
     8, 48, 4,
     {{5, 0x70, 0x78, 0x120, 0}, {0, 0x30, 0x40, 0x81, 0}},
     2},
};

static inline unsigned int scr_mix(unsigned int x) {
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

/* Byte b of row y of plane p. */
static inline unsigned char scr_plane_byte(int kind, int p, int y, int b) {
    return (unsigned char)scr_mix((unsigned int)(kind * 0x1000000 + p * 0x100000 + y * 0x100 + b));
}

/* Palette entry i, 0x00RRGGBB. */
static inline unsigned int scr_colour(int kind, int i) {
    return scr_mix((unsigned int)(0x7000000 + kind * 0x1000 + i)) & 0xFFFFFFu;
}

/* Word w (first word 0) of DATA (which 0) or DATB (which 1) of sprite line l. */
static inline unsigned short scr_sprite_word(int kind, int n, int l, int which, int w) {
    return (unsigned short)scr_mix((unsigned int)(0x9000000 + kind * 0x100000 + n * 0x10000 + l * 16 + which * 4 + w));
}

#endif
