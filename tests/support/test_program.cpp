#include "program_maker.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/program_file.h"

namespace selfdoc::testing {

bool make_program_file(const std::string& viewer_path, const std::string& document,
                       const std::string& output, std::string& error,
                       const ImageOptions& options) {
    std::ifstream viewer(viewer_path, std::ios::binary);
    if (!viewer) {
        error = "cannot read " + viewer_path;
        return false;
    }
    const std::vector<char> program((std::istreambuf_iterator<char>(viewer)),
                                    std::istreambuf_iterator<char>());
    std::vector<uint8_t> image(MAX_IMAGE_SIZE);
    const uint32_t size =
        build_image(reinterpret_cast<const uint8_t*>(document.data()),
                    static_cast<uint32_t>(document.size()), options, image.data(),
                    static_cast<uint32_t>(image.size()));
    if (size == 0) {
        error = "the document does not fit an image";
        return false;
    }
    uint8_t trailer[TRAILER_SIZE];
    make_trailer({program.size(), size}, trailer);

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(program.data(), static_cast<std::streamsize>(program.size()));
    out.write(reinterpret_cast<const char*>(image.data()), size);
    out.write(reinterpret_cast<const char*>(trailer), TRAILER_SIZE);
    out.close();
    if (!out || chmod(output.c_str(), 0755) != 0) {
        error = "cannot write " + output;
        return false;
    }
    return true;
}

}  // namespace selfdoc::testing
