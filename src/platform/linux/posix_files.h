// Files on a POSIX system for the viewer: new files are written beside their
// target and renamed into place at close, so a failed write never empties an
// existing file; the program's own file is changed through a patched copy
// renamed over it, since a running executable cannot be opened for writing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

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

// Writes `size` bytes to a new file beside `path` with `mode` (less the
// umask), flushes it and renames it over `path`. On failure nothing is left
// behind and an existing `path` is as it was.
PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls);
PcError replace_file(const std::string& path, const uint8_t* data, size_t size, mode_t mode);

class PosixFiles final : public FileServices {
public:
    // The program file is `program_path`; its image starts `image_offset`
    // bytes into it.
    PosixFiles(std::string program_path, uint64_t image_offset);
    PosixFiles(std::string program_path, uint64_t image_offset, PosixCalls& calls);
    ~PosixFiles();

    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;

    // A file `name` relative to the current directory. Refused with
    // `own_file` when it is the program file.
    FileResult create_file(const char* name) override;
    // The program file's image: offsets count from the image's first byte.
    // The bytes written take effect, all together, at close.
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

    // Handles open at the same time.
    static constexpr size_t MAX_OPEN = 16;

private:
    struct Open;

    bool is_program_file(const std::string& name) const;
    PcError close_created(Open& file);
    PcError close_program(Open& file);

    std::string program_path_;
    uint64_t image_offset_;
    PosixCalls* calls_;
    std::map<FileHandle, std::unique_ptr<Open>> open_;
    FileHandle next_handle_ = 5;
};

}  // namespace selfdoc
