// The moves of the view: each redraws the document rows from a new top line
// and the Ln field. They act on a scrollable document; every walk stays
// between doc_start and doc_end.
#pragma once

#include <stdint.h>

#include "core_width.h"

namespace selfdoc {

struct Viewer;

void go_home(Viewer& viewer);
void go_end(Viewer& viewer);
void line_down(Viewer& viewer);  // nothing when the last line is shown
void line_up(Viewer& viewer);    // at line 1 only the Ln field is drawn
void page_down(Viewer& viewer);
void page_up(Viewer& viewer);
// n lies between 1 and last_page_line.
void go_to_line(Viewer& viewer, LineNumber n);

}  // namespace selfdoc
