// The viewer's own C library: the few dozen functions its code calls, with
// the declarations of musl's headers, each a system call as the kernel has
// it or a few lines of its own. The viewer is one thread: errno is a plain
// variable, and nothing is locked. Only calls that Linux 3.2 (x86-64) and
// 3.7 (64-bit ARM) have are made, in the forms both processors share (the
// *at calls, ppoll), and the clock is read by its system call.
//
// What it does not do: threads, thread-local storage, stdio streams (the
// viewer writes its messages with fprintf to standard error alone, see
// runtime.cpp), locales beyond telling UTF-8 from ASCII, and the texts of
// errors the viewer never shows.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <type_traits>

#include "platform/linux/system_call.h"
#include "platform/linux/system_layer.h"

using namespace selfdoc;

namespace {

// Set by selfdoc_start to the same list as environ. It is null before that, which getenv allows
// for.
char** environment;
// The auxiliary vector the kernel leaves on the start stack; getauxval searches it.
const unsigned long* auxiliary;
// False until setlocale sets it for LC_CTYPE, so the program starts in ASCII, the C locale.
// nl_langinfo and wcrtomb go by it.
bool utf8_ctype;

// Widens one system call argument to a register's width. Signed values keep their sign, so
// AT_FDCWD (-100) is still -100 as a long. nullptr needs its own branch, as static_cast does not
// turn it into a number.
template <typename T>
long word(T value) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<long>(value);
    else if constexpr (std::is_null_pointer_v<T>) return 0;
    else return static_cast<long>(value);
}

// A system call's result, with its failure as -1 and errno.
long checked(long result) {
    // The kernel reports failures as -4095 to -1, which as unsigned numbers are just those above
    // -4096UL. A result of -2 sets errno to 2 (ENOENT) and gives -1; any other result, a high
    // address from mmap too, passes through unchanged.
    if (static_cast<unsigned long>(result) > -4096UL) {
        errno = static_cast<int>(-result);
        return -1;
    }
    return result;
}

template <typename... Arguments>
long call(long number, Arguments... arguments) {
    return checked(selfdoc_system_call(number, word(arguments)...));
}

// For failures found here without the kernel, so that callers can write return fail(EINVAL).
int fail(int number) {
    errno = number;
    return -1;
}

// What exit() runs, the last registered first.
struct AtExit {
    void (*plain)();
    void (*with_argument)(void*);
    void* argument;
};
// A fixed table, so registering a function takes no memory from the heap. Entries below
// at_exit_count are still to be run.
AtExit at_exit[32];
int at_exit_count;

int add_at_exit(AtExit entry) {
    // With 32 entries waiting, a further registration is refused and the table stays as it is.
    if (at_exit_count == static_cast<int>(sizeof at_exit / sizeof at_exit[0])) return -1;
    at_exit[at_exit_count++] = entry;
    return 0;
}

// The mode may be read only if the caller passed one, which these flags tell. O_TMPFILE shares a
// bit with O_DIRECTORY, so all its bits are compared: a plain open of a folder must not count as
// one that brings a mode.
unsigned mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, unsigned) : 0;
}

}  // namespace

// The bounds of the start-up and end lists of functions, from the linker.
extern "C" {
extern void (*__preinit_array_start[])(int, char**, char**);
extern void (*__preinit_array_end[])(int, char**, char**);
extern void (*__init_array_start[])(int, char**, char**);
extern void (*__init_array_end[])(int, char**, char**);
extern void (*__fini_array_start[])();
extern void (*__fini_array_end[])();
}
// The program's own main(), which C++ does not let a program call by its name.
int program_main(int argc, char** argv, char** envp) asm("main");

