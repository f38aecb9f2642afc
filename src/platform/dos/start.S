// The start-up code at file offset 1DDh, where the image's first jump
// leads, and DOS's Ctrl-C and critical error handlers.
#include "platform/dos/dos_layout.h"

    .code16
    .section .dos.start, "ax"

// DOS enters with CS = DS = ES = SS = the program's segment and the stack
// at the segment's top; the compiler's code addresses the stack through
// all of ESP. The stack starts below the platform's work area.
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
    movl $DOS_WORK_AREA, %esp
    movw $0x2524, %ax
    movw $dos_critical_error, %dx
    int $0x21
    movw $0x2523, %ax
    movw $dos_break, %dx
    int $0x21
    movw $0x3300, %ax
    int $0x21
    movb %dl, DOS_BREAK_STATE
    movw $0x3301, %ax
    cwd
    int $0x21

// The code page DOS shows characters in (DOS 3.3 and later answer), kept
// where it is not the document's, for read_key to say so until the first
// key. A DOS that does not know the call leaves BX at 0.
    movw $437, %dx
    movw $DOS_CODE_PAGE_DIGITS, %si
    cmpb $' ', (%si)
    je 2f
    xorw %ax, %ax
    cwd
    movw $3, %cx
1:  lodsb
    subb $'0', %al
    imulw $10, %dx, %dx
    addw %ax, %dx
    loop 1b
2:  movw %dx, DOS_DOCUMENT_CODE_PAGE
    xorw %bx, %bx
    movw $0x6601, %ax
    int $0x21
    jc 3f
    cmpw DOS_DOCUMENT_CODE_PAGE, %bx
    jne 4f
3:  xorw %bx, %bx
4:  movw %bx, DOS_ACTIVE_CODE_PAGE
    calll dos_main

// The critical error handler: keep the device error from the low byte of
// DI and fail the DOS call that met it.
dos_critical_error:
    movw %di, %cs:DOS_CRITICAL_CODE
    movb $3, %al
// A Ctrl-C that DOS found: DOS goes on with its call.
dos_break:
    iret

