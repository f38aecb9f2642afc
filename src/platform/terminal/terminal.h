// The terminal on standard input and output, described by terminfo: the
// alternate screen showing a VideoBuffer at its top left, the keyboard's
// bytes, the bell, resizes and the signals that end the session.
//
// While open, the terminal is in raw mode with the keypad transmitting, the
// cursor in the underline shape where the terminal can set it, and the kitty
// keyboard protocol on where the terminal offers it. `restore` (also run by
// the destructor, by SIGTERM, SIGHUP, SIGINT and SIGQUIT through the reading
// loop, and by the crash signals directly) undoes all of it. Only one
// Terminal may be open at a time in a process.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal/cell_style.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/video/video_buffer.h"

namespace selfdoc {

class Terminal {
public:
    Terminal() = default;
    ~Terminal() { restore(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes over the terminal. On failure `error` says why, and the
    // terminal is as it was.
    bool open(std::string& error);
    // Gives the terminal back as it was found. Does nothing when not open.
    void restore();

    // Sends what changed in `screen` since the last call, and the cursor;
    // after a resize the whole screen. A terminal smaller than 80 x 25 shows
    // a one-line message instead until it is large enough again.
    void present(const VideoBuffer& screen);
    void bell();

    // Asks for the kitty keyboard protocol once the terminal has said that
    // it knows it.
    void enable_kitty_keyboard();

    // The terminal's own key strings, from its terminfo entry.
    void add_key_strings(KeyDecoder& decoder) const;

    enum class Input {
        bytes,    // `got` bytes were read
        timeout,  // nothing came within the time
        woken,    // a resize or a signal came first
        ended,    // no more input: the terminal hung up
    };
    // Waits at most `timeout_ms` (-1 without limit) for keyboard bytes.
    Input read(uint8_t* buffer, size_t size, size_t& got, int timeout_ms);

    // The signal that asked the session to end, 0 for none.
    int ending_signal() const;

private:
    void release_signals();
    void write_raw(const std::string& bytes);
    void update_crash_restore();
    std::string restore_bytes() const;
    void apply_size();

    bool open_ = false;
    std::optional<ScreenRenderer> renderer_;
    int rows_ = 0, columns_ = 0;
    std::string autowrap_off_, autowrap_on_;
    termios saved_tty_{};
    int wake_pipe_[2] = {-1, -1};
    ColorScheme scheme_;
    bool utf8_ = true;
    bool kitty_on_ = false;
    std::string cursor_shape_reset_;
};

// Sets the locale's character type from the environment; when it does not
// use UTF-8, takes C.UTF-8 instead. False when no UTF-8 locale can be had.
bool use_utf8_locale();

}  // namespace selfdoc
