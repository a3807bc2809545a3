| Entry of the compiled C programs: the tests call functions by symbol, so
| _start only marks the image's first word.
        .section .text.start,"ax"
        .globl _start
_start:
        rts
