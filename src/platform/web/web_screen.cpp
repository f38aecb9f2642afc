/*
 * Keeps a text screen in memory as pairs of bytes, character then attribute, and edits one line of
 * input directly on it. The editor stores each accepted character in the caller's entry and on the
 * screen at the cursor, which it then moves on. The entry's count stays 0 until Enter, so the
 * caller has no finished line before then.
 */
#include "platform/web/web_screen.h"

namespace selfdoc::web {

WebScreen::WebScreen() {
    for (int cell = 0; cell < SIZE; cell += 2) {
        cells_[cell] = ' ';
        cells_[cell + 1] = 0x07;
    }
}

void WebScreen::write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                           uint8_t attribute) {
    if (segment != VIDEO_SEGMENT_MONO && segment != VIDEO_SEGMENT_COLOR) return;
    // Attribute bytes sit at odd offsets, so only even ones name a cell: 162 is row 1, column 1,
    // and 3998 is the last.
    if (offset >= SIZE || offset % 2 != 0) return;
    cells_[offset] = character;
    cells_[offset + 1] = attribute;
}

void WebScreen::blank(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
    // Only the far edges need clamping: a top or left beyond them leaves the loops empty.
    const int last_row = bottom < ROWS ? bottom : ROWS - 1;
    const int last_column = right < COLUMNS ? right : COLUMNS - 1;
    for (int row = top; row <= last_row; ++row)
        for (int column = left; column <= last_column; ++column) {
            cells_[row * COLUMNS * 2 + column * 2] = ' ';
            cells_[row * COLUMNS * 2 + column * 2 + 1] = attribute;
        }
}

LineEditor::LineEditor(LineInput& entry, WebScreen& screen)
    : entry_(entry), screen_(screen) {
    // One place is kept for the closing 0Dh: a maximum of 16 allows at most 15 typed characters,
    // and 0 or 1 allows none.
    const int room = entry.maximum > 0 ? entry.maximum - 1 : 0;
    const int most = static_cast<int>(sizeof entry.chars) - 1;
    room_ = static_cast<uint8_t>(room < most ? room : most);
    entry_.count = 0;
}

// Needs count_ above 0, which key() checks first. Stepping back within the row is enough, since
// typing never wraps to the next one.
void LineEditor::erase_last() {
    --count_;
    const uint8_t column = static_cast<uint8_t>(screen_.cursor_column() - 1);
    screen_.set_character(screen_.cursor_row(), column, ' ');
    screen_.set_cursor_position(screen_.cursor_row(), column);
}

LineEditor::Result LineEditor::key(uint8_t character) {
    switch (character) {
        case 0x0D:
            entry_.count = count_;
            // Fits even in a full entry, as count_ never passes room_; the count leaves the 0Dh
            // out.
            entry_.chars[count_] = 0x0D;
            return Result::finished;
        case 0x08:
            if (count_ == 0) return Result::ignored;
            erase_last();
            return Result::typed;
        case 0x1B:
            if (count_ == 0) return Result::ignored;
            while (count_ > 0) erase_last();
            return Result::typed;
        default:
            break;
    }
    if (character < 0x20) return Result::ignored;
    // Typing in column 79 leaves the cursor at 80, off the screen, so the next character is
    // refused here.
    if (count_ >= room_ || screen_.cursor_row() >= WebScreen::ROWS ||
        screen_.cursor_column() >= WebScreen::COLUMNS)
        return Result::refused;
    entry_.chars[count_++] = character;
    screen_.set_character(screen_.cursor_row(), screen_.cursor_column(), character);
    screen_.set_cursor_position(screen_.cursor_row(),
                                static_cast<uint8_t>(screen_.cursor_column() + 1));
    return Result::typed;
}

}  // namespace selfdoc::web