extern "C" {

// The errno of the C headers is a macro that goes through __errno_location, so each use of errno
// in this file reads or writes this variable.
int selfdoc_errno;
char** environ;
char* program_invocation_name;
char* program_invocation_short_name;
FILE* const stderr = nullptr;  // runtime.cpp's fprintf writes to standard error alone

int* __errno_location() { return &selfdoc_errno; }

// ---------------------------------------------------------------------------
// The start and the end

void selfdoc_start(long* stack) {
    const layer::Start start = layer::read_start(stack);
    // The environment and the auxiliary vector are stored before any constructor runs, since
    // constructors may already call getenv or getauxval.
    environ = environment = start.envp;
    auxiliary = start.auxv;
    program_invocation_name = program_invocation_short_name = start.argc > 0 ? start.argv[0] : nullptr;
    // Each slash moves the short name on, so the last one decides: /usr/bin/view gives view, and a
    // name without a slash stays whole.
    if (program_invocation_name != nullptr)
        for (char* at = program_invocation_name; *at != '\0'; ++at)
            if (*at == '/') program_invocation_short_name = at + 1;
    // The pre-initialisers run before the constructors, each list from its first entry up. The end
    // symbol lies one past the last entry, so equal bounds are an empty list.
    for (auto* each = __preinit_array_start; each != __preinit_array_end; ++each)
        (*each)(start.argc, start.argv, start.envp);
    for (auto* each = __init_array_start; each != __init_array_end; ++each)
        (*each)(start.argc, start.argv, start.envp);
    // main's result goes through exit, so returning from main runs the registered functions too.
    // There is no caller to return to.
    exit(program_main(start.argc, start.argv, start.envp));
}

// Leaves with_argument null; exit tells the two kinds of entry apart by whether plain is set.
int atexit(void (*function)()) { return add_at_exit({function, nullptr, nullptr}); }

// The C++ runtime registers destructors of static objects here. The unnamed third parameter, the
// shared object's handle, is not needed, as the entries are run by exit alone.
int __cxa_atexit(void (*function)(void*), void* argument, void*) {
    return add_at_exit({nullptr, function, argument});
}

void _Exit(int status) {
    // Ends the process without running registered functions. The loop keeps the function from ever
    // returning, as its declaration promises.
    for (;;) selfdoc_system_call(SYS_exit_group, status);
}

void exit(int status) {
    while (at_exit_count > 0) {
        // The count drops before the call. A function that registers another one puts it in the
        // freed place, to be run next, and one that calls exit again goes on with the remaining
        // entries instead of repeating itself.
        const AtExit& entry = at_exit[--at_exit_count];
        if (entry.plain != nullptr) entry.plain();
        else entry.with_argument(entry.argument);
    }
    // The pointer starts one past the last entry, so it steps back before each call. These
    // functions run in reverse order, after those registered with atexit.
    for (auto* each = __fini_array_end; each != __fini_array_start;) (*--each)();
    _Exit(status);
}

void abort() {
    // This first signal gives the program's own handler its chance to run.
    raise(SIGABRT);
    // Handled, and the handler returned: the default action, unblocked.
    signal(SIGABRT, SIG_DFL);
    sigset_t abort_only;
    sigemptyset(&abort_only);
    sigaddset(&abort_only, SIGABRT);
    // If SIGABRT was blocked, the first raise left it pending, and unblocking delivers it here.
    // The default action must therefore be set before this line, or the handler would run instead.
    sigprocmask(SIG_UNBLOCK, &abort_only, nullptr);
    raise(SIGABRT);
    // Reached only if the default action did not end the process either; abort must not return.
    _Exit(127);
}

unsigned long getauxval(unsigned long type) {
    bool found = false;
    const unsigned long value = layer::auxiliary_value(auxiliary, type, found);
    // An entry's value may itself be 0, so errno is what tells a caller that the entry is missing.
    if (!found) errno = ENOENT;
    return value;
}

char* getenv(const char* name) {
    const size_t length = strlen(name);
    // The = right after the name keeps HOME from matching HOMEPAGE=x. It is looked at only once
    // the name has matched, so the index lies within the entry. The result points into the
    // environment itself, not to a copy.
    for (char** each = environment; each != nullptr && *each != nullptr; ++each)
        if (strncmp(*each, name, length) == 0 && (*each)[length] == '=') return *each + length + 1;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Files

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const unsigned mode = mode_argument(flags, arguments);
    va_end(arguments);
    // 64-bit ARM has no plain open call; with AT_FDCWD, openat takes a relative path from the
    // current folder just the same.
    return static_cast<int>(call(SYS_openat, AT_FDCWD, path, flags, mode));
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const unsigned mode = mode_argument(flags, arguments);
    va_end(arguments);
    return static_cast<int>(call(SYS_openat, folder, path, flags, mode));
}

// One system call, with no retry: a short count, or -1 with EINTR, goes back to the caller, who
// has to loop if it needs all the bytes. write and pread below work alike.
ssize_t read(int fd, void* buffer, size_t size) { return call(SYS_read, fd, buffer, size); }
ssize_t write(int fd, const void* buffer, size_t size) { return call(SYS_write, fd, buffer, size); }
ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    return call(SYS_pread64, fd, buffer, size, offset);
}
int close(int fd) { return static_cast<int>(call(SYS_close, fd)); }
off_t lseek(int fd, off_t offset, int whence) { return call(SYS_lseek, fd, offset, whence); }

