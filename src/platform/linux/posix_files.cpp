#include "platform/linux/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace selfdoc {

ssize_t PosixCalls::write(int fd, const void* data, size_t count) {
    return ::write(fd, data, count);
}
int PosixCalls::fsync(int fd) { return ::fsync(fd); }
int PosixCalls::rename(const char* from, const char* to) { return ::rename(from, to); }

namespace {

class SystemCalls final : public PosixCalls {};
SystemCalls system_calls;

// Any write bit set: a file with none is read-only, even to root.
constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;
// Links followed before a name is taken to loop.
constexpr int MAX_LINKS = 40;
constexpr char TEMPORARY_MARK[] = ".new-";

struct PathParts {
    std::string directory;  // "." for a bare name
    std::string base;
};

bool split_path(const std::string& path, PathParts& parts) {
    if (path.empty() || path.back() == '/') return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        parts = {".", path};
    } else {
        parts = {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
    }
    return parts.base != "." && parts.base != "..";
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

std::string joined(const std::string& directory, const std::string& base) {
    return directory == "/" ? "/" + base : directory + "/" + base;
}

std::string directory_of(const std::string& path) {
    PathParts parts;
    return split_path(path, parts) ? parts.directory : ".";
}

// The kernel's rule for links in shared directories: a link in a sticky
// directory that everyone may write to is followed only by its owner, or
// when the directory's owner owns it too.
bool may_follow(const struct stat& link, const struct stat& directory) {
    const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == directory.st_uid;
}

// Whether a new file of this process may be given the owner and group of
// the file `info` describes.
bool may_keep_owner(const struct stat& info) {
    if (geteuid() == 0) return true;
    if (info.st_uid != geteuid()) return false;
    if (info.st_gid == getegid()) return true;
    gid_t groups[256];
    const int count = getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == info.st_gid) return true;
    return false;
}

// The name of a temporary file for `target` in its directory: ".BASE.new-PID-N".
std::string temporary_prefix(const std::string& target) {
    PathParts parts;
    split_path(target, parts);
    return joined(parts.directory, "." + parts.base + TEMPORARY_MARK + std::to_string(getpid()) +
                                       "-");
}

// Creates a new file in the directory of `target` that no one else uses.
int create_temporary(const std::string& target, mode_t mode, std::string& temporary) {
    PathParts parts;
    if (!split_path(target, parts)) {
        errno = EINVAL;
        return -1;
    }
    const std::string prefix = temporary_prefix(target);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + std::to_string(++counter);
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The process id in a temporary file's name, or 0 when it is not one.
pid_t temporary_owner(const char* name) {
    if (name[0] != '.') return 0;
    const std::string text = name;
    const size_t mark = text.rfind(TEMPORARY_MARK);
    if (mark == std::string::npos || mark < 2) return 0;
    const size_t pid_start = mark + sizeof TEMPORARY_MARK - 1;
    const size_t dash = text.find('-', pid_start);
    if (dash == std::string::npos || dash == pid_start || dash + 1 == text.size()) return 0;
    long pid = 0;
    for (size_t i = pid_start; i < text.size(); ++i) {
        if (i == dash) continue;
        if (text[i] < '0' || text[i] > '9') return 0;
        if (i < dash) pid = pid * 10 + (text[i] - '0');
        if (pid > 1L << 30) return 0;
    }
    return static_cast<pid_t>(pid);
}

void sync_directory_of(const std::string& path) {
    const int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    close(fd);
}

// While it lives, a write past the file-size limit fails with EFBIG instead
// of ending the process with a temporary file left behind.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
};

// The temporary file of replace_file, removed by a signal that would end the
// process before replace_file could.
char pending_temporary[PATH_MAX];
volatile sig_atomic_t temporary_pending = 0;
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void remove_pending_temporary(int signal_number) {
    if (temporary_pending) unlink(pending_temporary);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

class TemporaryRemovedOnSignals {
public:
    explicit TemporaryRemovedOnSignals(const std::string& path) {
        if (path.size() >= sizeof pending_temporary) return;
        path.copy(pending_temporary, path.size());
        pending_temporary[path.size()] = 0;
        temporary_pending = 1;
        struct sigaction remove {};
        remove.sa_handler = remove_pending_temporary;
        sigemptyset(&remove.sa_mask);
        for (const int signal_number : ENDING_SIGNALS) sigaddset(&remove.sa_mask, signal_number);
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
            sigaction(ENDING_SIGNALS[i], nullptr, &previous_[i]);
            // A signal the process ignores stays ignored.
            if (previous_[i].sa_handler == SIG_DFL) sigaction(ENDING_SIGNALS[i], &remove, nullptr);
        }
    }
    ~TemporaryRemovedOnSignals() {
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i)
            sigaction(ENDING_SIGNALS[i], &previous_[i], nullptr);
        temporary_pending = 0;
    }
    TemporaryRemovedOnSignals(const TemporaryRemovedOnSignals&) = delete;
    TemporaryRemovedOnSignals& operator=(const TemporaryRemovedOnSignals&) = delete;

private:
    struct sigaction previous_[std::size(ENDING_SIGNALS)] {};
};

