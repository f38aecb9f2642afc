/*
 * Finds the path of the running program's file and starts the terminal viewer on a loaded image.
 * Both forms of the run end in the second, which joins the caller's file services with printers
 * named after the file and returns the terminal viewer's exit code.
 */
#include "platform/linux/linux_viewer.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/linux/cups_printers.h"
#include "platform/linux/posix_files.h"
#include "platform/terminal/terminal_viewer.h"

namespace selfdoc {

// Use the pointer returned, not `buffer`: it may instead be the kernel's own string or a literal.
const char* own_program_path(char (&buffer)[PATH_MAX]) {
    // readlink writes no final NUL, so one byte is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        buffer[length] = 0;
        return buffer;
    }
    // Where /proc is not mounted: the path the program was started by, which
    // the kernel hands it, made absolute where it fits.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') return "/proc/self/exe";
    if (started[0] == '/' || getcwd(buffer, sizeof buffer) == nullptr) return started;
    while (started[0] == '.' && started[1] == '/') started += 2;
    size_t at = std::strlen(buffer);
    // In the root folder getcwd gives "/", which already ends in a slash: "./a/doc" becomes
    // "/a/doc" there, and "/home/a/doc" in "/home".
    if (buffer[at - 1] != '/') buffer[at++] = '/';
    const size_t rest = std::strlen(started);
    // The final NUL must fit too, hence >= and the rest + 1 copied below.
    if (at + rest >= sizeof buffer) return started;
    std::memcpy(buffer + at, started, rest + 1);
    return buffer;
}

int run_linux_viewer(const std::string& path, uint64_t image_offset,
                     std::vector<uint8_t> as_loaded, Segment& segment, Position image_end) {
    PosixFiles files(path, image_offset, std::move(as_loaded));
    return run_linux_viewer(path.c_str(), files, segment, image_end);
}

int run_linux_viewer(const char* path, PosixFiles& files, Segment& segment, Position image_end) {
    // Jobs are named after the program file.
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '/') name = at + 1;
    CupsPrinters printers(name);
    return run_terminal_viewer(segment, image_end, files, printers);
}

}  // namespace selfdoc
