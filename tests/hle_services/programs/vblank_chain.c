/* One VERTB server and one lowlevel vertical-blank routine: the order of
   their calls, what they are given, and the registers of the interrupted
   code after every interrupt. */
#include "kv_int.h"

static struct Interrupt srv = {{0}, "kv server", (void*)0x12345678, server_one};
static u32 routine_data;

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 mask = 0, i;
    LowLevelBase = OpenLibrary("lowlevel.library", 40);
    AddIntServer(5, &srv);
    r[0] = AddVBlankInt((void*)vblank_routine, &routine_data);
    r[1] = (u32)&srv;
    r[2] = (u32)&routine_data;
    r[3] = (u32)server_one;
    r[4] = (u32)vblank_routine;
    CUSTOM_W(INTENA, 0xC020);
    for (i = 1; i <= 4; ++i) {
        mask |= spin_regs(&frames_seen, i);
        r[10 + i] = CUSTOM_R(INTREQR) & 0x20; /* the chain acknowledged VERTB */
    }
    CUSTOM_W(INTENA, 0x0020);
    r[5] = mask;
    r[6] = call_count;
    for (i = 0; i < 8 && i < call_count; ++i) {
        r[20 + 4 * i] = call_log[i].id;
        r[21 + 4 * i] = call_log[i].a1;
        r[22 + 4 * i] = call_log[i].a5;
        r[23 + 4 * i] = call_log[i].a6;
    }
    r[9] = 0x600D;
    return 0;
}
