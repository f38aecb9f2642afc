/*
 * Waits for keys and lines and passes print bytes on, showing the screen first so that what the
 * core drew is visible before anything blocks. Both read_key and read_line take their keys from
 * next_key, which presents the screen before each wait and turns the end of the session into
 * false. Esc in a window that is too small sets ended_small_, and from then on next_key returns
 * false without reading.
 */
#include "platform/windows/console_pc.h"

#include "pc/scan_codes.h"
#include "platform/video/line_editor.h"

namespace selfdoc {

// The base gets this object as its printers, so a job's bytes come through print_byte here before
// they reach `printers`.
ConsolePc::ConsolePc(Console& console, FileServices& files, PrinterServices& printers)
    : VideoPc(files, *this), console_(console), printers_(printers) {}

bool ConsolePc::next_key(ConsoleKey& key) {
    for (;;) {
        if (ended_small_) return false;
        console_.present(screen_);
        switch (console_.read(key)) {
            case Console::Input::key:
                if (!console_.too_small()) return true;
                // Nothing the reader cannot see acts; the message says that
                // Esc ends.
                if (key.scan_code == scan::ESC) ended_small_ = true;
                break;
            // Going round the loop presents the screen again at the new size.
            case Console::Input::resized: break;
            case Console::Input::ended: return false;
        }
    }
}

bool ConsolePc::read_key(uint8_t& scan_code) {
    ConsoleKey key;
    for (;;) {
        if (!next_key(key)) return false;
        // Keys the PC keyboard has no code for (characters typed on other
        // layouts) are not passed on.
        if (key.scan_code == 0) continue;
        scan_code = key.scan_code;
        return true;
    }
}

bool ConsolePc::read_line(LineInput& entry) {
    LineEditor editor(entry, screen_);
    ConsoleKey key;
    for (;;) {
        if (!next_key(key)) return false;
        switch (editor.key(key.character)) {
            case LineEditor::Result::finished: return true;
            case LineEditor::Result::refused: console_.bell(); break;
            case LineEditor::Result::typed:
            case LineEditor::Result::ignored: break;
        }
    }
}

PcError ConsolePc::print_byte(uint8_t printer, uint8_t byte) {
    // The flag makes the first byte of a job alone present the screen; end_print_job clears it for
    // the next job. A printer number past the array goes straight to the host's printers, which
    // answer for it.
    if (printer < PRINTER_COUNT && !job_open_[printer]) {
        job_open_[printer] = true;
        console_.present(screen_);
    }
    return printers_.print_byte(printer, byte);
}

PcError ConsolePc::end_print_job(uint8_t printer) {
    if (printer < PRINTER_COUNT) job_open_[printer] = false;
    return printers_.end_print_job(printer);
}

void ConsolePc::terminate(uint8_t code) {
    terminated_ = true;
    code_ = code;
}

}  // namespace selfdoc
