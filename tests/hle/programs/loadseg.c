/* Loads the module "Modules/Extra.bin" and calls into it twice. */
#include "kv_amiga.h"

typedef u32 (*entry_fn)(u32);

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 seg;
    entry_fn fn;
    DOSBase = OpenLibrary("dos.library", 37);
    seg = LoadSeg("CD0:modules/extra.BIN");
    r[0] = seg;
    if (!seg) return 1;
    /* seg is the link long's address divided by 4. Shifting it back and adding 4 reaches the first
       code byte: 0x401 gives 0x1004, then 0x1008. */
    fn = (entry_fn)((seg << 2) + 4);
    r[1] = fn(2);                    /* 300 + 1 */
    r[2] = fn(1);                    /* 200 + 2 */
    r[3] = LoadSeg("modules/missing");
    UnLoadSeg(seg);
    r[4] = 0x600D;
    return 0;
}
