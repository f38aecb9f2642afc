#include "platform/linux/program_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program_file.h"

namespace selfdoc {

namespace {

// A program file's image, read through its trailer without reading the
// viewer before it. False when `in` cannot seek or has no valid trailer.
bool read_program_image(std::FILE* in, DocumentFile& file) {
    if (std::fseek(in, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(in);
    uint8_t trailer[TRAILER_SIZE];
    ImageLocation where{};
    if (size < static_cast<long>(TRAILER_SIZE) ||
        std::fseek(in, size - static_cast<long>(TRAILER_SIZE), SEEK_SET) != 0 ||
        std::fread(trailer, 1, TRAILER_SIZE, in) != TRAILER_SIZE ||
        !read_trailer(trailer, static_cast<uint64_t>(size), where) ||
        std::fseek(in, static_cast<long>(where.offset), SEEK_SET) != 0)
        return false;
    file.image.resize(where.length);
    if (std::fread(file.image.data(), 1, where.length, in) != where.length) return false;
    file.image_offset = where.offset;
    file.program = true;
    return true;
}

}  // namespace

bool read_document_file(const std::string& path, bool allow_bare, DocumentFile& file,
                        std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    if (read_program_image(in, file)) {
        std::fclose(in);
        return true;
    }
    std::rewind(in);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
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
