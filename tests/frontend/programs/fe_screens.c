/* Puts the game memory of one of the game's screens in place and keeps it
   there: FE_SCREEN 0 title, 1 fighter selection, 2 match, 3 a match paused
   in the game's pause loop. */
#include "fe_common.h"

/* Bytes whose digest is the one of the game's menu program. */
static const u8 resident[16] = {0x2d, 0x32, 0x63, 0x39, 0x26, 0x22, 0x19, 0x18,
                                0x36, 0x2f, 0xe7, 0x36, 0xce, 0xea, 0x19, 0x6d};
static u16 copper[8] __attribute__((aligned(4)));

static void spin(void) {
    for (;;) {
    }
}

/* The pause loop: a call to the wait routine, then the check after it. */
static const u8 pause_code[16] = {0x4E, 0x90,                   /* jsr (a0) */
                                  0x10, 0x3A, 0x00, 0x20,       /* move.b d16(pc),d0 */
                                  0x0C, 0x00, 0x00, 0xBF,       /* cmp.b #$bf,d0 */
                                  0x66, 0x04,                   /* bne.s */
                                  0x0C, 0x00, 0x00, 0xE6};      /* cmp.b #$e6,d0 */
#define PAUSE_AT 0x2DC40 /* the check's address */

static void set_bitplane(u32 bpl) {
    copper[0] = 0x00E0;
    copper[1] = (u16)(bpl >> 16);
    copper[2] = 0x00E2;
    copper[3] = (u16)bpl;
    copper[4] = 0xFFFF;
    copper[5] = 0xFFFE;
    CUSTOM(0x080) = (u16)((u32)copper >> 16);
    CUSTOM(0x082) = (u16)(u32)copper;
    CUSTOM(0x096) = 0x8280; /* DMAEN | COPEN */
}

int main(void) {
    int i;
    if (FE_SCREEN <= 1)
        for (i = 0; i < 16; ++i) CHIP8(0x32250 + i) = resident[i];
    if (FE_SCREEN == 0) set_bitplane(0x782D8);
    if (FE_SCREEN == 1) {
        set_bitplane(0x95DE8);
        CHIP8(0x3AA75) = 5;
    }
    CHIP8(0x195EEE) = FE_SCREEN >= 2 ? 3 : 0xFF;
    CHIP8(0x195EEF) = FE_SCREEN >= 2 ? 7 : 0xFF;
    if (FE_SCREEN == 3) {
        register void (*wait)(void) __asm__("a0") = spin;
        for (i = 0; i < 16; ++i) CHIP8(PAUSE_AT - 2 + i) = pause_code[i];
        __asm__ volatile("jmp %c0" : : "i"(PAUSE_AT - 2), "r"(wait));
    }
    for (;;) next_frame();
}
