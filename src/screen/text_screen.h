// The text screen: cells of character and colour written straight into the
// video buffer, the drawing colour, the cursor, and the view of the document.
//
// Row 0 is the credit row, rows 1 to 23 the document rows, row 24 the status
// row, which the prompts borrow. Positions are memory offsets of the image.
#pragma once

#include <stdint.h>

#include "core_width.h"

namespace selfdoc {

struct Viewer;

constexpr uint8_t SCREEN_COLUMNS = 80;
constexpr uint8_t SCREEN_ROWS = 25;
constexpr uint8_t STATUS_ROW = 24;
constexpr uint8_t LINE_NUMBER_COLUMN = 75;
constexpr uint8_t BLANK_SCREEN_COLOR = 0x07;

constexpr uint16_t cell_offset(uint8_t row, uint8_t column) {
    return static_cast<uint16_t>(row * 160 + column * 2);
}

struct TextScreen {
    uint16_t video_segment = 0;  // B000h (monochrome) or B800h
    uint16_t output_cell = 0;    // byte offset of the next put_cell
};

// What the document rows show.
struct ViewState {
    Position top_pos = 0;         // start of the line on row 1
    Position after_page_pos = 0;  // position after the last row drawn
    LineNumber top_line = 1;      // the number in the status row's Ln field
};

void select_video_buffer(Viewer& viewer);
void use_doc_color(Viewer& viewer);
void use_bar_color(Viewer& viewer);
void use_prompt_color(Viewer& viewer);
void set_output_cell(Viewer& viewer, uint8_t row, uint8_t column);

// Writes `character` in current_color at the output cell and advances it.
void put_cell(Viewer& viewer, uint8_t character);

// Draws the CR-terminated text at `pos` as exactly 80 cells from the output
// cell: the first 80 characters, then spaces. Reads nothing at or past
// `end`; a text that reaches `end` without a CR ends there. Returns the
// position after the byte that follows the CR (at most `end`).
Position draw_text_row(Viewer& viewer, Position pos, Position end);

// Draws the document rows from the line at `pos`; sets top_pos and
// after_page_pos.
void draw_page(Viewer& viewer, Position pos);

void draw_credit_row(Viewer& viewer);
// Draws row 24 from status_line; the output cell stays as it was.
void draw_status_row(Viewer& viewer);
// Draws top_line right-aligned into columns 75 to 79 of row 24.
void draw_line_number(Viewer& viewer);

void clear_screen(Viewer& viewer);
void clear_document_rows(Viewer& viewer);
void hide_cursor(Viewer& viewer);
void show_cursor(Viewer& viewer);
void set_cursor(Viewer& viewer, uint8_t row, uint8_t column);

}  // namespace selfdoc
