// The Linux program in tmux and the Windows program under wine, side by
// side: the same documents, the same key sequences, and the screen each
// shows at the end of every sequence compared cell by cell (glyph, colours,
// blink) and by its cursor. Prints every screen that differs, with its
// first cells, and the count of those that are the same.
//
// Usage: selfdoc_wine_differential [DOCUMENT_NAME_FILTER]
// Needs wine64 and tmux; makes a wine prefix of its own and removes it.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "support/tmux_terminal.h"

namespace selfdoc::testing {
namespace {

// Runs the command through the shell and returns what it printed. The exit status isn't passed on,
// and a pipe that can't be opened also gives an empty string, so a caller that has to notice a
// failing command adds 2>&1 and tests the text, as main does after making the programs.
std::string run(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Binary mode keeps the bytes as given. The temporary stream is closed at the end of the
// statement, so the file is complete before a later command reads it.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Gives an empty string when the file can't be opened.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string WINE = "/usr/lib/wine/wine64";
const std::string WINESERVER = "/usr/lib/wine/wineserver64";
// Set once in main, before the first call of wine_environment, which reads it anew on every call.
std::string prefix;

// The start of a shell command; the program to run follows after a space. Without the display
// variables wine has no desktop to open windows on, and with WINEDEBUG=-all its debug messages
// don't land on the terminal, where they would count as differing cells.
std::string wine_environment() {
    return "env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=" + shell_quote(prefix) +
           " WINEDEBUG=-all LC_ALL=C.UTF-8 CUPS_SERVER=/nonexistent/cups.sock";
}

// The name is what the filter is matched against, the source's file name and the label in the
// report. The options go into the shell command unquoted, so that "--color 1E" becomes two
// arguments; they must hold nothing the shell treats specially.
struct Document {
    std::string name;
    std::string text;  // UTF-8, as a writer gives it
    std::string options;
};

std::vector<Document> documents() {
    std::vector<Document> list;
    list.push_back({"guide", read_file(SELFDOC_GUIDE), ""});
    std::string numbered;
    for (int n = 1; n <= 100; ++n) numbered += "Line " + std::to_string(n) + " of the document\n";
    list.push_back({"numbered-100", numbered, ""});
    list.push_back({"one-page", "A short note\n\nof four lines,\nthe last.\n", "--color 1E"});
    std::string glyphs;
    for (int n = 1; n <= 60; ++n)
        glyphs += "\u2554\u2550\u2557 caf\u00E9 na\u00EFve \u00BD \u03A3 \u2591\u2592\u2593 "
                  "\u263A \u2665 " + std::to_string(n) + "\n";
    list.push_back({"glyphs", glyphs, "--color 4F"});
    // Lines of 70 to 109 characters and a tab, which the maker wraps.
    std::string wide;
    // The lengths pass through the screen's width of 80: n = 9 gives 79 letters, n = 10 gives 80
    // and n = 11 gives 81. The longest is 109 at n = 39, and n = 40 drops back to 70. The letter
    // changes with each line, so a line wrapped or placed differently shows up as other glyphs.
    for (int n = 1; n <= 50; ++n)
        wide += std::string(static_cast<size_t>(70 + n % 40), static_cast<char>('a' + n % 26)) +
                "\tend\n";
    list.push_back({"long-lines", wide, "--color 70"});
    std::string large;
    for (int n = 1; n <= 1500; ++n) large += "Row " + std::to_string(n) + ": the quick brown fox\n";
    list.push_back({"1500-lines", large, "--color 02"});
    return list;
}

// A key by tmux's name, or bytes sent as they are (after "raw:").
using Keys = std::vector<std::string>;

// Each entry is a label for the report and the keys to send. Every entry begins with newly started
// programs, so a sequence must contain all the keys that lead to its screen; the empty one
// compares the first screen itself.
std::vector<std::pair<std::string, Keys>> sequences() {
    std::vector<std::pair<std::string, Keys>> list = {
        {"start", {}},
        {"Down", {"Down"}},
        {"Down x3, Up", {"Down", "Down", "Down", "Up"}},
        {"PgDn", {"NPage"}},
        {"PgDn x2, PgUp", {"NPage", "NPage", "PPage"}},
        {"PgDn x30", Keys(30, "NPage")},
        {"Up at the top", {"Up"}},
        {"PgUp at the top", {"PPage"}},
        {"End (raw)", {"raw:\x1b[F"}},
        {"End (raw), Up", {"raw:\x1b[F", "Up"}},
        {"End (raw), Home (raw)", {"raw:\x1b[F", "raw:\x1b[H"}},
        {"End (by name)", {"End"}},
        {"Home (by name) after PgDn", {"NPage", "Home"}},
        {"G", {"g"}},
        {"G 7 Enter", {"g", "raw:7", "Enter"}},
        {"G 50 Enter", {"g", "raw:50", "Enter"}},
        {"G 1000 Enter", {"g", "raw:1000", "Enter"}},
        {"G 12345", {"g", "raw:12345"}},
        {"G 12 BSpace 3 Enter", {"g", "raw:12", "BSpace", "raw:3", "Enter"}},
        {"G Enter", {"g", "Enter"}},
        {"G 0 Enter", {"g", "raw:0", "Enter"}},
        {"G x Enter", {"g", "raw:x", "Enter"}},
        {"C", {"c"}},
        {"C Up x3", {"c", "Up", "Up", "Up"}},
        {"C Down x2", {"c", "Down", "Down"}},
        {"C PgDn", {"c", "NPage"}},
        {"C PgDn x7 (bit 7)", {"c", "NPage", "NPage", "NPage", "NPage", "NPage", "NPage", "NPage"}},
        {"C PgUp x2", {"c", "PPage", "PPage"}},
        {"C Up Esc", {"c", "Up", "Escape"}},
        {"C PgDn x8 Esc Down", {"c", "NPage", "NPage", "NPage", "NPage", "NPage", "NPage", "NPage",
                                "NPage", "Escape", "Down"}},
        {"C Up Esc S", {"c", "Up", "Escape", "s"}},
        {"S", {"s"}},
        {"W", {"w"}},
        {"W Enter", {"w", "Enter"}},
        {"W out.txt", {"w", "raw:out.txt"}},
        {"W out.txt Enter", {"w", "raw:out.txt", "Enter"}},
        {"W 13 characters", {"w", "raw:abcdefghijklm"}},
        {"W abc BSpace x2 Enter", {"w", "raw:abc", "BSpace", "BSpace", "Enter"}},
        {"W nodir/x.txt Enter", {"w", "raw:nodir/x.txt", "Enter"}},
        {"W nodir/x.txt Enter Down", {"w", "raw:nodir/x.txt", "Enter", "Down"}},
        {"P", {"p"}},
        {"P N", {"p", "n"}},
        {"P Y (no printer)", {"p", "y"}},
        {"P Y Down", {"p", "y", "Down"}},
        {"Insert", {"IC"}},
        {"Insert x2", {"IC", "IC"}},
        {"Insert x3", {"IC", "IC", "IC"}},
        {"Insert x4", {"IC", "IC", "IC", "IC"}},
        {"Insert PgDn", {"IC", "NPage"}},
        {"Alt-W", {"M-w"}},
        {"Ctrl-G 3 Enter", {"C-g", "raw:3", "Enter"}},
        {"Shift-C Up", {"C", "Up"}},
        {"PgDn Down x5 G 20 Enter", {"NPage", "Down", "Down", "Down", "Down", "Down", "g",
                                     "raw:20", "Enter"}},
        {"Tab", {"Tab"}},
        {"F1", {"F1"}},
        {"x", {"raw:x"}},
        {"Down x25", Keys(25, "Down")},
        {"PgDn Up x2", {"NPage", "Up", "Up"}},
        {"G 2 Enter PgUp", {"g", "raw:2", "Enter", "PPage"}},
        {"C Down x9", {"c", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}},
    };
    return list;
}

// The prefix is looked for only at the start of the key and cut off before sending: "raw:50" types
// the two characters 50 in one call, while "NPage" goes out as a key name.
void send(TmuxTerminal& terminal, const std::string& key) {
    if (key.rfind("raw:", 0) == 0) {
        terminal.keys(key.substr(4), true);
    } else {
        terminal.keys(key);
    }
    // Esc must not join the next key into an Alt key.
    std::this_thread::sleep_for(std::chrono::milliseconds(key == "Escape" ? 300 : 60));
}

// Blink on the terminal is an attribute; in the Windows console the
// foreground takes the background's colour every other half period. Black
// backgrounds and light grey foregrounds may read back as the terminal's
// defaults.
TerminalCell normal(TerminalCell cell) {
    // Both sides pass through here before they are compared, so an explicit 0 on one and the
    // default -1 on the other count as equal.
    if (cell.background == 0) cell.background = -1;
    if (cell.foreground == 7) cell.foreground = -1;
    cell.bold = cell.reverse = false;
    return cell;
}

// The order of the arguments matters: only the Linux cell's blink is consulted. If it blinks with
// foreground 14 on background 1, the Windows cell may have foreground 14 or foreground 1 on that
// background; if it doesn't blink, the colours must agree outright.
bool same_cell(const TerminalCell& linux_cell, const TerminalCell& windows_cell) {
    TerminalCell a = normal(linux_cell), b = normal(windows_cell);
    const bool blinking = a.blink;
    a.blink = b.blink = false;
    if (a == b) return true;
    if (!blinking) return false;
    TerminalCell off = a;
    // After normal() a black background is -1, but -1 as a foreground stands for light grey, so
    // black has to be written as 0 here. The reverse case, a background of 7, is why the result
    // goes through normal() again: its foreground 7 must become -1 to match.
    off.foreground = a.background == -1 ? 0 : a.background;
    return normal(off) == b || off == b;
}

std::string describe(const TerminalCell& cell) {
    char utf8[4];
    // The buffer has no room for a terminating NUL after a four-byte character, so the length is
    // handed to the format as its precision.
    const int length = encode_utf8(cell.glyph, utf8);
    char text[96];
    std::snprintf(text, sizeof text, "'%.*s' fg %d bg %d%s", length, utf8, cell.foreground,
                  cell.background, cell.blink ? " blink" : "");
    return text;
}

// The cells that differ, at most a few described; empty when the same.
std::string differences(const TerminalScreen& linux_screen, const TerminalScreen& windows_screen,
                        int& count) {
    // The same variable is passed in for one screen after another while main waits, so each call
    // starts from zero.
    count = 0;
    std::ostringstream out;
    // Guards the indexing below. The count stays 0 here, so callers must take the empty text, not
    // the count, as the sign of equal screens.
    if (linux_screen.rows() < 25 || windows_screen.rows() < 25) return "a screen is too small";
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const TerminalCell& a = linux_screen.cells[row][column];
            const TerminalCell& b = windows_screen.cells[row][column];
            if (same_cell(a, b)) continue;
            // Every differing cell is counted but only the first four are described: ten of them
            // give a count of 10 and four lines of text.
            if (++count <= 4)
                out << "    row " << row << " column " << column << ": Linux " << describe(a)
                    << ", Windows " << describe(b) << "\n";
        }
    return out.str();
}

// A hidden cursor gives one fixed word in place of its position, so two hidden cursors compare
// equal wherever they stand.
std::string cursor(TmuxTerminal& terminal) {
    const std::string flag = terminal.format("#{cursor_flag}");
    if (flag != "1") return "hidden";
    return terminal.format("#{cursor_x},#{cursor_y}");
}

// Waits until the screen has stood still for 200 ms.
TerminalScreen settled(TmuxTerminal& terminal) {
    TerminalScreen last = terminal.screen();
    // After 50 pauses, at least 10 seconds, the latest screen is returned even if it is still
    // changing.
    for (int tries = 0; tries < 50; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        TerminalScreen now = terminal.screen();
        // The row counts are compared first, and the loop stops at the first unequal row, so the
        // older screen is never indexed beyond its end.
        bool same = now.rows() == last.rows();
        for (int row = 0; same && row < now.rows(); ++row) same = now.cells[row] == last.cells[row];
        if (same) return now;
        last = now;
    }
    return last;
}

}  // namespace
}  // namespace selfdoc::testing

