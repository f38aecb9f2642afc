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
// asking "Abort, Retry, Fail" across the screen, and a Ctrl-C that DOS
// finds is passed over. DOS's Ctrl-C checking is turned off until the
// program ends, so that no DOS call looks for Ctrl-C and echoes ^C over the
// screen; the program reads its keys, Ctrl-C among them, from the firmware.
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
    movw $0x3300, %ax
    int $0x21
    movb %dl, dos_break_state
    movw $0x3301, %ax
    cwd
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

// dos_read_line(EAX = the LineInput, EDX = the video segment): the line
// entry, from the cursor where the firmware has it. Keys come from INT 16h;
// a character is put into the cell at the cursor, which keeps its colour,
// and the cursor moves on. Backspace takes the last character back, Esc all
// of them, other control keys do nothing; a character past the entry's room
// (its maximum less one for the CR, 13 at most) or past the row's end rings
// the bell through the firmware's teletype, which moves nothing. Enter ends
// with the count and the CR stored. In the loop: BX the entry, CH the room,
// CL the count, DX the cursor, ES the video buffer; the firmware keeps BX,
// CX, DX and ES, and DS is set again after every video call.
    .section .text.dos_read_line, "ax"
    .globl dos_read_line
dos_read_line:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw %es
    movw %dx, %es
    xchgw %ax, %bx
    movb $0x03, %ah
    call .Lentry_video       // DX = the cursor
    movb (%bx), %al
    cmpb $14, %al
    jbe 1f
    movb $14, %al
1:  subb $1, %al             // a maximum of 0 leaves no room either
    adcb $0, %al
    movb %al, %ch
    xorb %cl, %cl
.Lcursor:
    movb $0x02, %ah
    call .Lentry_video
.Lkey:
    xorb %ah, %ah
    int $0x16
    cmpb $0x0D, %al
    je .Lenter
    cmpb $0x08, %al
    je .Lerase
    cmpb $0x1B, %al
    je .Lerase
    cmpb $0x20, %al
    jb .Lkey
    cmpb %ch, %cl
    jae .Lbell
    cmpb $80, %dl
    jae .Lbell
    movzbw %cl, %si
    movb %al, 2(%bx,%si)
    incb %cl
    call .Lentry_echo
    incb %dl
    jmp .Lcursor
.Lbell:
    movw $0x0E07, %ax
    call .Lentry_video
    jmp .Lkey
.Lerase:                     // AL = 08h or 1Bh
    testb %cl, %cl
    jz .Lcursor
    decb %cl
    decb %dl
    pushw %ax
    movb $' ', %al
    call .Lentry_echo
    popw %ax
    cmpb $0x08, %al
    jne .Lerase
    jmp .Lcursor
.Lenter:
    movb %cl, 1(%bx)
    movzbw %cl, %si
    movb $0x0D, 2(%bx,%si)
    popw %es
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl

// AL into the cell at the cursor DX.
.Lentry_echo:
    pushw %ax
    movb $160, %al
    mulb %dh
    movw %ax, %di
    movb %dl, %al
    xorb %ah, %ah
    addw %ax, %di
    addw %ax, %di
    popw %ax
    movb %al, %es:(%di)
    ret

// INT 10h with AX on page 0; BX kept, DS set again.
.Lentry_video:
    pushw %bx
    xorb %bh, %bh
    int $0x10
    popw %bx
    pushw %cs
    popw %ds
    ret

// A Ctrl-C that DOS found: DOS goes on with its call.
    .globl dos_break
dos_break:
    iret

// The critical error handler: keep the device error from the low byte of
// DI and fail the DOS call that met it.
    .globl dos_critical_error
dos_critical_error:
    movw %di, %cs:dos_critical_code
    movb $3, %al
    iret

// The two bytes lie in the program segment prefix, in its first file
// control block, which DOS only fills from the command line: the image
// stays as it was loaded.
    .globl dos_break_state, dos_critical_code
    .set dos_break_state, 0x5C
    .set dos_critical_code, 0x5E
