#include "commands/command_support.h"
#include "commands/commands.h"
#include "view/navigation.h"
#include "viewer.h"

namespace selfdoc {

namespace {

// The typed characters as a number; 0, which no line carries, when any of
// them is not a digit. A product beyond the largest line number (of more
// than 16 bits on a PC) gives that number.
LineNumber parse_line_number(const Viewer& viewer) {
    const LineInput& entry = viewer.number_entry;
    LineNumber value = 0;
    for (uint8_t i = 0; i < entry.count && i < sizeof(entry.chars); ++i) {
        const uint8_t character = entry.chars[i];
        if (character < '0' || character > '9') return 0;
        // Ten times the value would pass the largest line number.
        if (value > MAX_LINE_NUMBER / 10) return static_cast<LineNumber>(MAX_LINE_NUMBER);
        value = static_cast<LineNumber>(value * 10 + (character - '0'));
    }
    return value;
}

}  // namespace

void prompt_go_to(Viewer& viewer) {
    show_cursor(viewer);
    set_cursor(viewer, STATUS_ROW, LINE_NUMBER_COLUMN);
    // The digits and the CR.
    viewer.number_entry.maximum =
        static_cast<uint8_t>(line_number_digits(viewer.index.line_count) + 1);
    if (!viewer.pc.read_line(viewer.number_entry)) {
        viewer.stopped = true;
        return;
    }
    const LineNumber target = viewer.number_entry.count == 0 ? 0 : parse_line_number(viewer);
    if (target == 0 || target > viewer.index.last_page_line) {
        end_prompt(viewer);
        return;
    }
    hide_cursor(viewer);
    go_to_line(viewer, target);
}

}  // namespace selfdoc
