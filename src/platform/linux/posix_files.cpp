#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// The name a file would have once created: its directory resolved.
std::string resolved_name(const std::string& path) {
    PathParts parts;
    if (!split_path(path, parts)) return {};
    const std::string directory = real_path(parts.directory);
    if (directory.empty()) return {};
    return directory == "/" ? "/" + parts.base : directory + "/" + parts.base;
}

// Creates a new file in the directory of `target` that no one else uses.
int create_temporary(const std::string& target, mode_t mode, std::string& temporary) {
    PathParts parts;
    if (!split_path(target, parts)) {
        errno = EINVAL;
        return -1;
    }
    const std::string prefix = (parts.directory == "/" ? "/" : parts.directory + "/") + "." +
                               parts.base + ".new-" + std::to_string(getpid()) + "-";
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + std::to_string(++counter);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void sync_directory_of(const std::string& path) {
    PathParts parts;
    if (!split_path(path, parts)) return;
    const int fd = open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    close(fd);
}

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

// Why `path` (which exists) may not be replaced, or `none`.
PcError check_replaceable(const std::string& path, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return PcError::invalid_name;
    if (!S_ISREG(info.st_mode)) return PcError::invalid_name;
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
        case EISDIR: return PcError::invalid_name;
        case EMFILE:
        case ENFILE: return PcError::too_many_files;
        default: return PcError::io_error;
    }
}

PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) return PcError::invalid_name;
    }
    std::string temporary;
    const int fd = create_temporary(path, mode, temporary);
    if (fd < 0) return error_from_errno(errno);
    const PcError error = write_all(calls, fd, data, size);
    if (error != PcError::none) {
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    return finish_temporary(calls, fd, temporary, path);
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
    std::string target;

    // The program file: image offsets and their new bytes, in write order.
    uint64_t position = 0;
    std::vector<std::pair<uint64_t, uint8_t>> changes;
};

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset)
    : PosixFiles(std::move(program_path), image_offset, system_calls) {}

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset, PosixCalls& calls)
    : program_path_(std::move(program_path)), image_offset_(image_offset), calls_(&calls) {}

PosixFiles::~PosixFiles() {
    for (auto& [handle, file] : open_) {
        if (file->fd >= 0) {
            close(file->fd);
            unlink(file->temporary.c_str());
        }
    }
}

bool PosixFiles::is_program_file(const std::string& name) const {
    struct stat mine {}, theirs {};
    if (stat(program_path_.c_str(), &mine) == 0 && stat(name.c_str(), &theirs) == 0 &&
        mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino)
        return true;
    const std::string own = real_path(program_path_);
    return !own.empty() && own == resolved_name(name);
}

FileResult PosixFiles::create_file(const char* name) {
    std::string target = name;
    PathParts parts;
    if (!split_path(target, parts)) return {PcError::invalid_name, 0};
    if (is_program_file(target)) return {PcError::own_file, 0};
    if (open_.size() >= MAX_OPEN) return {PcError::too_many_files, 0};

    // A link stays a link: the file it points to is the one replaced.
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const std::string resolved = real_path(target);
        if (!resolved.empty()) target = resolved;
    }
    if (stat(target.c_str(), &info) == 0) {
        const PcError error = check_replaceable(target, info);
        if (error != PcError::none) return {error, 0};
    }

    auto file = std::make_unique<Open>();
    file->target = target;
    file->fd = create_temporary(target, 0666, file->temporary);
    if (file->fd < 0) return {error_from_errno(errno), 0};
    const FileHandle handle = next_handle_++;
    open_.emplace(handle, std::move(file));
    return {PcError::none, handle};
}

FileResult PosixFiles::open_program_file() {
    if (open_.size() >= MAX_OPEN) return {PcError::too_many_files, 0};
    std::string target = program_path_;
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const std::string resolved = real_path(target);
        if (!resolved.empty()) target = resolved;
    }
    if (stat(target.c_str(), &info) != 0) return {error_from_errno(errno), 0};
    PcError error = check_replaceable(target, info);
    if (error == PcError::none) error = check_directory_writable(target);
    if (error != PcError::none) return {error, 0};

    auto file = std::make_unique<Open>();
    file->program = true;
    file->target = target;
    const FileHandle handle = next_handle_++;
    open_.emplace(handle, std::move(file));
    return {PcError::none, handle};
}

PcError PosixFiles::seek_file(FileHandle handle, uint32_t offset) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return PcError::io_error;
    Open& file = *found->second;
    if (file.failure != PcError::none) return file.failure;
    if (file.program) {
        file.position = offset;
        return PcError::none;
    }
    if (lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        file.failure = error_from_errno(errno);
    return file.failure;
}

PcError PosixFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return PcError::io_error;
    Open& file = *found->second;
    if (file.failure != PcError::none) return file.failure;
    if (file.program) {
        for (uint16_t i = 0; i < count; ++i) file.changes.emplace_back(file.position++, data[i]);
        return PcError::none;
    }
    file.failure = write_all(*calls_, file.fd, data, count);
    return file.failure;
}

PcError PosixFiles::close_file(FileHandle handle) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return PcError::io_error;
    std::unique_ptr<Open> file = std::move(found->second);
    open_.erase(found);
    return file->program ? close_program(*file) : close_created(*file);
}

PcError PosixFiles::close_created(Open& file) {
    const int fd = std::exchange(file.fd, -1);
    if (file.failure != PcError::none) {
        close(fd);
        unlink(file.temporary.c_str());
        return file.failure;
    }
    return finish_temporary(*calls_, fd, file.temporary, file.target);
}

PcError PosixFiles::close_program(Open& file) {
    if (file.failure != PcError::none) return file.failure;
    if (file.changes.empty()) return PcError::none;

    const int in = open(file.target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return error_from_errno(errno);
    struct stat info {};
    std::vector<uint8_t> bytes;
    PcError error = PcError::none;
    if (fstat(in, &info) != 0) {
        error = error_from_errno(errno);
    } else {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(in, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? error_from_errno(errno) : PcError::io_error;
                break;
            }
            got += static_cast<size_t>(n);
        }
    }
    close(in);
    if (error != PcError::none) return error;

    for (const auto& [offset, byte] : file.changes) {
        const uint64_t at = image_offset_ + offset;
        if (at >= bytes.size()) return PcError::io_error;
        bytes[at] = byte;
    }

    std::string temporary;
    const int fd = create_temporary(file.target, info.st_mode & 07777, temporary);
    if (fd < 0) return error_from_errno(errno);
    // The umask must not narrow the program's mode; the owner stays if we may.
    if (fchmod(fd, info.st_mode & 07777) != 0) error = error_from_errno(errno);
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
        // Not ours to give away: the copy keeps our ownership.
    }
    if (error == PcError::none) error = write_all(*calls_, fd, bytes.data(), bytes.size());
    if (error != PcError::none) {
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    return finish_temporary(*calls_, fd, temporary, file.target);
}

}  // namespace selfdoc
