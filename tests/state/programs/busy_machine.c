/* Keeps every saved part of the machine busy, frame after frame, so that a
   state saved at any frame boundary catches work in flight: a copper list
   and a bitplane that the blitter keeps rewriting with long blits, a sprite, a
   vertical-blank server added through exec, a level-4 handler of its own
   counting channel 0's restarts of a square wave, CD track 2 playing
   through the CD device, messages left in a port's queue, a file read a
   little every frame, and a Delay that blocks from the end of each frame
   into the next.
   Never returns. */
#include "kv_amiga.h"

#define R16(off) (*(volatile u16*)(0xDFF000 + (off)))
#define CIAA_PRA (*(volatile u8*)0xBFE001)
#define CIAA_DDRA (*(volatile u8*)0xBFE201)

#define IO_COMMAND 28
#define IO_LENGTH 36
#define IO_OFFSET 44
#define CD_PLAYTRACK 37

#define BLIT_LINES 3000 /* of 40 words: about two frames of blitter time */
#define PLANE_BYTES (BLIT_LINES * 80UL)
#define SOURCE_BYTES 0x1000UL

static u32 PLANE;  /* blit destination, shown as bitplane 1 */
static u32 SOURCE; /* blit source A, changed by the program */

extern void level4_handler(void);
extern void vblank_server(void);
extern volatile u32 aud0_count;

static u16 copper_list[20] __attribute__((aligned(4)));
/* Sprite 0: lines 0x50-0x8F at position 0x90, then the end words. */
static u16 sprite[2 + 64 * 2 + 2] __attribute__((aligned(8)));
static u8 square[32] __attribute__((aligned(4)));
static u8 cd_request[48] __attribute__((aligned(4)));
static u8 messages[4][20] __attribute__((aligned(4)));
static u8 server[22] __attribute__((aligned(4)));
static volatile u32 vblank_count;
static u8 buffer[16];

static void start_blit(u32 frames) {
    R16(0x040) = 0x0B5A; /* A, C, D; D = A xor C */
    R16(0x042) = 0;
    R16(0x044) = 0xFFFF;
    R16(0x046) = 0xFFFF;
    R16(0x060) = 0;
    R16(0x064) = 0;
    R16(0x066) = 0;
    R16(0x050) = (u16)(SOURCE >> 16);
    R16(0x052) = (u16)((SOURCE + (frames & 0x3F) * 2) & 0xFFFF);
    R16(0x048) = (u16)(PLANE >> 16);
    R16(0x04A) = (u16)PLANE;
    R16(0x054) = (u16)(PLANE >> 16);
    R16(0x056) = (u16)PLANE;
    R16(0x05C) = BLIT_LINES; /* BLTSIZV */
    R16(0x05E) = 40;         /* BLTSIZH: starts it */
}

static int beam_line(void) { return ((R16(0x004) & 1) << 8) | (R16(0x006) >> 8); }

int main(void) {
    u32 frames = 0, sum = 0;
    void* port;
    s32 fh;
    int i;

    DOSBase = OpenLibrary("dos.library", 0);
    PLANE = (u32)AllocMem(PLANE_BYTES, MEMF_CHIP | MEMF_CLEAR);
    SOURCE = (u32)AllocMem(SOURCE_BYTES, MEMF_CHIP | MEMF_CLEAR);
    CIAA_DDRA |= 0x02;
    CIAA_PRA |= 0x02; /* LED off: no filter */
    KV_RESULTS[15] = 0x4D41524B; /* "MARK" for the layout check */

    for (i = 0; i < 32; ++i) square[i] = (u8)(i < 16 ? 100 : -100);
    for (i = 0; i < 0x400; i += 2) *(volatile u16*)(SOURCE + i) = (u16)(i * 0x9E37);

    sprite[0] = 0x5048;
    sprite[1] = 0x9000;
    for (i = 0; i < 64; ++i) {
        sprite[2 + i * 2] = (u16)(0x0FF0 ^ (i * 0x0101));
        sprite[3 + i * 2] = (u16)(0x3C3C + i);
    }
    R16(0x1A2) = 0x0F00; /* sprite colours */
    R16(0x1A4) = 0x00F0;
    R16(0x1A6) = 0x000F;

    i = 0;
    copper_list[i++] = 0x0120; copper_list[i++] = (u16)((u32)sprite >> 16);
    copper_list[i++] = 0x0122; copper_list[i++] = (u16)(u32)sprite;
    copper_list[i++] = 0x00E0; copper_list[i++] = (u16)(PLANE >> 16);
    copper_list[i++] = 0x00E2; copper_list[i++] = (u16)PLANE;
    copper_list[i++] = 0x0180; copper_list[i++] = 0x0005;
    copper_list[i++] = 0x8001; copper_list[i++] = 0xFFFE; /* wait for line 0x80 */
    copper_list[i++] = 0x0180; copper_list[i++] = 0x0500;
    copper_list[i++] = 0xFFFF; copper_list[i++] = 0xFFFE;
    R16(0x080) = (u16)((u32)copper_list >> 16);
    R16(0x082) = (u16)(u32)copper_list;
    R16(0x08E) = 0x2C81; /* DIWSTRT */
    R16(0x090) = 0x2CC1; /* DIWSTOP */
    R16(0x092) = 0x0038; /* DDFSTRT */
    R16(0x094) = 0x00D0; /* DDFSTOP */
    R16(0x100) = 0x1200; /* BPLCON0: one plane */
    R16(0x108) = 0;
    R16(0x182) = 0x0FFF;

    R16(0x0A0) = (u16)((u32)square >> 16);
    R16(0x0A2) = (u16)(u32)square;
    R16(0x0A4) = 16;
    R16(0x0A6) = 300;
    R16(0x0A8) = 48;

    *(u32*)(server + 14) = (u32)&vblank_count; /* is_Data */
    *(u32*)(server + 18) = (u32)vblank_server; /* is_Code */
    AddIntServer(5, server);
    *(void (*volatile*)(void))0x70 = level4_handler;
    R16(0x09A) = 0xC0A0;                /* INTEN | AUD0 | VERTB */
    R16(0x096) = 0x83E1;                /* DMAEN, BPLEN, COPEN, BLTEN, SPREN, AUD0EN */

    if (OpenDevice("cd.device", 0, cd_request, 0) == 0) {
        *(volatile u16*)(cd_request + IO_COMMAND) = CD_PLAYTRACK;
        *(volatile u32*)(cd_request + IO_LENGTH) = 1;
        *(volatile u32*)(cd_request + IO_OFFSET) = 2;
        SendIO(cd_request);
    }

    port = CreateMsgPort();
    fh = Open("data.bin", MODE_OLDFILE);

    for (;;) {
        ++frames;
        PutMsg(port, messages[frames & 3]);
        if (frames > 2) GetMsg(port);
        if (Read(fh, buffer, sizeof buffer) < (s32)sizeof buffer) Seek(fh, 0, OFFSET_BEGINNING);
        for (i = 0; i < (int)sizeof buffer; ++i) sum = sum * 31 + buffer[i];
        *(volatile u16*)(SOURCE + ((frames * 6) & 0x3FE)) = (u16)sum;
        R16(0x182) = (u16)(frames & 0x0FFF);
        KV_RESULTS[0] = frames;
        KV_RESULTS[1] = vblank_count;
        KV_RESULTS[2] = aud0_count;
        KV_RESULTS[3] = sum;
        /* Keep the blitter busy up to the end of the frame, then sleep into the next. */
        while (beam_line() < 310)
            if (!(R16(0x002) & 0x4000)) start_blit(frames);
        Delay(1);
    }
    return 0;
}
