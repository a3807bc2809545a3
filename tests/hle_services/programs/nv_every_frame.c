/* Stores an NV item every frame holding the frame's count, and reads it
   back: r[0] the count last stored, r[1] the count the copy read back held,
   r[2] the frames whose copy differed from what was stored. */
#include "kv_amiga.h"

static u8 data[10];

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 i;
    u8* copy;
    GfxBase = OpenLibrary("graphics.library", 40);
    NVBase = OpenLibrary("nonvolatile.library", 40);
    r[2] = 0;
    for (i = 1; i <= 2000; ++i) {
        data[0] = (u8)(i >> 8);
        data[1] = (u8)i;
        StoreNV("Kv Clock", "count", data, 1, 1);
        r[0] = i;
        copy = (u8*)GetCopyNV("Kv Clock", "count", 1);
        r[1] = copy ? ((u32)copy[0] << 8 | copy[1]) : 0xFFFFFFFF;
        if (r[1] != i) r[2] = r[2] + 1;
        FreeNVData(copy);
        WaitTOF();
    }
    r[9] = 0x600D;
    return 0;
}
