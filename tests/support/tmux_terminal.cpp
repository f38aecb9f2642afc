/*
 * Drives a private tmux server through shell commands and reads its window back as cells or text.
 * Each object has its own directory for scripts and results and its own socket name, so terminals
 * do not disturb each other. start() writes the scripts and opens a window that waits, go()
 * releases the program, and the wait functions poll until the screen or a file shows the expected
 * state. Nearly everything passes through tmux(), which picks the server and returns its output.
 */
#include "support/tmux_terminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace selfdoc::testing {

namespace {

// Counts the terminals of this process; with the pid it makes each socket name distinct.
std::atomic<int> servers{0};

// Returns once the command has closed its output. The exit status is dropped, so a failing command
// shows only in the text it prints.
std::string run(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
    return output;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped within single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

TmuxTerminal::TmuxTerminal() {
    char pattern[] = "/tmp/selfdoc-terminal-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why pattern is an array and not a
    // pointer to a literal.
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a directory");
    dir_ = pattern;
    socket_ = "selfdoc-test-" + std::to_string(getpid()) + "-" + std::to_string(servers++);
}

TmuxTerminal::~TmuxTerminal() {
    if (started_) {
        // Must be asked before the kill, as only a running server can answer.
        const std::string socket_path = format("#{socket_path}");
        tmux("kill-server");
        if (!socket_path.empty()) unlink(socket_path.c_str());
    }
    run("rm -rf " + shell_quote(dir_));
}

// TMUX is unset so that tests run from within tmux do not see the outer session. Error messages
// join the output, so callers get them as if they were the answer.
std::string TmuxTerminal::tmux(const std::string& arguments) {
    return run("env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + arguments + " 2>&1");
}

void TmuxTerminal::start(const std::string& command, const std::string& term, int columns,
                         int rows) {
    // remain-on-exit keeps the last screen readable, and escape-time 0 passes an ESC on at once,
    // without waiting to see whether it begins a longer key.
    write_file(dir_ + "/tmux.conf",
               "set -g default-terminal " + term + "\n"
               "set -g status off\n"
               "set -g remain-on-exit on\n"
               "set -g history-limit 0\n"
               "set -g monitor-bell on\n"
               "set -s escape-time 0\n");
    // exec keeps the process: for a simple command, the pid that run.sh records is that of the
    // program itself.
    write_file(dir_ + "/command.sh", "exec " + command + "\n");
    const std::string d = shell_quote(dir_);
    // The trap runs ":" and does not ignore the signals, because ignored signals stay ignored
    // across exec while caught ones return to their default, so the program can still be
    // interrupted. For the same reason perl ignores them only in the parent, after the fork. In
    // the wait status the low seven bits hold the signal: 2 is written as "signal 2", while 768 is
    // exit code 3.
    write_file(dir_ + "/run.sh",
               "D=" + d + "\n"
               "cd \"$D\"\n"
               // The window's shell, and what waits for the program, outlive
               // a Ctrl-C or Ctrl-\\ that the terminal turns into a signal,
               // so the program's status is kept.
               "trap : INT QUIT\n"
               "printf 'before the viewer\\n\\033]2;keep this title\\033\\\\'\n"
               "stty -echo; read go; stty echo\n"
               "stty -a > tty-before\n"
               // How the program ended, told apart: its exit code, or the
               // signal that ended it (which a shell's $? cannot tell from
               // an exit code of 128 and more).
               "perl -e '\n"
               "  my $pid = fork;\n"
               "  if ($pid == 0) {\n"
               "    open(my $f, \">\", \"pid.tmp\"); print $f \"$$\\n\"; close $f;\n"
               "    rename \"pid.tmp\", \"pid\"; exec \"sh\", \"command.sh\"; exit 127;\n"
               "  }\n"
               "  $SIG{INT} = $SIG{QUIT} = \"IGNORE\";\n"
               "  waitpid($pid, 0);\n"
               "  open(my $f, \">\", \"status.tmp\");\n"
               "  print $f (($? & 127) ? \"signal \" . ($? & 127) : ($? >> 8)), \"\\n\";'\n"
               "stty -a > tty-after\n"
               "mv status.tmp status\n"
               "exec sleep 600\n");
    // Set before the server is launched, so the destructor also stops it when the wait below
    // throws.
    started_ = true;
    // Quoted twice, for the shell that popen runs and for the one that tmux runs in the window.
    tmux("-f " + shell_quote(dir_ + "/tmux.conf") + " new-session -d -s t -x " +
         std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         shell_quote("sh " + shell_quote(dir_ + "/run.sh")));
    TerminalScreen shown;
    if (!wait_for([](const TerminalScreen& s) { return s.text(0).rfind("before the viewer", 0) == 0; },
                  shown))
        throw std::runtime_error("the window did not start");
    // The title is sent after the text, so it may arrive later than the line just seen. After 500
    // tries the loop gives up without an error.
    for (int tries = 0; tries < 500 && format("#{pane_title}") != "keep this title"; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Enter completes the "read go" at which run.sh waits, so start() must come first.
void TmuxTerminal::go() { keys("Enter"); }

void TmuxTerminal::start_in(const std::string& directory, const std::string& command) {
    // Frees the session name t, which the new session takes again.
    if (started_) tmux("kill-session -t t");
    write_file(dir_ + "/tmux.conf", "set -g status off\nset -s escape-time 0\n");
    started_ = true;
    tmux("-f " + shell_quote(dir_ + "/tmux.conf") + " new-session -d -s t -x 80 -y 25 -c " +
         shell_quote(directory) + " " + shell_quote(command));
}

// Names go unquoted, so "Down Down" sends two keys; with -l, "Enter" is typed as five letters.
void TmuxTerminal::keys(const std::string& keys, bool literal) {
    tmux(std::string("send-keys -t t ") + (literal ? "-l " + shell_quote(keys) : keys));
}

void TmuxTerminal::resize(int columns, int rows) {
    tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// The size is asked for each time, so the grid follows a resize.
TerminalScreen TmuxTerminal::screen() {
    const int rows = std::stoi(format("#{pane_height}"));
    const int columns = std::stoi(format("#{pane_width}"));
    return parse_capture(tmux("capture-pane -p -e -N -t t"), rows, columns);
}

std::string TmuxTerminal::text() { return tmux("capture-pane -p -t t"); }

bool TmuxTerminal::wait_for(const std::function<bool(const TerminalScreen&)>& ready,
                            TerminalScreen& last, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The screen is read before the deadline is checked, so there is at least one look, and
        // after a timeout last holds the final screen tried.
        last = screen();
        if (ready(last)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool wait_for_path(const std::string& path, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    struct stat status {};
    while (stat(path.c_str(), &status) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// run.sh gives "pid" and "status" their names by renaming finished files, so once found they are
// complete. "status" comes after "tty-after", so waiting for it covers both.
bool TmuxTerminal::wait_for_file(const std::string& name, int timeout_ms) {
    return wait_for_path(dir_ + "/" + name, timeout_ms);
}

// A file that cannot be opened reads as an empty string.
std::string TmuxTerminal::read_file(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TmuxTerminal::format(const std::string& format) {
    // Without the quotes the shell would take "#{...}" for a comment.
    std::string value = tmux("display -p -t t " + shell_quote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

}  // namespace selfdoc::testing
