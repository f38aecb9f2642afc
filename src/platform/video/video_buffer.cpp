#include "platform/terminal/video_buffer.h"

#include <algorithm>

namespace selfdoc {

VideoBuffer::VideoBuffer() {
    for (int cell = 0; cell < SIZE; cell += 2) {
        cells_[cell] = ' ';
        cells_[cell + 1] = 0x07;
    }
}

void VideoBuffer::write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                             uint8_t attribute) {
    if (segment != VIDEO_SEGMENT_MONO && segment != VIDEO_SEGMENT_COLOR) return;
    if (offset >= SIZE || offset % 2 != 0) return;
    cells_[offset] = character;
    cells_[offset + 1] = attribute;
}

void VideoBuffer::blank(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) {
    const int last_row = std::min<int>(bottom, ROWS - 1);
    const int last_column = std::min<int>(right, COLUMNS - 1);
    for (int row = top; row <= last_row; ++row)
        for (int column = left; column <= last_column; ++column) {
            cells_[index(row, column)] = ' ';
            cells_[index(row, column) + 1] = attribute;
        }
}

LineEditor::LineEditor(LineInput& entry, VideoBuffer& screen)
    : entry_(entry),
      screen_(screen),
      room_(static_cast<uint8_t>(
          std::min<int>(entry.maximum > 0 ? entry.maximum - 1 : 0, sizeof entry.chars - 1))) {
    entry_.count = 0;
}

void LineEditor::erase_last() {
    --count_;
    const uint8_t column = static_cast<uint8_t>(screen_.cursor_column() - 1);
    screen_.set_character(screen_.cursor_row(), column, ' ');
    screen_.set_cursor_position(screen_.cursor_row(), column);
}

LineEditor::Result LineEditor::key(const Key& key) {
    switch (key.character) {
        case 0x0D:
            entry_.count = count_;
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
    if (key.character < 0x20) return Result::ignored;
    if (count_ >= room_ || screen_.cursor_row() >= VideoBuffer::ROWS ||
        screen_.cursor_column() >= VideoBuffer::COLUMNS)
        return Result::refused;
    entry_.chars[count_++] = key.character;
    screen_.set_character(screen_.cursor_row(), screen_.cursor_column(), key.character);
    screen_.set_cursor_position(screen_.cursor_row(),
                                static_cast<uint8_t>(screen_.cursor_column() + 1));
    return Result::typed;
}

}  // namespace selfdoc
