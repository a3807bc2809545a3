| Small routines for the machine tests, linked at 0x1000 and loaded raw into
| chip memory.  Each starts at a fixed offset so the host test knows where.
        .text
        .globl  _start
_start:
| 0x1000: three instructions looping for ever.
nop_loop:
        nop
        moveq   #1,%d0
        bra.s   nop_loop

| 0x1100: an OS call in a loop; d1 counts the returns.
        .org    0x100
call_loop:
        moveq   #7,%d0
        jsr     0xF10DD8
        addq.l  #1,%d1
        bra.s   call_loop

| 0x1200: the idle loop an interrupt breaks into.
        .org    0x200
idle:
        addq.l  #1,%d3
        bra.s   idle

| 0x1300: a level-3 interrupt handler that counts and waits.
        .org    0x300
handler:
        addq.l  #1,%d2
handler_wait:
        bra.s   handler_wait

| 0x1400: reads VHPOSR over and over.
        .org    0x400
beam_loop:
        move.w  0xDFF006,%d4
        bra.s   beam_loop
