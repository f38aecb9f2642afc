// A made program file starts here: it finds the document image behind the
// executable in its own file and shows it. It takes no arguments and no
// settings from outside.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace

int main() {
    using namespace selfdoc;
    const std::string path = own_path();
    DocumentFile file;
    std::string error;
    if (!read_document_file("/proc/self/exe", false, file, error)) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    auto segment = std::make_unique<Segment>();
    uint16_t image_end = 0;
    const ImageError loaded = load_image(file.image.data(), static_cast<uint32_t>(file.image.size()),
                                         *segment, image_end);
    if (loaded != ImageError::none) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path.c_str(),
                     image_error_text(loaded));
        return 1;
    }
    // The image and trailer as loaded: S changes the file only while it
    // still holds them.
    std::vector<uint8_t> as_loaded = std::move(file.image);
    as_loaded.insert(as_loaded.end(), file.trailer.begin(), file.trailer.end());
    PosixFiles files(path, file.image_offset, std::move(as_loaded));
    CupsPrinters printers;
    return run_terminal_viewer(*segment, image_end, files, printers);
}
