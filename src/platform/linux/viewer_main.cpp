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
#include "platform/linux/file_replacement.h"
#include "platform/linux/program_loader.h"

namespace {

// The viewer's memory over the image.
selfdoc::Segment segment;

}  // namespace

int main() {
    using namespace selfdoc;
    char buffer[PATH_MAX];
    const char* const path = own_program_path(buffer);
    ImageLocation where{};
    const uint8_t* trailer = nullptr;
    const char* error = nullptr;
    // The image is mapped, not read: the viewer's memory grows with what it
    // shows. It is the running file itself where /proc shows it; else the
    // file at the path the program was started by.
    const char* file = access("/proc/self/exe", R_OK) == 0 ? "/proc/self/exe" : path;
    uint8_t* const place = map_program_image(file, where, trailer, error);
    Position image_end = 0;
    if (place != nullptr) {
        const ImageError loaded = load_image(place, where.length, segment, image_end);
        if (loaded != ImageError::none) error = image_error_text(loaded);
    }
    if (error != nullptr) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", path, error);
        return 1;
    }
    // What S depends on as loaded, before the viewer changes its memory:
    // the image up to its document (the settings and texts) and the
    // trailer. S changes the file only while it still holds them.
    const size_t head = doc_start(place) - IMAGE_BASE;
    std::vector<uint8_t> as_loaded(head + TRAILER_SIZE);
    std::memcpy(as_loaded.data(), place, head);
    std::memcpy(as_loaded.data() + head, trailer, TRAILER_SIZE);
    PosixFiles files(path, where.offset, std::move(as_loaded), system_calls());
    files.check_only(head, where.offset + where.length + TRAILER_SIZE);
    return run_linux_viewer(path, files, segment, image_end);
}
