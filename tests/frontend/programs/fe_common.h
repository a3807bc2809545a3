/* Shared by the runner's 68k test programs: registers and frame waits. */
#ifndef FE_COMMON_H
#define FE_COMMON_H
#include "kv_amiga.h"

#define CUSTOM(off) (*(volatile u16*)(0xDFF000 + (off)))
#define CIAA_PRA (*(volatile u8*)0xBFE001)
#define CIAA_DDRA (*(volatile u8*)0xBFE201)
#define CIAA_TODLO (*(volatile u8*)0xBFE801)
#define CHIP8(a) (*(volatile u8*)(a))

/* Waits until CIA-A's frame counter has moved on by one. */
static inline void next_frame(void) {
    u8 now = CIAA_TODLO;
    while (CIAA_TODLO == now) {
    }
}
#endif
