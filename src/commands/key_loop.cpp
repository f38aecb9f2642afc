#include "commands/command_support.h"
#include "commands/commands.h"
#include "view/navigation.h"
#include "viewer.h"

namespace selfdoc {

namespace {

// The pointer first: the two bytes share its alignment.
struct KeyCommand {
    void (*run)(Viewer&);
    uint8_t scan_code;
    bool needs_scrollable;
};

// Tested in this order; Esc comes first and ends the loop.
constexpr KeyCommand KEY_TABLE[] = {
    {print_document, scan::P, false}, {write_document, scan::W, false},
    {color_mode, scan::C, false},     {save_color, scan::S, false},
    {cycle_printer, scan::INSERT, false},
    {prompt_go_to, scan::G, true},    {page_down, scan::PAGE_DOWN, true},
    {page_up, scan::PAGE_UP, true},   {go_end, scan::END, true},
    {line_down, scan::DOWN, true},    {line_up, scan::UP, true},
    {go_home, scan::HOME, true},
};

}  // namespace

bool next_key(Viewer& viewer, uint8_t& scan_code) {
    if (!viewer.pc.read_key(scan_code)) {
        viewer.input_ended = true;
        return false;
    }
    if (viewer.message_shown) {
        viewer.message_shown = false;
        draw_status_row(viewer);
        draw_line_number(viewer);
    }
    return true;
}

void show_prompt(Viewer& viewer, uint16_t text, uint16_t end) {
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

void start_up(Viewer& viewer) {
    compute_doc_start(viewer);
    select_video_buffer(viewer);
    use_doc_color(viewer);
    hide_cursor(viewer);
    clear_screen(viewer);
    scan_document(viewer);
    draw_credit_row(viewer);
    clear_document_rows(viewer);
    draw_page(viewer, viewer.index.doc_start);
    draw_status_row(viewer);
    viewer.view.top_line = 1;
    draw_line_number(viewer);
    run_key_loop(viewer);
}

void run_key_loop(Viewer& viewer) {
    uint8_t key = 0;
    while (!viewer.input_ended && next_key(viewer, key)) {
        if (key == scan::ESC) {
            quit(viewer);
            return;
        }
        for (const KeyCommand& command : KEY_TABLE) {
            if (command.scan_code != key) continue;
            if (!command.needs_scrollable || viewer.index.scrollable) command.run(viewer);
            break;
        }
    }
}

void quit(Viewer& viewer) {
    clear_screen(viewer);
    show_cursor(viewer);
    set_cursor(viewer, 0, 0);
    viewer.pc.terminate(0);
}

}  // namespace selfdoc