// Returns 1 only when the temporary folder can't be made. Differing screens still end in 0, so the
// outcome has to be read from the printed lines.
int main(int argc, char** argv) {
    using namespace selfdoc::testing;
    const std::string filter = argc > 1 ? argv[1] : "";
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/selfdoc-differential-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    prefix = dir + "/prefix";
    // Creates the prefix. The empty override turns off mscoree and mshtml, which keeps wine from
    // offering to install Mono and Gecko.
    run(wine_environment() + " WINEDLLOVERRIDES=mscoree,mshtml= " + WINE + " wineboot --init >" +
        shell_quote(dir + "/wineboot.log") + " 2>&1");
    // Waits for the wine server to end, so the new prefix is fully written before a program uses
    // it.
    run(wine_environment() + " " + WINESERVER + " -w");

    int screens = 0, matched = 0, cursors_matched = 0;
    for (const Document& document : documents()) {
        // Any part of the name matches: "lines" selects both long-lines and 1500-lines.
        if (!filter.empty() && document.name.find(filter) == std::string::npos) continue;
        const std::string source = dir + "/" + document.name + ".txt";
        write_file(source, document.text);
        // The programs of the previous document are removed first, so a failed make can't leave
        // them to be compared under this document's name. The semicolons let the second make run
        // even if the first fails, and the messages of both are collected.
        const std::string made = run("rm -f " + shell_quote(dir + "/linux") + " " +
                                     shell_quote(dir + "/windows.exe") + "; " +
                                     shell_quote(SELFDOC_TOOL) + " make " + document.options + " " +
                                     shell_quote(source) + " -o " + shell_quote(dir + "/linux") +
                                     " 2>&1; " + shell_quote(SELFDOC_TOOL) +
                                     " make --target windows " + document.options + " " +
                                     shell_quote(source) + " -o " +
                                     shell_quote(dir + "/windows.exe") + " 2>&1");
        // Anything printed by the two makes counts as a failure, and the document is skipped.
        if (!made.empty()) {
            std::printf("%s: not made: %s\n", document.name.c_str(), made.c_str());
            continue;
        }
        for (const auto& [name, keys] : sequences()) {
            // Each run in a folder of its own, on a fresh copy: S and W
            // change files.
            const std::string place = dir + "/run";
            // The two programs get separate folders, so a file written by one is never found by
            // the other.
            run("rm -rf " + shell_quote(place) + " && mkdir -p " + shell_quote(place + "/l") + " " +
                shell_quote(place + "/w") + " && cp " + shell_quote(dir + "/linux") + " " +
                shell_quote(place + "/l/guide") + " && cp " + shell_quote(dir + "/windows.exe") +
                " " + shell_quote(place + "/w/guide.exe"));
            TmuxTerminal on_linux, on_windows;
            // The folder is quoted for the inner shell and the whole command once more for the
            // outer one. The exec puts the program in the shell's place.
            on_linux.start("sh -c " + shell_quote("cd " + shell_quote(place + "/l") +
                                                  " && exec env LC_ALL=C.UTF-8 "
                                                  "CUPS_SERVER=/nonexistent/cups.sock ./guide"));
            on_windows.start("sh -c " + shell_quote("cd " + shell_quote(place + "/w") + " && exec " +
                                                    wine_environment() + " " + WINE +
                                                    " guide.exe"));
            on_linux.go();
            on_windows.go();
            // Both show their first screen before the keys come.
            TerminalScreen ignored;
            const auto started = [](const TerminalScreen& s) {
                return s.text(0).find("selfdoc") != std::string::npos ||
                       s.text(24).find("Ln") != std::string::npos;
            };
            // The results of these waits aren't looked at: when the time runs out, the run goes on
            // and compares whatever is on the screens.
            on_linux.wait_for(started, ignored, 10000);
            on_windows.wait_for(started, ignored, 20000);
            settled(on_linux);
            settled(on_windows);
            for (const std::string& key : keys) {
                send(on_linux, key);
                send(on_windows, key);
            }
            // The settled Linux screen is the fixed reference, and the Windows screen is read
            // repeatedly for up to 3 seconds until it matches. A single reading could catch it
            // half drawn.
            const TerminalScreen linux_screen = settled(on_linux);
            TerminalScreen windows_screen;
            int count = 0;
            on_windows.wait_for(
                [&](const TerminalScreen& s) {
                    return differences(linux_screen, s, count).empty();
                },
                windows_screen, 3000);
            // Worked out again for the screen that was handed back, so that the text and the count
            // in the report belong together.
            const std::string differ = differences(linux_screen, windows_screen, count);
            const std::string linux_cursor = cursor(on_linux), windows_cursor = cursor(on_windows);
            ++screens;
            if (differ.empty()) ++matched;
            // Counted apart from the cells: when only the cursors disagree, the line says DIFFERS
            // with 0 cells.
            if (linux_cursor == windows_cursor) ++cursors_matched;
            if (!differ.empty() || linux_cursor != windows_cursor) {
                std::printf("DIFFERS %s / %s: %d cells; cursor Linux %s, Windows %s\n%s",
                            document.name.c_str(), name.c_str(), count, linux_cursor.c_str(),
                            windows_cursor.c_str(), differ.c_str());
            } else {
                std::printf("same    %s / %s\n", document.name.c_str(), name.c_str());
            }
            // Shows each result at once even when the output goes to a pipe or a file.
            std::fflush(stdout);
        }
    }
    // Stops what still runs in the prefix before its folder is deleted.
    run(wine_environment() + " " + WINESERVER + " -k 2>/dev/null");
    run("rm -rf " + shell_quote(dir));
    std::printf("%d of %d screens the same cell by cell; %d of %d cursors the same\n", matched,
                screens, cursors_matched, screens);
    return 0;
}
