#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/locale_name.h"

namespace selfdoc {

namespace {

// Any write bit set: a file with none is read-only, even to root.
constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

// Why the existing file held may not be replaced, or `none`.
PcError check_replaceable(const HeldPath& path) {
    if ((path.info().st_mode & WRITE_BITS) == 0) return PcError::read_only;
    // A running program may not be opened for writing, but it is replaced,
    // never written in place.
    if (faccessat(path.folder(), path.base(), W_OK, 0) != 0 && errno != ETXTBSY)
        return last_error();
    return PcError::none;
}

// The file's bytes from `offset` to its end; empty when they cannot be read.
std::vector<uint8_t> tail_of(const std::string& path, uint64_t offset) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    std::vector<uint8_t> bytes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) >= offset &&
        static_cast<uint64_t>(info.st_size) - offset <= (1u << 20)) {
        bytes.resize(static_cast<size_t>(static_cast<uint64_t>(info.st_size) - offset));
        if (read_all(fd, bytes.data(), bytes.size(), offset) != PcError::none) bytes.clear();
    }
    close(fd);
    return bytes;
}

// The name typed, in the glyphs of the code page shown, in the locale's
// encoding: UTF-8 where the environment names a UTF-8 locale (taken at its
// word, as the terminal takes it), else the loaded locale's; false when a
// glyph has no form there or the name is too long for any file.
bool name_for_locale(const char* typed, char (&name)[PATH_MAX]) {
    constexpr size_t MOST_PER_GLYPH = MB_LEN_MAX > 4 ? MB_LEN_MAX : 4;
    const bool utf8 = locale_named_utf8();
    size_t length = 0;
    for (const char* at = typed; *at != 0; ++at) {
        if (length >= sizeof name - MOST_PER_GLYPH) return false;
        const uint8_t byte = static_cast<uint8_t>(*at);
        char* const out = name + length;
        if (byte < 0x80) {
            *out = static_cast<char>(byte);
            ++length;
            continue;
        }
        const char32_t glyph = glyph_of(shown_code_page(), byte);
        if (utf8) {
            length += static_cast<size_t>(encode_utf8(glyph, out));
        } else {
            std::mbstate_t state {};
            const size_t written = std::wcrtomb(out, static_cast<wchar_t>(glyph), &state);
            if (written == static_cast<size_t>(-1)) return false;
            length += written;
        }
    }
    name[length] = 0;
    return true;
}

}  // namespace

// One open handle: a new file being written to its temporary, or the
// bytes to change in the program file.
struct PosixFiles::Open {
    bool program = false;
    PcError failure = PcError::none;  // the first failed write or seek
    uint64_t position = 0;

    // The program file: for each of the image's first head_size_ bytes,
    // CHANGED and its new value, or 0 where none is written; whether any
    // byte was written, and one past them.
    static constexpr uint16_t CHANGED = 0x100;
    std::unique_ptr<uint16_t[]> changes;
    bool written = false;
    bool beyond = false;

    // A created file. The temporary lies in the target's folder: it is
    // removed, last member first, while the folder is still held.
    size_t size = 0;  // the bytes written so far, to the furthest
    HeldPath target;
    Temporary temporary;
};

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset)
    : PosixFiles(std::move(program_path), image_offset, system_calls()) {}

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset,
                       std::vector<uint8_t> as_loaded)
    : PosixFiles(std::move(program_path), image_offset, std::move(as_loaded), system_calls()) {}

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

PosixFiles::~PosixFiles() = default;

std::unique_ptr<PosixFiles::Open>* PosixFiles::find(FileHandle handle) {
    for (Slot& slot : open_)
        if (slot.file && slot.handle == handle) return &slot.file;
    return nullptr;
}

PosixFiles::Slot* PosixFiles::new_open() {
    for (Slot& slot : open_) {
        if (slot.file) continue;
        slot.file.reset(new Open);
        return &slot;
    }
    return nullptr;
}

FileResult PosixFiles::opened(Slot& slot, PcError error) {
    if (error != PcError::none) {
        slot.file.reset();
        return {error, 0};
    }
    slot.handle = next_handle_++;
    return {PcError::none, slot.handle};
}

bool PosixFiles::is_program_file(const HeldPath& path) const {
    struct stat mine;
    return path.exists() && stat(program_path_.c_str(), &mine) == 0 &&
           same_file(mine, path.info());
}

FileResult PosixFiles::create_file(const char* typed) {
    char name[PATH_MAX];
    if (!name_for_locale(typed, name)) return {PcError::invalid_name, 0};
    Slot* const slot = new_open();
    if (slot == nullptr) return {PcError::too_many_files, 0};
    Open& file = *slot->file;
    const HeldPath& target = file.target;
    PcError error = hold_path(name, file.target);
    if (error == PcError::none && is_program_file(target)) error = PcError::own_file;
    if (error == PcError::none && target.exists()) error = check_replaceable(target);
    if (error == PcError::none) {
        remove_stale_temporaries(target.folder());
        error = file.temporary.create(target.folder(), 0666);
    }
    return opened(*slot, error);
}

FileResult PosixFiles::open_program_file() {
    Slot* const slot = new_open();
    if (slot == nullptr) return {PcError::too_many_files, 0};
    Open& file = *slot->file;
    file.program = true;
    file.changes.reset(new uint16_t[head_size_]());
    return opened(*slot, PcError::none);
}

