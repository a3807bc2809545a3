/* Flat image at 0x10000: code, read-only data, data, then bss (zeroed by the
   loader, which clears all memory first). */
ENTRY(_start)
SECTIONS
{
  . = 0x10000;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  . = ALIGN(4);
  .data : { *(.data .data.*) *(.sdata .sdata.*) }
  . = ALIGN(4);
  .bss : { *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) . = ALIGN(4); }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu.attributes) }
}
