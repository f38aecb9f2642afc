#include "platform/linux/program_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/document_image.h"
#include "platform/linux/web_page_loader.h"
#include "platform/program_file.h"

namespace selfdoc {

namespace {

// A program file's image, read through its trailer without reading the
// viewer before it. False when `in` cannot seek, has no valid trailer, or
// the trailer points at more than an image can hold.
bool read_program_image(std::FILE* in, DocumentFile& file) {
    if (std::fseek(in, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(in);
    uint8_t trailer[TRAILER_SIZE];
    ImageLocation where{};
    if (size < static_cast<long>(TRAILER_SIZE) ||
        std::fseek(in, size - static_cast<long>(TRAILER_SIZE), SEEK_SET) != 0 ||
        std::fread(trailer, 1, TRAILER_SIZE, in) != TRAILER_SIZE ||
        !read_trailer(trailer, static_cast<uint64_t>(size), where) ||
        where.length > MAX_IMAGE_SIZE ||
        std::fseek(in, static_cast<long>(where.offset), SEEK_SET) != 0)
        return false;
    file.image.resize(where.length);
    if (std::fread(file.image.data(), 1, where.length, in) != where.length) return false;
    file.image_offset = where.offset;
    file.trailer.assign(trailer, trailer + TRAILER_SIZE);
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
    struct stat info {};
    if (fstat(fileno(in), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(in);
        error = "it is a directory";
        return false;
    }
    if (read_program_image(in, file)) {
        std::fclose(in);
        return true;
    }
    bool damaged = false;
    if (read_web_page(in, file, damaged, error) || damaged) {
        std::fclose(in);
        return !damaged;
    }
    // Anything else is read only as far as a bare image could reach, with
    // room for a trailer behind it: a device or a huge file is refused at
    // once instead of read to its end.
    // A pipe cannot seek: it may hold a whole program file, whose viewer
    // comes first.
    std::clearerr(in);
    const bool seekable = std::fseek(in, 0, SEEK_SET) == 0;
    constexpr size_t VIEWER_ROOM = 8u << 20;
    const size_t MOST = seekable ? MAX_IMAGE_SIZE : VIEWER_ROOM + MAX_IMAGE_SIZE + TRAILER_SIZE;
    std::vector<uint8_t> bytes(MOST + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, in);
        if (n == 0) break;
        got += n;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "read error";
        return false;
    }
    if (got > MOST) {
        const bool executable = bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
                                bytes[3] == 'F';
        error = executable ? "the document image is missing or cut off"
                           : "not a selfdoc document (larger than any document image)";
        return false;
    }
    bytes.resize(got);

    ImageLocation where{};
    if (bytes.size() >= TRAILER_SIZE &&
        read_trailer(bytes.data() + bytes.size() - TRAILER_SIZE, bytes.size(), where)) {
        file.image.assign(bytes.begin() + static_cast<long>(where.offset),
                          bytes.begin() + static_cast<long>(where.offset + where.length));
        file.image_offset = where.offset;
        file.trailer.assign(bytes.end() - static_cast<long>(TRAILER_SIZE), bytes.end());
        file.program = true;
        return true;
    }
    if (!allow_bare) {
        error = "no document image found in the file";
        return false;
    }
    file.image = std::move(bytes);
    file.image_offset = 0;
    file.trailer.clear();
    file.program = false;
    return true;
}

uint8_t* map_program_image(const char* path, ImageLocation& where, const uint8_t*& trailer,
                           const char*& error) {
    // Without waiting: a FIFO put where the program was is refused at once.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    // The whole file: a page is read when it is first touched, the viewer's
    // own pages never.
    const size_t size = static_cast<size_t>(info.st_size);
    void* const mapped = size < TRAILER_SIZE ? MAP_FAILED
                                             : mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                                    MAP_PRIVATE, fd, 0);
    ::close(fd);
    uint8_t* const file = static_cast<uint8_t*>(mapped);
    if (mapped == MAP_FAILED || !read_trailer(file + size - TRAILER_SIZE, size, where)) {
        error = "no document image found in the file";
        return nullptr;
    }
    if (where.length > MAX_IMAGE_SIZE) {
        error = "the document image is too large";
        return nullptr;
    }
    trailer = file + size - TRAILER_SIZE;
    return file + where.offset;
}

}  // namespace selfdoc
