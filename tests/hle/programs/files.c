/* Open, Read, Seek and Close over the data folder the host test made. */
#include "kv_amiga.h"

static u8 buf[64];

int main(void) {
    volatile u32* r = KV_RESULTS;
    s32 h, h2;
    DOSBase = OpenLibrary("dos.library", 37);
    h = Open("KELVARO:data/intro.anim", MODE_OLDFILE);
    r[0] = (u32)h;
    r[1] = (u32)Read(h, buf, 4);
    r[2] = *(u32*)buf;                         /* "ANIM" */
    /* Seek returns the position before the move: 4 after the first Read, then 0 after this rewind. */
    r[3] = (u32)Seek(h, 0, OFFSET_BEGINNING);  /* 4 */
    r[4] = (u32)Seek(h, -4, OFFSET_END);       /* 0 */
    r[5] = (u32)Read(h, buf, 64);              /* 4 */
    r[6] = *(u32*)buf;                         /* "6789" */
    r[7] = (u32)Read(h, buf, 64);              /* 0 at the end */
    /* A second handle, opened while h is still open. It outlives Close(h), so the failing Read
       below concerns h alone, and Write still has an open file. */
    h2 = Open("//DATA//INTRO.ANIM", MODE_OLDFILE);
    r[8] = (u32)h2;
    r[9] = (u32)Close(h);
    r[10] = (u32)Read(h, buf, 4);              /* closed: -1 */
    r[11] = (u32)Open("data/../KVCD", MODE_OLDFILE);
    r[12] = (u32)Lock("Data", 0);
    r[13] = (u32)IoErr();
    r[14] = (u32)Open("CdMain.bin", MODE_OLDFILE);
    r[15] = (u32)Write(h2, buf, 33);
    Close(h2);
    r[16] = 0x600D;
    return 0;
}
