// The viewer's own C library over the Linux kernel (c_library.cpp): its
// logic that is not a system call, apart so that the tests build it for this
// machine too. The records here are the kernel's own, which differ from the
// C headers' ones of the same names.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <wchar.h>

namespace selfdoc::layer {

// What the kernel puts on the stack for a new program: the argument count,
// the arguments, a null, the environment, a null, then the auxiliary vector
// of type and value pairs up to the type 0.
struct Start {
    int argc;
    char** argv;
    char** envp;
    const unsigned long* auxv;
};
Start read_start(long* stack);
// The value of `type` in the auxiliary vector, 0 where it has none.
unsigned long auxiliary_value(const unsigned long* auxv, unsigned long type, bool& found);

// The terminal's settings as TCGETS and TCSETS have them: no speeds of
// their own (they are in c_cflag), 19 control characters.
struct KernelTermios {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
};
KernelTermios to_kernel(const struct termios& settings);
void from_kernel(const KernelTermios& kernel, struct termios& settings);

// A signal's action as rt_sigaction has it: the mask is the kernel's 64
// signals, and a handler returns through `restorer` where SA_RESTORER asks.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};
constexpr unsigned long SIGNAL_RESTORER = 0x04000000;  // SA_RESTORER
KernelSigaction to_kernel(const struct sigaction& action, void (*restorer)());
void from_kernel(const KernelSigaction& kernel, struct sigaction& action);

// Whether the effective ids (`uid`, `gid` and the `groups`) may use the file
// as `mode` (R_OK, W_OK, X_OK bits) asks, by its permission bits as the
// kernel checks them: 0, or EACCES.
int access_error(const struct stat& file, int mode, uid_t uid, gid_t gid, const gid_t* groups,
                 int group_count);

// inet_pton: 1 with the address's bytes in `into` (4 or 16), 0 where `text`
// is not an address of `family`, -1 for another family.
int parse_address(int family, const char* text, void* into);

// Whether LC_CTYPE, as setlocale(LC_CTYPE, "") takes it from LC_ALL,
// LC_CTYPE and LANG (the first one set and not empty), is UTF-8: every
// locale is, but C and POSIX, which are ASCII.
bool ctype_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// wcrtomb: the bytes of `wide` in `out`, or (size_t)-1 where it has none:
// UTF-8, or in the C locale ASCII (and the bytes 0x80 to 0xFF a reading
// found no character for, which come as 0xDF80 to 0xDFFF).
size_t encode_character(char* out, wchar_t wide, bool utf8);

// strerror's text for the errors the viewer can show.
const char* error_text(int number);

}  // namespace selfdoc::layer
