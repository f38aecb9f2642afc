/*
 * Replaces a file's content by writing a temporary in the target's folder, syncing it and renaming
 * it over the target, so the name leads to the old content or the new, not to a part. replace_file
 * sets the order: clear leftovers of ended processes, create the temporary, arm its removal on
 * signals, write, refresh the target, then finish. write_in_place instead copies finished content
 * into the existing file. The pending temporary and several buffers are static, so one replacement
 * may run at a time.
 */
#include "platform/linux/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace selfdoc {

// The leading :: matters: without it the method would call itself. errno reaches the caller as the
// system left it.
ssize_t PosixCalls::write(int fd, const void* data, size_t count) {
    return ::write(fd, data, count);
}
int PosixCalls::fsync(int fd) { return ::fsync(fd); }
int PosixCalls::renameat(int from_folder, const char* from, int to_folder, const char* to) {
    return ::renameat(from_folder, from, to_folder, to);
}

namespace {

class SystemCalls final : public PosixCalls {};
SystemCalls the_system_calls;

constexpr char TEMPORARY_PREFIX[] = ".selfdoc-";
constexpr char CAPABILITY_ATTRIBUTE[] = "security.capability";

// The boot's id without its dashes, read once; "0" where the system has
// none to give.
const char* boot_id() {
    // Zero-filled at start, so an empty first byte means not read yet; the "0" fallback also
    // counts as read.
    static char id[40];
    if (id[0] != 0) return id;
    // Read in place, its hexadecimal digits moved together.
    const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? read(fd, id, sizeof id - 1) : -1;
    if (fd >= 0) close(fd);
    size_t length = 0;
    // Moving digits within the same buffer works because `length` never passes `i`. The 36
    // characters of an id give 32 digits.
    for (ssize_t i = 0; i < got && length < 32; ++i)
        if ((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')) id[length++] = id[i];
    if (length == 0) id[length++] = '0';
    id[length] = 0;
    return id;
}

// Past the digits at `at`, and the lower-case hexadecimal ones too with
// `hex`.
const char* past_digits(const char* at, bool hex) {
    while ((*at >= '0' && *at <= '9') || (hex && *at >= 'a' && *at <= 'f')) ++at;
    return at;
}

// The process id in a temporary's name, and whether it was made in this
// boot; 0 when the name is not of that form.
long temporary_pid(const char* name, bool& this_boot) {
    // In .selfdoc-1234-<boot>-7 the process id is 1234. Each part must be there and nothing may
    // follow the count, or the result is 0 and the file is left alone.
    if (std::strncmp(name, TEMPORARY_PREFIX, sizeof TEMPORARY_PREFIX - 1) != 0) return 0;
    const char* at = name + sizeof TEMPORARY_PREFIX - 1;
    long pid = 0;
    // The bound is tested at each digit, so a long run of digits ends the parse early.
    for (; *at >= '0' && *at <= '9'; ++at)
        if ((pid = pid * 10 + (*at - '0')) > 1L << 30) return 0;
    if (*at++ != '-') return 0;
    const char* const boot = at;
    at = past_digits(at, true);
    const size_t boot_length = static_cast<size_t>(at - boot);
    if (boot_length == 0 || *at++ != '-') return 0;
    const char* const count = at;
    at = past_digits(at, false);
    if (at == count || *at != 0) return 0;
    const char* const ours = boot_id();
    // Lengths are compared too, so an id that merely begins like ours doesn't match.
    this_boot = std::strlen(ours) == boot_length && std::strncmp(boot, ours, boot_length) == 0;
    return pid;
}

// Makes a rename in the folder last through a crash. Failures are dropped, since the new file
// already has its name by then.
void sync_folder(int folder) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    close(fd);
}

// The temporary file of replace_file, removed by a signal that would end the
// process before replace_file could.
int pending_folder = -1;
// Room for the longest name: 9 of prefix, 10 of process id, 32 of boot id, 10 of counter, two
// dashes and the final zero make 64.
char pending_name[80];
volatile sig_atomic_t temporary_pending = 0;
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void remove_pending_temporary(int signal_number) {
    if (temporary_pending) unlinkat(pending_folder, pending_name, 0);
    ::signal(signal_number, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and ends the process
    // as the handler returns. The parent thus sees a death by that signal.
    raise(signal_number);
}

// Works through the globals above, so only one may exist at a time, and the folder descriptor must
// stay open as long as it does.
class TemporaryRemovedOnSignals {
public:
    explicit TemporaryRemovedOnSignals(int folder, const char* name) {
        pending_folder = folder;
        std::strcpy(pending_name, name);
        temporary_pending = 1;
        struct sigaction remove {};
        remove.sa_handler = remove_pending_temporary;
        sigemptyset(&remove.sa_mask);
        // Keeps a second ending signal from interrupting the handler before the file is removed.
        for (const int signal_number : ENDING_SIGNALS) sigaddset(&remove.sa_mask, signal_number);
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
            // Each old action is saved, replaced or not, because the destructor puts all of them
            // back. A handler the process set itself is left in force as well.
            sigaction(ENDING_SIGNALS[i], nullptr, &previous_[i]);
            // A signal the process ignores stays ignored.
            if (previous_[i].sa_handler == SIG_DFL) sigaction(ENDING_SIGNALS[i], &remove, nullptr);
        }
    }
    ~TemporaryRemovedOnSignals() {
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i)
            sigaction(ENDING_SIGNALS[i], &previous_[i], nullptr);
        // Cleared last: while any of the handlers is still installed, it must find the flag set.
        temporary_pending = 0;
    }
    TemporaryRemovedOnSignals(const TemporaryRemovedOnSignals&) = delete;
    TemporaryRemovedOnSignals& operator=(const TemporaryRemovedOnSignals&) = delete;

private:
    struct sigaction previous_[std::size(ENDING_SIGNALS)] {};
};

}  // namespace

