#include "maker/program_maker.h"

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

std::vector<uint8_t> document_of(const Segment& segment, uint16_t image_end) {
    const uint8_t* base = segment.bytes + IMAGE_BASE;
    const uint16_t complement =
        static_cast<uint16_t>(base[image_offset::DOC_START_COMPLEMENT] |
                              base[image_offset::DOC_START_COMPLEMENT + 1] << 8);
    const uint16_t doc_start = static_cast<uint16_t>(DOC_START_BASE - complement);
    std::vector<uint8_t> document;
    for (uint32_t pos = doc_start; pos < image_end && segment.bytes[pos] != DOC_END_MARK; ++pos)
        document.push_back(segment.bytes[pos]);
    return document;
}

bool looks_like_executable(const std::vector<uint8_t>& bytes) {
    const bool elf = bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' &&
                     bytes[2] == 'L' && bytes[3] == 'F';
    const bool windows = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
    return elf || windows;
}

}  // namespace selfdoc
