// PcServices on the Windows console: the screen is the shared VideoPc; the
// keyboard and line entry are this platform's own; files and printers are
// handed on.
//
// Cells are kept in a VideoBuffer and shown in the console, where they
// changed, when the core waits for a key or a line, and before the first
// byte of a print job (so the print prompt shows while the bytes go out).
#pragma once

#include <stdint.h>

#include "pc/file_services.h"
#include "pc/printer_services.h"
#include "pc/pc_services.h"
#include "platform/video/video_pc.h"
#include "platform/windows/console.h"

namespace selfdoc {

class ConsolePc final : public VideoPc, private PrinterServices {
public:
    ConsolePc(Console& console, FileServices& files, PrinterServices& printers);

    bool terminated() const { return terminated_; }
    // Esc ended the session while the window was too small to show it.
    bool ended_small() const { return ended_small_; }
    uint8_t code() const { return code_; }

    // PcServices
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
    bool job_open_[PRINTER_COUNT] = {};
    bool terminated_ = false;
    bool ended_small_ = false;
    uint8_t code_ = 0;
};

}  // namespace selfdoc
