/*
 * Draws the viewer's rows as character and colour cells in the video buffer, through viewer.pc.
 * The output cell and the current colour are shared state that callers set before drawing;
 * put_cell uses both and moves the cell on. draw_text_row makes a row out of such cells and
 * returns where the next line starts, which draw_page follows down the page. select_video_buffer
 * has to run before the first cell is written.
 */
#include "screen/text_screen.h"

#include "view/find_text.h"
#include "viewer.h"

namespace selfdoc {

namespace {

// 25 rows of 160 bytes, two for each cell: 4000.
constexpr uint16_t SCREEN_BYTES = SCREEN_ROWS * 160;
constexpr uint8_t LINE_NUMBER_PLACES = 5;

}  // namespace

void select_video_buffer(Viewer& viewer) {
    // Bits 4 and 5 of the equipment word give the initial video mode; both set means monochrome.
    const bool monochrome = (viewer.pc.equipment_list() & 0x30) == 0x30;
    viewer.screen.video_segment = monochrome ? VIDEO_SEGMENT_MONO : VIDEO_SEGMENT_COLOR;
}

void use_doc_color(Viewer& viewer) {
    viewer.settings.current_color() = viewer.settings.doc_color();
}

void use_bar_color(Viewer& viewer) {
    viewer.settings.current_color() = viewer.settings.bar_color();
}

void use_prompt_color(Viewer& viewer) {
    viewer.settings.current_color() = viewer.settings.prompt_color();
}

void set_output_cell(Viewer& viewer, uint8_t row, uint8_t column) {
    viewer.screen.output_cell = cell_offset(row, column);
}

void put_cell(Viewer& viewer, uint8_t character) {
    TextScreen& screen = viewer.screen;
    // Cells past the last one, at offset 3998, are dropped, and the output cell stays where it is.
    if (screen.output_cell >= SCREEN_BYTES) return;
    viewer.pc.write_cell(screen.video_segment, screen.output_cell, character,
                         viewer.settings.current_color());
    screen.output_cell = static_cast<uint16_t>(screen.output_cell + 2);
}

Position draw_text_row(Viewer& viewer, Position pos, Position end) {
    uint8_t column = 0;
    // Reset for each row, so marking left on by the row before does not carry over.
    viewer.find.marking = 0;
    for (; pos < end; ++pos) {
        if (viewer.at(pos) == CR) {
            // With the CR at 10 and `end` at 20 the result is 12; with `end` at 11 it is 11.
            if (++pos < end) ++pos;  // the byte after the CR, unlooked at
            break;
        }
        // A line longer than the row shows its first 80 characters.
        if (column < SCREEN_COLUMNS) {
            // Beyond column 80 the loop still runs on to the CR, so the returned position is the
            // next line's start and not the rest of this one.
            put_text_cell(viewer, pos);
            ++column;
        }
    }
    for (; column < SCREEN_COLUMNS; ++column) put_cell(viewer, ' ');
    return pos;
}

void draw_page(Viewer& viewer, Position pos) {
    set_output_cell(viewer, 1, 0);
    const LineNumber rows = viewer.index.scrollable ? PAGE_ROWS : viewer.index.line_count;
    viewer.view.top_pos = pos;
    // Each row starts where the last one stopped. Once doc_end is reached, the remaining rows come
    // out as spaces.
    for (LineNumber row = 0; row < rows; ++row)
        pos = draw_text_row(viewer, pos, viewer.index.doc_end);
    viewer.view.after_page_pos = pos;
}

void draw_credit_row(Viewer& viewer) {
    const bool blank = viewer.settings.no_credit_flag() == 1;
    // Only the value 1 selects the blank line; any other shows the credit.
    const Position text = memory_position(blank ? image_offset::BLANK_CREDIT_LINE
                                                : image_offset::CREDIT_LINE);
    const Position end = memory_position(blank ? image_offset::BLANK_CREDIT_LINE + 81
                                               : image_offset::STATUS_LINE);
    use_bar_color(viewer);
    set_output_cell(viewer, 0, 0);
    draw_text_row(viewer, text, end);
    use_doc_color(viewer);
}

void draw_status_row(Viewer& viewer) {
    const uint16_t saved = viewer.screen.output_cell;
    use_bar_color(viewer);
    set_output_cell(viewer, STATUS_ROW, 0);
    draw_text_row(viewer, memory_position(image_offset::STATUS_LINE),
                  memory_position(image_offset::PRINT_PROMPT));
    // The colour before the call is not restored: a caller drawing in the prompt colour must
    // choose it again.
    use_doc_color(viewer);
    viewer.screen.output_cell = saved;
}

void draw_line_number(Viewer& viewer) {
    uint8_t places[LINE_NUMBER_PLACES];
    LineNumber value = viewer.view.top_line;
    for (int i = LINE_NUMBER_PLACES - 1; i >= 0; --i) {
        // Digits are filled from the right: 120 gives two spaces and 120. The last place always
        // gets a digit, so 0 shows as 0 and not as an empty field.
        if (value != 0 || i == LINE_NUMBER_PLACES - 1) {
            places[i] = static_cast<uint8_t>('0' + value % 10);
            value = static_cast<LineNumber>(value / 10);
        } else {
            places[i] = ' ';
        }
    }
    const uint16_t saved = viewer.screen.output_cell;
    use_bar_color(viewer);
    // Row 24, column 75 is offset 3990, so the five places end exactly at the screen's last cell.
    set_output_cell(viewer, STATUS_ROW, LINE_NUMBER_COLUMN);
    for (uint8_t place : places) put_cell(viewer, place);
    use_doc_color(viewer);
    viewer.screen.output_cell = saved;
}

void clear_screen(Viewer& viewer) {
    // Uses the fixed blank colour, not the one in the settings, and leaves the output cell alone.
    viewer.pc.blank_window(BLANK_SCREEN_COLOR, 0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
}

void clear_document_rows(Viewer& viewer) {
    viewer.pc.blank_window(viewer.settings.current_color(), 1, 0, PAGE_ROWS, SCREEN_COLUMNS);
}

void hide_cursor(Viewer& viewer) { viewer.pc.set_cursor_shape(CURSOR_HIDDEN_START, 0x00); }

void show_cursor(Viewer& viewer) {
    viewer.pc.set_cursor_shape(CURSOR_NORMAL_START, CURSOR_NORMAL_END);
}

void set_cursor(Viewer& viewer, uint8_t row, uint8_t column) {
    viewer.pc.set_cursor_position(row, column);
}

}  // namespace selfdoc
