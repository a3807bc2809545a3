/* Puts up one of the screens of screens.h: the bitmap, the sprite lists and
   a copper list that loads the display registers and pointers every frame,
   the whole colour table written by the processor, then spins. SCREEN_KIND
   comes from the file that includes this one. */
#include "kv_amiga.h"
#include "screens.h"

#define CUSTOM(off) (*(volatile u16*)(0xDFF000 + (off)))

static u16* copper_move(u16* c, u16 reg, u16 value) {
    c[0] = reg;
    c[1] = value;
    return c + 2;
}

static u16* copper_pointer(u16* c, u16 reg, u32 address) {
    c = copper_move(c, reg, (u16)(address >> 16));
    return copper_move(c, (u16)(reg + 2), (u16)address);
}

int main(void) {
    const struct scr_screen* s = &scr_screens[SCREEN_KIND];
    const u32 plane_bytes = (u32)s->stride * SCR_ROWS;
    const u32 sprite_bytes = 0x1000;
    u8* mem = (u8*)AllocMem(plane_bytes * (u32)s->planes + 9 * sprite_bytes + 0x400, MEMF_CHIP | MEMF_CLEAR);
    if (!mem) return 1;
    u8* planes = mem;
    u8* sprite_area = planes + plane_bytes * (u32)s->planes;
    u16* copper = (u16*)(sprite_area + 9 * sprite_bytes);
    int p, y, b, i, k, l, w;

    for (p = 0; p < s->planes; ++p)
        for (y = 0; y < SCR_ROWS; ++y)
            for (b = 0; b < s->stride; ++b) planes[plane_bytes * (u32)p + (u32)(y * s->stride + b)] = scr_plane_byte(SCREEN_KIND, p, y, b);

    /* Sprite lists: slot 8 is an empty list for the sprites not shown. */
    for (i = 0; i < s->sprite_count; ++i) {
        const struct scr_sprite* sp = &s->sprites[i];
        u16* d = (u16*)(sprite_area + sprite_bytes * (u32)sp->n);
        const int f = s->sprite_words;
        d[0] = (u16)((sp->vstart & 0xFF) << 8 | ((sp->hstart >> 1) & 0xFF));
        d[f] = (u16)((sp->vstop & 0xFF) << 8 | (sp->attach ? 0x80 : 0) | ((sp->vstart >> 8) & 1) << 2 |
                     ((sp->vstop >> 8) & 1) << 1 | (sp->hstart & 1));
        d += 2 * f;
        for (l = 0; l < sp->vstop - sp->vstart; ++l) {
            for (k = 0; k < 2; ++k)
                for (w = 0; w < f; ++w) d[k * f + w] = scr_sprite_word(SCREEN_KIND, sp->n, l, k, w);
            d += 2 * f;
        }
    }

    /* The colour table: high nibbles, then low nibbles with LOCT, bank by bank. */
    for (k = 0; k < 8; ++k) {
        for (i = 0; i < 32; ++i) {
            const u32 c = scr_colour(SCREEN_KIND, k * 32 + i);
            CUSTOM(0x106) = (u16)(k << 13);
            CUSTOM(0x180 + 2 * i) = (u16)((c >> 12 & 0xF00) | (c >> 8 & 0xF0) | (c >> 4 & 0xF));
            CUSTOM(0x106) = (u16)(k << 13 | 0x200);
            CUSTOM(0x180 + 2 * i) = (u16)((c >> 8 & 0xF00) | (c >> 4 & 0xF0) | (c & 0xF));
        }
    }

    u16* c = copper;
    for (i = 0; i < SCR_MAX_REGS; ++i) c = copper_move(c, s->regs[i].offset, s->regs[i].value);
    for (p = 0; p < s->planes; ++p) c = copper_pointer(c, (u16)(0x0E0 + 4 * p), (u32)(planes + plane_bytes * (u32)p));
    for (k = 0; k < 8; ++k) {
        u32 list = (u32)(sprite_area + sprite_bytes * 8);
        for (i = 0; i < s->sprite_count; ++i)
            if (s->sprites[i].n == k) list = (u32)(sprite_area + sprite_bytes * (u32)k);
        c = copper_pointer(c, (u16)(0x120 + 4 * k), list);
    }
    c[0] = 0xFFFF;
    c[1] = 0xFFFE;

    CUSTOM(0x080) = (u16)((u32)copper >> 16);
    CUSTOM(0x082) = (u16)(u32)copper;
    CUSTOM(0x088) = 0;
    CUSTOM(0x096) = 0x83A0; /* DMAEN, BPLEN, COPEN, SPREN */
    KV_RESULTS[0] = 0x600D;
    for (;;) {
    }
    return 0;
}
