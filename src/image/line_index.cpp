#include "image/line_index.h"

namespace selfdoc {

LineIndex scan_document(const Segment& segment, Position start, Position end) {
    const auto bytes = memory_bytes(segment);
    LineIndex index;
    index.doc_start = start;

    Position pos = start;
    LineNumber lines = 0;
    while (pos < end && bytes[pos] != DOC_END_MARK) {
        if (bytes[pos] == CR) ++lines;
        ++pos;
    }
    index.doc_length = static_cast<Position>(pos - start);
    index.doc_end = pos;
    index.line_count = lines;
    index.scrollable = lines >= PAGE_ROWS + 1;
    index.last_page_line = static_cast<LineNumber>(lines - (PAGE_ROWS - 1));

    // Back from the end over 24 LFs: the byte before each LF found is its
    // line's CR and is passed over untested.
    Position back = index.doc_end;
    uint16_t found = 0;
    index.last_page_pos = start;
    while (back > start) {
        --back;
        if (bytes[back] != LF) continue;
        if (++found == PAGE_ROWS + 1) {
            index.last_page_pos = static_cast<Position>(back + 1);
            break;
        }
        if (back > start) --back;
    }
    return index;
}

}  // namespace selfdoc
