/* 68k test programs: one code hunk (start-up first, read-only data with it),
   one data hunk, one bss hunk.  Addresses are link-time only: the hunk
   loader places and relocates each hunk. */
ENTRY(_start)
SECTIONS
{
  . = 0;
  .text : {
    KEEP(*(.text.kvstart))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  }
  . = ALIGN(4);
  .data : {
    *(.data .data.*)
    *(.sdata .sdata.*)
    . = ALIGN(4);
  }
  . = ALIGN(4);
  .bss : {
    *(.sbss .sbss.*)
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu.attributes) }
}
