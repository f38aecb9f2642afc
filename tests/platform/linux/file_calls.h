// The W and S calls as the core makes them, for the tests of the Linux
// files: a whole file written under a name, one byte of the program file
// changed.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/linux/posix_files.h"
#include "support/tool_support.h"

namespace selfdoc::testing {

inline PcError write_whole(PosixFiles& files, const std::string& name, const Bytes& bytes) {
    const FileResult created = files.create_file(name.c_str());
    if (created.error != PcError::none) return created.error;
    PcError error =
        files.write_file(created.handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
    const PcError closed = files.close_file(created.handle);
    return error != PcError::none ? error : closed;
}

inline PcError patch_program(PosixFiles& files, uint32_t offset, uint8_t byte) {
    const FileResult opened = files.open_program_file();
    if (opened.error != PcError::none) return opened.error;
    PcError error = files.seek_file(opened.handle, offset);
    if (error == PcError::none) error = files.write_file(opened.handle, &byte, 1);
    const PcError closed = files.close_file(opened.handle);
    return error != PcError::none ? error : closed;
}

}  // namespace selfdoc::testing
