// Reading a document file: a native program file (viewer, image, trailer)
// or a bare image of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/html_page.h"
#include "platform/program_file.h"

namespace selfdoc {

struct DocumentFile {
    std::vector<uint8_t> image;
    uint64_t image_offset = 0;  // where the image starts in the file
    std::vector<uint8_t> trailer;  // a program file's, as read
    bool program = false;       // a program file with a trailer, or a web page
    // A web page holds its image as text (see html_page.h): `image` is
    // made from it, and `page` says where its parts lie in the file.
    bool web_page = false;
    html_page::Layout page;
    std::vector<uint8_t> page_from_header;  // the page's bytes from the digits on
};

// Reads `path`. A file with a program trailer gives the image it points to,
// a web page the image made from its parts;
// with `allow_bare`, any other file is taken as a bare image. Only the
// trailer and the image are read, never more than an image can hold. On
// failure `error` says why in a few words.
bool read_document_file(const std::string& path, bool allow_bare, DocumentFile& file,
                        std::string& error);

// Maps the program file at `path`, privately and writable: a page is read
// when the viewer first touches it, and what the viewer changes stays in its
// memory. Gives the image's first byte, found through the trailer (which
// `trailer` points at), or nullptr with the reason in `error`.
uint8_t* map_program_image(const char* path, ImageLocation& where, const uint8_t*& trailer,
                           const char*& error);

}  // namespace selfdoc
