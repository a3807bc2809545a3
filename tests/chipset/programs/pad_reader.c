/* Reads both pads once per frame the way a CD32 game does: the pad's pin 5
   driven low through POTGO selects shift mode, the fire line on CIA-A port A
   is the clock, and POTGOR's data bit gives one button per clock pulse.
   Results for the host: KV_RESULTS[1..2] the nine shifted bits of port 0
   and 1 (bit n set = position n read as pressed), [3] JOY0DAT << 16 | JOY1DAT,
   [4] CIA-A port A, and [0] the number of frames read, written last. */
#include "kv_amiga.h"

#define CUSTOM_W(off) (*(volatile u16*)(0xDFF000 + (off)))
#define CIAA_PRA (*(volatile u8*)0xBFE001)
#define CIAA_DDRA (*(volatile u8*)0xBFE201)
#define CIAA_TODLO (*(volatile u8*)0xBFE801)

#define POTGO 0x034
#define POTGOR 0x016
#define JOY0DAT 0x00A
#define JOY1DAT 0x00C

static u32 read_cd32_pad(int port) {
    const u8 clock = port ? 0x80 : 0x40;
    const u16 data = port ? 0x4000 : 0x0400;
    u32 bits = 0;
    int i;
    CIAA_DDRA |= clock;          /* fire line as output */
    CIAA_PRA &= (u8)~clock;      /* clock low */
    CUSTOM_W(POTGO) = port ? 0x2000 : 0x0200;  /* pin 5 output, low: shift mode */
    for (i = 0; i < 9; ++i) {
        if (!(CUSTOM_W(POTGOR) & data)) bits |= 1u << i;
        CIAA_PRA |= clock;       /* rising edge: next button */
        CIAA_PRA &= (u8)~clock;
    }
    CUSTOM_W(POTGO) = 0xFF00;    /* pins back to inputs */
    CIAA_DDRA &= (u8)~clock;
    return bits;
}

int main(void) {
    u32 frames = 0;
    u8 last = CIAA_TODLO;
    for (;;) {
        u8 now;
        while ((now = CIAA_TODLO) == last) {
        }
        last = now;
        KV_RESULTS[1] = read_cd32_pad(0);
        KV_RESULTS[2] = read_cd32_pad(1);
        KV_RESULTS[3] = (u32)CUSTOM_W(JOY0DAT) << 16 | CUSTOM_W(JOY1DAT);
        KV_RESULTS[4] = CIAA_PRA;
        KV_RESULTS[0] = ++frames;
    }
}
