/*
 * Drives a program in a tmux server through the tmux command line. Every command goes through
 * Tmux::tmux, which adds the server's socket and configuration file. start writes that file and
 * opens the session, so it comes before keys and screen.
 */
#include "tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace selfdoc::testing {

bool eventually(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for a condition met during the final sleep or when seconds is 0.
    return done();
}

namespace {

// Together with the process id this keeps the socket names of servers apart.
int next_server() {
    static int servers = 0;
    return ++servers;
}

}  // namespace

Tmux::Tmux(const std::string& directory)
    : socket_("selfdoc-maker-" + std::to_string(getpid()) + "-" + std::to_string(next_server())),
      directory_(directory),
      config_(directory + "/tmux.conf") {}

Tmux::~Tmux() {
    tmux({"kill-server"});
    const char* base = std::getenv("TMUX_TMPDIR");
    // tmux keeps its sockets in tmux-UID under TMUX_TMPDIR, or under /tmp when that is unset or
    // empty.
    const std::string socket_path = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                                    "/tmux-" + std::to_string(getuid()) + "/" + socket_;
    unlink(socket_path.c_str());
}

RunResult Tmux::tmux(std::vector<std::string> args) const {
    // Without TMUX in the environment, the tests can themselves run inside tmux.
    args.insert(args.begin(), {"/usr/bin/env", "-u", "TMUX", "LC_ALL=C.UTF-8", "/usr/bin/tmux",
                               "-u", "-L", socket_, "-f", config_});
    return run(args, directory_);
}

bool Tmux::start(const std::string& command) const {
    // tmux hands Esc on at once; the viewer tells it from a sequence.
    write_file(config_, bytes_of("set -s escape-time 0\nset -g status off\n"));
    return tmux({"new-session", "-d", "-x", "80", "-y", "25", "-c", directory_, command})
               .exit_code == 0;
}

std::string Tmux::screen() const { return tmux({"capture-pane", "-p", "-t", "0"}).out; }

std::string Tmux::screen_with_colours() const {
    return tmux({"capture-pane", "-p", "-e", "-t", "0"}).out;
}

void Tmux::keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string last_row(const std::string& screen) {
    const size_t end = screen.find_last_not_of('\n');
    const size_t start = screen.rfind('\n', end);
    // Blank rows at the bottom are skipped: "a\nb\n\n" gives "b".
    return screen.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

bool leave_colour_mode(const Tmux& tmux) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        tmux.keys({"Escape"});
        // The pause doubles with each attempt, from 150 ms to 2400 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 << attempt));
        tmux.keys({"Insert"});
        if (eventually([&] { return last_row(tmux.screen()).rfind("2", 0) == 0; }, 5))
            return true;
    }
    return false;
}

}  // namespace selfdoc::testing
