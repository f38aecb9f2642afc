/*
 * Turns each move into a new top position and line number and hands both to draw_and_show.
 * Positions come from walking the text for line ends or from the index, line numbers from the old
 * top_line, the index or the caller. The two must describe the same line, as nothing here checks
 * one against the other.
 */
#include "view/navigation.h"

#include "viewer.h"

namespace selfdoc {

namespace {

void draw_and_show(Viewer& viewer, Position top, LineNumber line) {
    draw_page(viewer, top);
    viewer.view.top_line = line;
    draw_line_number(viewer);
}

}  // namespace

void go_home(Viewer& viewer) { draw_and_show(viewer, viewer.index.doc_start, 1); }

void go_end(Viewer& viewer) {
    draw_and_show(viewer, viewer.index.last_page_pos, viewer.index.last_page_line);
}

void line_down(Viewer& viewer) {
    const LineIndex& index = viewer.index;
    if (viewer.view.after_page_pos >= index.doc_end) return;
    Position pos = viewer.view.top_pos;
    while (pos < index.doc_end && viewer.at(pos) != CR) ++pos;
    // Past the CR and the LF after it.
    for (int skip = 0; skip < 2 && pos < index.doc_end; ++skip) ++pos;
    draw_and_show(viewer, pos, static_cast<LineNumber>(viewer.view.top_line + 1));
}

void line_up(Viewer& viewer) {
    const Position start = viewer.index.doc_start;
    const Position top = viewer.view.top_pos;
    if (top <= start) {
        viewer.view.top_line = 1;
        draw_line_number(viewer);
        return;
    }
    // From before the LF and CR that end the line above, back to the LF
    // that ends the line before it; the byte at doc_start is not tested.
    Position pos = top - start >= 2 ? static_cast<Position>(top - 2) : start;
    while (pos > start && viewer.at(pos) != LF) --pos;
    // With doc_start 100 and lines of four bytes, top 108 starts the walk at 106; it stops at the
    // LF at 103, so the new top is 104.
    const Position new_top = pos > start ? static_cast<Position>(pos + 1) : start;
    draw_and_show(viewer, new_top, static_cast<LineNumber>(viewer.view.top_line - 1));
}

void page_down(Viewer& viewer) {
    const LineIndex& index = viewer.index;
    // A next page that would start at or after the last page's start becomes the last page itself,
    // so the view never moves below it.
    if (viewer.view.after_page_pos < index.last_page_pos) {
        draw_and_show(viewer, viewer.view.after_page_pos,
                      static_cast<LineNumber>(viewer.view.top_line + PAGE_ROWS));
    } else {
        go_end(viewer);
    }
}

void page_up(Viewer& viewer) {
    const Position start = viewer.index.doc_start;
    Position pos = viewer.view.top_pos;
    uint16_t found = 0;
    while (pos > start) {
        --pos;
        if (viewer.at(pos) == LF && ++found == PAGE_ROWS + 1) {
            draw_and_show(viewer, static_cast<Position>(pos + 1),
                          static_cast<LineNumber>(viewer.view.top_line - PAGE_ROWS));
            return;
        }
    }
    go_home(viewer);
}

void go_to_line(Viewer& viewer, LineNumber n) {
    const LineIndex& index = viewer.index;
    Position pos = index.doc_start;
    for (LineNumber line = 1; line < n && pos < index.doc_end; ++pos)
        if (viewer.at(pos) == LF) ++line;
    draw_and_show(viewer, pos, n);
}

}  // namespace selfdoc
