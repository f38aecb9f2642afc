// The Windows console as the viewer uses it: a screen buffer of its own,
// made active so that the reader's console is left as it was, sized 80 x 25
// where the console allows; the keyboard's events; and the console given
// back on every way out: Esc, Ctrl-Break, a closing window and a crash.
//
// Cells whose attribute has bit 7 set blink as on a PC: while the console
// waits for a key, their characters are drawn in their background colour
// every other half period of the PC's blink (about 1.9 times a second), and
// only those cells are drawn again; with no such cell on the screen the wait
// has no time-out. The console's own bright-background bit is never used.
#pragma once

#include <stdint.h>

#include "platform/video/video_buffer.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/win32.h"

namespace selfdoc {

class Console {
public:
    Console() = default;
    ~Console() { restore(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Takes over the console of standard input and output. False when
    // there is none to take: the console is as it was.
    bool open();
    // Gives the reader's screen buffer and input modes back. Does nothing
    // when not open.
    void restore();

    // Shows what changed in `screen` since the last call, and the cursor;
    // after a change of the window's size, the whole screen. A window of 24
    // rows shows rows 1 to 24 of the screen (the credit row is left out); a
    // window smaller than 80 x 24 shows a message with both sizes instead
    // until it is large enough again; a larger one shows the screen at its
    // top left.
    void present(const VideoBuffer& screen);
    void bell();

    enum class Input {
        key,      // `key` holds the next key
        resized,  // the window changed its size: present the screen again
        ended,    // no key will come: the input is gone or the session ends
    };
    // Waits for the next key press.
    Input read(ConsoleKey& key);

    // The Ctrl-Break, Ctrl-C or close event that asked the session to end.
    bool ending() const;
    // The window cannot show the screen: only Esc acts.
    bool too_small() const { return open_ && too_small_; }

    // Half a period of the PC's blink, in milliseconds.
    static constexpr win32::DWORD BLINK_HALF_PERIOD_MS = 267;

private:
    void fit_window();
    void measure();
    void show_message();
    win32::CHAR_INFO cell_of(uint8_t character, uint8_t attribute) const;
    // Draws the blinking cells in the other half of the blink.
    void blink();
    // How long the key wait may last: until the next change of the blink.
    win32::DWORD wait_ms();

    win32::HANDLE input_ = nullptr;
    win32::HANDLE original_ = nullptr;  // the reader's screen buffer
    win32::HANDLE buffer_ = nullptr;    // ours
    win32::DWORD input_mode_ = 0;
    bool open_ = false;

    // What the window shows of ours, and the attributes it was given.
    win32::CHAR_INFO shown_[VideoBuffer::ROWS * VideoBuffer::COLUMNS];
    uint8_t attributes_[VideoBuffer::ROWS * VideoBuffer::COLUMNS];
    bool shown_valid_ = false;
    bool too_small_ = false;
    bool message_shown_ = false;
    int16_t left_ = 0, top_ = 0;  // where the window's top left corner is
    int16_t width_ = 0, height_ = 0;
    int first_row_ = 0;  // the screen's row at the window's top: 1 in 24 rows

    // The blink: the cells shown with bit 7, and which half of the blink
    // they are in (off: drawn in their background colour).
    int blinking_ = 0;
    bool blink_off_ = false;
    uint64_t next_blink_ = 0;
    bool cursor_known_ = false;
    bool cursor_visible_ = false;
    win32::DWORD cursor_percent_ = 0;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;

    // The rest of a key event that repeats.
    ConsoleKey repeated_{};
    uint16_t repeats_left_ = 0;
};

}  // namespace selfdoc
