/* AllocMem, FreeMem, AvailMem, AllocVec, FreeVec and CopyMem as the game
   uses them; every check leaves its value in the result area. */
#include "kv_amiga.h"

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 total = AvailMem(MEMF_ANY);
    u8* a = AllocMem(10, MEMF_ANY);
    u8* b = AllocMem(1, MEMF_CLEAR);
    u8* v;
    u32 i;
    r[0] = total;
    r[1] = (u32)a;
    r[2] = (u32)b;
    r[3] = b[0] | b[7];
    r[4] = AvailMem(MEMF_ANY);
    FreeMem(a, 10);
    r[5] = AvailMem(MEMF_LARGEST); /* a's 16 bytes are not next to the rest */
    FreeMem(b, 1);
    r[6] = AvailMem(MEMF_LARGEST); /* everything merged again */
    v = AllocVec(100, MEMF_CLEAR);
    r[7] = (u32)v;
    r[8] = *(u32*)(v - 8);
    r[9] = AvailMem(MEMF_ANY);
    FreeVec(v);
    r[10] = AvailMem(MEMF_LARGEST);
    r[11] = (u32)AllocMem(0x1EF001, 0); /* too big: 0 */
    /* CopyMem over overlapping ranges, both directions. */
    a = AllocMem(32, MEMF_CLEAR);
    for (i = 0; i < 16; ++i) a[i] = (u8)(i + 1);
    CopyMem(a, a + 4, 12);
    r[12] = *(u32*)(a + 4);
    r[13] = *(u32*)(a + 12);
    CopyMemQuick(a + 4, a, 12);
    r[14] = *(u32*)a;
    r[15] = 0x600D;
    return 0;
}
