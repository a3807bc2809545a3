/* A game that buffers its input: it reads player 1's pad once a frame and
   turns the background from blue to red three frames after the frame in
   which it first read a pressed button.  A looping tone plays all along and
   drops an octave at the same frame, so the sound follows the game too. */
#include "kv_amiga.h"

#define CUSTOM(off) (*(volatile u16*)(0xDFF000 + (off)))
#define CIAA_TODLO (*(volatile u8*)0xBFE801)

#define LAG_FRAMES 3

static signed char tone[16] = {0, 48, 90, 117, 127, 117, 90, 48, 0, -48, -90, -117, -127, -117, -90, -48};

static void next_frame(void) {
    u8 now = CIAA_TODLO;
    while (CIAA_TODLO == now) {
    }
}

int main(void) {
    LowLevelBase = OpenLibrary("lowlevel.library", 0);
    if (!LowLevelBase) return -1;
    CUSTOM(0x180) = 0x000F;
    CUSTOM(0x0A0) = (u16)((u32)tone >> 16);
    CUSTOM(0x0A2) = (u16)(u32)tone;
    CUSTOM(0x0A4) = 8;   /* words */
    CUSTOM(0x0A6) = 300; /* period */
    CUSTOM(0x0A8) = 48;  /* volume */
    CUSTOM(0x096) = 0x8201; /* DMAEN | AUD0EN */
    u32 frame = 0, seen = 0xFFFFFFFFu;
    for (;;) {
        next_frame();
        ++frame;
        const u32 pad = ReadJoyPort(1);
        if (seen == 0xFFFFFFFFu && (pad & 0x00FE0000u)) seen = frame;
        if (seen != 0xFFFFFFFFu && frame >= seen + LAG_FRAMES) {
            CUSTOM(0x180) = 0x0F00;
            CUSTOM(0x0A6) = 600;
        }
    }
    return 0;
}
