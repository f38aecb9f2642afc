/*
 * Turns what the kernel and the C library hand over into the form the other side needs. The start
 * stack is split into pointers, and terminal settings and signal actions are copied field by field
 * between the two layouts. Permission checks, address parsing, locale choice, character encoding
 * and error texts are worked out from the arguments alone. Nothing here enters the kernel or keeps
 * state between calls, so results depend only on what is passed in.
 */
#include "platform/linux/system_layer.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>

namespace selfdoc::layer {

Start read_start(long* stack) {
    Start start{};
    start.argc = static_cast<int>(stack[0]);
    start.argv = reinterpret_cast<char**>(stack + 1);
    // One more than argc skips the null that ends the arguments: with argc 2 they lie in stack[1]
    // and stack[2], the null in stack[3], and the environment starts at stack[4].
    start.envp = start.argv + start.argc + 1;
    char** end = start.envp;
    while (*end != nullptr) ++end;
    start.auxv = reinterpret_cast<const unsigned long*>(end + 1);
    return start;
}

// `found` tells an entry whose value is 0 from a missing one, since both return 0.
unsigned long auxiliary_value(const unsigned long* auxv, unsigned long type, bool& found) {
    for (; auxv[0] != 0; auxv += 2)
        if (auxv[0] == type) {
            found = true;
            return auxv[1];
        }
    found = false;
    return 0;
}

KernelTermios to_kernel(const struct termios& settings) {
    KernelTermios kernel{settings.c_iflag, settings.c_oflag, settings.c_cflag, settings.c_lflag,
                         settings.c_line, {}};
    // The size is that of the kernel's shorter array; the C library's c_cc is longer, and its size
    // here would write past the end of `kernel`.
    memcpy(kernel.c_cc, settings.c_cc, sizeof kernel.c_cc);
    return kernel;
}

void from_kernel(const KernelTermios& kernel, struct termios& settings) {
    // Clears what the kernel's record has no field for, such as the control characters after the
    // nineteenth, so that the caller never reads leftovers.
    memset(&settings, 0, sizeof settings);
    settings.c_iflag = kernel.c_iflag;
    settings.c_oflag = kernel.c_oflag;
    settings.c_cflag = kernel.c_cflag;
    settings.c_lflag = kernel.c_lflag;
    settings.c_line = kernel.c_line;
    memcpy(settings.c_cc, kernel.c_cc, sizeof kernel.c_cc);
}

KernelSigaction to_kernel(const struct sigaction& action, void (*restorer)()) {
    KernelSigaction kernel{action.sa_handler, static_cast<unsigned long>(action.sa_flags), nullptr, 0};
    if (restorer != nullptr) {
        kernel.flags |= SIGNAL_RESTORER;
        kernel.restorer = restorer;
    }
    // Only the first 64 signals are taken: the C library's sigset_t may be far larger than the
    // kernel's mask.
    memcpy(&kernel.mask, &action.sa_mask, sizeof kernel.mask);
    return kernel;
}

void from_kernel(const KernelSigaction& kernel, struct sigaction& action) {
    memset(&action, 0, sizeof action);
    action.sa_handler = kernel.handler;
    action.sa_flags = static_cast<int>(kernel.flags);
    memcpy(&action.sa_mask, &kernel.mask, sizeof kernel.mask);
}

int access_error(const struct stat& file, int mode, uid_t uid, gid_t gid, const gid_t* groups,
                 int group_count) {
    // With no bit left, as for F_OK, both branches below grant access.
    mode &= R_OK | W_OK | X_OK;
    if (uid == 0) {
        // The superuser reads and writes everything, and runs what anyone
        // may run (and enters every folder).
        const bool runnable = S_ISDIR(file.st_mode) || (file.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        return (mode & X_OK) == 0 || runnable ? 0 : EACCES;
    }
    int shift = 0;  // the others' bits
    // Just one class of bits counts, the first that fits: an owner whom the owner's bits refuse is
    // not helped by wider group or other bits. For a group member and mode 0640 the shift is 3,
    // which leaves 4 (read), so asking for W_OK (2) gives EACCES.
    if (file.st_uid == uid) {
        shift = 6;
    } else {
        bool member = file.st_gid == gid;
        for (int i = 0; i < group_count && !member; ++i) member = groups[i] == file.st_gid;
        if (member) shift = 3;
    }
    // R_OK, W_OK and X_OK are the bits of the others' read, write and run.
    const int granted = static_cast<int>(file.st_mode >> shift) & 7;
    return (mode & ~granted) == 0 ? 0 : EACCES;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    // Setting this bit makes an ASCII capital letter small, so 'A' and 'a' both give 10.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Four decimal parts of one to three digits, none above 255 and none with
// a leading zero, then the end of the text.
bool parse_ipv4(const char* text, unsigned char* into) {
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != '.') return false;
        const char* first = text;
        unsigned value = 0;
        while (is_digit(*text)) {
            value = value * 10 + static_cast<unsigned>(*text++ - '0');
            // Stopping at the fourth digit also keeps `value` from overflowing on a long run of
            // digits.
            if (text - first > 3) return false;
        }
        if (text == first || (text - first > 1 && *first == '0') || value > 255) return false;
        into[part] = static_cast<unsigned char>(value);
    }
    return *text == '\0';
}

// Eight groups of one to four hexadecimal digits between colons, where one
// "::" may stand for one or more groups of zeros and the last two groups
// may be written as an IPv4 address.
bool parse_ipv6(const char* text, unsigned char* into) {
    unsigned groups[8] = {};
    int count = 0;
    int gap = -1;  // where "::" stands, in groups
    if (*text == ':') {
        if (*++text != ':') return false;
        gap = 0;
        ++text;
    }
    while (*text != '\0') {
        const char* first = text;
        unsigned value = 0;
        while (hex_value(*text) >= 0) value = value * 16 + static_cast<unsigned>(hex_value(*text++));
        // The digits just read as hexadecimal were decimal, so parse_ipv4 reads them again from
        // `first`. It fills two groups, hence at most six before it, and accepts only at the end
        // of the text, hence the break.
        if (*text == '.') {
            unsigned char v4[4];
            if (count > 6 || !parse_ipv4(first, v4)) return false;
            groups[count++] = v4[0] << 8 | v4[1];
            groups[count++] = v4[2] << 8 | v4[3];
            break;
        }
        // A long run of digits may have wrapped `value`, but its length refuses it here before it
        // is used.
        if (text == first || text - first > 4 || count == 8) return false;
        groups[count++] = value;
        if (*text == '\0') break;
        if (*text++ != ':') return false;
        if (*text == ':') {
            if (gap >= 0) return false;
            gap = count;
            ++text;
        } else if (*text == '\0') {
            return false;
        }
    }
    // Without "::" all eight groups must be written; with it at most seven, as it stands for at
    // least one.
    if (gap < 0 ? count != 8 : count == 8) return false;
    unsigned char* out = into;
    // Groups before the gap keep their place, those after it move to the end. For "1::2" count is
    // 2 and gap 1: group 0 is 1, groups 1 to 6 are zero, and group 7 takes groups[1], which is 2.
    for (int i = 0; i < 8; ++i) {
        unsigned value = 0;
        if (gap < 0 || i < gap) value = groups[i];
        else if (i >= gap + 8 - count) value = groups[i - (8 - count)];
        *out++ = static_cast<unsigned char>(value >> 8);
        *out++ = static_cast<unsigned char>(value);
    }
    return true;
}

}  // namespace