// The C headers' struct stat is the kernel's on both processors.
int fstat(int fd, struct stat* info) { return static_cast<int>(call(SYS_fstat, fd, info)); }
int fstatat(int folder, const char* path, struct stat* info, int flags) {
    return static_cast<int>(call(SYS_newfstatat, folder, path, info, flags));
}
int stat(const char* path, struct stat* info) { return fstatat(AT_FDCWD, path, info, 0); }

// The kernel checks access with the real ids alone, before Linux 5.8.
// Where the effective ones differ, they are checked here against the
// file's permission bits, as the kernel checks them.
int faccessat(int folder, const char* path, int mode, int flags) {
    // Where the real and effective ids agree, the kernel's check by the real ones answers for
    // both.
    if ((flags & AT_EACCESS) == 0 || (getuid() == geteuid() && getgid() == getegid()))
        return static_cast<int>(call(SYS_faccessat, folder, path, mode));
    if ((flags & ~(AT_EACCESS | AT_SYMLINK_NOFOLLOW)) != 0) return fail(EINVAL);
    struct stat info {};
    if (fstatat(folder, path, &info, flags & AT_SYMLINK_NOFOLLOW) != 0) return -1;
    gid_t groups[256];
    // If getgroups fails, as it does for more than 256 groups, the check goes on with no
    // supplementary groups.
    const int count = getgroups(256, groups);
    const int error = layer::access_error(info, mode, geteuid(), getegid(), groups, count > 0 ? count : 0);
    return error != 0 ? fail(error) : 0;
}
int access(const char* path, int mode) { return faccessat(AT_FDCWD, path, mode, 0); }

int fchmod(int fd, mode_t mode) { return static_cast<int>(call(SYS_fchmod, fd, mode)); }
int fchown(int fd, uid_t user, gid_t group) { return static_cast<int>(call(SYS_fchown, fd, user, group)); }
int fsync(int fd) { return static_cast<int>(call(SYS_fsync, fd)); }
int ftruncate(int fd, off_t length) { return static_cast<int>(call(SYS_ftruncate, fd, length)); }
int posix_fallocate(int fd, off_t offset, off_t length) {
    // posix_fallocate returns the error number itself and leaves errno alone, so the raw result is
    // negated instead of going through call: -28 becomes 28 (ENOSPC), and 0 stays 0.
    return static_cast<int>(-selfdoc_system_call(SYS_fallocate, fd, 0, offset, length));
}
int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    return static_cast<int>(call(SYS_renameat, from_folder, from, to_folder, to));
}
int unlinkat(int folder, const char* path, int flags) {
    return static_cast<int>(call(SYS_unlinkat, folder, path, flags));
}
// The kernel puts no NUL after the link's text; the returned count is its length.
ssize_t readlinkat(int folder, const char* path, char* buffer, size_t size) {
    return call(SYS_readlinkat, folder, path, buffer, size);
}
ssize_t readlink(const char* path, char* buffer, size_t size) {
    return readlinkat(AT_FDCWD, path, buffer, size);
}
char* getcwd(char* buffer, size_t size) {
    // On success the kernel returns the path's length with its NUL, which is turned into the
    // pointer the C function promises.
    return call(SYS_getcwd, buffer, size) < 0 ? nullptr : buffer;
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    return call(SYS_fgetxattr, fd, name, value, size);
}
ssize_t flistxattr(int fd, char* names, size_t size) { return call(SYS_flistxattr, fd, names, size); }
int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    return static_cast<int>(call(SYS_fsetxattr, fd, name, value, size, flags));
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return static_cast<int>(call(SYS_fcntl, fd, command, argument));
}

int ioctl(int fd, int request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    // A request with its top bit set is negative as an int and is widened with its sign; the
    // kernel looks at the low 32 bits alone.
    return static_cast<int>(call(SYS_ioctl, fd, request, argument));
}

int pipe2(int fds[2], int flags) { return static_cast<int>(call(SYS_pipe2, fds, flags)); }

void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
    // A failure's -1 becomes the pointer MAP_FAILED, which callers must compare with; it is not
    // null.
    return reinterpret_cast<void*>(call(SYS_mmap, address, size, protection, flags, fd, offset));
}
int munmap(void* address, size_t size) { return static_cast<int>(call(SYS_munmap, address, size)); }

