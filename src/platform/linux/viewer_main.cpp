// A made program file starts here: it finds the document image behind the
// executable in its own file and shows it. It takes no arguments and no
// settings from outside.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/linux/linux_viewer.h"
#include "platform/linux/program_loader.h"

int main() {
    using namespace selfdoc;
    const std::string path = own_program_path();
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
    return run_linux_viewer(path, file.image_offset, std::move(as_loaded), *segment, image_end);
}
