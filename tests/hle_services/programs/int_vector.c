/* SetIntVector on VERTB: the handler bypasses the servers, and a request
   the handler leaves set is served again at once. */
#include "kv_int.h"

static volatile u32 handler_calls;
static u32 handler_data;

static void vertb_handler(void) {
    /* Clears its request only every third call. */
    if (++handler_calls % 3 == 0) CUSTOM_W(INTREQ, 0x0020);
}

static struct Interrupt srv = {{0}, "bypassed", 0, server_one};
static struct Interrupt handler = {{0}, "handler", &handler_data, vertb_handler};

int main(void) {
    volatile u32* r = KV_RESULTS;
    u32 seen, mask = 0, odd = 0, i;
    AddIntServer(5, &srv);
    r[0] = (u32)SetIntVector(5, &handler);
    r[1] = (u32)SetIntVector(5, &handler);
    r[2] = (u32)&handler;
    CUSTOM_W(INTENA, 0xC020);
    seen = 0;
    for (i = 1; i <= 3; ++i) {
        mask |= spin_regs(&handler_calls, seen + 1); /* the next change */
        seen = handler_calls;
        r[11 + i] = seen;
        if (seen % 3 != 0) odd = seen;
    }
    r[3] = mask;
    r[4] = odd;          /* the main code never sees a half-served request */
    r[5] = call_count;   /* the server did not run */
    /* Without the vector the server chain runs again. */
    r[6] = (u32)SetIntVector(5, 0);
    seen = handler_calls;
    mask = spin_regs(&call_count, 2);
    CUSTOM_W(INTENA, 0x0020);
    r[7] = mask;
    r[8] = handler_calls - seen;
    r[10] = call_count;
    r[11] = call_log[0].id;
    r[9] = 0x600D;
    return 0;
}
