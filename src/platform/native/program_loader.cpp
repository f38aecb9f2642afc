/*
 * Reads a whole file into memory and looks for a trailer in its last bytes. If one fits, the image
 * is cut out from in front of it; otherwise the whole file passes as a bare image when the caller
 * allows that. `file` is changed only on success.
 */
#include "platform/native/program_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program_file.h"

namespace selfdoc {

bool read_document_file(const std::string& path, bool allow_bare, DocumentFile& file,
                        std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread gives 0 both at the end and on an error, and the flag that tells them apart must be
    // read before fclose.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "read error";
        return false;
    }

    ImageLocation where{};
    if (bytes.size() >= TRAILER_SIZE &&
        read_trailer(bytes.data() + bytes.size() - TRAILER_SIZE, bytes.size(), where)) {
        file.image.assign(bytes.begin() + static_cast<long>(where.offset),
                          bytes.begin() + static_cast<long>(where.offset + where.length));
        file.image_offset = where.offset;
        file.program = true;
        return true;
    }
    if (!allow_bare) {
        error = "no document image found in the file";
        return false;
    }
    file.image = std::move(bytes);
    file.image_offset = 0;
    file.program = false;
    return true;
}

}  // namespace selfdoc
