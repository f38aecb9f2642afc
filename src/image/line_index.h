// The line index: what the start-up scan finds in the document text.
#pragma once

#include <stdint.h>

#include "image/document_image.h"

namespace selfdoc {

// Number of document rows on the screen.
constexpr uint16_t PAGE_ROWS = 23;

struct LineIndex {
    Position doc_start = 0;         // position of the document's first byte
    Position doc_length = 0;        // bytes before the 1Ah, CR and LF included
    Position doc_end = 0;           // doc_start + doc_length: the 1Ah's position
    LineNumber line_count = 0;      // N, the number of CR bytes
    bool scrollable = false;        // N >= 24: more lines than document rows
    Position last_page_pos = 0;     // start of line N - 22 (when scrollable)
    LineNumber last_page_line = 0;  // N - 22 (when scrollable)
};

// The line index of the document that starts at `start` in `segment`. The
// walk ends at the 1Ah or, in a document without one, at `end` (the end of
// the image); no walk leaves the text.
LineIndex scan_document(const Segment& segment, Position start, Position end);
// The same into `index`, every field of it.
void scan_document(LineIndex& index, const Segment& segment, Position start, Position end);

// The line index as far as the first page needs it. A document of more lines
// than the page is walked only up to the end of its 24th line: the index is
// then pending, its doc_end and doc_length end there, its line_count is 24,
// and its last_page_pos is 0 until complete_index gives the whole index. Any
// other document is walked whole.
LineIndex scan_first_page(const Segment& segment, Position start, Position end);

// The whole index of a pending one; a complete one stays as it is.
void complete_index(LineIndex& index, const Segment& segment, Position end);

}  // namespace selfdoc
