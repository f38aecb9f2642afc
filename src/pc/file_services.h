// The PC's file calls: what writing the text out and saving the colour use.
// A real PC gives them through DOS; a host system gives them through its own
// files.
#pragma once

#include <stdint.h>

#include "pc/pc_error.h"

namespace selfdoc {

// A file handle as the platform hands it out.
using FileHandle = uint16_t;

struct FileResult {
    PcError error;
    FileHandle handle;
};

class FileServices {
public:
    // Creates the file `name` (NUL-terminated) with normal attributes, or
    // replaces an existing one. The old contents stay until the handle is
    // closed after every write succeeded; a handle whose write failed leaves
    // the old file as it was when closed.
    virtual FileResult create_file(const char* name) = 0;

    // Opens the image of the program's own file for writing: offsets of this
    // handle count from the start of the image (its jump byte), wherever the
    // image lies in the file. The change takes effect, whole, at close.
    virtual FileResult open_program_file() = 0;

    // Moves the file pointer to `offset` from the start.
    virtual PcError seek_file(FileHandle handle, uint32_t offset) = 0;

    // Writes `count` bytes. Writing fewer than asked is reported as
    // `disk_full`.
    virtual PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) = 0;

    // Completes the file; reports a failure of any write on this handle, or
    // of completing it.
    virtual PcError close_file(FileHandle handle) = 0;

protected:
    ~FileServices() = default;
};

}  // namespace selfdoc
