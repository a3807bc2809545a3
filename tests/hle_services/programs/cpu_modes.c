/* Disable/Enable nesting, and Supervisor, SetSR, SuperState and UserState
   with the stacks they switch. */
#include "kv_int.h"

void t_supervisor(u32* out);
void t_setsr(u32* out);
void t_superstate(u32* out);

static struct Interrupt srv = {{0}, "count", 0, server_one};

static u32 master(void) { return CUSTOM_R(INTENAR) & 0x4000; }

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 out[8], i, before;
    GfxBase = OpenLibrary("graphics.library", 40);
    Enable(); /* no Disable before: on, and the count stays at 0 */
    r[0] = master();
    Disable();
    Disable();
    Enable();
    r[1] = master();
    Enable();
    r[2] = master();
    Disable();
    r[3] = master();
    Enable();
    r[4] = master();
    /* Under Disable no interrupt is taken. */
    AddIntServer(5, &srv);
    CUSTOM_W(INTENA, 0x8020);
    WaitTOF();
    WaitTOF();
    Disable();
    before = call_count;
    for (i = 0; i < 3; ++i) WaitTOF();
    r[5] = call_count - before;
    Enable();
    for (i = 0; i < 3; ++i) WaitTOF();
    r[6] = call_count - before;
    CUSTOM_W(INTENA, 0x0020);

    t_supervisor(out);
    for (i = 0; i < 8; ++i) r[10 + i] = out[i];
    t_setsr(out);
    for (i = 0; i < 6; ++i) r[20 + i] = out[i];
    t_superstate(out);
    for (i = 0; i < 6; ++i) r[30 + i] = out[i];
    r[9] = 0x600D;
    return 0;
}
