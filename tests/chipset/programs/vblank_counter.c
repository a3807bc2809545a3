/* Installs its own level-3 handler in the vector table, enables the
   vertical-blank interrupt and counts interrupts over 100 frames, timed by
   CIA-A's time-of-day counter (which steps once per frame).  Returns the
   count. */
#include "kv_amiga.h"

#define INTENA (*(volatile u16*)0xDFF09A)
#define CIAA_TODLO (*(volatile u8*)0xBFE801)

extern void level3_handler(void);
extern volatile u32 vblank_count;

int main(void) {
    u8 start, now;
    u32 first;
    *(void (*volatile*)(void))0x6C = level3_handler;  /* autovector 3 */
    INTENA = 0xC020;                                   /* INTEN | VERTB */

    now = CIAA_TODLO;                                  /* line up with a frame start */
    while (CIAA_TODLO == now) {
    }
    start = CIAA_TODLO;
    first = vblank_count;
    while ((u8)(CIAA_TODLO - start) < 100) {
    }
    INTENA = 0x0020;
    return (int)(vblank_count - first);
}
