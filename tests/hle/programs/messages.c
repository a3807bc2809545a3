/* Message order per port, the reply path, the full queue and WaitPort. */
#include "kv_amiga.h"

struct Msg {
    u8 node[14];
    void* reply;
    u16 length;
    u8 pad[12];
};

static struct Msg msgs[260];

int main(void) {
    volatile u32* r = KV_RESULTS;
    void* p = CreateMsgPort();
    void* q = CreateMsgPort();
    int i;
    PutMsg(p, &msgs[0]);
    PutMsg(q, &msgs[1]);
    PutMsg(p, &msgs[2]);
    r[0] = (u32)GetMsg(p) == (u32)&msgs[0];
    r[1] = (u32)GetMsg(p) == (u32)&msgs[2];
    r[2] = (u32)GetMsg(p);
    r[3] = (u32)GetMsg(q) == (u32)&msgs[1];
    r[4] = msgs[0].node[8];
    msgs[3].reply = q;
    ReplyMsg(&msgs[3]);
    r[5] = (u32)GetMsg(q) == (u32)&msgs[3];
    for (i = 0; i < 257; ++i) PutMsg(p, &msgs[i]);
    for (i = 0; i < 256; ++i)
        if (GetMsg(p) != &msgs[i]) break;
    r[6] = (u32)i;
    r[7] = (u32)GetMsg(p); /* the 257th was dropped */
    /* WaitPort on an empty port waits; the host test delivers a message. */
    r[8] = (u32)p;
    r[9] = 1;
    r[10] = (u32)WaitPort(p);
    r[11] = (u32)GetMsg(p);
    r[12] = 0x600D;
    return 0;
}
