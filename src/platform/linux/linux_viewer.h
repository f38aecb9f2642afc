// The viewer as Linux starts it: the program's own file, its files through
// POSIX, its printers through the print service, the screen on the terminal.
#pragma once

#include <limits.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/linux/posix_files.h"

namespace selfdoc {

// The path of the running program's own file, made in `buffer`: as /proc
// shows it, else as the program was started.
const char* own_program_path(char (&buffer)[PATH_MAX]);

// Shows the image loaded in `segment` (ending at `image_end`), read from the
// document file `path` whose image starts at `image_offset` there, and
// returns the exit code (see run_terminal_viewer). `as_loaded` holds the
// file's bytes from the image to its end as they were read: S writes into
// the file only while it still holds them.
int run_linux_viewer(const std::string& path, uint64_t image_offset,
                     std::vector<uint8_t> as_loaded, Segment& segment, Position image_end);
// The same with the program file's own `files`.
int run_linux_viewer(const char* path, PosixFiles& files, Segment& segment,
                     Position image_end);

}  // namespace selfdoc
