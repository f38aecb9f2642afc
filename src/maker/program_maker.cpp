#include "maker/program_maker.h"

#include "image/line_index.h"
#include "platform/program_file.h"

namespace selfdoc {

std::vector<uint8_t> make_program_file(const uint8_t* viewer, size_t viewer_size,
                                       const std::vector<uint8_t>& image) {
    std::vector<uint8_t> program(viewer, viewer + viewer_size);
    program.insert(program.end(), image.begin(), image.end());
    uint8_t trailer[TRAILER_SIZE];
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