// A folder's entries, read a buffer at a time: the kernel's records of
// getdents64 are the C headers' struct dirent.
static_assert(offsetof(dirent, d_reclen) == 16 && offsetof(dirent, d_type) == 18 &&
              offsetof(dirent, d_name) == 19);
// The bytes from at up to end are records read but not yet handed out.
struct __dirstream {
    int fd;
    int at;
    int end;
    // Aligned because the records are used in place as dirent. A name of 255 bytes makes a record
    // of 19 + 255 + 1 = 275 bytes, rounded up to 280, so seven such records fit.
    alignas(dirent) char buffer[2048];
};

DIR* fdopendir(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return nullptr;
    // On each failure here the descriptor stays open and the caller's; after success it belongs to
    // the DIR, and closedir closes it.
    if (!S_ISDIR(info.st_mode)) {
        fail(ENOTDIR);
        return nullptr;
    }
    DIR* folder = static_cast<DIR*>(malloc(sizeof(DIR)));
    if (folder == nullptr) {
        fail(ENOMEM);
        return nullptr;
    }
    folder->fd = fd;
    // Equal positions mean an empty buffer, so the first readdir asks the kernel.
    folder->at = folder->end = 0;
    return folder;
}

dirent* readdir(DIR* folder) {
    if (folder->at >= folder->end) {
        const long got = call(SYS_getdents64, folder->fd, folder->buffer, sizeof folder->buffer);
        // 0 is the end of the folder and leaves errno alone, while a failure sets it. A caller who
        // must tell them apart clears errno first.
        if (got <= 0) return nullptr;
        folder->at = 0;
        folder->end = static_cast<int>(got);
    }
    auto* entry = reinterpret_cast<dirent*>(folder->buffer + folder->at);
    // The kernel writes whole records, so these steps land exactly on end. The entry lies in the
    // buffer and is overwritten by the next refill, so it must be copied to be kept.
    folder->at += entry->d_reclen;
    return entry;
}

int closedir(DIR* folder) {
    // The descriptor is closed first, since its number lies in the memory freed next.
    const int closed = close(folder->fd);
    free(folder);
    return closed;
}

// ---------------------------------------------------------------------------
// The terminal: the kernel's settings have no speeds of their own and fewer
// control characters than the C headers'.

int tcgetattr(int fd, struct termios* settings) {
    layer::KernelTermios kernel{};
    if (ioctl(fd, TCGETS, &kernel) != 0) return -1;
    layer::from_kernel(kernel, *settings);
    return 0;
}

int tcsetattr(int fd, int when, const struct termios* settings) {
    if (when < TCSANOW || when > TCSAFLUSH) return fail(EINVAL);
    layer::KernelTermios kernel = layer::to_kernel(*settings);
    // TCSANOW, TCSADRAIN and TCSAFLUSH are 0, 1 and 2, and TCSETS, TCSETSW and TCSETSF follow one
    // another in the same order, so the sum picks the matching request.
    return ioctl(fd, TCSETS + when, &kernel);
}

// The kernel takes the queue by value here, not through a pointer.
int tcflush(int fd, int queue) { return static_cast<int>(call(SYS_ioctl, fd, TCFLSH, queue)); }

pid_t tcgetpgrp(int fd) {
    int group = 0;
    return ioctl(fd, TIOCGPGRP, &group) != 0 ? -1 : group;
}

int isatty(int fd) {
    // Asking for the window size succeeds on a terminal; the size itself is not used.
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0;
}

// ---------------------------------------------------------------------------
// Signals and ids

int sigaction(int number, const struct sigaction* action, struct sigaction* previous) {
    layer::KernelSigaction given{}, had{};
    // The kernel's structure differs from the C headers' and also names the code a handler returns
    // through, selfdoc_signal_return. action is read in full before previous is written, so both
    // may be the same object.
    if (action != nullptr) given = layer::to_kernel(*action, selfdoc_signal_return);
    if (call(SYS_rt_sigaction, number, action != nullptr ? &given : nullptr,
             previous != nullptr ? &had : nullptr, sizeof had.mask) != 0)
        return -1;
    if (previous != nullptr) layer::from_kernel(had, *previous);
    return 0;
}

void (*signal(int number, void (*handler)(int)))(int) {
    struct sigaction action {}, previous{};
    action.sa_handler = handler;
    // System calls such as read are started again after the handler, where the kernel can do so,
    // instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(number, &action, &previous) != 0 ? SIG_ERR : previous.sa_handler;
}

