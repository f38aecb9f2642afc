/*
 * Changes the cells of the text screen, dropping single-cell writes that miss it and cutting
 * rectangles to its edges.
 */
#include "platform/video/video_buffer.h"

#include <algorithm>

namespace selfdoc {

void VideoBuffer::write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                             uint8_t attribute) {
    if (segment != VIDEO_SEGMENT_MONO && segment != VIDEO_SEGMENT_COLOR) return;
    if (offset >= ROWS * COLUMNS * 2 || offset % 2 != 0) return;
    // Two bytes a cell: offset 162 is index 81, row 1, column 1.
    cells_[offset / 2] = {character, attribute};
}

void VideoBuffer::blank(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) {
    // A rectangle whose top or left lies past these limits changes nothing.
    const int last_row = std::min<int>(bottom, ROWS - 1);
    const int last_column = std::min<int>(right, COLUMNS - 1);
    for (int row = top; row <= last_row; ++row)
        for (int column = left; column <= last_column; ++column)
            cells_[row * COLUMNS + column] = {' ', attribute};
}

}  // namespace selfdoc
