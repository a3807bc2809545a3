| Interrupt test support: a wait loop that watches the registers the
| emulation must give back after every interrupt, and servers that record
| how they were called and then trash every scratch register.

        .text

| u32 spin_regs(volatile u32* counter, u32 target)
| Loads patterns into d0, d1, a0, a1, a5 and a6 and spins until *counter
| reaches target, testing the six registers on every pass.  Returns a mask:
| bit n set when register n (d0, d1, a0, a1, a5, a6) was found changed,
| bit 8 when the counter never got there.
        .globl  spin_regs
spin_regs:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  48(%sp),%a2
        move.l  52(%sp),%d2
        moveq   #0,%d7
        move.l  #20000000,%d6
        move.l  #0x11111111,%d0
        move.l  #0x22222222,%d1
        move.l  #0x33333333,%a0
        move.l  #0x44444444,%a1
        move.l  #0x55555555,%a5
        move.l  #0x66666666,%a6
1:      cmp.l   #0x11111111,%d0
        beq.s   2f
        bset    #0,%d7
2:      cmp.l   #0x22222222,%d1
        beq.s   3f
        bset    #1,%d7
3:      cmpa.l  #0x33333333,%a0
        beq.s   4f
        bset    #2,%d7
4:      cmpa.l  #0x44444444,%a1
        beq.s   5f
        bset    #3,%d7
5:      cmpa.l  #0x55555555,%a5
        beq.s   6f
        bset    #4,%d7
6:      cmpa.l  #0x66666666,%a6
        beq.s   7f
        bset    #5,%d7
7:      cmp.l   (%a2),%d2
        bls.s   9f
        subq.l  #1,%d6
        bne.s   1b
        bset    #8,%d7
9:      move.l  %d7,%d0
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

| Appends one entry {id, a1, a5, a6} to call_log (at most 32 entries).
| d0 holds the id; uses a0 and d1 only.
log_call:
        move.l  call_count,%d1
        cmp.l   #32,%d1
        bcc.s   1f
        lsl.l   #4,%d1
        lea     call_log,%a0
        add.l   %d1,%a0
        move.l  %d0,(%a0)+
        move.l  %a1,(%a0)+
        move.l  %a5,(%a0)+
        move.l  %a6,(%a0)
1:      addq.l  #1,call_count
        rts

trash:
        move.l  #0xDEAD0000,%d0
        move.l  #0xDEAD0001,%d1
        move.l  #0xDEAD0002,%a0
        move.l  #0xDEAD0003,%a1
        move.l  #0xDEAD0005,%a5
        move.l  #0xDEAD0006,%a6
        rts

| A server of the VERTB chain: logs id 1.
        .globl  server_one
server_one:
        moveq   #1,%d0
        bsr.s   log_call
        bra.s   trash

| A second server: logs id 3.
        .globl  server_two
server_two:
        moveq   #3,%d0
        bsr.s   log_call
        bra.s   trash

| A lowlevel vertical-blank routine: logs id 2 and counts the frame.
        .globl  vblank_routine
vblank_routine:
        moveq   #2,%d0
        bsr.s   log_call
        addq.l  #1,frames_seen
        bra.s   trash

| u32 get_sr(void), supervisor mode only.
        .globl  get_sr
get_sr:
        moveq   #0,%d0
        move.w  %sr,%d0
        rts

        .bss
        .align  4
        .globl  call_log, call_count, frames_seen
call_log:       .skip 512
call_count:     .skip 4
frames_seen:    .skip 4

        .section .note.GNU-stack,"",@progbits
