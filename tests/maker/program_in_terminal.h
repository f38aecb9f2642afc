// Driving a made program in a real terminal: waiting for what it shows, and
// the keys that leave colour mode.
#pragma once

#include <functional>
#include <string>

#include "support/tmux_terminal.h"

namespace selfdoc::testing {

// Polls `done` every 20 ms for up to `seconds`.
bool eventually(const std::function<bool()>& done, int seconds = 15);

bool contains(const std::string& text, const std::string& part);
// The last row of a screen's text that is not empty.
std::string last_row(const std::string& screen);

// Leaves colour mode with Esc. Like a person, the test lets a moment pass
// before the next key: an Esc right before it would make one Alt key of the
// two. Insert follows, and the printer digit at the bottom left corner shows
// that the key loop has it; else colour mode ignored an Alt+Insert and the
// Esc is tried again.
bool leave_colour_mode(TmuxTerminal& tmux);

}  // namespace selfdoc::testing
