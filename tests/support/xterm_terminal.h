// A real xterm for the tests: a private X server (Xvfb, on a display number
// it picks free itself) with one xterm window whose screen is read back
// through xterm's own print of the screen into a file, cell by cell with
// text and colours.
// Keys, the NumLock key and the mouse wheel come through xdotool, as a
// person's would.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/tmux_terminal.h"

namespace selfdoc::testing {

class XtermTerminal {
public:
    XtermTerminal();
    ~XtermTerminal();
    XtermTerminal(const XtermTerminal&) = delete;
    XtermTerminal& operator=(const XtermTerminal&) = delete;

    // Why the tests cannot run here ("" when they can): a program missing.
    static std::string missing();

    // Starts the X server and runs `command` (a shell command line) in an
    // xterm of `columns` x `rows` with TERM=xterm-256color. Before and
    // after the command the answers of xterm to the queries of its keypad,
    // Alt and wheel modes are kept in "modes-before" and "modes-after", and
    // how the command ended in "status". False with `error` set when
    // something would not start.
    bool start(const std::string& command, int columns, int rows, std::string& error);

    // Key names as xdotool knows them ("KP_2", "Num_Lock", "alt+w", "Next").
    void keys(const std::vector<std::string>& names);
    // One notch of the mouse wheel over the window, down or up.
    void wheel(bool down);

    // The screen as xterm holds it; empty when the dump did not come.
    TerminalScreen screen();
    bool wait_for(const std::function<bool(const TerminalScreen&)>& ready, TerminalScreen& last,
                  int timeout_ms = 30000);
    bool wait_for_file(const std::string& name, int timeout_ms = 30000);
    std::string read_file(const std::string& name) const;
    const std::string& dir() const { return dir_; }

private:
    int run(const std::vector<std::string>& arguments);
    pid_t spawn(const std::vector<std::string>& arguments, int keep_fd = -1);
    bool focus();

    std::string dir_;
    std::string display_;
    std::string window_;
    pid_t server_ = -1;
    pid_t xterm_ = -1;
    int rows_ = 0, columns_ = 0;
};

// The colour of the blanks that end a row: xterm's print leaves them out.
constexpr int UNKNOWN_COLOR = -3;

// Reads xterm's print of the screen with its colours into cells.
TerminalScreen parse_print(const std::string& print, int rows, int columns);

}  // namespace selfdoc::testing
