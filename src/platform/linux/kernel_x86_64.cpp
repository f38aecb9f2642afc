// The viewer's entries into and from the kernel on x86-64: the program's
// start, the system call and the return from a signal handler.
#include <sys/stat.h>
#include <sys/syscall.h>

#include "platform/linux/system_call.h"

// fstat and newfstatat fill the C headers' struct stat: the kernel's own.
static_assert(sizeof(struct stat) == 144);

#define SELFDOC_TEXT(x) #x
#define SELFDOC_NUMBER(x) SELFDOC_TEXT(x)

// The kernel starts the program with the stack pointer at the argument
// count; a call needs it aligned to 16 bytes, and the frame pointer 0 ends
// the chain of frames.
asm(R"(
    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    mov %rsp, %rdi
    and $-16, %rsp
    call selfdoc_start
    hlt

    .globl selfdoc_system_call
    .type selfdoc_system_call, @function
selfdoc_system_call:
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    mov %rcx, %rdx
    mov %r8, %r10
    mov %r9, %r8
    mov 8(%rsp), %r9
    syscall
    ret

    .globl selfdoc_signal_return
    .type selfdoc_signal_return, @function
selfdoc_signal_return:
    mov $)" SELFDOC_NUMBER(SYS_rt_sigreturn) R"(, %eax
    syscall
)");