int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
    // The 8 is the size in bytes of the kernel's signal set, one bit for each of 64 signals. The
    // headers' sigset_t is larger, and the kernel does not touch the rest of it.
    return static_cast<int>(call(SYS_rt_sigprocmask, how, set, previous, 8));
}

int sigemptyset(sigset_t* set) {
    memset(set, 0, sizeof *set);
    return 0;
}

int sigaddset(sigset_t* set, int number) {
    if (number < 1 || number > 64) return fail(EINVAL);
    // Signal n is bit n - 1: SIGABRT (6) is bit 5 of byte 0, and signal 9 is bit 0 of byte 1. On
    // these little-endian processors the bytes make up the kernel's 64-bit word.
    reinterpret_cast<unsigned char*>(set)[(number - 1) / 8] |= static_cast<unsigned char>(1 << ((number - 1) % 8));
    return 0;
}

// The real-time signals as musl counts them (it keeps three for itself).
int __libc_current_sigrtmin() { return 35; }
int __libc_current_sigrtmax() { return 64; }

int kill(pid_t process, int number) { return static_cast<int>(call(SYS_kill, process, number)); }
// With one thread, an unblocked signal is delivered before kill returns; abort builds on that.
int raise(int number) { return kill(getpid(), number); }
pid_t getpid() { return static_cast<pid_t>(call(SYS_getpid)); }
uid_t getuid() { return static_cast<uid_t>(call(SYS_getuid)); }
uid_t geteuid() { return static_cast<uid_t>(call(SYS_geteuid)); }
gid_t getgid() { return static_cast<gid_t>(call(SYS_getgid)); }
gid_t getegid() { return static_cast<gid_t>(call(SYS_getegid)); }
int getgroups(int count, gid_t* groups) { return static_cast<int>(call(SYS_getgroups, count, groups)); }

// ---------------------------------------------------------------------------
// Sockets, waiting and time

int socket(int family, int type, int protocol) {
    return static_cast<int>(call(SYS_socket, family, type, protocol));
}
int connect(int fd, const sockaddr* address, socklen_t length) {
    return static_cast<int>(call(SYS_connect, fd, address, length));
}
ssize_t send(int fd, const void* buffer, size_t size, int flags) {
    // The kernel has no separate send; without an address, sendto goes to the connected peer.
    return call(SYS_sendto, fd, buffer, size, flags, nullptr, 0);
}
ssize_t recv(int fd, void* buffer, size_t size, int flags) {
    return call(SYS_recvfrom, fd, buffer, size, flags, nullptr, nullptr);
}
int getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return static_cast<int>(call(SYS_getsockopt, fd, level, name, value, length));
}
int inet_pton(int family, const char* text, void* into) {
    // 1 is a valid address, 0 a text that is not one; a negative result, for a family that is not
    // known, also sets errno.
    const int parsed = layer::parse_address(family, text, into);
    if (parsed < 0) errno = EAFNOSUPPORT;
    return parsed;
}
// Network order has the high byte first, and both processors store the low one first: 631 is 0277h
// and becomes 7702h. The cast drops what the shift pushed above 16 bits.
uint16_t htons(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
    // 3250 ms become 3 s and 250 * 1000000 ns. A negative timeout is passed as a null pointer,
    // which waits without end. The kernel may write the time left into this structure, so it is a
    // local one.
    timespec timeout{timeout_ms / 1000, timeout_ms % 1000 * 1000000L};
    return static_cast<int>(call(SYS_ppoll, fds, count, timeout_ms >= 0 ? &timeout : nullptr, nullptr, 8));
}

int clock_gettime(clockid_t clock, timespec* now) {
    return static_cast<int>(call(SYS_clock_gettime, clock, now));
}
int nanosleep(const timespec* pause, timespec* left) {
    return static_cast<int>(call(SYS_nanosleep, pause, left));
}

// ---------------------------------------------------------------------------
// Texts and the locale: only whether LC_CTYPE is UTF-8 or ASCII.

char* setlocale(int category, const char* name) {
    // Static, because the caller keeps the returned pointer after the call.
    static char c[] = "C";
    static char utf8[] = "C.UTF-8";
    // A null name or another category changes nothing and just gets the present setting's name.
    if (name != nullptr && category == LC_CTYPE) {
        // An empty name asks for the environment's setting; the variables are handed over in
        // POSIX's order of precedence.
        utf8_ctype = *name == '\0' ? layer::ctype_is_utf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"))
                                   : layer::ctype_is_utf8(name, nullptr, nullptr);
    }
    return utf8_ctype ? utf8 : c;
}

