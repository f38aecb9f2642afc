/*
 * Shares the bottom screen row between the status bar, prompts and failure messages. A failure is
 * built from column 0: begin_failure sets the output cell, the add functions continue from it, and
 * end_failure fills the rest and sets message_shown. next_key reads that flag at the next key and
 * brings the status row back. End of input and termination both set viewer.stopped, which the key
 * loop tests.
 */
#include "commands/command_support.h"

#include "screen/text_screen.h"
#include "viewer.h"

namespace selfdoc {

bool next_key(Viewer& viewer, uint8_t& scan_code) {
    if (!viewer.pc.read_key(scan_code)) {
        viewer.stopped = true;
        return false;
    }
    // The key is still handed to the caller, so the press that clears a message also runs its own
    // command.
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
    begin_failure(viewer);
    add_failure_text(viewer, text);
    end_failure(viewer);
}

void begin_failure(Viewer& viewer) {
    hide_cursor(viewer);
    use_prompt_color(viewer);
    set_output_cell(viewer, STATUS_ROW, 0);
}

void add_failure_text(Viewer& viewer, const char* text) {
    for (; *text != 0; ++text) put_cell(viewer, static_cast<uint8_t>(*text));
}

void add_failure_bytes(Viewer& viewer, const uint8_t* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) put_cell(viewer, text[i]);
}

void add_failure_digit(Viewer& viewer, uint8_t value) {
    // One character is drawn: 3 gives '3', but 10 would give ':'.
    put_cell(viewer, static_cast<uint8_t>('0' + value));
}

void end_failure(Viewer& viewer) {
    while (viewer.screen.output_cell < cell_offset(SCREEN_ROWS, 0)) put_cell(viewer, ' ');
    use_doc_color(viewer);
    viewer.message_shown = true;
}

void end_failure(Viewer& viewer, PcError error) {
    add_failure_text(viewer, pc_error_text(error));
    end_failure(viewer);
}

void terminate(Viewer& viewer, uint8_t code) {
    viewer.pc.terminate(code);
    viewer.stopped = true;
}

}  // namespace selfdoc
