// A made program file starts here: it finds the document image behind the
// executable in its own file and shows it. It takes no arguments and no
// settings from outside.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/linux/linux_viewer.h"
#include "platform/linux/program_loader.h"

namespace {

// The viewer's memory over the image.
selfdoc::Segment segment;

}  // namespace

int main() {
    using namespace selfdoc;
    const std::string path = own_program_path();
    ImageLocation where{};
    uint8_t trailer[TRAILER_SIZE];
    std::string error;
    // The image is mapped, not read: the viewer's memory grows with what it
    // shows. It is the running file itself where /proc shows it; else the
    // file at the path the program was started by.
    const char* file = access("/proc/self/exe", R_OK) == 0 ? "/proc/self/exe" : path.c_str();
    uint8_t* const place = map_program_image(file, where, trailer, error);
    if (place == nullptr) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    Position image_end = 0;
    const ImageError loaded = load_image(place, where.length, segment, image_end);
    if (loaded != ImageError::none) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path.c_str(),
                     image_error_text(loaded));
        return 1;
    }
    // The image and trailer as loaded, before the viewer changes its
    // memory: S changes the file only while it still holds them.
    std::vector<uint8_t> as_loaded(where.length + TRAILER_SIZE);
    std::memcpy(as_loaded.data(), place, where.length);
    std::memcpy(as_loaded.data() + where.length, trailer, TRAILER_SIZE);
    return run_linux_viewer(path, where.offset, std::move(as_loaded), segment, image_end);
}
