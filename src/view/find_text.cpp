/*
 * Tries the text at one position after another; searching and drawing share find_matches_at, so
 * both follow the same rule for what counts as a match.
 */
#include "view/find_text.h"

#include "commands/letter_case.h"
#include "viewer.h"

namespace selfdoc {

bool find_matches_at(const Viewer& viewer, Position pos) {
    const FindState& find = viewer.find;
    // Compares a difference because pos + find.length could wrap in 16 bits; pos must not exceed
    // doc_end.
    if (viewer.index.doc_end - pos < find.length) return false;
    for (uint8_t i = 0; i < find.length; ++i, ++pos)
        if (small_letter(*find.cases, viewer.at(pos)) != find.text[i]) return false;
    return true;
}

bool find_text(Viewer& viewer, LineNumber from) {
    LineNumber line = 1;
    for (Position pos = viewer.index.doc_start; pos < viewer.index.doc_end; ++pos) {
        if (line >= from && find_matches_at(viewer, pos)) {
            viewer.find.found_line = line;
            return true;
        }
        if (viewer.at(pos) == LF) ++line;
    }
    return false;
}

// Out of line: 12 bytes fewer in the 16-bit build than inlined in draw_text_row.
[[gnu::noinline]] void put_text_cell(Viewer& viewer, Position pos) {
    FindState& find = viewer.find;
    uint8_t& color = viewer.settings.current_color();
    const uint8_t plain = color;
    // A match that starts inside another sets the count afresh, so "aa" marks all three cells of
    // "aaa".
    if (find.marked && find_matches_at(viewer, pos)) find.marking = find.length;
    if (find.marking != 0) {
        --find.marking;
        // Swaps the two nibbles, then clears bit 7: 0x1F becomes 0x71.
        color = static_cast<uint8_t>((plain << 4 | plain >> 4) & 0x7F);
    }
    put_cell(viewer, viewer.at(pos));
    // current_color() gave a reference, so the swap must be undone before the next cell.
    color = plain;
}

}  // namespace selfdoc
