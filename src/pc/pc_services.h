// The services of the PC that the viewer core calls: the firmware's equipment
// word, cursor, window blanking and keyboard calls, the text video buffer,
// the DOS line entry and termination calls, and the file and printer calls of
// FileServices and PrinterServices.
//
// The core reaches the world only through this interface. A platform (a real
// terminal, the in-memory one of the tests, a real PC) implements it; the
// file and printer services may be its own or a host system's. Rows and
// columns are 0-based; the screen is 80 columns by 25 rows.
#pragma once

#include <stdint.h>

#include "pc/file_services.h"
#include "pc/pc_error.h"
#include "pc/printer_services.h"

namespace selfdoc {

// The buffer of the buffered line entry: `maximum` is the most bytes the
// entry holds including its closing CR; the platform stores the count of
// characters typed (without the CR) in `count`, then the characters and a CR
// in `chars`. This is the memory layout the DOS call works on. The longest
// entry, the find text's, holds 30 characters.
struct LineInput {
    uint8_t maximum;
    uint8_t count;
    uint8_t chars[31];
};

// Video buffer segments; the platform is told which one the core chose.
constexpr uint16_t VIDEO_SEGMENT_MONO = 0xB000;
constexpr uint16_t VIDEO_SEGMENT_COLOR = 0xB800;

// Cursor shapes (start line, end line).
constexpr uint8_t CURSOR_HIDDEN_START = 0x20;
constexpr uint8_t CURSOR_NORMAL_START = 0x06;
constexpr uint8_t CURSOR_NORMAL_END = 0x07;

class PcServices {
public:
    constexpr PcServices(FileServices& file_services, PrinterServices& printer_services)
        : files(file_services), printers(printer_services) {}

    FileServices& files;
    PrinterServices& printers;

    // The firmware's equipment word; bits 4 and 5 both set mean an 80 x 25
    // monochrome display.
    virtual uint16_t equipment_list() = 0;

    // Writes one cell of the text video buffer at byte `offset` (row r,
    // column c is at r * 160 + c * 2; offsets 0 to 3998) of `segment`. The
    // cell shows on the screen at once, as far as the user can tell.
    virtual void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                            uint8_t attribute) = 0;

    // Cursor shape: a start line with bit 5 set hides the cursor.
    virtual void set_cursor_shape(uint8_t start_line, uint8_t end_line) = 0;
    virtual void set_cursor_position(uint8_t row, uint8_t column) = 0;

    // Fills the window from (top, left) to (bottom, right), both inclusive,
    // with spaces in `attribute`. Edges past the screen are clamped to it.
    virtual void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                              uint8_t right) = 0;

    // Waits for a key and gives its scan code. Returns false when no key will
    // ever come (input closed, the session is being ended); the core then
    // stops at once without drawing anything more.
    virtual bool read_key(uint8_t& scan_code) = 0;

    // Buffered line entry into `entry`, whose `maximum` is set by the caller:
    // echoes at the cursor in the attribute already in those cells,
    // Backspace edits, Esc clears what was typed and ends an empty entry as
    // Enter does, a character beyond the maximum is refused, Enter ends.
    // Returns false like `read_key`.
    virtual bool read_line(LineInput& entry) = 0;

    // Ends the program with `code`. A platform that cannot end the program
    // from here records the code and returns; the key loop then ends and the
    // core returns.
    virtual void terminate(uint8_t code) = 0;

protected:
    ~PcServices() = default;
};

} // namespace selfdoc
