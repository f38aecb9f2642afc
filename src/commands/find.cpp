// Find: a text typed on the prompt row is searched for in the document; the
// line it is found on goes to the top row as the go-to command would put
// it, and the page marks the text wherever it stands.
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/letter_case.h"
#include "view/find_text.h"
#include "view/navigation.h"
#include "viewer.h"

namespace selfdoc {

namespace {

constexpr uint8_t FIND_ENTRY_MAXIMUM = FIND_TEXT_MAXIMUM + 1;  // and the CR
constexpr uint8_t FIND_ENTRY_COLUMN = 14;  // one blank cell after the prompt's arrow
constexpr char FIND_PROMPT[] = " Find text ->";
static_assert(sizeof FIND_PROMPT == FIND_ENTRY_COLUMN);
constexpr char NOT_FOUND[] = " Not found";

}  // namespace

void prompt_find(Viewer& viewer) {
    // The prompt as a message; the entry's end brings the status row back.
    show_failure(viewer, FIND_PROMPT);
    show_cursor(viewer);
    set_cursor(viewer, STATUS_ROW, FIND_ENTRY_COLUMN);
    LineInput& entry = viewer.find_entry;
    entry.maximum = FIND_ENTRY_MAXIMUM;
    if (!viewer.pc.read_line(entry)) {
        viewer.stopped = true;
        return;
    }
    end_prompt(viewer);
    viewer.message_shown = false;
    // A new text is searched from the top row's line on; an empty entry
    // searches the last text again, if there is one.
    FindState& find = viewer.find;
    if (entry.count != 0) {
        find.length = entry.count < FIND_TEXT_MAXIMUM ? entry.count : FIND_TEXT_MAXIMUM;
        for (uint8_t i = 0; i < find.length; ++i)
            find.text[i] = small_letter(entry.chars[i]);
        find.found_line = static_cast<LineNumber>(viewer.view.top_line - 1);
    }
    find_next(viewer);
}

// From the line after the one found last to the end, then from line 1 on.
void find_next(Viewer& viewer) {
    FindState& find = viewer.find;
    if (find.length == 0) return;
    const LineIndex& index = viewer.index;
    const char* message = nullptr;
    if (!find_text(viewer, static_cast<LineNumber>(find.found_line + 1))) {
        if (!find_text(viewer, 1)) {
            show_failure(viewer, NOT_FOUND);
            return;
        }
        message = " Wrapped to line 1";
    }
    // The line found on the top row, as G puts it; a page that shows the
    // whole document stays.
    LineNumber top = 1;
    if (index.scrollable)
        top = find.found_line < index.last_page_line ? find.found_line : index.last_page_line;
    find.marked = true;
    go_to_line(viewer, top);
    find.marked = false;
    if (message != nullptr) show_failure(viewer, message);
}

}  // namespace selfdoc
