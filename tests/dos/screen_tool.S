# SCREEN.COM, a helper of the DOSBox harness that sets up or reads the screen
# around a run of the program:
#   SCREEN M   switch to mode 13h (a graphics mode the program must leave)
#   SCREEN A   give the cell under the cursor attribute 9Eh (blink, yellow
#              on blue): the program must take 1Eh from it
#   SCREEN Q   exit with the current video mode as the exit code
    .code16
    .section .text
    .globl _start
_start:
    movw $0x81, %si
1:  lodsb
    cmpb $' ', %al
    je 1b
    andb $0xDF, %al              # upper case
    cmpb $'M', %al
    je mode
    cmpb $'A', %al
    je attribute
    cmpb $'Q', %al
    je query
    movw $0x4CFF, %ax            # anything else: exit code 255
    int $0x21
mode:
    movw $0x0013, %ax
    int $0x10
    movw $0x4C00, %ax
    int $0x21
attribute:
    movb $0x0F, %ah              # BH = active page
    int $0x10
    movw $0x0920, %ax            # a blank in attribute 9Eh, cursor unmoved
    movb $0x9E, %bl
    movw $1, %cx
    int $0x10
    movw $0x4C00, %ax
    int $0x21
query:
    movb $0x0F, %ah
    int $0x10
    movb $0x4C, %ah              # AL = mode
    int $0x21

    .section .note.GNU-stack, "", @progbits
