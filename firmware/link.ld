/* The firmware runs from the ROM bank at 0x200000; RAM (256 KB) is bank 0,
   its first 1 KB holds the exception vectors, the stack sits at its top. */
MEMORY {
    ram (rwx) : ORIGIN = 0x00000400, LENGTH = 0x3E000
    rom (rx)  : ORIGIN = 0x00200000, LENGTH = 0x100000
}
__stack_top = 0x00040000;
SECTIONS {
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) . = ALIGN(4); } > rom
    .data : ALIGN(4) { __data_start = .; *(.data*) . = ALIGN(4); __data_end = .; } > ram AT > rom
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : ALIGN(8) { __bss_start = .; *(.bss*) *(COMMON) . = ALIGN(4); __bss_end = .; } > ram
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
