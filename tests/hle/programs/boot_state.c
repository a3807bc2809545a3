/* Reports what the program sees at its entry. */
#include "kv_amiga.h"

extern u8* kv_argline;
extern u32 kv_arglen;

int main(void) {
    volatile u32* r = KV_RESULTS;
    u8* task = (u8*)FindTask(0);
    r[0] = (u32)kv_argline;
    r[1] = kv_arglen;
    r[2] = kv_argline[0];
    /* Address 4 is where the Amiga keeps the pointer to exec's base. */
    r[3] = kv_peek32(4);
    r[4] = kv_peek16((u32)SysBase + 20);
    r[5] = (u32)task;
    r[6] = task[8];
    r[7] = *(u32*)(task + 172);
    r[8] = kv_peek16((u32)SysBase + 0x128);
    r[9] = kv_peek8((u32)SysBase + 0x212);
    r[10] = kv_peek8((u32)SysBase + 0x213);
    GfxBase = OpenLibrary("graphics.library", 39);
    r[11] = kv_peek16((u32)GfxBase + 0xCE);
    r[12] = kv_peek8((u32)GfxBase + 0xEC);
    /* Stored after all the other results, so finding 0x600D shows that the program got through
       every read above. */
    r[13] = 0x600D;
    return 0;
}