PcError write_all(PosixCalls& calls, int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t written = calls.write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return error_from_errno(errno);
        }
        if (written == 0) return PcError::disk_full;
        data += written;
        count -= static_cast<size_t>(written);
    }
    return PcError::none;
}

// Flushes and closes `fd`, then renames `temporary` to `target`; removes
// `temporary` when any step fails.
PcError finish_temporary(PosixCalls& calls, int fd, const std::string& temporary,
                         const std::string& target) {
    PcError error = PcError::none;
    if (calls.fsync(fd) != 0) error = error_from_errno(errno);
    if (close(fd) != 0 && error == PcError::none) error = error_from_errno(errno);
    if (error == PcError::none && calls.rename(temporary.c_str(), target.c_str()) != 0)
        error = error_from_errno(errno);
    if (error != PcError::none) {
        unlink(temporary.c_str());
        return error;
    }
    sync_directory_of(target);
    return PcError::none;
}

// Writes the `size` bytes of the complete temporary `from` over the file
// `target` in place, so that all its names show them. Space for them is
// taken first, so a full disk leaves the target as it was.
PcError write_in_place(PosixCalls& calls, int from, size_t size, const Target& target) {
    const int fd = open(target.path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error_from_errno(errno);
    struct stat info {};
    PcError error = PcError::none;
    if (fstat(fd, &info) != 0) {
        error = error_from_errno(errno);
    } else if (info.st_dev != target.info.st_dev || info.st_ino != target.info.st_ino) {
        error = PcError::io_error;  // another file took the name meanwhile
    } else if (static_cast<uint64_t>(info.st_size) < size) {
        const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            error = error_from_errno(reserved);
    }
    uint8_t buffer[65536];
    size_t done = 0;
    if (error == PcError::none && lseek(from, 0, SEEK_SET) != 0) error = error_from_errno(errno);
    while (error == PcError::none && done < size) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? error_from_errno(errno) : PcError::io_error;
            break;
        }
        error = write_all(calls, fd, buffer, static_cast<size_t>(got));
        done += static_cast<size_t>(got);
    }
    if (error == PcError::none && ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = error_from_errno(errno);
    if (error == PcError::none && calls.fsync(fd) != 0) error = error_from_errno(errno);
    if (close(fd) != 0 && error == PcError::none) error = error_from_errno(errno);
    return error;
}

// Why the existing file `path` may not be replaced, or `none`.
PcError check_replaceable(const std::string& path, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return PcError::is_directory;
    if (!S_ISREG(info.st_mode)) return PcError::not_regular;
    if ((info.st_mode & WRITE_BITS) == 0) return PcError::read_only;
    // A running program may not be opened for writing, but it is replaced,
    // never written in place.
    if (access(path.c_str(), W_OK) != 0 && errno != ETXTBSY) return error_from_errno(errno);
    return PcError::none;
}

