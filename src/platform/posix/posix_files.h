// Files on a POSIX system for the viewer: new files are written beside their
// target and renamed into place at close, so a failed write never empties an
// existing file; the program's own file is changed through a patched copy
// renamed over it, since a running executable cannot be opened for writing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_services.h"

namespace selfdoc {

class PosixFiles final : public FileServices {
public:
    // The program file is `program_path`; its image starts `image_offset`
    // bytes into it.
    PosixFiles(std::string program_path, uint64_t image_offset);
    ~PosixFiles();

    FileResult create_file(const char* name) override;
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

private:
    std::string program_path_;
    uint64_t image_offset_;
};

}  // namespace selfdoc
