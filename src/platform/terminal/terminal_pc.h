// PcServices on a terminal: the screen is the shared VideoPc; the keyboard
// and line entry are this platform's own; files and printers are the host's.
//
// Cells are kept in a VideoBuffer and sent to the terminal, where they
// changed, when the core waits for a key or a line, and before the first
// byte of a print job (so the print prompt shows while the bytes go out).
#pragma once

#include <cstdint>

#include "pc/pc_services.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"
#include "platform/video/video_pc.h"

namespace selfdoc {

class TerminalPc final : public VideoPc, private PrinterServices {
public:
    TerminalPc(Terminal& terminal, FileServices& files, PrinterServices& printers);

    // How the session ended: the code given to terminate, or 128 plus the
    // signal that ended it, or 129 when the terminal hung up, or 0 for Esc
    // while the terminal was too small.
    int exit_status() const;
    bool terminated() const { return terminated_; }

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
    bool next_key(Key& key);

    Terminal& terminal_;
    PrinterServices& printers_;
    KeyDecoder decoder_;
    bool job_open_[PRINTER_COUNT] = {};
    bool terminated_ = false;
    bool hung_up_ = false;
    bool ended_small_ = false;
    bool job_failed_ = false;
    uint8_t code_ = 0;
};

}  // namespace selfdoc
