/* A .COM program: one 64 KiB segment, code from offset 100h, the PSP below. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The command tail lives in the PSP at 80h: length byte, then the text. */
DosCommandTail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}

/* DOS gives a .COM program SP = FFFEh when the whole segment is free. */
ASSERT(__bss_end + 4096 <= 0xFFFE, "code, data, bss and a 4 KiB stack do not fit the 64 KiB segment")
