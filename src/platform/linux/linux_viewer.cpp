#include "platform/linux/linux_viewer.h"

#include <unistd.h>

#include <utility>

#include "platform/linux/cups_printers.h"
#include "platform/linux/posix_files.h"
#include "platform/terminal/terminal_viewer.h"

namespace selfdoc {

std::string own_program_path() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "/proc/self/exe";
    return std::string(buffer, static_cast<size_t>(length));
}

int run_linux_viewer(const std::string& path, uint64_t image_offset,
                     std::vector<uint8_t> as_loaded, Segment& segment, Position image_end) {
    PosixFiles files(path, image_offset, std::move(as_loaded));
    CupsPrinters printers;
    return run_terminal_viewer(segment, image_end, files, printers);
}

}  // namespace selfdoc
