/*
 * Finds the line structure of a document held in a memory segment. The full scan walks forward
 * counting CRs, then back from the end to find where the last page begins. For a quick first page
 * the walk can stop after 24 lines; the index is then pending, marked by a zero last_page_pos, and
 * complete_index scans again from the stored doc_start.
 */
#include "image/line_index.h"

namespace selfdoc {

LineIndex scan_document(const Segment& segment, Position start, Position end) {
    LineIndex index;
    scan_document(index, segment, start, end);
    return index;
}

void scan_document(LineIndex& index, const Segment& segment, Position start, Position end) {
    const auto bytes = memory_bytes(segment);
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
}

LineIndex scan_first_page(const Segment& segment, Position start, Position end) {
    const auto bytes = memory_bytes(segment);
    // The end of the 24th line, the byte after its CR included.
    Position pos = start;
    LineNumber lines = 0;
    while (pos < end && bytes[pos] != DOC_END_MARK && lines <= PAGE_ROWS)
        if (bytes[pos++] == CR) ++lines;
    // Fewer than 24 CRs: the walk met the document's end.
    if (lines <= PAGE_ROWS) return scan_document(segment, start, end);
    if (pos < end && bytes[pos] != DOC_END_MARK) ++pos;
    LineIndex index = scan_document(segment, start, pos);
    index.last_page_pos = 0;
    return index;
}

void complete_index(LineIndex& index, const Segment& segment, Position end) {
    if (index.last_page_pos == 0) index = scan_document(segment, index.doc_start, end);
}

}  // namespace selfdoc
