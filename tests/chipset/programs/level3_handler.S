| Level-3 interrupt handler: counts vertical blanks and acknowledges every
| level-3 request so that none can hold the interrupt line.
        .text
        .globl  level3_handler
level3_handler:
        btst    #5,0xdff01f             | INTREQR low byte: VERTB
        beq.s   1f
        addq.l  #1,vblank_count
1:      move.w  #0x0070,0xdff09c        | clear COPER, VERTB, BLIT
        rte

        .bss
        .align  4
        .globl  vblank_count
vblank_count:   .skip 4

        .section .note.GNU-stack,"",@progbits
