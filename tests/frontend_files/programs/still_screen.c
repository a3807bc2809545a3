/* Shows one still picture, as the game's selection or title screen does:
   four low-resolution bitplanes at the address of that screen, set by the
   copper list, and the game's marker bytes.
   KV_RESULTS[0] chooses: 0 the selection screen with fighter 7 under the
   cursor, 1 the title screen with its logo shown. Never returns. */
#include "kv_amiga.h"

#define R16(off) (*(volatile u16*)(0xDFF000 + (off)))

#define SELECT_PLANES 0x95DE8UL
#define TITLE_PLANES 0x782D8UL
#define CURSOR 0x3AA75UL
#define TITLE_FLAG 0x3AEA2UL
#define ROW_BYTES 40
#define ROWS 256
#define PLANE_BYTES (ROW_BYTES * ROWS)

static u16 copper_list[24] __attribute__((aligned(4)));
static u32 planes;

static void set_pixel(int x, int y, int colour) {
    int k;
    for (k = 0; k < 4; ++k) {
        volatile u8* b = (volatile u8*)(planes + k * PLANE_BYTES + y * ROW_BYTES + (x >> 3));
        if (colour & (1 << k))
            *b |= (u8)(0x80 >> (x & 7));
        else
            *b &= (u8)~(0x80 >> (x & 7));
    }
}

static void fill(int x0, int y0, int w, int h, int colour) {
    int x, y;
    for (y = y0; y < y0 + h; ++y)
        for (x = x0; x < x0 + w; ++x) set_pixel(x, y, colour);
}

int main(void) {
    static const u16 palette[16] = {0x013, 0xFA4, 0xFC6, 0x48F, 0xE52, 0x2A2, 0x777, 0xFFF,
                                    0x900, 0x090, 0x009, 0xA5A, 0x5AA, 0xAA5, 0x333, 0xCCC};
    const u32 mode = KV_RESULTS[0];
    int i, x, y;

    DOSBase = OpenLibrary("dos.library", 0);
    planes = mode == 1 ? TITLE_PLANES : SELECT_PLANES;
    AllocAbs(4 * PLANE_BYTES, (void*)planes);
    AllocAbs(16, (void*)(CURSOR & ~15UL));
    AllocAbs(16, (void*)(TITLE_FLAG & ~15UL));
    kv_memset((void*)planes, 0, 4 * PLANE_BYTES);
    for (i = 0; i < 16; ++i) R16(0x180 + 2 * i) = palette[i];

    if (mode == 1) {
        /* The logo: a solid word-like shape with a notch, and a stray speck. */
        fill(56, 28, 64, 30, 1);
        fill(70, 36, 6, 14, 0);
        fill(100, 40, 12, 6, 2);
        fill(124, 60, 2, 2, 7);
        *(volatile u8*)TITLE_FLAG = 1;
    } else {
        /* A fighter: a framed figure in many colours on the background, and
           a name plate to its right. */
        for (y = 62; y < 158; ++y)
            for (x = 4; x < 96; ++x)
                if ((x - 50) * (x - 50) + (y - 110) * (y - 110) / 2 < 1600) set_pixel(x, y, 1 + ((x / 6 + y / 9) % 15));
        fill(108, 66, 90, 22, 4);
        for (x = 112; x < 194; x += 8) fill(x, 70, 5, 14, 7);
        *(volatile u8*)CURSOR = 7;
    }

    i = 0;
    for (x = 0; x < 4; ++x) {
        copper_list[i++] = (u16)(0x00E0 + 4 * x);
        copper_list[i++] = (u16)((planes + x * PLANE_BYTES) >> 16);
        copper_list[i++] = (u16)(0x00E2 + 4 * x);
        copper_list[i++] = (u16)(planes + x * PLANE_BYTES);
    }
    copper_list[i++] = 0xFFFF;
    copper_list[i++] = 0xFFFE;
    R16(0x080) = (u16)((u32)copper_list >> 16);
    R16(0x082) = (u16)(u32)copper_list;
    R16(0x08E) = 0x2C81; /* DIWSTRT */
    R16(0x090) = 0x2CC1; /* DIWSTOP */
    R16(0x092) = 0x0038; /* DDFSTRT */
    R16(0x094) = 0x00D0; /* DDFSTOP */
    R16(0x100) = 0x4200; /* BPLCON0: four planes */
    R16(0x108) = 0;
    R16(0x10A) = 0;
    R16(0x096) = 0x8380; /* DMAEN, BPLEN, COPEN */

    for (;;) Delay(1);
    return 0;
}
