/* Shared pieces of the interrupt test programs. */
#ifndef KV_INT_H
#define KV_INT_H
#include "kv_amiga.h"

/* Lays out the interrupt node that the test programs hand to the system, declares the counters and
   call log their main code reads back, and gives 16-bit access to the custom chip registers from
   0xDFF000. */
struct Interrupt {
    u8 node[10];
    const char* name; /* +10 */
    void* data;       /* +14 */
    void (*code)(void); /* +18 */
};

struct CallEntry {
    u32 id, a1, a5, a6;
};

extern struct CallEntry call_log[32];
extern volatile u32 call_count;
extern volatile u32 frames_seen;
u32 spin_regs(volatile u32* counter, u32 target);
u32 get_sr(void);
void server_one(void);
void server_two(void);
void vblank_routine(void);

#define CUSTOM_W(off, v) (*(volatile u16*)(0xDFF000 + (off)) = (u16)(v))
#define CUSTOM_R(off) (*(volatile u16*)(0xDFF000 + (off)))
#define INTENAR 0x01C
#define INTREQR 0x01E
#define INTENA 0x09A
#define INTREQ 0x09C

#endif
