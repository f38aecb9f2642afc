#include "platform/linux/held_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <utility>

namespace selfdoc {

namespace {

// Links followed before a name is taken to loop, as the kernel counts.
constexpr int MAX_LINKS = 40;

// The kernel's rule for links in shared folders: a link in a sticky folder
// that everyone may write to is followed only by its owner, or when the
// folder's owner owns it too.
bool may_follow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

int open_folder(int at, const char* name) {
    return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Replaces the descriptor `held` by `next`.
void hold(int& held, int next) {
    if (held >= 0) close(held);
    held = next;
}

// errno values and what they mean here; any other is an I/O error.
constexpr struct {
    uint8_t error;
    PcError meaning;
} ERRNO_MEANINGS[] = {
    {ENOENT, PcError::not_found},        {ENOTDIR, PcError::not_found},
    {EACCES, PcError::access_denied},    {EPERM, PcError::access_denied},
    {EROFS, PcError::read_only},         {ENOSPC, PcError::disk_full},
    {EDQUOT, PcError::disk_full},        {EFBIG, PcError::disk_full},
    {ENAMETOOLONG, PcError::invalid_name}, {EINVAL, PcError::invalid_name},
    {ELOOP, PcError::invalid_name},      {EISDIR, PcError::is_directory},
    {EMFILE, PcError::too_many_files},   {ENFILE, PcError::too_many_files},
};

// What a file that is not regular is refused as.
PcError not_a_file(const struct stat& info) {
    return S_ISDIR(info.st_mode) ? PcError::is_directory : PcError::not_regular;
}

}  // namespace

PcError error_from_errno(int error) {
    for (const auto& known : ERRNO_MEANINGS)
        if (known.error == error) return known.meaning;
    return PcError::io_error;
}

PcError last_error() { return error_from_errno(errno); }

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int open_held(const HeldPath& path, int flags) {
    return openat(path.folder(), path.base(),
                  flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool is_held_file(int fd, const HeldPath& path, struct stat& info) {
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && same_file(info, path.info()))
        return true;
    if (fd >= 0) close(fd);
    return false;
}

void HeldPath::release() {
    hold(folder_, -1);
    base_[0] = 0;
    exists_ = false;
}

PcError HeldPath::refresh() {
    struct stat info;
    if (fstatat(folder_, base_, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return last_error();
        exists_ = false;
        return PcError::none;
    }
    if (!S_ISREG(info.st_mode)) return not_a_file(info);
    exists_ = true;
    info_ = info;
    return PcError::none;
}

namespace {

// Walks `name` from `folder` (the current folder, or AT_FDCWD at the root),
// which it replaces by each folder it enters. Gives the file's folder to
// `held` and its name to `base`, with whether it `exists` and its status.
PcError walk(const char* name, int& folder, int& held, char* base, bool& exists,
             struct stat& found) {
    // What is left to walk, from the folder held. The root is named, not
    // held, while parts in it are looked at: an emulator that runs programs
    // of another processor (qemu-user) takes "/" alone for its own root of
    // that processor's libraries, and "/tmp" for this machine's.
    char rest[PATH_MAX];
    size_t size = std::strlen(name);
    std::memcpy(rest, name, size + 1);
    size_t at = 0;
    bool at_root = name[0] == '/';
    int links = 0;
    for (;;) {
        while (rest[at] == '/') ++at;
        size_t end = at;
        while (end < size && rest[end] != '/') ++end;
        size_t next = end;
        while (rest[next] == '/') ++next;
        const size_t part_length = end - at;
        if (part_length > NAME_MAX) return PcError::invalid_name;
        const bool last = next >= size;
        // A name ending in '/' names a folder, which is never a file.
        const bool as_folder = last && end < size;
        // The part ends where its '/' was (what follows starts at `next`),
        // and is named from the root, with the '/' before it, while there.
        rest[end] = 0;
        const char* const part = rest + at;
        const char* const named = part - at_root;
        // "." and "..", at the end, name folders too.
        const bool dots = part[0] == '.' && (part_length == 1 || (part_length == 2 && part[1] == '.'));
        if (part_length == 0 || (dots && last)) return PcError::is_directory;
        struct stat info;
        exists = fstatat(folder, named, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && (errno != ENOENT || !last || as_folder)) return last_error();
        if (exists && S_ISLNK(info.st_mode)) {
            struct stat holder;
            if ((at_root ? stat("/", &holder) : fstat(folder, &holder)) != 0)
                return last_error();
            if (!may_follow(info, holder)) return PcError::unsafe_link;
            char target[PATH_MAX];
            const ssize_t length = readlinkat(folder, named, target, sizeof target);
            if (length < 0) return last_error();
            const size_t kept = last && !as_folder ? 0 : size - next + 1;
            if (++links > MAX_LINKS || length == 0 || static_cast<size_t>(length) + kept >= PATH_MAX)
                return PcError::invalid_name;
            // The link's text, then '/' and the parts after the link.
            if (kept > 0) {
                std::memmove(rest + length + 1, rest + next, size - next + 1);
                rest[length] = '/';
            } else {
                rest[length] = 0;
            }
            std::memcpy(rest, target, static_cast<size_t>(length));
            size = static_cast<size_t>(length) + kept;
            at = 0;
            if (rest[0] == '/') {
                hold(folder, AT_FDCWD);
                at_root = true;
            }
            continue;
        }
        if (!exists || (last && !as_folder)) {
            if (exists && !S_ISREG(info.st_mode)) return not_a_file(info);
            held = at_root ? open_folder(AT_FDCWD, "/") : std::exchange(folder, -1);
            if (held < 0) return last_error();
            std::memcpy(base, part, part_length + 1);
            if (exists) found = info;
            return PcError::none;
        }
        if (!S_ISDIR(info.st_mode)) return PcError::not_found;
        if (last) return PcError::is_directory;
        // A link swapped in since the look above is not followed here.
        const int inner = open_folder(folder, named);
        if (inner < 0) return last_error();
        hold(folder, inner);
        at_root = false;
        at = next;
    }
}

}  // namespace

PcError hold_path(const char* name, HeldPath& path) {
    path.release();
    const size_t length = std::strlen(name);
    if (length == 0 || length >= PATH_MAX) return PcError::invalid_name;
    int folder = name[0] == '/' ? AT_FDCWD : open_folder(AT_FDCWD, ".");
    if (folder == -1) return last_error();
    PcError error =
        walk(name, folder, path.folder_, path.base_, path.exists_, path.info_);
    hold(folder, -1);
    // What the kernel finds under the name must be the file found here: a
    // name such as /dev/stdout leads through links of the process's own
    // that stand for a pipe or a terminal as well as a file.
    struct stat followed;
    if (error == PcError::none && stat(name, &followed) == 0 &&
        (!S_ISREG(followed.st_mode) || !path.exists_ || !same_file(followed, path.info_)))
        error = not_a_file(followed);
    if (error != PcError::none) path.release();
    return error;
}

}  // namespace selfdoc
