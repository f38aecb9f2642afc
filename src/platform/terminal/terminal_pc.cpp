#include "platform/terminal/terminal_pc.h"

#include <time.h>

#include <csignal>

#include "platform/video/line_editor.h"

namespace selfdoc {

namespace {

uint64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace

TerminalPc::TerminalPc(Terminal& terminal, FileServices& files, PrinterServices& printers)
    : VideoPc(files, *this), terminal_(terminal), printers_(printers) {
    terminal_.add_key_strings(decoder_);
}

int TerminalPc::exit_status() const {
    if (terminated_) return code_;
    if (ended_small_) return 0;
    if (const int signal = terminal_.ending_signal(); signal != 0) return 128 + signal;
    if (hung_up_) return 128 + SIGHUP;
    return 0;
}

bool TerminalPc::next_key(Key& key) {
    for (;;) {
        if (terminal_.ending_signal() != 0 || hung_up_ || ended_small_) return false;
        if (decoder_.next(key)) {
            if (terminal_.signal_key(key.character)) continue;
            if (!terminal_.too_small()) return true;
            // Nothing the user cannot see acts; the message says that Esc ends.
            if (key.scan_code == scan::ESC) ended_small_ = true;
            continue;
        }
        if (decoder_.take_kitty_answer()) terminal_.enable_kitty_keyboard();
        terminal_.present(screen_);

        uint8_t bytes[256];
        size_t got = 0;
        switch (terminal_.read(bytes, sizeof bytes, got, decoder_.wait_ms(now_ms()))) {
            case Terminal::Input::bytes:
                decoder_.feed(bytes, got, now_ms());
                break;
            case Terminal::Input::timeout:
                decoder_.advance(now_ms());
                break;
            case Terminal::Input::woken:
                break;
            case Terminal::Input::ended:
                hung_up_ = true;
                return false;
        }
    }
}

bool TerminalPc::read_key(uint8_t& scan_code) {
    Key key;
    for (;;) {
        if (!next_key(key)) return false;
        // Keys the PC keyboard has no code for (characters typed on other
        // layouts) are not passed on.
        if (key.scan_code == 0) continue;
        scan_code = key.scan_code;
        return true;
    }
}

bool TerminalPc::read_line(LineInput& entry) {
    LineEditor editor(entry, screen_);
    Key key;
    for (;;) {
        if (!next_key(key)) return false;
        if (key.no_glyph) {
            terminal_.bell();
            continue;
        }
        switch (editor.key(key.character)) {
            case LineEditor::Result::finished: return true;
            case LineEditor::Result::refused: terminal_.bell(); break;
            case LineEditor::Result::typed:
            case LineEditor::Result::ignored: break;
        }
    }
}

// While a job is under way the screen stands still and the print service
// may keep the program waiting: an ending signal acts at once then. Keys
// typed meanwhile are dropped when the print failed, so that the message is
// seen before any key acts.
PcError TerminalPc::print_byte(uint8_t printer, uint8_t byte) {
    if (printer < PRINTER_COUNT && !job_open_[printer]) {
        job_open_[printer] = true;
        job_failed_ = false;
        terminal_.present(screen_);
        terminal_.wait_elsewhere(true);
    }
    const PcError error = printers_.print_byte(printer, byte);
    if (error != PcError::none) job_failed_ = true;
    return error;
}

PcError TerminalPc::end_print_job(uint8_t printer) {
    if (printer < PRINTER_COUNT) job_open_[printer] = false;
    const PcError error = printers_.end_print_job(printer);
    terminal_.wait_elsewhere(false);
    if (error != PcError::none || job_failed_) {
        terminal_.drop_typed_keys();
        decoder_.clear();
    }
    job_failed_ = false;
    return error;
}

void TerminalPc::terminate(uint8_t code) {
    terminated_ = true;
    code_ = code;
}

}  // namespace selfdoc
