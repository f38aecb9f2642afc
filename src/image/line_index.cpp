#include "image/line_index.h"

#include "viewer.h"

namespace selfdoc {

void compute_doc_start(Viewer& viewer) {
    viewer.index.doc_start =
        static_cast<uint16_t>(DOC_START_BASE - viewer.settings.doc_start_complement());
}

void scan_document(Viewer& viewer) {
    LineIndex& index = viewer.index;
    const uint16_t start = index.doc_start;

    uint16_t pos = start;
    uint16_t lines = 0;
    while (pos < viewer.image_end && viewer.at(pos) != DOC_END_MARK) {
        if (viewer.at(pos) == CR) ++lines;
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
        if (viewer.at(back) != LF) continue;
        if (++found == PAGE_ROWS + 1) {
            index.last_page_pos = static_cast<uint16_t>(back + 1);
            break;
        }
        if (back > start) --back;
    }
}

}  // namespace selfdoc
