// KEYS.COM, for the DOSBox tests: stays resident and answers the keyboard
// firmware's key reads (INT 16h, AH 00h or 10h) from the words appended to
// the file: a key as the firmware gives it (scan code << 8 | character),
// FFFFh to dump the screen first, and 0 for the end, after which the
// firmware's own keys come. A dump writes SCRnn.BIN (00, 01, ...): the
// 4,000 bytes of the colour text buffer, then the cursor's column and row
// and its end and start lines from the firmware's data area.
    .code16
    .text
    .globl _start
_start:
    jmp install

old_vector:
    .word 0, 0
next:
    .word script
name:
    .ascii "SCR00.BIN\0"

handler:
    cmpb $0x00, %ah
    je 1f
    cmpb $0x10, %ah
    jne chain
1:  pushw %ds
    pushw %si
    pushw %cs
    popw %ds
2:  movw next, %si
    cmpw $0, (%si)
    je 3f
    lodsw
    movw %si, next
    cmpw $0xFFFF, %ax
    jne 4f
    call dump
    jmp 2b
3:  popw %si
    popw %ds
chain:
    ljmp *%cs:old_vector
4:  popw %si
    popw %ds
    iret

dump:
    pusha
    movw $name, %dx
    xorw %cx, %cx
    movb $0x3C, %ah
    int $0x21
    jc 9f
    movw %ax, %bx
    pushw %ds
    movw $0xB800, %ax
    movw %ax, %ds
    xorw %dx, %dx
    movw $4000, %cx
    movb $0x40, %ah
    int $0x21
    movw $0x0040, %ax
    movw %ax, %ds
    movw $0x50, %dx
    movw $2, %cx
    movb $0x40, %ah
    int $0x21
    movw $0x60, %dx
    movw $2, %cx
    movb $0x40, %ah
    int $0x21
    popw %ds
    movb $0x3E, %ah
    int $0x21
    incb name + 4
    cmpb $'9' + 1, name + 4
    jne 9f
    movb $'0', name + 4
    incb name + 3
9:  popa
    ret

// Takes INT 16h and stays, with the segment's 64 KiB.
install:
    movw $0x3516, %ax
    int $0x21
    movw %bx, old_vector
    movw %es, old_vector + 2
    movw $0x2516, %ax
    movw $handler, %dx
    int $0x21
    movw $0x3100, %ax
    movw $0x1000, %dx
    int $0x21
script:
