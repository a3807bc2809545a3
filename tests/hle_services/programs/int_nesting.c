/* A level-4 audio interrupt taken inside a level-3 handler, and requests of
   levels 2 and 4 with nothing registered. */
#include "kv_int.h"

static volatile u32 order[8];
static volatile u32 norder;
static volatile u32 audio_done;
static volatile u32 sr_l3, sr_l4;

static void note(u32 what) {
    if (norder < 8) order[norder] = what;
    ++norder;
}

static void vertb_handler(void) {
    u32 spin = 0;
    note(1);
    sr_l3 = get_sr();
    CUSTOM_W(INTREQ, 0x8080); /* AUD0: level 4, above our mask */
    while (!audio_done && ++spin < 2000000) {}
    note(3);
    CUSTOM_W(INTREQ, 0x0020);
    CUSTOM_W(INTENA, 0x0020); /* once is enough */
}

static void audio_handler(void) {
    note(2);
    sr_l4 = get_sr();
    CUSTOM_W(INTREQ, 0x0080);
    audio_done = 1;
}

static struct Interrupt l3 = {{0}, "l3", 0, vertb_handler};
static struct Interrupt l4 = {{0}, "l4", 0, audio_handler};

static void pause_lines(void) {
    volatile u32 n;
    for (n = 0; n < 20000; ++n) {}
}

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 spin = 0, i;
    SetIntVector(5, &l3);
    SetIntVector(7, &l4);
    CUSTOM_W(INTENA, 0xC0A0);
    while (norder < 3 && ++spin < 20000000) {}
    for (i = 0; i < 4; ++i) r[i] = order[i];
    r[4] = norder;
    r[5] = sr_l3;
    r[6] = sr_l4;
    /* Nothing registered: AUD0 (enabled) and PORTS are acknowledged, AUD1
       (not enabled) stays requested. */
    SetIntVector(7, 0);
    CUSTOM_W(INTENA, 0x8008);
    CUSTOM_W(INTREQ, 0x8188);
    pause_lines();
    r[7] = CUSTOM_R(INTREQR) & 0x0188;
    CUSTOM_W(INTENA, 0x7FFF);
    CUSTOM_W(INTREQ, 0x7FFF);
    r[9] = 0x600D;
    return 0;
}
