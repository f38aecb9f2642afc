// PcServices on the Windows console: the video buffer, cursor, keyboard and
// line entry are this platform's own; files and printers are handed on.
//
// Cells are kept in a VideoBuffer and shown in the console, where they
// changed, when the core waits for a key or a line, and before the first
// byte of a print job (so the print prompt shows while the bytes go out).
#pragma once

#include <stdint.h>

#include "pc/file_services.h"
#include "pc/printer_services.h"
#include "pc/pc_services.h"
#include "platform/video/line_editor.h"
#include "platform/video/video_buffer.h"
#include "platform/windows/console.h"

namespace selfdoc {

class ConsolePc final : public PcServices, private PrinterServices {
public:
    ConsolePc(Console& console, FileServices& files, PrinterServices& printers);

    bool terminated() const { return terminated_; }
    uint8_t code() const { return code_; }
    const VideoBuffer& screen() const { return screen_; }

    // PcServices
    uint16_t equipment_list() override;
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                    uint8_t attribute) override;
    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override;
    void set_cursor_position(uint8_t row, uint8_t column) override;
    void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override;
    bool read_key(uint8_t& scan_code) override;
    bool read_line(LineInput& entry) override;
    void terminate(uint8_t code) override;

private:
    // The host's printers, with the screen shown before a job's first byte.
    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;

    // Shows the screen and waits for the next key; false once the session
    // ends.
    bool next_key(ConsoleKey& key);

    Console& console_;
    PrinterServices& printers_;
    VideoBuffer screen_;
    bool job_open_[PRINTER_COUNT] = {};
    bool terminated_ = false;
    uint8_t code_ = 0;
};

}  // namespace selfdoc
