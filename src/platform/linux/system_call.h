// Entering the kernel, the one thing of the viewer's C library that each
// processor does its own way (kernel_x86_64.cpp, kernel_aarch64.cpp, of
// which the build takes its processor's).
#pragma once

extern "C" {
// The system call `number` with its arguments: the kernel's result, a
// negative error number on failure.
long selfdoc_system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                         long f = 0);
// The return from a signal handler (rt_sigreturn), as SA_RESTORER names it.
void selfdoc_signal_return();
// The program's start on its stack as the kernel left it: never returns.
[[noreturn]] void selfdoc_start(long* stack);
}
