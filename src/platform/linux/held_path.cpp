#include "platform/linux/held_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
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

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

HeldPath::~HeldPath() {
    if (folder_ >= 0) close(folder_);
}

HeldPath::HeldPath(HeldPath&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      base_(std::move(other.base_)),
      exists_(other.exists_),
      info_(other.info_) {}

HeldPath& HeldPath::operator=(HeldPath&& other) noexcept {
    if (this != &other) {
        hold(folder_, std::exchange(other.folder_, -1));
        base_ = std::move(other.base_);
        exists_ = other.exists_;
        info_ = other.info_;
    }
    return *this;
}

PcError HeldPath::refresh() {
    struct stat info {};
    if (fstatat(folder_, base_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return error_from_errno(errno);
        exists_ = false;
        return PcError::none;
    }
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? PcError::is_directory : PcError::not_regular;
    exists_ = true;
    info_ = info;
    return PcError::none;
}

PcError hold_path(const char* name, HeldPath& path) {
    path = HeldPath{};
    const size_t length = std::strlen(name);
    if (length == 0 || length >= PATH_MAX) return PcError::invalid_name;
    // What is left to walk, from the folder held. The root is named, not
    // held, while parts in it are looked at: an emulator that runs programs
    // of another processor (qemu-user) takes "/" alone for its own root of
    // that processor's libraries, and "/tmp" for this machine's.
    std::string rest = name;
    size_t at = 0;
    bool at_root = name[0] == '/';
    int folder = at_root ? AT_FDCWD : open_folder(AT_FDCWD, ".");
    if (folder == -1) return error_from_errno(errno);
    int links = 0;
    PcError error = PcError::none;
    for (;;) {
        while (at < rest.size() && rest[at] == '/') ++at;
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        size_t next = end;
        while (next < rest.size() && rest[next] == '/') ++next;
        // The part, named from the root while there.
        char named[NAME_MAX + 2];
        const size_t part_length = end - at;
        char* const part = named + at_root;
        named[0] = '/';
        if (part_length <= NAME_MAX) std::memcpy(part, rest.data() + at, part_length);
        part[part_length <= NAME_MAX ? part_length : 0] = 0;
        const char* const here = named;
        const bool last = next >= rest.size();
        // A name ending in '/' names a folder, which is never a file.
        const bool as_folder = last && end < rest.size();
        if (part_length > NAME_MAX) {
            error = PcError::invalid_name;
            break;
        }
        if (part_length == 0 ||
            ((std::strcmp(part, ".") == 0 || std::strcmp(part, "..") == 0) && last)) {
            error = PcError::is_directory;
            break;
        }
        struct stat info {};
        if (fstatat(folder, here, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last && !as_folder) {
                path.folder_ = at_root ? open_folder(AT_FDCWD, "/") : std::exchange(folder, -1);
                path.base_ = part;
                if (path.folder_ < 0) error = error_from_errno(errno);
                break;
            }
            error = error_from_errno(errno);
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat held {};
            if ((at_root ? stat("/", &held) : fstat(folder, &held)) != 0) {
                error = error_from_errno(errno);
                break;
            }
            if (!may_follow(info, held)) {
                error = PcError::unsafe_link;
                break;
            }
            char target[PATH_MAX];
            const ssize_t size = readlinkat(folder, here, target, sizeof target);
            if (++links > MAX_LINKS || size <= 0 || static_cast<size_t>(size) >= sizeof target) {
                error = size < 0 ? error_from_errno(errno) : PcError::invalid_name;
                break;
            }
            std::string followed(target, static_cast<size_t>(size));
            if (!last || as_folder) followed += "/" + rest.substr(next);
            if (followed.size() >= PATH_MAX) {
                error = PcError::invalid_name;
                break;
            }
            rest = std::move(followed);
            at = 0;
            if (rest[0] == '/') {
                hold(folder, AT_FDCWD);
                at_root = true;
            }
            continue;
        }
        if (last && !as_folder) {
            if (!S_ISREG(info.st_mode)) {
                error = S_ISDIR(info.st_mode) ? PcError::is_directory : PcError::not_regular;
                break;
            }
            path.folder_ = at_root ? open_folder(AT_FDCWD, "/") : std::exchange(folder, -1);
            path.base_ = part;
            path.exists_ = path.folder_ >= 0;
            path.info_ = info;
            if (path.folder_ < 0) error = error_from_errno(errno);
            break;
        }
        if (!S_ISDIR(info.st_mode)) {
            error = PcError::not_found;
            break;
        }
        if (last) {
            error = PcError::is_directory;
            break;
        }
        // A link swapped in since the look above is not followed here.
        const int inner = open_folder(folder, here);
        if (inner < 0) {
            error = error_from_errno(errno);
            break;
        }
        hold(folder, inner);
        at_root = false;
        at = next;
    }
    hold(folder, -1);
    if (error != PcError::none) {
        path = HeldPath{};
        return error;
    }
    // What the kernel finds under the name must be the file found here: a
    // name such as /dev/stdout leads through links of the process's own
    // that stand for a pipe or a terminal as well as a file.
    struct stat followed {};
    if (stat(name, &followed) == 0 &&
        (!S_ISREG(followed.st_mode) || !path.exists_ || !same_file(followed, path.info_))) {
        path = HeldPath{};
        return S_ISDIR(followed.st_mode) ? PcError::is_directory : PcError::not_regular;
    }
    return PcError::none;
}

}  // namespace selfdoc
