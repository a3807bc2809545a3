| Mode switches that move the stack pointer, done in assembly so that no
| compiled code runs on a stack it did not set up.

        .text

| void t_supervisor(u32* out)
| out[0] a7 inside the function, out[1..3] the frame there (status word,
| return address, format word), out[4] status register inside, out[5] the
| return address the call pushed, out[6] a7 before, out[7] a7 after.
        .globl  t_supervisor
t_supervisor:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  48(%sp),%a2
        move.l  SysBase,%a6
        lea     sv_fn(%pc),%a5
        lea     1f(%pc),%a0
        move.l  %a0,20(%a2)
        move.l  %sp,24(%a2)
        jsr     -30(%a6)
1:      move.l  %sp,28(%a2)
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts
sv_fn:
        move.l  %sp,(%a2)
        moveq   #0,%d0
        move.w  (%sp),%d0
        move.l  %d0,4(%a2)
        move.l  2(%sp),8(%a2)
        moveq   #0,%d0
        move.w  6(%sp),%d0
        move.l  %d0,12(%a2)
        moveq   #0,%d0
        move.w  %sr,%d0
        move.l  %d0,16(%a2)
        rte

| void t_setsr(u32* out)
| out[0] user a7, out[1] d0 of SetSR(0x2000,0x2000), out[2] a7 after it,
| out[3] status register then, out[4] d0 of SetSR(0,0x2000) made in
| supervisor mode, out[5] a7 after that.
        .globl  t_setsr
t_setsr:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  48(%sp),%a2
        move.l  SysBase,%a6
        move.l  %sp,(%a2)
        move.l  #0x2000,%d0
        move.l  #0x2000,%d1
        jsr     -144(%a6)
        move.l  %d0,4(%a2)
        move.l  %sp,8(%a2)
        moveq   #0,%d0
        move.w  %sr,%d0
        move.l  %d0,12(%a2)
        moveq   #0,%d0
        move.l  #0x2000,%d1
        jsr     -144(%a6)
        move.l  %d0,16(%a2)
        move.l  %sp,20(%a2)
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

| void t_superstate(u32* out)
| out[0] user a7, out[1] d0 of SuperState, out[2] a7 after it, out[3]
| status register then, out[4] a7 after UserState(d0), out[5] a7 after
| UserState given a stack 16 bytes lower.
        .globl  t_superstate
t_superstate:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  48(%sp),%a2
        move.l  SysBase,%a6
        move.l  %sp,(%a2)
        jsr     -150(%a6)
        move.l  %d0,4(%a2)
        move.l  %sp,8(%a2)
        move.l  %d0,%d2
        moveq   #0,%d0
        move.w  %sr,%d0
        move.l  %d0,12(%a2)
        move.l  %d2,%d0
        jsr     -156(%a6)
        move.l  %sp,16(%a2)
        jsr     -150(%a6)
        sub.l   #16,%d0
        jsr     -156(%a6)               | UserState with another stack
        move.l  %sp,20(%a2)
        lea     16(%sp),%sp
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

        .section .note.GNU-stack,"",@progbits
