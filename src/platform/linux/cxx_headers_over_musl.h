// Seen first by every source of the viewer, over musl's headers.
//
// The compiler's C++ headers are configured for the GNU C library, and a
// few of their declarations name that library's own macros, types and
// calls. Over musl they are given here, for the headers to compile; the
// viewer uses none of what needs them (the character classes of the
// stream facets, a condition variable's wait), and anything that did would
// fail to link, since no C++ library is linked.
#pragma once

// No version of the GNU C library is there: every test of one is false.
#define __GLIBC_PREREQ(major, minor) 0

// errno is a plain variable of the viewer's own C library (c_library.cpp),
// which runs one thread: read and set where it is used, not through a call
// of __errno_location().
#include <errno.h>
#undef errno
#ifdef __cplusplus
extern "C" int selfdoc_errno;
#else
extern int selfdoc_errno;
#endif
#define errno selfdoc_errno

#ifdef __cplusplus
#include <locale.h>
#include <pthread.h>
#include <time.h>

typedef locale_t __locale_t;

// The character classes of the stream facets: distinct bits.
enum {
    _ISupper = 1 << 0,
    _ISlower = 1 << 1,
    _ISalpha = 1 << 2,
    _ISdigit = 1 << 3,
    _ISxdigit = 1 << 4,
    _ISspace = 1 << 5,
    _ISprint = 1 << 6,
    _ISgraph = 1 << 7,
    _ISblank = 1 << 8,
    _IScntrl = 1 << 9,
    _ISpunct = 1 << 10,
    _ISalnum = 1 << 11,
};

extern "C" int pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t,
                                      const struct timespec*);
#endif
