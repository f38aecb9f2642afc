// The start-up code at file offset 1DDh, where the image's first jump
// leads, and the one way into the firmware and DOS.

    .code16
    .section .dos.start, "ax"

// DOS enters with CS = DS = ES = SS = the program's segment and the stack
// at the segment's top; the upper half of ESP is whatever was left in it,
// and the compiler's code addresses the stack through all of ESP.
//
// The program takes two of DOS's handlers, which DOS restores when it ends:
// a disk that is not ready or write-protected fails the call instead of
// asking "Abort, Retry, Fail" across the screen, and Ctrl-C in a line entry
// ends the program as Esc does.
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw $0x2524, %ax
    movw $dos_critical_error, %dx
    int $0x21
    movw $0x2523, %ax
    movw $dos_break, %dx
    int $0x21
    calll dos_main

// pc_call(EAX = number << 16 | AX, EDX = DS << 16 | DX, ECX = BX << 16 | CX)
// runs INT number (10h, 11h, 16h, 17h or 21h) with those registers (DS only
// when not 0), SI = DX and DI = BX for the DOS calls that take names in
// DS:SI or ES:DI, and returns AX in the low half of EAX, with FFFFh in the
// upper half after a carry and 0 without. EBX, ESI, EDI, EBP and DS come
// back whole: the firmware and DOS keep only the 16-bit halves, and some
// video firmware not even BP or DS.
    .section .text.pc_call, "ax"
    .globl pc_call
pc_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    movl %eax, %ebp
    shrl $16, %ebp       // the number, for the dispatch
    movl %ecx, %ebx
    shrl $16, %ebx
    movl %edx, %esi
    shrl $16, %esi
    jz 1f
    movw %si, %ds
1:  movw %dx, %si
    movw %bx, %di
    cmpw $0x21, %bp
    je .Ldos
    cmpw $0x10, %bp
    je .Lvideo
    cmpw $0x16, %bp
    je .Lkeyboard
    cmpw $0x17, %bp
    je .Lprinter
    int $0x11
    jmp .Ldone
.Ldos:
    int $0x21
    jmp .Ldone
.Lvideo:
    int $0x10
    jmp .Ldone
.Lkeyboard:
    int $0x16
    jmp .Ldone
.Lprinter:
    int $0x17
.Ldone:
    popw %ds
    sbbl %edx, %edx      // FFFFFFFFh after a carry, else 0
    movw %ax, %dx
    xchgl %eax, %edx
    cld
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// Ctrl-C or Ctrl-Break during a line entry: DOS echoes ^C and calls this
// handler, which ends the program as Esc does: the screen blank in light
// grey on black, the normal cursor at the top left corner, return code 0.
    .globl dos_break
dos_break:
    movw $0x0700, %ax
    movb $0x07, %bh
    xorw %cx, %cx
    movw $0x184F, %dx
    int $0x10
    movb $0x01, %ah
    movw $0x0607, %cx
    int $0x10
    movb $0x02, %ah
    xorb %bh, %bh
    xorw %dx, %dx
    int $0x10
    movw $0x4C00, %ax
    int $0x21

// The critical error handler: fail the DOS call that met the error.
    .globl dos_critical_error
dos_critical_error:
    movb $3, %al
    iret
