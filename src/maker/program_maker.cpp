/*
 * Joins a viewer, an image and a trailer into one program file, and takes a document back out of a
 * loaded image. Joining copies the viewer, rewrites the glyph table inside that copy if the image
 * names another code page, then appends image and trailer. The rewrite finds the table by its
 * content, so both directions rest on the same byte layout of mark, number and glyphs.
 */
#include "maker/program_maker.h"

#include <algorithm>

#include "image/line_index.h"
#include "platform/code_page.h"
#include "platform/program_file.h"

namespace selfdoc {

namespace {

// The bytes of a viewer's glyph table of `page`, as the program file has them.
std::vector<uint8_t> viewer_glyphs(const CodePage& page) {
    // The length is the same for every page, so one table can overwrite another without moving the
    // bytes after it.
    std::vector<uint8_t> bytes(VIEWER_GLYPHS_MARK, VIEWER_GLYPHS_MARK + sizeof VIEWER_GLYPHS_MARK);
    bytes.push_back(static_cast<uint8_t>(page.number & 0xFF));
    bytes.push_back(static_cast<uint8_t>(page.number >> 8));
    for (int i = 0; i < 128; ++i) {
        bytes.push_back(static_cast<uint8_t>(page.high[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(page.high[i] >> 8));
    }
    return bytes;
}

}  // namespace

bool set_viewer_code_page(std::vector<uint8_t>& viewer, size_t viewer_size, const CodePage& page) {
    // The search wants the whole table of code page 437, not just the mark, so a viewer already
    // set to another page gives false.
    const std::vector<uint8_t> built = viewer_glyphs(code_page_437());
    const auto end = viewer.begin() + static_cast<std::ptrdiff_t>(viewer_size);
    const auto at = std::search(viewer.begin(), end, built.begin(), built.end());
    if (at == end) return false;
    const std::vector<uint8_t> wanted = viewer_glyphs(page);
    std::copy(wanted.begin(), wanted.end(), at);
    return true;
}

std::vector<uint8_t> make_program_file(const uint8_t* viewer, size_t viewer_size,
                                       const std::vector<uint8_t>& image) {
    std::vector<uint8_t> program(viewer, viewer + viewer_size);
    // The size is checked first because a shorter image has no code page field to read.
    const uint16_t code_page = image.size() > image_offset::VIEWER_CODE ? image_code_page(image.data())
                                                                         : DEFAULT_CODE_PAGE;
    if (code_page != DEFAULT_CODE_PAGE)
        set_viewer_code_page(program, viewer_size, code_page_or_437(code_page));
    program.insert(program.end(), image.begin(), image.end());
    uint8_t trailer[TRAILER_SIZE];
    // The image starts where the viewer ends, so the viewer's size serves as the image's offset.
    make_trailer({viewer_size, static_cast<uint32_t>(image.size())}, trailer);
    program.insert(program.end(), trailer, trailer + TRAILER_SIZE);
    return program;
}

std::vector<uint8_t> document_of(const Segment& segment, Position image_end) {
    const LineIndex index = scan_document(segment, doc_start(segment), image_end);
    const uint8_t* text = memory_at(segment, index.doc_start);
    return std::vector<uint8_t>(text, text + index.doc_length);
}

bool looks_like_executable(const std::vector<uint8_t>& bytes) {
    const bool elf = bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' &&
                     bytes[2] == 'L' && bytes[3] == 'F';
    const bool windows = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
    return elf || windows;
}

}  // namespace selfdoc
