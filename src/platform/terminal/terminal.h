// The terminal on standard input and output, described by terminfo (or, for
// a type terminfo does not know, by the built-in description of the common
// xterm-like terminal): the alternate screen showing a VideoBuffer at its
// top left, the keyboard's bytes, the bell, resizes and signals.
//
// While open, the terminal is in raw mode (but for its signal keys, Ctrl-C,
// Ctrl-\ and Ctrl-Z as stty sets them) with the keypad transmitting, the
// cursor in the underline shape where the terminal can set it, xterm's
// keypad, Alt and wheel modes set, and the kitty keyboard protocol on where
// the terminal offers it. `restore` (also run by the destructor) undoes all
// of it. Every signal whose default action ends the program gives the
// terminal back first: those from outside through the reading loop (the
// caller then ends the program by the same signal, `end_by_signal`), the
// faults of the program at once in their handler. SIGTSTP gives the terminal
// back and stops; on SIGCONT it is taken again and drawn whole. Only one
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
    // after a resize or a stop the whole screen. A terminal of 24 rows shows
    // rows 1 to 24 of the screen; a terminal smaller than 80 x 24 shows a
    // message with both sizes instead until it is large enough again.
    void present(const VideoBuffer& screen);
    void bell();
    // Whether the terminal shows the message instead of the screen.
    bool too_small() const;
    // Drops the keys typed and not yet read.
    void drop_typed_keys();

    // While `waiting` the program waits on something other than the
    // terminal and sends it nothing: an ending signal then gives the
    // terminal back and ends the program at once.
    void wait_elsewhere(bool waiting);

    // Whether the terminal is described by the built-in description, and
    // the type terminfo did not know ("" when TERM is not set).
    bool builtin_description() const { return builtin_; }
    const std::string& unknown_type() const { return unknown_type_; }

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

    // A key the terminal sends as a key sequence where it would send a
    // control character otherwise (the kitty keyboard protocol does so for
    // every key): when `character` is the terminal's interrupt, quit or
    // suspend character, signals the foreground process group as the
    // terminal would have, and says so.
    bool signal_key(uint8_t character);

private:
    void release_signals();
    void write_raw(const std::string& bytes);
    void update_crash_restore();
    // Makes what sets the terminal up, then `then`, to go out before the
    // next bytes written.
    void write_setup(const char* then);
    // What gives the terminal back, made of the strings `string_of` gives:
    // with the attributes and the scrolling region reset `whole` (for a
    // crash, when what the renderer changed is not known), else only what
    // the renderer changed.
    std::string restore_bytes(std::string (*string_of)(const char*), bool whole);
    void give_back();
    void take_again();
    void suspend();
    void handle_job_control();
    void apply_size();

    bool open_ = false;
    std::optional<ScreenRenderer> renderer_;
    int rows_ = 0, columns_ = 0;
    termios saved_tty_{};
    termios raw_tty_{};
    int wake_pipe_[2] = {-1, -1};
    bool utf8_ = true;
    bool kitty_on_ = false;
    std::string cursor_shape_;
    std::string setup_;
    std::string unknown_type_;
    bool builtin_ = false;
};

// Writes `size` bytes to standard output whole (a write cut short by a
// signal goes on); false when they could not all be written. Safe in a
// signal handler.
bool write_all(const void* bytes, size_t size);

// Ends the program by signal `number` with the signal's default action, as
// if it had never been caught, so that the parent sees how it ended.
void end_by_signal(int number);

// Sets the locale's character type from the environment; whether it uses
// UTF-8. Outside UTF-8 the terminal is sent ASCII alone (narrow_forms.h).
bool use_environment_locale();

}  // namespace selfdoc