PosixCalls& system_calls() { return the_system_calls; }

// With SIGXFSZ ignored, a write beyond the file size limit fails with EFBIG and comes back as an
// error, where the default action would end the process.
FileSizeSignalIgnored::FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous_, nullptr); }

// A write may take less than asked: if 4096 of 10000 bytes go out, the loop goes on with the other
// 5904.
PcError write_all(PosixCalls& calls, int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t written = calls.write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // Without this, a write that takes nothing would repeat forever.
        if (written == 0) return PcError::disk_full;
        data += written;
        count -= static_cast<size_t>(written);
    }
    return PcError::none;
}

// Uses pread, so the descriptor's own position doesn't move. A file that ends before `count` bytes
// is an io_error.
PcError read_all(int fd, uint8_t* data, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t got = pread(fd, data, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? last_error() : PcError::io_error;
        data += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return PcError::none;
}

PcError Temporary::create(int folder, mode_t mode) {
    discard();
    // Kept across calls, so each attempt in this process has a new name. A name can still be taken
    // by a leftover of an earlier process with our id, which remove_stale_temporaries passes over.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(name_, sizeof name_, "%s%d-%s-%u", TEMPORARY_PREFIX,
                      static_cast<int>(getpid()), boot_id(), ++counter);
        // O_EXCL makes the call fail on any existing name, a link included, so the descriptor is
        // always of a file made here.
        fd_ = openat(folder, name_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            folder_ = folder;
            return PcError::none;
        }
        if (errno != EEXIST) break;
    }
    return errno == EEXIST ? PcError::io_error : last_error();
}

// A negative fd_ means nothing is owned, so calling this twice or after finish does nothing. The
// folder descriptor is borrowed and must still be open.
void Temporary::discard() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    unlinkat(folder_, name_, 0);
}

// The sync comes before the rename, or a crash could leave the target's name on a file whose data
// never reached the disk. The first error is the one returned, and the temporary is gone either
// way.
PcError Temporary::finish(PosixCalls& calls, const HeldPath& target) {
    PcError error = PcError::none;
    if (calls.fsync(fd_) != 0) error = last_error();
    if (close(fd_) != 0 && error == PcError::none) error = last_error();
    fd_ = -1;
    if (error == PcError::none &&
        calls.renameat(folder_, name_, target.folder(), target.base()) != 0)
        error = last_error();
    if (error != PcError::none) {
        unlinkat(folder_, name_, 0);
        return error;
    }
    sync_folder(folder_);
    return PcError::none;
}

void remove_stale_temporaries(int folder) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // On success the listing owns `fd`, and closedir closes it; on failure it is still ours to
    // close.
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        close(fd);
        return;
    }
    while (const struct dirent* entry = readdir(listing)) {
        bool this_boot = false;
        const long pid = temporary_pid(entry->d_name, this_boot);
        struct stat info;
        if (pid == 0 || pid == getpid() ||
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        // Its writer may still run (or its id serve another process now,
        // which keeps the file only until that one ends).
        if (this_boot && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
        // Reached for a name of another boot, whose process id means nothing now, or when kill
        // reports ESRCH. Another error, such as EPERM, means that the process exists.
        unlinkat(fd, entry->d_name, 0);
    }
    closedir(listing);
}

// Root may give a file to anyone; other users can keep only their own files, with a group they
// belong to.
bool may_keep_owner(const struct stat& info) {
    if (geteuid() == 0) return true;
    if (info.st_uid != geteuid()) return false;
    if (info.st_gid == getegid()) return true;
    gid_t groups[256];
    // With more than 256 groups the call returns -1, the loop is skipped and the answer is no.
    const int count = getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == info.st_gid) return true;
    return false;
}

bool has_capabilities(int from) {
    return fgetxattr(from, CAPABILITY_ATTRIBUTE, nullptr, 0) >= 0;
}

