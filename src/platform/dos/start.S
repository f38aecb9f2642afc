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
// when not 0) and returns EAX = carry << 16 | AX. EBX, ESI, EDI, EBP and DS come back whole: the
// firmware and DOS keep only the 16-bit halves, and some video firmware not
// even BP or DS.
    .section .text.pc_call, "ax"
    .globl pc_call
pc_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    movl %eax, %ebp
    shrl $16, %ebp
    movl %ecx, %ebx
    shrl $16, %ebx
    movl %edx, %esi
    shrl $16, %esi
    jz 1f
    movw %si, %ds
1:  xchgw %bp, %ax       // the number in AL for the dispatch, AX in BP
    cmpb $0x21, %al
    je .Ldos
    cmpb $0x10, %al
    je .Lvideo
    cmpb $0x16, %al
    je .Lkeyboard
    cmpb $0x17, %al
    je .Lprinter
    movw %bp, %ax
    int $0x11
    jmp .Ldone
.Ldos:
    movw %bp, %ax
    int $0x21
    jmp .Ldone
.Lvideo:
    movw %bp, %ax
    int $0x10
    jmp .Ldone
.Lkeyboard:
    movw %bp, %ax
    int $0x16
    jmp .Ldone
.Lprinter:
    movw %bp, %ax
    int $0x17
.Ldone:
    popw %ds
    movzwl %ax, %eax
    jnc 2f
    orl $0x10000, %eax
2:  cld
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// pc_truename(name in AX, buffer in DX): DOS's full name of the file `name`
// (128 bytes at most) into buffer; returns EAX = 0, or -1 when DOS refused.
    .section .text.pc_truename, "ax"
    .globl pc_truename
pc_truename:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    movw %ax, %si
    movw %dx, %di
    movb $0x60, %ah
    int $0x21
    popw %ds
    sbbl %eax, %eax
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
