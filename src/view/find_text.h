// Finding a text in the document: the capitals and small letters of the
// code page alike, a match within one line.
#pragma once

#include <stdint.h>

#include "core_width.h"

namespace selfdoc {

struct CaseTable;
struct Viewer;

constexpr uint8_t FIND_TEXT_MAXIMUM = 30;

// The text last searched for and the line it was last found on.
struct FindState {
    uint8_t text[FIND_TEXT_MAXIMUM];  // capitals made small letters
    uint8_t length = 0;               // 0: nothing searched for yet
    bool marked = false;              // drawing marks the text where it stands
    uint8_t marking = 0;              // cells of a match still to mark
    // The line found last; the next search starts on the line after it.
    LineNumber found_line = 0;
    // The letter pairs of the document's code page, set with the text.
    const CaseTable* cases = nullptr;
};

// Whether the text starts at `pos`. It holds no CR or LF, so a match never
// runs into the next line; it never runs past doc_end.
bool find_matches_at(const Viewer& viewer, Position pos);

// Whether line `from` or a line after it holds the text: the first such
// line becomes found_line.
bool find_text(Viewer& viewer, LineNumber from);

// Draws the cell of the text byte at `pos` in current_color, or, while
// `marked`, in a match with the colour's foreground and background swapped
// (and no blink). A row's first cell begins no match.
void put_text_cell(Viewer& viewer, Position pos);

}  // namespace selfdoc
