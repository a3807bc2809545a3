/* cd.device: a play request that comes back when its track has played, a
   second play and a pause that abort the one before, AbortIO, and the
   devices that answer at once.  The host test runs it frame by frame. */
#include "kv_amiga.h"

#define IO_DEVICE 20
#define IO_UNIT 24
#define IO_COMMAND 28
#define IO_ERROR 31
#define IO_ACTUAL 32
#define IO_LENGTH 36
#define IO_DATA 40
#define IO_OFFSET 44

#define CD_INFO 32
#define CD_PLAYTRACK 37
#define CD_PAUSE 40

#define W32(req, off) (*(volatile u32*)((u8*)(req) + (off)))
#define W16(req, off) (*(volatile u16*)((u8*)(req) + (off)))
#define B8(req, off) (*(volatile u8*)((u8*)(req) + (off)))

static void setup(void* req, u32 cmd, u32 length, u32 offset) {
    W16(req, IO_COMMAND) = (u16)cmd;
    W32(req, IO_LENGTH) = length;
    W32(req, IO_OFFSET) = offset;
}

static u8 info[64];

int main(void) {
    volatile u32* r = KV_RESULTS;
    void* port = CreateMsgPort();
    void* play = CreateIORequest(port, 48);
    void* other = CreateIORequest(port, 48);
    void* timer = CreateIORequest(port, 48);
    u32 polls = 0;
    GfxBase = OpenLibrary("graphics.library", 40);

    r[0] = (u32)OpenDevice("cd.device", 0, play, 0);
    r[1] = W32(play, IO_DEVICE);
    OpenDevice("CD.Device", 0, other, 0);
    r[2] = (u32)OpenDevice("timer.device", 1, timer, 0);
    r[3] = W32(timer, IO_DEVICE);
    r[4] = W32(timer, IO_UNIT);
    r[5] = (u32)DoIO(timer);
    r[6] = (u32)GetMsg(port); /* DoIO leaves no reply */

    kv_memset(info, 0x55, sizeof info);
    W32(other, IO_DATA) = (u32)info;
    setup(other, CD_INFO, 64, 0);
    r[7] = (u32)DoIO(other);
    r[8] = ((u32)info[0] << 8 | info[1]) + (info[2] | info[63]);

    /* Track 5 plays (length 0: one track) and comes back when it is over. */
    r[10] = (u32)play;
    setup(play, CD_PLAYTRACK, 0, 5);
    SendIO(play);
    r[11] = 1; /* started */
    while (CheckIO(play) == 0) {
        GetMsg(port);
        WaitTOF();
        ++polls;
    }
    r[12] = polls;
    r[13] = (u32)GetMsg(port);
    r[14] = B8(play, IO_ERROR);
    r[15] = W32(play, IO_ACTUAL);
    r[16] = 1; /* first play seen through */

    /* A second play aborts the first. */
    setup(play, CD_PLAYTRACK, 2, 5);
    SendIO(play);
    setup(other, CD_PLAYTRACK, 0, 6);
    SendIO(other);
    r[17] = (u32)GetMsg(port);
    r[18] = B8(play, IO_ERROR);
    r[19] = (u32)CheckIO(other);
    /* A pause aborts the playing one in turn. */
    setup(timer, CD_PAUSE, 1, 0);
    W32(timer, IO_DEVICE) = r[1];
    r[20] = (u32)DoIO(timer);
    r[21] = (u32)GetMsg(port);
    r[22] = B8(other, IO_ERROR);
    r[23] = (u32)GetMsg(port);
    r[24] = 1; /* paused */

    /* AbortIO of a pending play stops it; of a finished one does nothing. */
    setup(play, CD_PLAYTRACK, 0, 5);
    SendIO(play);
    r[25] = (u32)CheckIO(play);
    AbortIO(play);
    r[26] = (u32)CheckIO(play);
    r[27] = B8(play, IO_ERROR);
    r[28] = (u32)WaitIO(play); /* takes the reply off the port */
    r[29] = (u32)GetMsg(port);
    AbortIO(play);
    r[30] = (u32)GetMsg(port);
    r[9] = 0x600D;
    return 0;
}
