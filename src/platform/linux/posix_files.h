// Files on a POSIX system for the viewer: new files are written beside their
// target and renamed into place at close, so a failed write never empties an
// existing file; the program's own file is changed through a patched copy
// renamed over it, since a running executable cannot be opened for writing.
//
// A name that is a symbolic link stands for the file the link names, as in
// cp and a compiler's -o: the link stays and that file is written (created
// when the link dangles). A link is not followed where the kernel would
// refuse to follow it: in a sticky directory that anyone may write to, when
// neither the user nor the directory's owner owns the link. Only regular
// files are ever replaced.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "pc/file_services.h"

namespace selfdoc {

// The system calls that put bytes on the disk, as a seam: tests hand in
// calls that fail the way a full or broken disk does.
class PosixCalls {
public:
    virtual ssize_t write(int fd, const void* data, size_t count);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);

protected:
    ~PosixCalls() = default;
};

// The PcError for an errno value.
PcError error_from_errno(int error);

// Where a name leads once its links are followed.
struct Target {
    std::string path;  // the directory resolved, the last part no link
    bool exists = false;
    struct stat info {};  // of the file, when it exists
};

// Follows `name` to the file it stands for. Fails with `is_directory`,
// `not_regular` or `unsafe_link` as said above, or the reason the name
// cannot be reached.
PcError resolve_target(const std::string& name, Target& target);

// Removes, in `directory`, the temporary files of this naming that belong to
// this user and whose writing process is gone (killed before it could clean
// up).
void remove_stale_temporaries(const std::string& directory);

// Writes `size` bytes to a new file beside the file `path` stands for, with
// `mode` (less the umask) and an existing file's owner and group where they
// may be kept, flushes it and renames it into place, as a compiler replaces
// its output. On failure, a signal that ends the process included, nothing is
// left behind and an existing file is as it was.
PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls);
PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode);

class PosixFiles final : public FileServices {
public:
    // The program file is `program_path`; its image starts `image_offset`
    // bytes into it, and `as_loaded` holds the file's bytes from there to its
    // end (image and trailer) as the viewer loaded them. Without it they are
    // read from the file now.
    PosixFiles(std::string program_path, uint64_t image_offset);
    PosixFiles(std::string program_path, uint64_t image_offset, std::vector<uint8_t> as_loaded);
    PosixFiles(std::string program_path, uint64_t image_offset, std::vector<uint8_t> as_loaded,
               PosixCalls& calls);
    PosixFiles(std::string program_path, uint64_t image_offset, PosixCalls& calls);
    // The same with the bytes S depends on alone: `as_loaded` holds the
    // image's first bytes (its settings and texts) and then the trailer, of
    // a file of `file_size` bytes.
    PosixFiles(std::string program_path, uint64_t image_offset, std::vector<uint8_t> as_loaded,
               uint64_t file_size);
    ~PosixFiles();

    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;

    // A file `name` relative to the current directory. Refused with
    // `own_file` when it is the program file. An existing file keeps its
    // mode, owner and group; one with other names (hard links), or whose
    // owner a new copy could not keep, is written over in place once the
    // whole text is on the disk beside it, so every name shows the new text.
    FileResult create_file(const char* name) override;
    // The program file's image: offsets count from the image's first byte.
    // The bytes written take effect, all together, at close, and only if the
    // file is still the one loaded (every byte of image and trailer but
    // those written); else `file_not_found` or `program_changed`. The file
    // is replaced by a patched copy with the same mode (setuid and setgid
    // bits included), owner and group; a file whose owner or group the copy
    // could not keep, or that has other names, is refused and left as it is.
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

    // Handles open at the same time.
    static constexpr size_t MAX_OPEN = 16;

private:
    struct Open;

    // The open file of `handle`, nullptr for none.
    std::unique_ptr<Open>* find(FileHandle handle);
    // Takes `file` under a new handle.
    FileHandle add(std::unique_ptr<Open> file);
    bool full() const;
    bool is_program_file(const std::string& name) const;
    PcError close_created(Open& file);
    PcError close_program(Open& file);

    std::string program_path_;
    uint64_t image_offset_;
    // The file from the image on, or the image's first bytes (head_size_)
    // and then the trailer.
    std::vector<uint8_t> as_loaded_;
    size_t head_size_;
    uint64_t file_size_;
    PosixCalls* calls_;
    struct Slot {
        FileHandle handle = 0;
        std::unique_ptr<Open> file;  // none while the slot is free
    };
    std::array<Slot, MAX_OPEN> open_;
    FileHandle next_handle_ = 5;
};

}  // namespace selfdoc
