// The viewer's entries into and from the kernel on 64-bit ARM: the
// program's start, the system call and the return from a signal handler.
#include <sys/stat.h>
#include <sys/syscall.h>

#include "platform/linux/system_call.h"

// fstat and newfstatat fill the C headers' struct stat: the kernel's own.
static_assert(sizeof(struct stat) == 128);

#define SELFDOC_TEXT(x) #x
#define SELFDOC_NUMBER(x) SELFDOC_TEXT(x)

// The kernel starts the program with the stack pointer at the argument
// count (aligned to 16 bytes already, which a call needs); the frame
// pointer and the link register 0 end the chain of frames.
asm(R"(
    .text
    .globl _start
    .type _start, %function
_start:
    mov x29, #0
    mov x30, #0
    mov x0, sp
    and sp, x0, #-16
    bl selfdoc_start
    brk #0

    .globl selfdoc_system_call
    .type selfdoc_system_call, %function
selfdoc_system_call:
    mov x8, x0
    mov x0, x1
    mov x1, x2
    mov x2, x3
    mov x3, x4
    mov x4, x5
    mov x5, x6
    svc #0
    ret

    .globl selfdoc_signal_return
    .type selfdoc_signal_return, %function
selfdoc_signal_return:
    mov x8, #)" SELFDOC_NUMBER(SYS_rt_sigreturn) R"(
    svc #0
)");
