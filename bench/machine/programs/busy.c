/* A busy machine, the way a game keeps it: a five-plane low-resolution
   screen, a copper list that writes a colour on every displayed line, eight
   sprites moved every frame, one blit started every frame, four audio
   channels looping, a level-3 handler counting vertical blanks, a pad read
   through lowlevel every frame, and the processor never idle: between frames
   it computes and polls the beam for the next frame.  Runs forever; the
   frame count and a running checksum of the computed data are kept in the
   result area. */
#include "kv_amiga.h"

#define CUSTOM(off) (*(volatile u16*)(0xDFF000 + (off)))
#define PLANES 5
#define STRIDE 40
#define ROWS 256
#define PLANE_BYTES (STRIDE * ROWS)
#define SPRITE_LINES 48
#define SPRITE_BYTES (4 * (SPRITE_LINES + 2))
#define BLIT_ROWS 48
#define BLIT_WORDS 8

extern void level3_handler(void);
extern volatile u32 vblank_count;

static u8 waves[4][32] __attribute__((aligned(4)));
static u32 work[64];

static u16* copper_move(u16* c, u16 reg, u16 value) {
    c[0] = reg;
    c[1] = value;
    return c + 2;
}

static u16* copper_pointer(u16* c, u16 reg, u32 address) {
    c = copper_move(c, reg, (u16)(address >> 16));
    return copper_move(c, (u16)(reg + 2), (u16)address);
}

static u16* copper_wait(u16* c, u16 line) { return copper_move(c, (u16)((line & 0xFF) << 8 | 0x07), 0xFFFE); }

static u16 line_colour(u32 line) { return (u16)((line * 0x0013u) & 0x0FFF); }

/* The beam's line, from VPOSR's bit 0 and VHPOSR's high byte. */
static u32 beam_line(void) { return (u32)(CUSTOM(0x004) & 1) << 8 | CUSTOM(0x006) >> 8; }

/* A slice of game logic: table updates with multiplies, shifts and
   branches, over a small working set. */
static u32 compute(u32 seed) {
    int i;
    for (i = 0; i < 16; ++i) {
        u32 k = (seed >> 3) & 63;
        u32 v = work[k] * 2654435761u + seed;
        v ^= v >> 13;
        if (v & 0x100) v += (u32)(u16)v * (u16)(v >> 16);
        else v -= k << 4;
        work[k] = v;
        seed = seed * 1103515245u + 12345u + v;
    }
    return seed;
}

static void set_sprite(u16* d, int n, u32 frame) {
    u32 x = 128 + ((frame * (u32)(n + 1) + (u32)n * 37) & 255);
    u32 y = 0x40 + ((frame + (u32)n * 21) & 127);
    u32 stop = y + SPRITE_LINES;
    d[0] = (u16)((y & 0xFF) << 8 | ((x >> 1) & 0xFF));
    d[1] = (u16)((stop & 0xFF) << 8 | ((y >> 8) & 1) << 2 | ((stop >> 8) & 1) << 1 | (x & 1));
}

