// A made program in a real terminal: a private tmux server of one test,
// whose screen the test reads and whose keys it types.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tool_support.h"

namespace selfdoc::testing {

// Polls `done` every 20 ms for up to `seconds`.
bool eventually(const std::function<bool()>& done, int seconds = 15);

// A tmux server of this test alone, with one 80 x 25 window.
class Tmux {
public:
    explicit Tmux(const std::string& directory);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    RunResult tmux(std::vector<std::string> args) const;
    // Runs the shell command `command` in the window.
    bool start(const std::string& command) const;

    std::string screen() const;
    std::string screen_with_colours() const;
    void keys(const std::vector<std::string>& keys) const;

private:
    std::string socket_;
    std::string directory_;
    std::string config_;
};

bool contains(const std::string& text, const std::string& part);
std::string last_row(const std::string& screen);

// Leaves colour mode with Esc. Like a person, the test lets a moment pass
// before the next key: an Esc right before it would make one Alt key of the
// two. Insert follows, and the printer digit at the bottom left corner shows
// that the key loop has it; else colour mode ignored an Alt+Insert and the
// Esc is tried again.
bool leave_colour_mode(const Tmux& tmux);

}  // namespace selfdoc::testing
