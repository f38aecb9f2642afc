/*
 * Builds a runnable program file in three steps: it reads the viewer executable, makes an image of
 * the document, and writes both joined as one file. Each step that fails sets the error text and
 * returns at once, so the output is not touched until the image is known to fit.
 */
#include "support/test_program.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "maker/program_maker.h"

namespace selfdoc::testing {

bool make_program_file(const std::string& viewer_path, const std::string& document,
                       const std::string& output, std::string& error,
                       const ImageOptions& options) {
    std::ifstream viewer(viewer_path, std::ios::binary);
    if (!viewer) {
        error = "cannot read " + viewer_path;
        return false;
    }
    const std::vector<uint8_t> viewer_bytes((std::istreambuf_iterator<char>(viewer)),
                                            std::istreambuf_iterator<char>());
    std::vector<uint8_t> image(MAX_IMAGE_SIZE);
    // The buffer begins at the largest size and shrinks to what build_image reports; 0 means the
    // document did not fit.
    image.resize(build_image(reinterpret_cast<const uint8_t*>(document.data()),
                             static_cast<uint32_t>(document.size()), options, image.data(),
                             static_cast<uint32_t>(image.size())));
    if (image.empty()) {
        error = "the document does not fit an image";
        return false;
    }
    // The qualification is needed: the bare name would find the function of the same name in this
    // namespace.
    const std::vector<uint8_t> program =
        selfdoc::make_program_file(viewer_bytes.data(), viewer_bytes.size(), image);

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(program.data()),
              static_cast<std::streamsize>(program.size()));
    // Closing flushes the stream, so a late write error shows in the check below.
    out.close();
    if (!out || chmod(output.c_str(), 0755) != 0) {
        error = "cannot write " + output;
        return false;
    }
    return true;
}

}  // namespace selfdoc::testing