PcError check_directory_writable(const std::string& path) {
    PathParts parts;
    if (!split_path(path, parts)) return PcError::invalid_name;
    if (access(parts.directory.c_str(), W_OK | X_OK) != 0) return error_from_errno(errno);
    return PcError::none;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool read_exactly(int fd, uint8_t* data, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t got = pread(fd, data, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// The program file trailer's size.
constexpr size_t TRAILER_BYTES = 16;

// The file's bytes from `offset` to its end; empty when they cannot be read.
std::vector<uint8_t> tail_of(const std::string& path, uint64_t offset) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    std::vector<uint8_t> bytes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) >= offset &&
        static_cast<uint64_t>(info.st_size) - offset <= (1u << 20)) {
        bytes.resize(static_cast<size_t>(static_cast<uint64_t>(info.st_size) - offset));
        if (!read_exactly(fd, bytes.data(), bytes.size(), offset)) bytes.clear();
    }
    close(fd);
    return bytes;
}

// The same rule for every directory on the way to a name: a link among
// them in a shared sticky folder must be the user's or the folder owner's.
PcError check_links_on_the_way(const std::string& directory) {
    std::string parent = real_path(directory[0] == '/' ? "/" : ".");
    size_t at = 0;
    while (at < directory.size() && !parent.empty()) {
        size_t slash = directory.find('/', at);
        if (slash == std::string::npos) slash = directory.size();
        const std::string part = directory.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == "." || part == "..") {
            if (part == "..") parent = real_path(joined(parent, ".."));
            continue;
        }
        const std::string next = joined(parent, part);
        struct stat link {}, folder {};
        if (lstat(next.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
            stat(parent.c_str(), &folder) == 0 && !may_follow(link, folder))
            return PcError::unsafe_link;
        parent = real_path(next);
    }
    return PcError::none;  // a part that cannot be reached is reported by the caller
}

}  // namespace

PcError error_from_errno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return PcError::not_found;
        case EACCES:
        case EPERM: return PcError::access_denied;
        case EROFS: return PcError::read_only;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return PcError::disk_full;
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP: return PcError::invalid_name;
        case EISDIR: return PcError::is_directory;
        case EMFILE:
        case ENFILE: return PcError::too_many_files;
        default: return PcError::io_error;
    }
}

PcError resolve_target(const std::string& name, Target& target) {
    std::string path = name;
    for (int links = 0;; ++links) {
        PathParts parts;
        if (!split_path(path, parts)) {
            struct stat info {};
            if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                return PcError::is_directory;
            return PcError::invalid_name;
        }
        if (const PcError error = check_links_on_the_way(parts.directory); error != PcError::none)
            return error;
        const std::string directory = real_path(parts.directory);
        if (directory.empty()) return error_from_errno(errno);
        const std::string full = joined(directory, parts.base);
        struct stat info {};
        if (lstat(full.c_str(), &info) != 0) {
            if (errno != ENOENT) return error_from_errno(errno);
            target.path = full;
            target.exists = false;
            target.info = {};
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            target.path = full;
            target.exists = true;
            target.info = info;
            break;
        }
        struct stat folder {};
        if (stat(directory.c_str(), &folder) != 0) return error_from_errno(errno);
        if (!may_follow(info, folder)) return PcError::unsafe_link;
        if (links == MAX_LINKS) return PcError::invalid_name;
        char named[PATH_MAX];
        const ssize_t length = readlink(full.c_str(), named, sizeof named - 1);
        if (length <= 0) return error_from_errno(errno);
        const std::string link(named, static_cast<size_t>(length));
        path = link[0] == '/' ? link : joined(directory, link);
    }
    if (target.exists) {
        if (S_ISDIR(target.info.st_mode)) return PcError::is_directory;
        if (!S_ISREG(target.info.st_mode)) return PcError::not_regular;
    }
    // What the kernel finds under the name must be the file found here: a
    // name such as /dev/stdout leads through links of the process's own
    // that stand for a pipe or a terminal as well as a file.
    struct stat followed {};
    if (stat(name.c_str(), &followed) == 0) {
        if (S_ISDIR(followed.st_mode)) return PcError::is_directory;
        if (!S_ISREG(followed.st_mode) || !target.exists || !same_file(followed, target.info))
            return PcError::not_regular;
    }
    return PcError::none;
}

