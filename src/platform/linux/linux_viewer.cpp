#include "platform/linux/linux_viewer.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <utility>

#include "platform/linux/cups_printers.h"
#include "platform/linux/posix_files.h"
#include "platform/terminal/terminal_viewer.h"

namespace selfdoc {

std::string own_program_path() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) return std::string(buffer, static_cast<size_t>(length));
    // Where /proc is not mounted: the path the program was started by, which
    // the kernel hands it, made absolute.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') return "/proc/self/exe";
    if (started[0] == '/' || getcwd(buffer, sizeof buffer) == nullptr) return started;
    std::string path = buffer;
    if (path.back() != '/') path += '/';
    while (started[0] == '.' && started[1] == '/') started += 2;
    return path + started;
}

int run_linux_viewer(const std::string& path, uint64_t image_offset,
                     std::vector<uint8_t> as_loaded, Segment& segment, Position image_end) {
    PosixFiles files(path, image_offset, std::move(as_loaded));
    return run_linux_viewer(path, files, segment, image_end);
}

int run_linux_viewer(const std::string& path, PosixFiles& files, Segment& segment,
                     Position image_end) {
    CupsPrinters printers(path.substr(path.rfind('/') + 1));
    return run_terminal_viewer(segment, image_end, files, printers);
}

}  // namespace selfdoc
