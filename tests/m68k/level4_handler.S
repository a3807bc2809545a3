| Level-4 interrupt handler for programs that install their own: counts
| channel 0's requests in aud0_count and acknowledges all four audio requests.
        .text
        .globl  level4_handler
level4_handler:
        btst    #7,0xdff01f             | INTREQR low byte: AUD0
        beq.s   1f
        addq.l  #1,aud0_count
1:      move.w  #0x0780,0xdff09c        | clear AUD0-AUD3
        rte

        .bss
        .align  4
        .globl  aud0_count
aud0_count:     .skip 4

        .section .note.GNU-stack,"",@progbits