void remove_stale_temporaries(const std::string& directory) {
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) return;
    const int fd = dirfd(folder);
    while (const struct dirent* entry = readdir(folder)) {
        const pid_t pid = temporary_owner(entry->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        struct stat info {};
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // its writer still runs
        unlinkat(fd, entry->d_name, 0);
    }
    closedir(folder);
}

PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls) {
    Target target;
    if (const PcError error = resolve_target(path, target); error != PcError::none) return error;
    remove_stale_temporaries(directory_of(target.path));

    const FileSizeSignalIgnored file_size_signal;
    std::string temporary;
    const int fd = create_temporary(target.path, mode, temporary);
    if (fd < 0) return error_from_errno(errno);
    const TemporaryRemovedOnSignals removed_on_signals(temporary);
    // An existing file's owner and group stay where we may give them.
    if (target.exists && (target.info.st_uid != geteuid() || target.info.st_gid != getegid()) &&
        may_keep_owner(target.info)) {
        // Not ours to give: the new file stays ours, as a compiler's would.
        (void)!fchown(fd, target.info.st_uid, target.info.st_gid);
    }
    const PcError error = write_all(calls, fd, data, size);
    if (error != PcError::none) {
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    return finish_temporary(calls, fd, temporary, target.path);
}

PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode) {
    return replace_file(path, data, size, mode, system_calls);
}

// One open handle: a new file being written to its temporary, or the
// bytes to change in the program file.
struct PosixFiles::Open {
    bool program = false;
    PcError failure = PcError::none;  // the first failed write or seek

    // A created file.
    int fd = -1;
    std::string temporary;
    Target target;
    size_t size = 0;  // the bytes written so far, to the furthest

    // The program file: image offsets and their new bytes, in write order.
    uint64_t position = 0;
    std::vector<std::pair<uint64_t, uint8_t>> changes;
};

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset)
    : PosixFiles(std::move(program_path), image_offset, system_calls) {}

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset,
                       std::vector<uint8_t> as_loaded)
    : PosixFiles(std::move(program_path), image_offset, std::move(as_loaded), system_calls) {}

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset, PosixCalls& calls)
    : PosixFiles(program_path, image_offset, tail_of(program_path, image_offset), calls) {}

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset,
                       std::vector<uint8_t> as_loaded, PosixCalls& calls)
    : program_path_(std::move(program_path)),
      image_offset_(image_offset),
      as_loaded_(std::move(as_loaded)),
      head_size_(as_loaded_.size()),
      file_size_(image_offset + as_loaded_.size()),
      calls_(&calls) {}

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset,
                       std::vector<uint8_t> as_loaded, uint64_t file_size)
    : PosixFiles(std::move(program_path), image_offset, std::move(as_loaded), system_calls) {
    head_size_ = as_loaded_.size() - std::min(as_loaded_.size(), TRAILER_BYTES);
    file_size_ = file_size;
}

PosixFiles::~PosixFiles() {
    for (auto& [handle, file] : open_) {
        if (file && file->fd >= 0) {
            close(file->fd);
            unlink(file->temporary.c_str());
        }
    }
}

std::unique_ptr<PosixFiles::Open>* PosixFiles::find(FileHandle handle) {
    for (Slot& slot : open_)
        if (slot.file && slot.handle == handle) return &slot.file;
    return nullptr;
}

FileHandle PosixFiles::add(std::unique_ptr<Open> file) {
    for (Slot& slot : open_) {
        if (slot.file) continue;
        slot.handle = next_handle_++;
        slot.file = std::move(file);
        return slot.handle;
    }
    return 0;
}

bool PosixFiles::full() const {
    for (const Slot& slot : open_)
        if (!slot.file) return false;
    return true;
}

