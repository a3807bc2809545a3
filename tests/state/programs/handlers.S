| An exec vertical-blank server that counts in its data word.
        .text
        .globl  vblank_server
vblank_server:
        addq.l  #1,(%a1)                | is_Data points at the count
        moveq   #0,%d0                   | let the other servers run
        rts

        .section .note.GNU-stack,"",@progbits
