#include "image/line_index.h"

namespace selfdoc {

LineIndex scan_document(const Segment& segment, uint16_t start, uint16_t end) {
    const uint8_t* bytes = segment.bytes;
    LineIndex index;
    index.doc_start = start;

    uint16_t pos = start;
    uint16_t lines = 0;
    while (pos < end && bytes[pos] != DOC_END_MARK) {
        if (bytes[pos] == CR) ++lines;
        ++pos;
    }
    index.doc_length = static_cast<uint16_t>(pos - start);
    index.doc_end = pos;
    index.line_count = lines;
    index.scrollable = lines >= PAGE_ROWS + 1;
    index.last_page_line = static_cast<uint16_t>(lines - (PAGE_ROWS - 1));

    // Back from the end over 24 LFs: the byte before each LF found is its
    // line's CR and is passed over untested.
    uint16_t back = index.doc_end;
    uint16_t found = 0;
    index.last_page_pos = start;
    while (back > start) {
        --back;
        if (bytes[back] != LF) continue;
        if (++found == PAGE_ROWS + 1) {
            index.last_page_pos = static_cast<uint16_t>(back + 1);
            break;
        }
        if (back > start) --back;
    }
    return index;
}

}  // namespace selfdoc
