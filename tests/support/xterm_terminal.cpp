/*
 * Drives a real xterm on a private X server and turns its printed screen into cells. start has to
 * come first: it launches Xvfb, learns the display number through a pipe, runs the command inside
 * xterm, then finds and focuses the window. From then on keys and wheel send input through
 * xdotool, while screen triggers a print and passes the text to parse_print. These programs start
 * through spawn with dir_ as working directory, which is how the relative file names in the
 * scripts and in read_file meet.
 */
#include "support/xterm_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/cp437.h"

namespace selfdoc::testing {

namespace {

// A file that cannot be opened reads as an empty string, which callers take as "nothing there
// yet".
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> dumps_in(const std::string& dir) {
    std::vector<std::string> found;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            // A prefix match, so whatever follows the configured name in the file's real name does
            // not matter.
            if (name.rfind("screen-dump", 0) == 0)
                found.push_back(dir + "/" + name);
        }
        closedir(listing);
    }
    return found;
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // Searched in addition to PATH, even when PATH is set. Empty entries are skipped below rather
    // than taken as the current directory.
    dirs += ":/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos
                                                                            : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

TerminalScreen parse_print(const std::string& print, int rows, int columns) {
    // Each line: "ESC # 5" (its line size), the cells with their SGR, CR LF.
    // A mark after each line's last cell tells where its trailing blanks,
    // which xterm leaves out, begin.
    constexpr char32_t END_MARK = U'\uE000';
    // The print is rewritten into the form given to parse_capture: rows that end in a bare LF,
    // without carriage returns or line-size sequences.
    std::string lines;
    for (size_t at = 0; at < print.size();) {
        if (print.compare(at, 3, "\x1b#5") == 0) {
            at += 3;
        } else if (print[at] == '\r') {
            ++at;
        } else if (print[at] == '\n') {
            // Resets the colours, then writes U+E000 in UTF-8 as the mark, so the mark does not
            // carry the last cell's colours.
            lines += "\x1b[0m\xee\x80\x80\n";
            ++at;
        } else {
            lines += print[at++];
        }
    }
    TerminalScreen screen = parse_capture(lines, rows, columns);
    // From the mark to the row's end, cells become blanks of unknown colour, the mark's own cell
    // included. If a row of 5 columns prints "ab", columns 2 to 4, counted from 0, are replaced,
    // and a test cannot mistake their missing colours for real ones.
    for (auto& row : screen.cells) {
        bool blank = false;
        for (TerminalCell& cell : row) {
            blank = blank || cell.glyph == END_MARK;
            if (!blank) continue;
            cell = TerminalCell{};
            cell.foreground = cell.background = UNKNOWN_COLOR;
        }
    }
    return screen;
}

std::string XtermTerminal::missing() {
    for (const char* program : {"Xvfb", "xterm", "xdotool", "perl"})
        if (!on_path(program)) return program;
    return "";
}

XtermTerminal::XtermTerminal() {
    char pattern[] = "/tmp/selfdoc-xterm-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a directory");
    dir_ = pattern;
}

XtermTerminal::~XtermTerminal() {
    // xterm goes first, while its server still runs. The test for a positive id matters: a process
    // that never started has -1, and kill with -1 would signal every process the user may signal.
    // Each is waited for, so neither writes into the directory while it is being removed.
    for (pid_t* pid : {&xterm_, &server_})
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
            *pid = -1;
        }
    std::system(("rm -rf " + shell_quote(dir_)).c_str());
}

