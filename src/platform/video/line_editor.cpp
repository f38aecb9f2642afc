#include "platform/video/line_editor.h"

#include "pc/scan_codes.h"

namespace selfdoc {

namespace {

// Characters an entry of `maximum` bytes (its CR included) takes, at most
// what its buffer holds before the CR.
uint8_t room_of(const LineInput& entry) {
    const int room = entry.maximum > 0 ? entry.maximum - 1 : 0;
    const int most = static_cast<int>(sizeof entry.chars) - 1;
    return static_cast<uint8_t>(room < most ? room : most);
}

}  // namespace

LineEditor::LineEditor(LineInput& entry, VideoBuffer& screen)
    : entry_(entry), screen_(screen), room_(room_of(entry)) {
    entry_.count = 0;
}

void LineEditor::erase_last() {
    --count_;
    const uint8_t column = static_cast<uint8_t>(screen_.cursor_column() - 1);
    screen_.set_character(screen_.cursor_row(), column, ' ');
    screen_.set_cursor_position(screen_.cursor_row(), column);
}

LineEditor::Result LineEditor::key(uint8_t character) {
    switch (character) {
        case key_char::ENTER:
            entry_.count = count_;
            entry_.chars[count_] = key_char::ENTER;
            return Result::finished;
        case key_char::BACKSPACE:
            if (count_ == 0) return Result::ignored;
            erase_last();
            return Result::typed;
        case key_char::ESC:
            // Esc on an empty entry ends it, so that a reader is never held
            // in a prompt.
            if (count_ == 0) return key(key_char::ENTER);
            while (count_ > 0) erase_last();
            return Result::typed;
        default:
            break;
    }
    if (character < 0x20) return Result::ignored;
    if (count_ >= room_ || screen_.cursor_row() >= VideoBuffer::ROWS ||
        screen_.cursor_column() >= VideoBuffer::COLUMNS)
        return Result::refused;
    entry_.chars[count_++] = character;
    screen_.set_character(screen_.cursor_row(), screen_.cursor_column(), character);
    screen_.set_cursor_position(screen_.cursor_row(),
                                static_cast<uint8_t>(screen_.cursor_column() + 1));
    return Result::typed;
}

}  // namespace selfdoc
