/* Reads both pads through lowlevel's ReadJoyPort until each shows a button
   or direction, reads them once more ten frames later (so keys pressed one
   after another are all seen), and exits with that: bits 24-31 the buttons of port 1
   (player 1), 16-19 its directions, 8-15 the buttons of port 0, 0-3 its
   directions. */
#include "fe_common.h"

static u32 packed(u32 w) { return ((w >> 16) & 0xFF) << 8 | (w & 0xF); }

int main(void) {
    u32 p0 = 0, p1 = 0;
    LowLevelBase = OpenLibrary("lowlevel.library", 0);
    if (!LowLevelBase) return -1;
    CUSTOM(0x180) = 0x000F;
    while (!(p0 & 0xFF000F) || !(p1 & 0xFF000F)) {
        next_frame();
        if (!(p1 & 0xFF000F)) p1 = ReadJoyPort(1);
        if (!(p0 & 0xFF000F)) p0 = ReadJoyPort(0);
    }
    for (int i = 0; i < 10; ++i) next_frame();
    p1 = ReadJoyPort(1);
    p0 = ReadJoyPort(0);
    return (int)(packed(p1) << 16 | packed(p0));
}
