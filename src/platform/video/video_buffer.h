// The PC's text screen as the terminal platform keeps it: the 80 x 25 cells
// of the video buffer (character, attribute), the cursor, and the DOS line
// entry that types into them. Pure: drawing it on a terminal is elsewhere.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc_services.h"
#include "platform/terminal/key_decoder.h"

namespace selfdoc {

class VideoBuffer {
public:
    static constexpr int ROWS = 25;
    static constexpr int COLUMNS = 80;
    static constexpr int SIZE = ROWS * COLUMNS * 2;

    VideoBuffer();

    // A cell at byte `offset` (row * 160 + column * 2) of either video
    // segment, B000h or B800h. Other segments and offsets past the last cell
    // or not on a cell's start are not the screen and are ignored.
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute);
    // Spaces in `attribute` from (top, left) to (bottom, right), inclusive,
    // clamped to the screen.
    void blank(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);

    uint8_t character(int row, int column) const { return cells_[index(row, column)]; }
    uint8_t attribute(int row, int column) const { return cells_[index(row, column) + 1]; }
    // Changes a cell's character and keeps its attribute.
    void set_character(int row, int column, uint8_t character) {
        cells_[index(row, column)] = character;
    }
    const std::array<uint8_t, SIZE>& cells() const { return cells_; }

    void set_cursor_shape(uint8_t start_line) { cursor_visible_ = (start_line & 0x20) == 0; }
    void set_cursor_position(uint8_t row, uint8_t column) {
        cursor_row_ = row;
        cursor_column_ = column;
    }
    bool cursor_visible() const { return cursor_visible_; }
    uint8_t cursor_row() const { return cursor_row_; }
    uint8_t cursor_column() const { return cursor_column_; }

private:
    static int index(int row, int column) { return row * COLUMNS * 2 + column * 2; }

    std::array<uint8_t, SIZE> cells_{};
    bool cursor_visible_ = true;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;
};

// The DOS buffered line entry over a VideoBuffer: characters are echoed at
// the cursor in the attribute already in those cells, Backspace takes the
// last one back, Esc takes all back, Enter ends. A character beyond the
// entry's room, or past the end of the row, is refused.
class LineEditor {
public:
    enum class Result {
        typed,     // a character was added or taken back
        refused,   // the character did not fit: ring the bell
        ignored,   // a key that does nothing here
        finished,  // Enter: `entry` holds the count, the characters and a CR
    };

    // Starts an entry at the screen's cursor.
    LineEditor(LineInput& entry, VideoBuffer& screen);

    Result key(const Key& key);

private:
    void erase_last();

    LineInput& entry_;
    VideoBuffer& screen_;
    uint8_t room_;  // characters the entry takes before its CR
    uint8_t count_ = 0;
};

}  // namespace selfdoc
