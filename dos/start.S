# Start-up of the .COM program. DOS loads the file at offset 100h with
# CS = DS = ES = SS = the PSP segment and SP near the top of the segment.
# The compiled code is 32-bit code under operand and address prefixes that
# expects a flat 64 KiB segment, so ESP must hold no stray high bits.
    .code16gcc
    .section .startup, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    # .bss is not in the file: zero it (ES = DS here).
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    # Static constructors, should the core ever have any.
    movl $__init_array_start, %esi
1:  cmpl $__init_array_end, %esi
    jae 2f
    calll *(%esi)
    addl $4, %esi
    jmp 1b
2:  calll main
    # main does not come back (the program ends through DOS); if it ever
    # did, its result is the exit code.
    movb $0x4C, %ah
    int $0x21

    .section .note.GNU-stack, "", @progbits