bool PosixFiles::is_program_file(const std::string& name) const {
    struct stat mine {}, theirs {};
    if (stat(program_path_.c_str(), &mine) == 0 && stat(name.c_str(), &theirs) == 0 &&
        same_file(mine, theirs))
        return true;
    Target own, other;
    return resolve_target(program_path_, own) == PcError::none &&
           resolve_target(name, other) == PcError::none && own.path == other.path;
}

FileResult PosixFiles::create_file(const char* name) {
    PathParts parts;
    if (!split_path(name, parts)) {
        struct stat info {};
        if (*name != 0 && stat(name, &info) == 0 && S_ISDIR(info.st_mode))
            return {PcError::is_directory, 0};
        return {PcError::invalid_name, 0};
    }
    if (is_program_file(name)) return {PcError::own_file, 0};
    if (full()) return {PcError::too_many_files, 0};

    auto file = std::make_unique<Open>();
    if (const PcError error = resolve_target(name, file->target); error != PcError::none)
        return {error, 0};
    const Target& target = file->target;
    if (target.exists) {
        const PcError error = check_replaceable(target.path, target.info);
        if (error != PcError::none) return {error, 0};
    }
    remove_stale_temporaries(directory_of(target.path));
    file->fd = create_temporary(target.path, 0666, file->temporary);
    if (file->fd < 0) return {error_from_errno(errno), 0};
    return {PcError::none, add(std::move(file))};
}

FileResult PosixFiles::open_program_file() {
    if (full()) return {PcError::too_many_files, 0};
    auto file = std::make_unique<Open>();
    file->program = true;
    return {PcError::none, add(std::move(file))};
}

PcError PosixFiles::seek_file(FileHandle handle, uint32_t offset) {
    std::unique_ptr<Open>* found = find(handle);
    if (found == nullptr) return PcError::io_error;
    Open& file = **found;
    if (file.failure != PcError::none) return file.failure;
    if (file.program) {
        file.position = offset;
        return PcError::none;
    }
    if (lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        file.failure = error_from_errno(errno);
    else
        file.position = offset;
    return file.failure;
}

PcError PosixFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    std::unique_ptr<Open>* found = find(handle);
    if (found == nullptr) return PcError::io_error;
    Open& file = **found;
    if (file.failure != PcError::none) return file.failure;
    if (file.program) {
        for (uint16_t i = 0; i < count; ++i) file.changes.emplace_back(file.position++, data[i]);
        return PcError::none;
    }
    const FileSizeSignalIgnored file_size_signal;
    file.failure = write_all(*calls_, file.fd, data, count);
    file.position += count;
    if (file.position > file.size) file.size = static_cast<size_t>(file.position);
    return file.failure;
}

PcError PosixFiles::close_file(FileHandle handle) {
    std::unique_ptr<Open>* found = find(handle);
    if (found == nullptr) return PcError::io_error;
    std::unique_ptr<Open> file = std::move(*found);
    const FileSizeSignalIgnored file_size_signal;
    return file->program ? close_program(*file) : close_created(*file);
}

PcError PosixFiles::close_created(Open& file) {
    const int fd = std::exchange(file.fd, -1);
    if (file.failure != PcError::none) {
        close(fd);
        unlink(file.temporary.c_str());
        return file.failure;
    }
    const Target& target = file.target;
    if (!target.exists) return finish_temporary(*calls_, fd, file.temporary, target.path);

    // The new copy takes the old file's mode, owner and group; if it cannot,
    // or the file has other names, the old file is written over instead.
    bool in_place = target.info.st_nlink > 1;
    if (!in_place && (target.info.st_uid != geteuid() || target.info.st_gid != getegid()))
        in_place = !may_keep_owner(target.info) ||
                   fchown(fd, target.info.st_uid, target.info.st_gid) != 0;
    if (!in_place) {
        if (fchmod(fd, target.info.st_mode & 0777) != 0) {
            const PcError error = error_from_errno(errno);
            close(fd);
            unlink(file.temporary.c_str());
            return error;
        }
        return finish_temporary(*calls_, fd, file.temporary, target.path);
    }
    PcError error = PcError::none;
    if (calls_->fsync(fd) != 0) error = error_from_errno(errno);
    if (error == PcError::none) error = write_in_place(*calls_, fd, file.size, target);
    close(fd);
    unlink(file.temporary.c_str());
    return error;
}

