// The screen half of PcServices for every platform without firmware of its
// own: an 80 x 25 colour display whose cells and cursor are kept in a
// VideoBuffer. A platform derives from it and adds what differs: keys, the
// wait for a line, showing the screen, and how the program ends.
//
// Freestanding, like the core: the web page's module builds it without a C++
// library.
#pragma once

#include <stdint.h>

#include "pc/pc_services.h"
#include "platform/video/video_buffer.h"

namespace selfdoc {

class VideoPc : public PcServices {
public:
    VideoPc(FileServices& files, PrinterServices& printers) : PcServices(files, printers) {}

    const VideoBuffer& screen() const { return screen_; }

    // PcServices: an 80 x 25 colour display.
    uint16_t equipment_list() override { return EQUIPMENT_80X25_COLOR; }
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                    uint8_t attribute) override {
        screen_.write_cell(segment, offset, character, attribute);
    }
    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override {
        screen_.set_cursor_shape(start_line, end_line);
    }
    void set_cursor_position(uint8_t row, uint8_t column) override {
        screen_.set_cursor_position(row, column);
    }
    void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override {
        screen_.blank(attribute, top, left, bottom, right);
    }

protected:
    static constexpr uint16_t EQUIPMENT_80X25_COLOR = 0x0020;

    VideoBuffer screen_;
};

}  // namespace selfdoc
