// The Windows console as the viewer uses it: a screen buffer of its own,
// made active so that the reader's console is left as it was, sized 80 x 25
// where the console allows; the keyboard's events; and the console given
// back on every way out: Esc, Ctrl-Break, a closing window and a crash.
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
    // after a change of the window's size, the whole screen. A window
    // smaller than 80 x 25 shows a one-line message instead until it is
    // large enough again; a larger one shows the screen at its top left.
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

private:
    void fit_window();
    void measure();
    void show_message();

    win32::HANDLE input_ = nullptr;
    win32::HANDLE original_ = nullptr;  // the reader's screen buffer
    win32::HANDLE buffer_ = nullptr;    // ours
    win32::DWORD input_mode_ = 0;
    bool open_ = false;

    // What the window shows of ours.
    win32::CHAR_INFO shown_[VideoBuffer::ROWS * VideoBuffer::COLUMNS];
    bool shown_valid_ = false;
    bool too_small_ = false;
    bool message_shown_ = false;
    int16_t left_ = 0, top_ = 0;  // where the window's top left corner is
    bool cursor_known_ = false;
    bool cursor_visible_ = false;
    win32::DWORD cursor_percent_ = 0;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;

    // The rest of a key event that repeats.
    ConsoleKey repeated_{};
    uint16_t repeats_left_ = 0;
};

}  // namespace selfdoc