PcError PosixFiles::close_program(Open& file) {
    if (file.failure != PcError::none) return file.failure;
    if (file.changes.empty()) return PcError::none;

    Target target;
    PcError error = resolve_target(program_path_, target);
    if (error == PcError::not_found || (error == PcError::none && !target.exists))
        return PcError::file_not_found;
    if (error != PcError::none) return error;
    error = check_replaceable(target.path, target.info);
    if (error == PcError::none) error = check_directory_writable(target.path);
    if (error != PcError::none) return error;

    const int in = open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno == ENOENT ? PcError::file_not_found : error_from_errno(errno);
    struct stat info {};
    std::vector<uint8_t> bytes;
    if (fstat(in, &info) != 0) {
        error = error_from_errno(errno);
    } else if (!same_file(info, target.info) ||
               static_cast<uint64_t>(info.st_size) != file_size_) {
        error = PcError::program_changed;
    } else {
        bytes.resize(static_cast<size_t>(info.st_size));
        if (!read_exactly(in, bytes.data(), bytes.size(), 0)) error = error_from_errno(errno);
    }
    close(in);
    if (error != PcError::none) return error;

    // Still the file loaded: image (or its first bytes) and trailer as they
    // were, but for the bytes being written now (another run of the program
    // may have saved its colour meanwhile).
    std::vector<uint8_t> expected = as_loaded_;
    for (const auto& [offset, byte] : file.changes) {
        if (offset >= head_size_) return PcError::io_error;
        expected[offset] = bytes[image_offset_ + offset];
    }
    const auto head_end = expected.begin() + static_cast<long>(head_size_);
    if (!std::equal(expected.begin(), head_end, bytes.begin() + static_cast<long>(image_offset_)) ||
        !std::equal(head_end, expected.end(), bytes.end() - (expected.end() - head_end)))
        return PcError::program_changed;
    // A copy renamed over the file would part it from its other names.
    if (info.st_nlink > 1) return PcError::hard_linked;
    if (!may_keep_owner(info)) return PcError::owner_not_kept;

    for (const auto& [offset, byte] : file.changes) bytes[image_offset_ + offset] = byte;

    remove_stale_temporaries(directory_of(target.path));
    std::string temporary;
    const int fd = create_temporary(target.path, info.st_mode & 0777, temporary);
    if (fd < 0) return error_from_errno(errno);
    // Owner first: a change of owner clears the setuid and setgid bits.
    struct stat copy {};
    if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
        fchown(fd, info.st_uid, info.st_gid) != 0)
        error = PcError::owner_not_kept;
    // The umask must not narrow the program's mode.
    if (error == PcError::none && fchmod(fd, info.st_mode & 07777) != 0)
        error = error_from_errno(errno);
    if (error == PcError::none &&
        (fstat(fd, &copy) != 0 || copy.st_uid != info.st_uid || copy.st_gid != info.st_gid ||
         (copy.st_mode & 07777) != (info.st_mode & 07777)))
        error = PcError::owner_not_kept;
    if (error == PcError::none) error = write_all(*calls_, fd, bytes.data(), bytes.size());
    // The name must still lead to the file checked.
    struct stat now {};
    if (error == PcError::none &&
        (lstat(target.path.c_str(), &now) != 0 || !same_file(now, info)))
        error = PcError::program_changed;
    if (error != PcError::none) {
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    error = finish_temporary(*calls_, fd, temporary, target.path);
    if (error == PcError::none)
        for (const auto& [offset, byte] : file.changes) as_loaded_[offset] = byte;
    return error;
}

}  // namespace selfdoc
