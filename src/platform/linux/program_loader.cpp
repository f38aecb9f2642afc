#include "platform/linux/program_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool read_program_image(const char* path, uint8_t* into, uint32_t room, ImageLocation& where,
                        std::string& error) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    uint8_t trailer[TRAILER_SIZE];
    bool found = fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(TRAILER_SIZE) &&
                 pread(fd, trailer, TRAILER_SIZE, info.st_size - static_cast<off_t>(TRAILER_SIZE)) ==
                     static_cast<ssize_t>(TRAILER_SIZE) &&
                 read_trailer(trailer, static_cast<uint64_t>(info.st_size), where);
    if (!found) {
        ::close(fd);
        error = "no document image found in the file";
        return false;
    }
    if (where.length > room) {
        ::close(fd);
        error = "the document image is too large";
        return false;
    }
    uint64_t done = 0;
    while (done < where.length) {
        const ssize_t got = pread(fd, into + done, where.length - done,
                                  static_cast<off_t>(where.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
    }
    ::close(fd);
    if (done < where.length) {
        error = "read error";
        return false;
    }
    return true;
}

}  // namespace selfdoc
