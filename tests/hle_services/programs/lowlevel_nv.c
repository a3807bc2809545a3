/* nonvolatile.library round trip and the lowlevel answers a game asks for
   at start-up. */
#include "kv_amiga.h"

static u8 data[120];

int main(void) {
    volatile u32* r = KV_RESULTS;
    u8* copy;
    u32* info;
    u32 i, before;
    LowLevelBase = OpenLibrary("lowlevel.library", 40);
    NVBase = OpenLibrary("nonvolatile.library", 40);
    for (i = 0; i < sizeof data; ++i) data[i] = (u8)(i * 7 + 3);

    r[0] = StoreNV("Kv Game 2", "best/../times", data, 12, 1);
    copy = (u8*)GetCopyNV("Kv Game 2", "best/../times", 1);
    r[1] = (u32)copy;
    if (copy) {
        r[2] = *(u32*)(copy - 8);
        r[3] = kv_memcmp(copy, data, sizeof data) == 0;
    }
    before = AvailMem(0);
    FreeNVData(copy);
    r[4] = AvailMem(0) - before; /* the whole block came back */
    r[5] = (u32)GetCopyNV("Kv Game 2", "missing", 1);

    info = (u32*)GetNVInfo(1);
    r[6] = info ? info[0] : 0;
    r[7] = info ? info[1] : 0;
    before = AvailMem(0);
    FreeNVData(info);
    r[8] = AvailMem(0) - before;
    FreeNVData((void*)0x1F8200); /* not a block of ours: nothing happens */
    r[10] = AvailMem(0) - before;

    r[11] = GetLanguageSelection();
    r[12] = ReadJoyPort(2);
    r[13] = GetKey();
    r[14] = SetJoyPortAttrsA(1, 0);
    r[15] = SystemControlA(0);
    r[16] = KV_LIBCALL(NVBase, -48, 7, 0, 0, 0, 0, 0, 0); /* not answered: 0 */
    r[9] = 0x600D;
    return 0;
}
