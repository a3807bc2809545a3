| The program's own level-4 handler (counts channel 0's requests and
| acknowledges the audio requests) and an exec vertical-blank server that
| counts in its data word.
        .text
        .globl  level4_handler
level4_handler:
        btst    #7,0xdff01f             | INTREQR low byte: AUD0
        beq.s   1f
        addq.l  #1,aud0_count
1:      move.w  #0x0780,0xdff09c        | clear AUD0-AUD3
        rte

        .globl  vblank_server
vblank_server:
        addq.l  #1,(%a1)                | is_Data points at the count
        moveq   #0,%d0                   | let the other servers run
        rts

        .bss
        .align  4
        .globl  aud0_count
aud0_count:     .skip 4

        .section .note.GNU-stack,"",@progbits