char* nl_langinfo(nl_item item) {
    static char utf8[] = "UTF-8";
    static char ascii[] = "ASCII";
    static char none[] = "";
    if (item != CODESET) return none;
    return utf8_ctype ? utf8 : ascii;
}

size_t wcrtomb(char* out, wchar_t wide, mbstate_t*) {
    // A null buffer asks for a return to the initial state. Neither encoding has a state, so the
    // answer is the one byte of a NUL, and the mbstate_t is not used.
    if (out == nullptr) return 1;
    const size_t length = layer::encode_character(out, wide, utf8_ctype);
    if (length == static_cast<size_t>(-1)) errno = EILSEQ;
    return length;
}

// The C declaration lacks the const, but callers must not write to the text.
char* strerror(int number) { return const_cast<char*>(layer::error_text(number)); }

int atoi(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Gathered as a negative number, because the lowest int has no positive counterpart:
    // -2147483648 can be read without overflow. For 42 the value goes 0, -4, -42 and is negated at
    // the end.
    int value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 - (*text++ - '0');
    return negative ? value : -value;
}

// Memory and strings, byte by byte (the compiler is told not to make calls
// of these out of their own loops).
void* memcpy(void* to, const void* from, size_t size) {
    // Copies from the first byte up; memmove relies on this order.
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    while (size-- > 0) *out++ = *in++;
    return to;
}

void* memmove(void* to, const void* from, size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    // Copying upwards is right if the target starts at or below the source, or past its end.
    // Otherwise it would overwrite bytes not yet read, so the loop below goes from the last byte
    // down: moving 4 bytes from 0 to 2 copies byte 3 first.
    if (out <= in || out >= in + size) return memcpy(to, from, size);
    while (size-- > 0) out[size] = in[size];
    return to;
}

void* memset(void* to, int byte, size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    while (size-- > 0) *out++ = static_cast<unsigned char>(byte);
    return to;
}

int memcmp(const void* left, const void* right, size_t size) {
    const auto* a = static_cast<const unsigned char*>(left);
    // Compared as unsigned bytes, so 80h comes after 7Fh.
    const auto* b = static_cast<const unsigned char*>(right);
    for (; size > 0; --size, ++a, ++b)
        if (*a != *b) return *a - *b;
    return 0;
}

void* memchr(const void* in, int byte, size_t size) {
    const auto* at = static_cast<const unsigned char*>(in);
    for (; size > 0; --size, ++at)
        if (*at == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(at);
    return nullptr;
}

size_t strlen(const char* text) {
    const char* end = text;
    while (*end != '\0') ++end;
    return static_cast<size_t>(end - text);
}

char* strchr(const char* text, int c) {
    for (;; ++text) {
        // Tested before the end, so looking for 0 finds the terminating NUL.
        if (*text == static_cast<char>(c)) return const_cast<char*>(text);
        if (*text == '\0') return nullptr;
    }
}

int strncmp(const char* left, const char* right, size_t size) {
    for (; size > 0; --size, ++left, ++right) {
        const int a = static_cast<unsigned char>(*left), b = static_cast<unsigned char>(*right);
        // Two equal texts end here at their common NUL with 0, so nothing past it is read.
        if (a != b || a == 0) return a - b;
    }
    return 0;
}

// The greatest size_t sets no limit in practice; the NUL ends the comparison.
int strcmp(const char* left, const char* right) { return strncmp(left, right, ~size_t{0}); }

// The 1 takes the NUL along. The target must have room for it and must not overlap the source.
char* strcpy(char* to, const char* from) { return static_cast<char*>(memcpy(to, from, strlen(from) + 1)); }

size_t strcspn(const char* text, const char* stops) {
    // Ends as the whole length if none of the stops occurs.
    size_t length = 0;
    while (text[length] != '\0' && strchr(stops, text[length]) == nullptr) ++length;
    return length;
}

int strncasecmp(const char* left, const char* right, size_t size) {
    for (; size > 0; --size, ++left, ++right) {
        int a = static_cast<unsigned char>(*left), b = static_cast<unsigned char>(*right);
        // Only ASCII letters are folded, whatever the locale; bytes from 80h up are compared as
        // they are.
        if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
        if (a != b || a == 0) return a - b;
    }
    return 0;
}

}  // extern "C"
