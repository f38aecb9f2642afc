// A real terminal for the tests: a private tmux server (its own socket,
// its own configuration) with one window (80 x 25 unless asked otherwise),
// whose screen is read back cell by cell with text, colours and attributes,
// or as plain text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/screen_dump.h"

namespace selfdoc::testing {

class TmuxTerminal {
public:
    TmuxTerminal();
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    // Runs `command` (a shell command line) in a window of `columns` x
    // `rows`, with TERM set to `term`. The window first shows the line
    // "before the viewer" and sets its title, and waits until `go()`: the
    // terminal's state before the program can so be read. How the program
    // ended ("status": its exit code, or "signal N"), the tty settings
    // before and after it (`stty -a`), and its pid are kept in files of
    // `dir()`.
    void start(const std::string& command, const std::string& term = "tmux-256color",
               int columns = 80, int rows = 25);
    // Lets the command run.
    void go();

    // Runs `command` (a shell command line) in `directory` at once, in a
    // window that closes when it ends; a window still open is closed first.
    void start_in(const std::string& directory, const std::string& command);

    // Keys in tmux's names ("Down", "PgDn", "Escape", "Enter") or, with
    // `literal`, characters typed as they are.
    void keys(const std::string& keys, bool literal = false);
    void resize(int columns, int rows);

    TerminalScreen screen();
    // The window's text, one line per row, without trailing blanks.
    std::string text();
    // Polls the screen until `ready` holds; false after `timeout_ms`.
    bool wait_for(const std::function<bool(const TerminalScreen&)>& ready,
                  TerminalScreen& last, int timeout_ms = 30000);
    // Waits for a file in dir() to exist; false after the timeout.
    bool wait_for_file(const std::string& name, int timeout_ms = 30000);
    std::string read_file(const std::string& name) const;

    // The value of a tmux format for the window's pane, like "#{cursor_x}".
    std::string format(const std::string& format);
    // Runs tmux with `arguments` on this server and returns its output.
    std::string tmux(const std::string& arguments);

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string socket_;
    bool started_ = false;
};

// Waits for a file at `path` to exist, looking every 10 ms; false after the
// timeout.
bool wait_for_path(const std::string& path, int timeout_ms);

// Quotes `text` for the shell.
std::string shell_quote(const std::string& text);

}  // namespace selfdoc::testing
