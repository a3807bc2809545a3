/* Plays a square wave on channel 0 and asks the CD drive for track 2, with
   the power LED off so that the low-pass filter stays out.  A level-4
   handler counts channel 0's interrupts (one at the start, one per restart)
   over 100 frames, timed by CIA-A's time-of-day counter; the count is the
   program's result. */
#include "kv_amiga.h"

#define CUSTOM(off) (*(volatile u16*)(0xDFF000 + (off)))
#define CIAA_PRA (*(volatile u8*)0xBFE001)
#define CIAA_DDRA (*(volatile u8*)0xBFE201)
#define CIAA_TODLO (*(volatile u8*)0xBFE801)

#define IO_COMMAND 28
#define IO_LENGTH 36
#define IO_OFFSET 44
#define CD_PLAYTRACK 37

extern void level4_handler(void);
extern volatile u32 aud0_count;

/* 16 bytes: 8 high, 8 low; period 400 gives 3,546,895 / 6,400 = 554.2 Hz. */
static u8 square[16] __attribute__((aligned(4))) = {
    127, 127, 127, 127, 127, 127, 127, 127, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81};
static u8 cd_request[48] __attribute__((aligned(4)));

static void wait_frames(u8 frames) {
    u8 now = CIAA_TODLO, start;
    while (CIAA_TODLO == now) {
    }
    start = CIAA_TODLO;
    while ((u8)(CIAA_TODLO - start) < frames) {
    }
}

int main(void) {
    u32 counted;
    CIAA_DDRA |= 0x02;
    CIAA_PRA |= 0x02; /* LED off: no filter */

    if (OpenDevice("cd.device", 0, cd_request, 0) == 0) {
        *(volatile u16*)(cd_request + IO_COMMAND) = CD_PLAYTRACK;
        *(volatile u32*)(cd_request + IO_LENGTH) = 1;
        *(volatile u32*)(cd_request + IO_OFFSET) = 2;
        SendIO(cd_request);
    }

    *(void (*volatile*)(void))0x70 = level4_handler; /* autovector 4 */
    CUSTOM(0x0A0) = (u16)((u32)square >> 16);
    CUSTOM(0x0A2) = (u16)(u32)square;
    CUSTOM(0x0A4) = 8;   /* words */
    CUSTOM(0x0A6) = 400; /* period */
    CUSTOM(0x0A8) = 64;  /* volume */
    CUSTOM(0x09A) = 0xC080; /* INTEN | AUD0 */
    CUSTOM(0x096) = 0x8201; /* DMAEN | AUD0EN */

    wait_frames(100);

    CUSTOM(0x096) = 0x0001;
    CUSTOM(0x09A) = 0x0080;
    counted = aud0_count;
    return (int)counted;
}
