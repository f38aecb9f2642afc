// A made program file starts here: it finds the document image behind the
// executable in its own file and shows it. It takes no arguments and no
// settings from outside.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "image/document_image.h"
#include "platform/cups/cups_printers.h"
#include "platform/native/program_loader.h"
#include "platform/posix/posix_files.h"
#include "platform/terminal/terminal_viewer.h"

namespace {

std::string own_path() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "/proc/self/exe";
    return std::string(buffer, static_cast<size_t>(length));
}

// The viewer's memory, as the DOS program has its segment.
selfdoc::Segment segment;

}  // namespace

int main() {
    using namespace selfdoc;
    const std::string path = own_path();
    ImageLocation where{};
    std::string error;
    // The image is read straight into its place in the segment.
    uint8_t* const place = segment.bytes + IMAGE_BASE;
    if (!read_program_image("/proc/self/exe", place, MAX_IMAGE_SIZE + 1, where, error)) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    uint16_t image_end = 0;
    const ImageError loaded = load_image(place, where.length, segment, image_end);
    if (loaded != ImageError::none) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path.c_str(),
                     image_error_text(loaded));
        return 1;
    }
    PosixFiles files(path, where.offset);
    CupsPrinters printers;
    return run_terminal_viewer(segment, image_end, files, printers);
}