// The order matters: owner, then attributes, then mode, since each of the first two can change
// mode bits.
PcError keep_what_the_user_set(int from, const struct stat& info, int to, mode_t mode_bits) {
    // Owner first: a change of owner clears the setuid and setgid bits.
    if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
        (!may_keep_owner(info) || fchown(to, info.st_uid, info.st_gid) != 0))
        return PcError::owner_not_kept;
    // Every extended attribute, the access list (system.posix_acl_access)
    // among them: setting it sets the group bits of the mode from its mask
    // as the old file has them.
    // As large as the kernel lets a list of names and a value be.
    static char names[65536];
    static char value[65536];
    // ENOTSUP means a file system without attributes: `size` stays negative and the loop copies
    // nothing.
    const ssize_t size = flistxattr(from, names, sizeof names);
    if (size < 0 && errno != ENOTSUP) return PcError::attributes_not_kept;
    // Names lie end to end, each with its zero: "user.a" and "user.bc" fill 15 bytes and start at
    // 0 and 7.
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const char* const name = names + at;
        const ssize_t length = fgetxattr(from, name, value, sizeof value);
        if (length < 0 || fsetxattr(to, name, value, static_cast<size_t>(length), 0) != 0)
            return PcError::attributes_not_kept;
    }
    struct stat copy;
    // Read back because fchmod can succeed and still drop the setgid bit. A mode that differs is
    // reported as owner_not_kept too.
    if (fchmod(to, info.st_mode & mode_bits) != 0 || fstat(to, &copy) != 0 ||
        copy.st_uid != info.st_uid || copy.st_gid != info.st_gid ||
        (copy.st_mode & mode_bits) != (info.st_mode & mode_bits))
        return PcError::owner_not_kept;
    return PcError::none;
}

// Keeps the file itself, and so its owner and hard links. A failure midway can leave old and new
// bytes mixed, so the caller needs `from` until this returns none.
PcError write_in_place(PosixCalls& calls, int from, size_t size, const HeldPath& target) {
    // Another file may have taken the name meanwhile: a FIFO, a link, or
    // any other file.
    const int fd = open_held(target, O_WRONLY);
    if (fd < 0 && errno != ENXIO && errno != ELOOP) return last_error();
    struct stat info;
    if (!is_held_file(fd, target, info)) return PcError::program_changed;
    PcError error = PcError::none;
    // Reserving space first lets a full disk show before any old byte is overwritten.
    // posix_fallocate returns its error rather than setting errno; the two codes let through mean
    // that it isn't supported here.
    if (static_cast<uint64_t>(info.st_size) < size) {
        const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            error = error_from_errno(reserved);
    }
    uint8_t buffer[16384];
    // For 40000 bytes the parts are 16384, 16384 and 7232. Reads go by offset, while writes follow
    // the descriptor's position from 0.
    for (size_t done = 0; error == PcError::none && done < size; done += sizeof buffer) {
        const size_t part = size - done < sizeof buffer ? size - done : sizeof buffer;
        error = read_all(from, buffer, part, done);
        if (error == PcError::none) error = write_all(calls, fd, buffer, part);
    }
    // Cuts off the old tail when the new content is shorter.
    if (error == PcError::none && ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = last_error();
    if (error == PcError::none && calls.fsync(fd) != 0) error = last_error();
    if (close(fd) != 0 && error == PcError::none) error = last_error();
    return error;
}

PcError replace_file(HeldPath& target, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls) {
    remove_stale_temporaries(target.folder());
    const FileSizeSignalIgnored file_size_signal;
    Temporary temporary;
    if (const PcError error = temporary.create(target.folder(), mode); error != PcError::none)
        return error;
    const TemporaryRemovedOnSignals removed_on_signals(target.folder(), temporary.name());
    if (const PcError error = write_all(calls, temporary.fd(), data, size); error != PcError::none)
        return error;
    // Comes after the write, so that the owner taken over below is as recent as possible.
    if (const PcError error = target.refresh(); error != PcError::none) return error;
    // An existing file's owner and group stay where we may give them; where
    // not, the new file stays ours, as a compiler's would.
    const struct stat& info = target.info();
    if (target.exists() && (info.st_uid != geteuid() || info.st_gid != getegid()) &&
        may_keep_owner(info))
        (void)!fchown(temporary.fd(), info.st_uid, info.st_gid);
    return temporary.finish(calls, target);
}

PcError replace_file(HeldPath& target, const uint8_t* data, size_t size, mode_t mode) {
    return replace_file(target, data, size, mode, the_system_calls);
}

PcError replace_file(const std::string& name, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls) {
    // Held for this whole call: the temporary and the rename both go through its folder
    // descriptor.
    HeldPath target;
    if (const PcError error = hold_path(name.c_str(), target); error != PcError::none)
        return error;
    return replace_file(target, data, size, mode, calls);
}

PcError replace_file(const std::string& name, const uint8_t* data, size_t size, mode_t mode) {
    return replace_file(name, data, size, mode, the_system_calls);
}

}  // namespace selfdoc