PcError PosixFiles::seek_file(FileHandle handle, uint32_t offset) {
    std::unique_ptr<Open>* found = find(handle);
    if (found == nullptr) return PcError::io_error;
    Open& file = **found;
    if (file.failure != PcError::none) return file.failure;
    if (!file.program && lseek(file.temporary.fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
        file.failure = last_error();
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
        for (uint16_t i = 0; i < count; ++i, ++file.position) {
            file.written = true;
            if (file.position < head_size_) file.changes[file.position] = Open::CHANGED | data[i];
            else file.beyond = true;
        }
        return PcError::none;
    }
    const FileSizeSignalIgnored file_size_signal;
    file.failure = write_all(*calls_, file.temporary.fd(), data, count);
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
    if (file.failure != PcError::none) return file.failure;
    const HeldPath& target = file.target;
    if (!target.exists()) return file.temporary.finish(*calls_, target);

    // The new copy takes the old file's owner, group, attributes and mode;
    // if it cannot, or the file has other names, the old file is written
    // over instead.
    // (A file we may not read keeps attributes we cannot read: in place.)
    struct stat info;
    const int old = open_held(target, O_RDONLY);
    if (old < 0 && errno != EACCES) return PcError::program_changed;
    if (old >= 0 && !is_held_file(old, target, info)) return PcError::program_changed;
    const bool in_place = old < 0 || info.st_nlink > 1 ||
                          keep_what_the_user_set(old, info, file.temporary.fd(), 0777) != PcError::none;
    // A write drops file capabilities; a copy that cannot carry them is not
    // made either.
    const bool capabilities = old >= 0 && has_capabilities(old);
    if (old >= 0) close(old);
    if (!in_place) return file.temporary.finish(*calls_, target);
    if (capabilities) return PcError::attributes_not_kept;
    if (calls_->fsync(file.temporary.fd()) != 0) return last_error();
    return write_in_place(*calls_, file.temporary.fd(), file.size, target);
}

PcError PosixFiles::close_program(Open& file) {
    if (file.failure != PcError::none) return file.failure;
    if (!file.written) return PcError::none;

    // Renamed, deleted, or its folder gone: the file is not where it was.
    HeldPath target;
    PcError error = hold_path(program_path_.c_str(), target);
    if (error == PcError::none) error = target.exists() ? check_replaceable(target) : PcError::not_found;
    if (error == PcError::none && faccessat(target.folder(), ".", W_OK | X_OK, 0) != 0)
        error = last_error();
    if (error != PcError::none) return error == PcError::not_found ? PcError::file_not_found : error;

    struct stat info;
    const int in = open_held(target, O_RDONLY);
    if (in < 0 && errno == ENOENT) return PcError::file_not_found;
    if (!is_held_file(in, target, info)) return PcError::program_changed;
    const size_t size = static_cast<size_t>(info.st_size);
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* image = nullptr;
    if (static_cast<uint64_t>(info.st_size) != file_size_) {
        error = PcError::program_changed;
    } else {
        bytes.reset(new uint8_t[size]);
        image = bytes.get() + image_offset_;
        error = read_all(in, bytes.get(), size, 0);
    }
    if (error == PcError::none && file.beyond) error = PcError::io_error;
    // Still the file loaded: image (or its first bytes) and trailer as they
    // were, but for the bytes being written now (another run of the program
    // may have saved its colour meanwhile), which take their new values.
    const size_t trailer_size = as_loaded_.size() - head_size_;
    if (error == PcError::none) {
        for (size_t i = 0; i < head_size_; ++i) {
            if (file.changes[i] != 0) image[i] = static_cast<uint8_t>(file.changes[i]);
            else if (image[i] != as_loaded_[i]) error = PcError::program_changed;
        }
        if (std::memcmp(bytes.get() + size - trailer_size, as_loaded_.data() + head_size_,
                        trailer_size) != 0)
            error = PcError::program_changed;
    }
    // A copy renamed over the file would part it from its other names.
    if (error == PcError::none && info.st_nlink > 1) error = PcError::hard_linked;
    if (error == PcError::none && !may_keep_owner(info)) error = PcError::owner_not_kept;
    if (error != PcError::none) {
        close(in);
        return error;
    }

    remove_stale_temporaries(target.folder());
    Temporary temporary;
    error = temporary.create(target.folder(), info.st_mode & 0777);
    if (error == PcError::none) error = write_all(*calls_, temporary.fd(), bytes.get(), size);
    // The copy complete, it takes what the user set: owner, group, access
    // list, attributes and capabilities, and the mode with its setuid bits.
    if (error == PcError::none) error = keep_what_the_user_set(in, info, temporary.fd(), 07777);
    close(in);
    // The name must still lead to the file checked.
    struct stat now;
    if (error == PcError::none &&
        fstatat(target.folder(), target.base(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno == ENOENT ? PcError::file_not_found : last_error();
    if (error == PcError::none && !same_file(now, info)) error = PcError::program_changed;
    if (error == PcError::none) error = temporary.finish(*calls_, target);
    if (error == PcError::none) std::memcpy(as_loaded_.data(), image, head_size_);
    return error;
}

}  // namespace selfdoc
