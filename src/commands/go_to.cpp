#include "commands/command_support.h"
#include "commands/commands.h"
#include "view/navigation.h"
#include "viewer.h"

namespace selfdoc {

namespace {

constexpr uint8_t NUMBER_ENTRY_MAXIMUM = 5;  // four digits and the CR

// The typed characters as a number; 0, which no line carries, when any of
// them is not a digit. A product of more than 16 bits gives 65535.
uint16_t parse_line_number(const Viewer& viewer) {
    const LineInput& entry = viewer.number_entry;
    uint16_t value = 0;
    for (uint8_t i = 0; i < entry.count && i < sizeof(entry.chars); ++i) {
        const uint8_t character = entry.chars[i];
        if (character < '0' || character > '9') return 0;
        const uint32_t product = static_cast<uint32_t>(value) * 10;
        if (product > 0xFFFF) return 0xFFFF;
        value = static_cast<uint16_t>(product + (character - '0'));
    }
    return value;
}

}  // namespace

void prompt_go_to(Viewer& viewer) {
    show_cursor(viewer);
    set_cursor(viewer, STATUS_ROW, LINE_NUMBER_COLUMN);
    viewer.number_entry.maximum = NUMBER_ENTRY_MAXIMUM;
    if (!viewer.pc.read_line(viewer.number_entry)) {
        viewer.stopped = true;
        return;
    }
    const uint16_t target = viewer.number_entry.count == 0 ? 0 : parse_line_number(viewer);
    if (target == 0 || target > viewer.index.last_page_line) {
        end_prompt(viewer);
        return;
    }
    hide_cursor(viewer);
    go_to_line(viewer, target);
}

}  // namespace selfdoc