int parse_address(int family, const char* text, void* into) {
    // Parsing goes through this buffer so that `into` stays untouched when the text is refused
    // halfway.
    unsigned char bytes[16];
    if (family == AF_INET) {
        if (!parse_ipv4(text, bytes)) return 0;
        memcpy(into, bytes, 4);
        return 1;
    }
    if (family == AF_INET6) {
        if (!parse_ipv6(text, bytes)) return 0;
        memcpy(into, bytes, 16);
        return 1;
    }
    return -1;
}

bool ctype_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = "";
    for (const char* given : {lc_all, lc_ctype, lang})
        if (given != nullptr && *given != '\0') {
            name = given;
            break;
        }
    // The whole name is compared, so "C.UTF-8" counts as UTF-8.
    return strcmp(name, "C") != 0 && strcmp(name, "POSIX") != 0;
}

size_t encode_character(char* out, wchar_t wide, bool utf8) {
    const auto code = static_cast<unsigned long>(wide);
    // The subtraction is unsigned: codes below 0xDF80 wrap to huge values and fail the one
    // comparison. 0xDF80 keeps its low byte, 0x80.
    if (code < 0x80 || (!utf8 && code - 0xDF80 < 0x80)) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (!utf8 || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return static_cast<size_t>(-1);
    const size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Six bits go into each following byte, the lowest into the last. 0x20AC has length 3 and
    // becomes E2 82 AC.
    for (size_t i = length - 1; i > 0; --i) out[i] = static_cast<char>(0x80 | ((code >> (6 * (length - 1 - i))) & 0x3F));
    out[0] = static_cast<char>(lead[length] | (code >> (6 * (length - 1))));
    return length;
}

namespace {

// The texts as the viewer has always shown them, for the errors of opening
// and reading its own file, of the terminal and of writing the document:
// each its error's number in a byte, then the text and a NUL.
constexpr char ERROR_TEXTS[] =
    "\001" "Operation not permitted\0"  // EPERM
    "\002" "No such file or directory\0"  // ENOENT
    "\004" "Interrupted system call\0"  // EINTR
    "\005" "I/O error\0"  // EIO
    "\006" "No such device or address\0"  // ENXIO
    "\011" "Bad file descriptor\0"  // EBADF
    "\013" "Resource temporarily unavailable\0"  // EAGAIN
    "\014" "Out of memory\0"  // ENOMEM
    "\015" "Permission denied\0"  // EACCES
    "\024" "Not a directory\0"  // ENOTDIR
    "\025" "Is a directory\0"  // EISDIR
    "\026" "Invalid argument\0"  // EINVAL
    "\027" "Too many open files in system\0"  // ENFILE
    "\030" "No file descriptors available\0"  // EMFILE
    "\031" "Not a tty\0"  // ENOTTY
    "\033" "File too large\0"  // EFBIG
    "\034" "No space left on device\0"  // ENOSPC
    "\036" "Read-only file system\0"  // EROFS
    "\040" "Broken pipe\0"  // EPIPE
    "\044" "Filename too long\0"  // ENAMETOOLONG
    "\050" "Symbolic link loop\0"  // ELOOP
    "\113" "Value too large for data type\0"  // EOVERFLOW
    "\172" "Quota exceeded\0";  // EDQUOT
// The table holds its numbers as bare octal bytes, so this stops the build where errno's names
// have other values.
static_assert(EPERM == 1 && ENOENT == 2 && EINTR == 4 && EIO == 5 && ENXIO == 6 && EBADF == 9 &&
              EAGAIN == 11 && ENOMEM == 12 && EACCES == 13 && ENOTDIR == 20 && EISDIR == 21 &&
              EINVAL == 22 && ENFILE == 23 && EMFILE == 24 && ENOTTY == 25 && EFBIG == 27 &&
              ENOSPC == 28 && EROFS == 30 && EPIPE == 32 && ENAMETOOLONG == 36 && ELOOP == 40 &&
              EOVERFLOW == 75 && EDQUOT == 122);

}  // namespace

const char* error_text(int number) {
    // Each step passes one text and its NUL. The literal's own closing NUL follows the last text
    // and ends the walk, so number 0 matches nothing.
    for (const char* at = ERROR_TEXTS; *at != '\0'; at += strlen(at) + 1)
        if (static_cast<unsigned char>(*at) == number) return at + 1;
    return "No error information";
}

}  // namespace selfdoc::layer