int main(void) {
    u8* mem = (u8*)AllocMem(PLANES * PLANE_BYTES + 8 * SPRITE_BYTES + 0x1000, MEMF_CHIP | MEMF_CLEAR);
    u8* planes = mem;
    u16* sprites = (u16*)(planes + PLANES * PLANE_BYTES);
    u16* copper = (u16*)((u8*)sprites + 8 * SPRITE_BYTES);
    u16* c;
    u32 seed = 1, frame = 0, last_line;
    int p, i, n, l;

    if (!mem) return 1;
    LowLevelBase = OpenLibrary("lowlevel.library", 0);

    for (i = 0; i < PLANES * PLANE_BYTES; ++i) {
        seed = seed * 1664525u + 1013904223u;
        planes[i] = (u8)(seed >> 24);
    }
    for (n = 0; n < 8; ++n) {
        u16* d = sprites + (SPRITE_BYTES / 2) * n;
        set_sprite(d, n, 0);
        for (l = 0; l < SPRITE_LINES; ++l) {
            d[2 + 2 * l] = (u16)(0x0FF0 ^ (l * 0x0101));
            d[3 + 2 * l] = (u16)(0x3C3C + l);
        }
        d[2 + 2 * SPRITE_LINES] = 0;
        d[3 + 2 * SPRITE_LINES] = 0;
    }
    for (i = 0; i < 32; ++i) CUSTOM(0x180 + 2 * i) = (u16)((i * 0x0137) & 0x0FFF);

    c = copper;
    c = copper_move(c, 0x100, 0x5200); /* five planes */
    c = copper_move(c, 0x102, 0x0000);
    c = copper_move(c, 0x104, 0x0024);
    c = copper_move(c, 0x108, 0x0000);
    c = copper_move(c, 0x10A, 0x0000);
    c = copper_move(c, 0x08E, 0x2C81);
    c = copper_move(c, 0x090, 0x2CC1);
    c = copper_move(c, 0x092, 0x0038);
    c = copper_move(c, 0x094, 0x00D0);
    for (p = 0; p < PLANES; ++p) c = copper_pointer(c, (u16)(0x0E0 + 4 * p), (u32)(planes + PLANE_BYTES * p));
    for (n = 0; n < 8; ++n) c = copper_pointer(c, (u16)(0x120 + 4 * n), (u32)(sprites + (SPRITE_BYTES / 2) * n));
    for (l = 0x2C; l < 0x2C + ROWS; ++l) {
        if (l == 0x100) {
            c = copper_move(c, 0xFFDF, 0xFFFE); /* past line 255 */
        } else {
            c = copper_wait(c, (u16)l);
        }
        c = copper_move(c, 0x180, line_colour((u32)l));
    }
    c[0] = 0xFFFF;
    c[1] = 0xFFFE;

    /* Four looping waveforms at different pitches. */
    for (n = 0; n < 4; ++n) {
        for (i = 0; i < 32; ++i) waves[n][i] = (u8)(i < 16 ? 40 + 8 * n : -40 - 8 * n);
        CUSTOM(0x0A0 + 16 * n) = (u16)((u32)waves[n] >> 16);
        CUSTOM(0x0A2 + 16 * n) = (u16)(u32)waves[n];
        CUSTOM(0x0A4 + 16 * n) = 16;
        CUSTOM(0x0A6 + 16 * n) = (u16)(300 + 70 * n);
        CUSTOM(0x0A8 + 16 * n) = 48;
    }

    *(void (*volatile*)(void))0x6C = level3_handler; /* autovector 3 */
    CUSTOM(0x080) = (u16)((u32)copper >> 16);
    CUSTOM(0x082) = (u16)(u32)copper;
    CUSTOM(0x088) = 0;
    CUSTOM(0x09A) = 0xC020;  /* INTEN | VERTB */
    CUSTOM(0x096) = 0x87EF;  /* DMAEN, BPLEN, COPEN, BLTEN, SPREN, AUD0-3 */

    last_line = beam_line();
    for (;;) {
        u32 line;
        seed = compute(seed);
        line = beam_line();
        if (line >= last_line) {
            last_line = line;
            continue;
        }
        /* A new frame: move the sprites, read the pad, start this frame's blit. */
        last_line = line;
        ++frame;
        for (n = 0; n < 8; ++n) set_sprite(sprites + (SPRITE_BYTES / 2) * n, n, frame);
        if (LowLevelBase) seed ^= ReadJoyPort(1);
        while (CUSTOM(0x002) & 0x4000) {
        }
        {
            u32 x = (frame * 2) & 15;
            u32 row = (frame * 3) % (ROWS - BLIT_ROWS);
            u8* dst = planes + PLANE_BYTES * (frame % PLANES) + row * STRIDE + 2 * (x & 7);
            u8* src = planes + PLANE_BYTES * ((frame + 1) % PLANES) + ((frame * 7) % (ROWS - BLIT_ROWS)) * STRIDE;
            CUSTOM(0x040) = (u16)(0x0FCA | (x << 12)); /* A B C D, cookie cut */
            CUSTOM(0x042) = (u16)(x << 12);
            CUSTOM(0x044) = 0xFFFF;
            CUSTOM(0x046) = 0xFFFF;
            CUSTOM(0x060) = STRIDE - 2 * BLIT_WORDS;
            CUSTOM(0x062) = STRIDE - 2 * BLIT_WORDS;
            CUSTOM(0x064) = STRIDE - 2 * BLIT_WORDS;
            CUSTOM(0x066) = STRIDE - 2 * BLIT_WORDS;
            *(volatile u32*)0xDFF050 = (u32)(planes + PLANE_BYTES * 4);
            *(volatile u32*)0xDFF04C = (u32)src;
            *(volatile u32*)0xDFF048 = (u32)dst;
            *(volatile u32*)0xDFF054 = (u32)dst;
            CUSTOM(0x058) = (u16)(BLIT_ROWS << 6 | BLIT_WORDS);
        }
        KV_RESULTS[0] = frame;
        KV_RESULTS[1] = vblank_count;
        KV_RESULTS[2] = seed;
    }
    return 0;
}
