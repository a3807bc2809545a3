/* Opens every library of the table in mixed case, then names that are not
   there, and calls functions that are not emulated. */
#include "kv_amiga.h"

static const char* const names[18] = {
    "Exec.Library", "DOS.Library", "GRAPHICS.library", "intuition.LIBRARY", "Locale.Library",
    "LowLevel.Library", "NonVolatile.Library", "Audio.Device", "CD.DEVICE", "Generic",
    "Keyboard.Device", "Input.Device", "Timer.Device", "CiaA.Resource", "CIAB.resource",
    "Potgo.Resource", "Icon.Library", "Utility.Library",
};

int main(void) {
    volatile u32* r = KV_RESULTS;
    int i;
    for (i = 0; i < 18; ++i) r[i] = (u32)OpenLibrary(names[i], 37);
    r[18] = (u32)OpenLibrary("mathieeedoubbas.library", 0);
    r[19] = (u32)OpenLibrary("exec.library ", 0);
    r[20] = (u32)OldOpenLibrary("dos.library");
    r[21] = (u32)OpenResource("ciab.resource");
    r[22] = (u32)OpenResource("battclock.resource");
    DOSBase = (void*)r[1];
    /* Unemulated: exec -264 twice (one line), exec -600 (no line), a
       resource vector, a dos function. */
    r[23] = KV_LIBCALL(SysBase, -264, 0x11, 0x22, 0x33, 0x44, 0, 0, 0);
    r[24] = KV_LIBCALL(SysBase, -264, 0x55, 0x66, 0x77, 0x88, 0, 0, 0);
    r[25] = KV_LIBCALL(SysBase, -600, 1, 1, 1, 1, 0, 0, 0);
    r[26] = KV_LIBCALL((void*)r[13], -6, 9, 8, 7, 6, 0, 0, 0);
    r[27] = KV_LIBCALL(DOSBase, -102, 1, 2, 3, 4, 0, 0, 0);
    r[28] = 0x600D;
    return 0;
}
