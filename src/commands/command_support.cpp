#include "commands/command_support.h"

#include "screen/text_screen.h"
#include "viewer.h"

namespace selfdoc {

bool next_key(Viewer& viewer, uint8_t& scan_code) {
    if (!viewer.pc.read_key(scan_code)) {
        viewer.stopped = true;
        return false;
    }
    if (viewer.message_shown) {
        viewer.message_shown = false;
        draw_status_row(viewer);
        draw_line_number(viewer);
    }
    return true;
}

void show_prompt(Viewer& viewer, Position text, Position end) {
    constexpr uint8_t ENTRY_COLUMN = 32;  // one blank cell after the prompt's arrow
    show_cursor(viewer);
    set_output_cell(viewer, STATUS_ROW, 0);
    use_prompt_color(viewer);
    draw_text_row(viewer, text, end);
    use_bar_color(viewer);
    set_cursor(viewer, STATUS_ROW, ENTRY_COLUMN);
}

void end_prompt(Viewer& viewer) {
    draw_status_row(viewer);
    draw_line_number(viewer);
    hide_cursor(viewer);
}

void show_failure(Viewer& viewer, const char* text) {
    hide_cursor(viewer);
    draw_message_row(viewer, text);
    viewer.message_shown = true;
}

void terminate(Viewer& viewer, uint8_t code) {
    viewer.pc.terminate(code);
    viewer.stopped = true;
}

Message& Message::add(const char* text) {
    for (; *text != 0 && length_ < 80; ++text) text_[length_++] = *text;
    text_[length_] = 0;
    return *this;
}

Message& Message::add(const uint8_t* text, uint16_t length) {
    for (uint16_t i = 0; i < length && length_ < 80; ++i)
        text_[length_++] = static_cast<char>(text[i]);
    text_[length_] = 0;
    return *this;
}

Message& Message::add_digit(uint8_t value) {
    const char digit[2] = {static_cast<char>('0' + value % 10), 0};
    return add(digit);
}

}  // namespace selfdoc
