// The PC's text screen as a platform without firmware of its own keeps it:
// the 80 x 25 cells of the video buffer (character, attribute) and the
// cursor. Pure: showing it somewhere is the platform's business.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc_services.h"

namespace selfdoc {

// One cell of the video buffer.
struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

class VideoBuffer {
public:
    static constexpr int ROWS = 25;
    static constexpr int COLUMNS = 80;
    using Cells = std::array<Cell, ROWS * COLUMNS>;

    // A cell at byte `offset` (row * 160 + column * 2) of either video
    // segment, B000h or B800h. Other segments and offsets past the last cell
    // or not on a cell's start are not the screen and are ignored.
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute);
    // Spaces in `attribute` from (top, left) to (bottom, right), inclusive,
    // clamped to the screen.
    void blank(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);

    const Cell& cell(int row, int column) const { return cells_[row * COLUMNS + column]; }
    uint8_t character(int row, int column) const { return cell(row, column).character; }
    uint8_t attribute(int row, int column) const { return cell(row, column).attribute; }
    // Changes a cell's character and keeps its attribute.
    void set_character(int row, int column, uint8_t character) {
        cells_[row * COLUMNS + column].character = character;
    }
    const Cells& cells() const { return cells_; }

    // A start line with bit 5 set hides the cursor.
    void set_cursor_shape(uint8_t start_line, uint8_t end_line = CURSOR_NORMAL_END) {
        cursor_start_ = start_line;
        cursor_end_ = end_line;
    }
    void set_cursor_position(uint8_t row, uint8_t column) {
        cursor_row_ = row;
        cursor_column_ = column;
    }
    bool cursor_visible() const { return (cursor_start_ & 0x20) == 0; }
    uint8_t cursor_start() const { return cursor_start_; }
    uint8_t cursor_end() const { return cursor_end_; }
    uint8_t cursor_row() const { return cursor_row_; }
    uint8_t cursor_column() const { return cursor_column_; }

private:
    Cells cells_{};
    uint8_t cursor_start_ = CURSOR_NORMAL_START, cursor_end_ = CURSOR_NORMAL_END;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;
};

}  // namespace selfdoc