pid_t XtermTerminal::spawn(const std::vector<std::string>& arguments, int keep_fd) {
    const pid_t child = fork();
    // The parent returns here, also with -1 when fork failed. A program that cannot be started
    // shows up later, as exit code 127.
    if (child != 0) return child;
    // Private: its own home and X authority file, and this test's display.
    setenv("HOME", dir_.c_str(), 1);
    setenv("XAUTHORITY", (dir_ + "/Xauthority").c_str(), 1);
    // Still empty while Xvfb itself is being started; the programs after it get the number it
    // chose.
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
    if (chdir(dir_.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Keeps the test's own descriptors out of long-lived children. Xvfb needs the write end of its
    // pipe, hence keep_fd; the default -1 spares none.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int XtermTerminal::run(const std::vector<std::string>& arguments) {
    const pid_t child = spawn(arguments);
    int status = 0;
    waitpid(child, &status, 0);
    // Unlike the free function of this name, death by a signal is reported as -1 without the
    // signal's number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XtermTerminal::start(const std::string& command, int columns, int rows, std::string& error) {
    columns_ = columns;
    rows_ = rows;
    std::ofstream(dir_ + "/Xauthority").flush();
    int display_pipe[2];
    // The comma operator stores the message and then yields false as the return value; the later
    // failures use the same form.
    if (pipe(display_pipe) != 0) return error = "no pipe", false;
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-nolisten", "tcp",
                     "-screen", "0", "1280x1024x24"},
                    display_pipe[1]);
    // The parent's copy of the write end has to go: with it open, the read below would never see
    // end of file if Xvfb died.
    close(display_pipe[1]);
    std::string number;
    pollfd watched{display_pipe[0], POLLIN, 0};
    // Reads one byte at a time up to the newline, waiting at most 30 seconds for each. "99" and a
    // newline give display ":99"; a timeout or an early end before any digit leaves the number
    // empty.
    while (poll(&watched, 1, 30000) > 0) {
        char c = 0;
        if (read(display_pipe[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(display_pipe[0]);
    if (number.empty()) return error = "Xvfb did not start", false;
    display_ = ":" + number;

    // exec lets a simple command take over the shell's process, so the id in "pid" and the status
    // perl collects are the command's own. Perl takes the signal from the low seven bits and the
    // exit code from the bits above the low eight: 768 means exit code 3. "status" gets its final
    // name after "modes-after", so a test that waits for "status" finds both complete. The closing
    // sleep keeps the window open for reading the screen after the command has ended.
    std::ofstream(dir_ + "/command.sh") << "exec " << command << "\n";
    // Asks xterm for its NumLock (1035), Alt (1036) and wheel (1007) modes
    // and keeps the answers.
    std::ofstream(dir_ + "/run.sh")
        << "modes() {\n"
           "  saved=$(stty -g); stty raw -echo min 0 time 10\n"
           "  printf '\\033[?1035$p\\033[?1036$p\\033[?1007$p'; : > \"$1\"\n"
           // Each read ends after a second without input; a busy xterm may
           // answer later than that, so read on until all three answers
           // (each ends in "y") are in, for half a minute at most.
           "  tries=0\n"
           "  while [ \"$(tr -cd y < \"$1\" | wc -c)\" -lt 3 ] && [ $tries -lt 30 ]; do\n"
           "    cat >> \"$1\"; tries=$((tries + 1))\n"
           "  done\n"
           "  stty \"$saved\"\n"
           "}\n"
           "export LC_ALL=C.UTF-8\n"
           "modes modes-before\n"
           "perl -e '\n"
           "  my $pid = fork;\n"
           "  if ($pid == 0) {\n"
           "    open(my $f, \">\", \"pid.tmp\"); print $f \"$$\\n\"; close $f;\n"
           "    rename \"pid.tmp\", \"pid\"; exec \"sh\", \"command.sh\"; exit 127;\n"
           "  }\n"
           "  waitpid($pid, 0);\n"
           "  open(my $f, \">\", \"status.tmp\");\n"
           "  print $f (($? & 127) ? \"signal \" . ($? & 127) : ($? >> 8)), \"\\n\";'\n"
           "modes modes-after.tmp\n"
           "mv modes-after.tmp modes-after\n"
           "mv status.tmp status\n"
           "exec sleep 600\n";
    // The screen is read back through xterm's "print immediate": the
    // current screen, every row, with its colours as SGR, into a file.
    xterm_ = spawn({"xterm", "-u8", "-tn", "xterm-256color", "+sb", "-geometry",
                    std::to_string(columns) + "x" + std::to_string(rows), "-xrm",
                    "XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print-immediate()",
                    "-xrm", "XTerm*printModeImmediate: 2", "-xrm", "XTerm*printOptsImmediate: 1",
                    "-xrm", "XTerm*printFileImmediate: " + dir_ + "/screen-dump", "-e", "sh",
                    "run.sh"});

    // The window once it is mapped: it takes the focus only then.
    run({"sh", "-c",
         "timeout 30 xdotool search --sync --onlyvisible --class xterm > window.tmp"
         " && mv window.tmp window"});
    // If the search timed out, the rename did not happen and this reads as empty, which is
    // reported as a missing window.
    window_ = read_file("window");
    while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' ')) window_.pop_back();
    // The search prints one id a line and may match several windows; the first is kept.
    if (const size_t newline = window_.find('\n'); newline != std::string::npos)
        window_.resize(newline);
    if (window_.empty()) return error = "no xterm window", false;
    if (!focus()) return error = "the xterm window did not take the focus", false;
    return true;
}

bool XtermTerminal::focus() {
    // Without a window manager the focus stays where it is put; a request
    // the server refused (the window not yet ready for it) is asked again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        run({"timeout", "10", "xdotool", "windowfocus", "--sync", window_});
        // Asks the server who really holds the focus instead of relying on the request; the ids
        // are compared as text once trailing newlines are gone.
        run({"sh", "-c", "xdotool getwindowfocus > focus.tmp && mv focus.tmp focus"});
        std::string focused = read_file("focus");
        while (!focused.empty() && (focused.back() == '\n' || focused.back() == ' '))
            focused.pop_back();
        if (focused == window_) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void XtermTerminal::keys(const std::vector<std::string>& names) {
    // No window is named, so the keys go to whichever window has the focus, which is why start
    // fails without it. The delay is 30 milliseconds between keys.
    std::vector<std::string> arguments = {"xdotool", "key", "--delay", "30"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    run(arguments);
}

void XtermTerminal::wheel(bool down) {
    // X reports the wheel as buttons 4 (up) and 5 (down). The pointer moves into the window first,
    // since a click goes to what lies under it.
    run({"xdotool", "mousemove", "--window", window_, "100", "100", "click", down ? "5" : "4"});
}

TerminalScreen XtermTerminal::screen() {
    // A dump left from an earlier call would otherwise be taken for the new one.
    for (const std::string& old : dumps_in(dir_)) unlink(old.c_str());
    // Must match the key in the translation that start gives to xterm.
    run({"xdotool", "key", "ctrl+shift+F12"});
    // A busy xterm may take seconds over its print.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& dump : dumps_in(dir_)) {
            const std::string text = read_whole(dump);
            // xterm may still be writing the file. It counts as whole once it has a line end for
            // each row: with 24 rows, a dump with 23 is read again in the next round.
            if (std::count(text.begin(), text.end(), '\n') >= rows_) {
                unlink(dump.c_str());
                return parse_print(text, rows_, columns_);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An empty screen has no rows, which wait_for treats as not ready.
    return {};
}

bool XtermTerminal::wait_for(const std::function<bool(const TerminalScreen&)>& ready,
                             TerminalScreen& last, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Every round asks for a fresh print, and the deadline is checked afterwards, so `ready`
        // gets at least one chance even with a timeout of 0. One print may take ten seconds, so
        // the wait can overrun by that much. `last` keeps the latest screen for the caller's
        // failure message.
        last = screen();
        if (last.rows() > 0 && ready(last)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool XtermTerminal::wait_for_file(const std::string& name, int timeout_ms) {
    return wait_for_path(dir_ + "/" + name, timeout_ms);
}

std::string XtermTerminal::read_file(const std::string& name) const {
    return read_whole(dir_ + "/" + name);
}

}  // namespace selfdoc::testing
