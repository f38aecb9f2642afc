// The page's text screen: the 80 x 25 cells (character, attribute) that the
// page's script draws, the cursor, and the DOS line entry typing into them.
#pragma once

#include <stdint.h>

#include "platform/pc_services.h"

namespace selfdoc::web {

class WebScreen {
public:
    static constexpr int ROWS = 25;
    static constexpr int COLUMNS = 80;
    static constexpr int SIZE = ROWS * COLUMNS * 2;

    WebScreen();

    // A cell at byte `offset` (row * 160 + column * 2) of either video
    // segment; other segments and offsets off the screen are ignored.
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute);
    // Spaces in `attribute` from (top, left) to (bottom, right), inclusive,
    // clamped to the screen.
    void blank(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);

    const uint8_t* cells() const { return cells_; }
    void set_character(int row, int column, uint8_t character) {
        cells_[row * COLUMNS * 2 + column * 2] = character;
    }

    void set_cursor_shape(uint8_t start_line) { cursor_visible_ = (start_line & 0x20) == 0; }
    void set_cursor_position(uint8_t row, uint8_t column) {
        cursor_row_ = row;
        cursor_column_ = column;
    }
    bool cursor_visible() const { return cursor_visible_; }
    uint8_t cursor_row() const { return cursor_row_; }
    uint8_t cursor_column() const { return cursor_column_; }

private:
    uint8_t cells_[SIZE];
    bool cursor_visible_ = true;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;
};

// The DOS buffered line entry over a WebScreen, fed character codes: 0Dh
// (Enter) ends it, 08h (Backspace) takes the last character back, 1Bh (Esc)
// takes them all back; other codes from 20h on are typed at the cursor in
// the attribute already there, unless the entry or the row is full.
class LineEditor {
public:
    enum class Result { typed, refused, ignored, finished };

    LineEditor(LineInput& entry, WebScreen& screen);
    Result key(uint8_t character);

private:
    void erase_last();

    LineInput& entry_;
    WebScreen& screen_;
    uint8_t room_;
    uint8_t count_ = 0;
};

}  // namespace selfdoc::web
