/*
 * These helpers poll a terminal's screen until a condition holds, and use that polling to retry
 * the way out of colour mode until the key loop answers.
 */
#include "program_in_terminal.h"

#include <chrono>
#include <thread>

namespace selfdoc::testing {

bool eventually(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more look after the deadline, so a condition met during the last sleep still counts.
    return done();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string last_row(const std::string& screen) {
    const size_t end = screen.find_last_not_of('\n');
    const size_t start = screen.rfind('\n', end);
    // For "ab\ncd\n\n" end is 4 and start 2, giving substr(3, 2), "cd". With a single row start is
    // npos, and end - npos wraps to end + 1, the full length.
    return screen.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

bool leave_colour_mode(TmuxTerminal& tmux) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        tmux.keys("Escape");
        // The pause doubles with each try, from 150 ms to 2400 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 << attempt));
        tmux.keys("Insert");
        if (eventually([&] { return last_row(tmux.text()).rfind("2", 0) == 0; }, 5)) return true;
    }
    return false;
}

}  // namespace selfdoc::testing
