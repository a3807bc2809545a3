| Start-up of a 68k test program: the loader enters here (first byte of the
| code hunk) with a0 = argument line, d0 = its length and the exit trap on
| the stack; main's result goes back in d0 through the RTS.
        .section .text.kvstart,"ax"
        .globl  _start
_start:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  4.w,%a6
        move.l  %a6,SysBase
        move.l  %a0,kv_argline
        move.l  %d0,kv_arglen
        jsr     main
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

        .section .bss
        .align  4
        .globl  SysBase, DOSBase, GfxBase, IntuitionBase, LowLevelBase, NVBase
        .globl  kv_argline, kv_arglen
SysBase:        .skip 4
DOSBase:        .skip 4
GfxBase:        .skip 4
IntuitionBase:  .skip 4
LowLevelBase:   .skip 4
NVBase:         .skip 4
kv_argline:     .skip 4
kv_arglen:      .skip 4

        .section .note.GNU-stack,"",@progbits
