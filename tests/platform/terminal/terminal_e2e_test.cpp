// The viewer in a real terminal (tmux): every screen is compared cell by
// cell, glyph and colours, with the screen the core draws on the in-memory
// platform after the same keys.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "commands/letter_case.h"
#include "platform/cp437.h"
#include "platform/memory/memory_pc.h"
#include "platform/terminal/cell_style.h"
#include "support/code_page_samples.h"
#include "support/silent_print_service.h"
#include "support/test_program.h"
#include "support/tmux_terminal.h"
#include "support/xterm_terminal.h"
#include "viewer.h"

namespace selfdoc::testing {
namespace {

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string numbered_document(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) text += "Line " + std::to_string(n) + " of the test document\r\n";
    return text;
}

// Lines of 40 to 79 characters of words, the same on every run.
std::string prose_document(int lines) {
    static const char* const WORDS[] = {"the", "viewer", "shows", "a", "document", "of",
                                        "plain", "text", "in", "rows", "and", "pages",
                                        "terminal", "with", "its", "keys", "line", "colour"};
    uint32_t state = 12345;
    std::string text;
    for (int n = 0; n < lines; ++n) {
        state = state * 1103515245 + 12345;
        const size_t length = 40 + (state >> 16) % 40;
        std::string line;
        while (line.size() < length) {
            state = state * 1103515245 + 12345;
            line += WORDS[(state >> 16) % (sizeof WORDS / sizeof *WORDS)];
            line += ' ';
        }
        line.resize(length);
        text += line + "\r\n";
    }
    return text;
}

// The screen the core draws for `document` after the keys and lines that
// `script` puts on the in-memory platform.
struct CoreScreen {
    VideoBuffer::Cells cells{};
    uint16_t code_page = 437;  // of the document
    bool cursor_visible = false;
    int cursor_row = 0, cursor_column = 0;

    void type_at(int row, int column, const std::string& text) {
        for (char c : text) cells[row * 80 + column++].character = static_cast<uint8_t>(c);
    }
};

CoreScreen core_screen(const std::string& document,
                       const std::function<void(MemoryPc&)>& script = {},
                       const ImageOptions& options = {}) {
    std::vector<uint8_t> image(image_offset::DOCUMENT + document.size() + 1);
    image.resize(build_image(reinterpret_cast<const uint8_t*>(document.data()),
                             static_cast<uint32_t>(document.size()), options, image.data(),
                             static_cast<uint32_t>(image.size())));
    MemoryPc pc(image);
    if (script) script(pc);
    auto segment = std::make_unique<Segment>();
    Position end = 0;
    EXPECT_EQ(load_image(image.data(), static_cast<uint32_t>(image.size()), *segment, end),
              ImageError::none);
    use_case_pairs(image_code_page(memory_at(*segment, IMAGE_BASE)));
    Viewer viewer(pc, *segment, end);
    start_up(viewer);
    return {pc.cells(), options.code_page, pc.cursor_visible(), pc.cursor_row(),
            pc.cursor_column()};
}

// How the terminal holds a cell the viewer drew: with 16 colours (a
// 256-colour TERM) or with 8 and bold for bright.
TerminalCell expected_cell(uint8_t character, uint8_t attribute, bool sixteen,
                           const CodePage& page) {
    TerminalCell cell;
    cell.glyph = glyph_of(page, character);
    cell.foreground = ansi_color(sixteen ? attribute & 0x0F : attribute & 0x07);
    cell.bold = !sixteen && (attribute & 0x08) != 0;
    cell.background = ansi_color((attribute >> 4) & 0x07);
    cell.blink = (attribute & 0x80) != 0;
    return cell;
}

std::string describe(const TerminalCell& cell) {
    char text[96];
    char utf8[4];
    const int length = encode_utf8(cell.glyph, utf8);
    std::snprintf(text, sizeof text, "'%.*s' U+%04X fg %d bg %d%s%s%s", length, utf8,
                  static_cast<unsigned>(cell.glyph), cell.foreground, cell.background,
                  cell.bold ? " bold" : "", cell.blink ? " blink" : "",
                  cell.reverse ? " reverse" : "");
    return text;
}

// The cells of the 80 x 25 screen that differ, at most a few, described. The
// terminal's first row shows the screen's row `top`.
std::string differences(const TerminalScreen& shown, const CoreScreen& core, bool sixteen,
                        int top = 0) {
    std::ostringstream out;
    int found = 0;
    if (shown.rows() < 25 - top || shown.cells[0].size() < 80) return "the terminal is too small";
    for (int row = top; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const Cell& cell = core.cells[row * 80 + column];
            const TerminalCell want = expected_cell(cell.character, cell.attribute, sixteen,
                                                    code_page_or_437(core.code_page));
            const TerminalCell& got = shown.cells[row - top][column];
            if (got == want) continue;
            // xterm's print leaves out the blanks that end a row.
            if (got.background == UNKNOWN_COLOR && want.glyph == U' ') continue;
            if (++found <= 5)
                out << "row " << row << " column " << column << ": shows " << describe(got)
                    << ", should show " << describe(want) << "\n";
        }
    if (found > 5) out << "... " << found << " cells differ\n";
    return out.str();
}

class ViewerInTerminal : public ::testing::Test {
protected:
    // Makes the program file of `document` and runs it in the terminal.
    void start(const std::string& document, const std::string& term = "tmux-256color",
               const std::string& redirections = "", const std::string& environment = "",
               int columns = 80, int rows = 25, const ImageOptions& options = {}) {
        document_ = document;
        std::string error;
        program_ = terminal_.dir() + "/guide";
        ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program_, error, options))
            << error;
        terminal_.start(environment + " " + shell_quote(program_) + " " + redirections, term,
                        columns, rows);
        before_ = state();
        terminal_.go();
    }

    // Waits until the terminal shows `core`; fails the test with the cells
    // that differ otherwise.
    void expect_screen(const CoreScreen& core, bool sixteen = true, int top = 0) {
        TerminalScreen shown;
        const bool same = terminal_.wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, sixteen, top).empty(); },
            shown);
        EXPECT_TRUE(same) << differences(shown, core, sixteen, top);
        if (!same) return;
        if (core.cursor_visible) {
            EXPECT_EQ(terminal_.format("#{cursor_flag} #{cursor_x},#{cursor_y}"),
                      "1 " + std::to_string(core.cursor_column) + "," +
                          std::to_string(core.cursor_row - top));
        } else {
            EXPECT_EQ(terminal_.format("#{cursor_flag}"), "0");
        }
    }

    // The terminal's modes and title, as tmux keeps them.
    std::string state() {
        return terminal_.format(
            "title=#{pane_title} alternate=#{alternate_on} cursor=#{cursor_flag} "
            "at=#{cursor_x},#{cursor_y} insert=#{insert_flag} keypad=#{keypad_flag} "
            "cursor_keys=#{keypad_cursor_flag} origin=#{origin_flag} wrap=#{wrap_flag} "
            "region=#{scroll_region_upper},#{scroll_region_lower} mouse=#{mouse_any_flag} "
            "size=#{pane_width}x#{pane_height}");
    }

    // Waits for the program to end and gives its exit status.
    std::string exit_status() {
        EXPECT_TRUE(terminal_.wait_for_file("status")) << "the viewer did not end";
        std::string status = terminal_.read_file("status");
        while (!status.empty() && status.back() == '\n') status.pop_back();
        return status;
    }

    // After the program: the window shows what it showed before, in the
    // modes it had, and the tty settings are those from before.
    void expect_terminal_restored() {
        EXPECT_EQ(state(), before_);
        EXPECT_EQ(terminal_.read_file("tty-after"), terminal_.read_file("tty-before"));
        const TerminalScreen shown = terminal_.screen();
        EXPECT_EQ(shown.text(0).substr(0, 18), "before the viewer ");
        const int columns = static_cast<int>(shown.cells[0].size());
        for (int row = 1; row < shown.rows() - 1; ++row)
            EXPECT_EQ(shown.text(row), std::string(columns, ' ')) << "row " << row;
    }

    int pid() {
        EXPECT_TRUE(terminal_.wait_for_file("pid"));
        return std::stoi(terminal_.read_file("pid"));
    }

    TmuxTerminal terminal_;
    std::string document_;
    std::string program_;
    std::string before_;
};

TEST_F(ViewerInTerminal, start_screen_is_the_cores_first_screen_on_the_alternate_screen) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    EXPECT_EQ(terminal_.format("#{alternate_on}"), "1");
}

// A terminal type as a test's name: tmux_256color for tmux-256color.
std::string terminal_test_name(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class MovesInTerminal : public ViewerInTerminal,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(MovesInTerminal, show_the_pages_the_core_draws) {
    start(numbered_document(100), GetParam());
    expect_screen(core_screen(document_));
    struct Move {
        const char* key;
        uint8_t scan_code;
    };
    const Move moves[] = {{"Down", scan::DOWN}, {"Down", scan::DOWN}, {"PgDn", scan::PAGE_DOWN},
                          {"Up", scan::UP},     {"End", scan::END},   {"PgUp", scan::PAGE_UP},
                          {"Home", scan::HOME}, {"KP2", scan::DOWN},  {"KP3", scan::PAGE_DOWN}};
    std::vector<uint8_t> pressed;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.key);
        terminal_.keys(move.key);
        pressed.push_back(move.scan_code);
        expect_screen(core_screen(document_, [&](MemoryPc& pc) {
            for (uint8_t code : pressed) pc.key(code);
        }));
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, MovesInTerminal,
                         ::testing::Values("tmux-256color", "screen-256color"),
                         terminal_test_name);

TEST_F(ViewerInTerminal, line_entry_echoes_in_the_ln_field_and_goes_to_the_line) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    terminal_.keys("g");
    CoreScreen prompt = core_screen(document_, [](MemoryPc& pc) { pc.key(scan::G); });
    expect_screen(prompt);

    terminal_.keys("19", true);
    terminal_.keys("BSpace");
    terminal_.keys("2", true);
    prompt.type_at(24, 75, "12");
    prompt.cursor_column = 77;
    expect_screen(prompt);
    EXPECT_EQ(terminal_.format("#{window_bell_flag}"), "0");

    terminal_.keys("345", true);  // the fifth character is refused with the bell
    prompt.type_at(24, 77, "34");
    prompt.cursor_column = 79;
    expect_screen(prompt);
    EXPECT_EQ(terminal_.format("#{window_bell_flag}"), "1");

    terminal_.keys("BSpace");
    terminal_.keys("BSpace");
    terminal_.keys("Enter");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::G).line("12"); }));
}

// The largest document: the moves, G to the last page's top line, S (one
// byte of the file) and W (the whole text).
TEST_F(ViewerInTerminal, a_document_of_99999_lines) {
    start(numbered_document(99999));
    expect_screen(core_screen(document_));
    std::vector<std::function<void(MemoryPc&)>> steps;
    const auto expect_after = [&](const std::function<void(MemoryPc&)>& step) {
        steps.push_back(step);
        expect_screen(core_screen(document_, [&](MemoryPc& pc) {
            for (const auto& each : steps) each(pc);
        }));
    };
    terminal_.keys("End");
    expect_after([](MemoryPc& pc) { pc.key(scan::END); });
    terminal_.keys("Home");
    expect_after([](MemoryPc& pc) { pc.key(scan::HOME); });
    terminal_.keys("g");
    terminal_.keys("99977", true);
    terminal_.keys("Enter");
    expect_after([](MemoryPc& pc) { pc.key(scan::G).line("99977"); });
    terminal_.keys("PgUp");
    expect_after([](MemoryPc& pc) { pc.key(scan::PAGE_UP); });
    if (HasFailure()) return;

    const std::string before = terminal_.read_file("guide");
    terminal_.keys("c");
    terminal_.keys("Up");
    terminal_.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminal_.keys("s");
    std::string after;
    for (int i = 0; i < 200 && (after = terminal_.read_file("guide")) == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(after.size(), before.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    EXPECT_EQ(differing, 1u);

    // The text as the UTF-8 locale's tools read it.
    const std::string text =
        document_as_utf8(reinterpret_cast<const uint8_t*>(document_.data()), document_.size());
    terminal_.keys("w");
    terminal_.keys("big.txt", true);
    terminal_.keys("Enter");
    std::string written;
    for (int i = 0; i < 200 && (written = terminal_.read_file("big.txt")).size() < text.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(written == text) << written.size() << " bytes written";
}

// Find: the prompt, the typed text, the page with its matches marked, N and
// F3 from the next line, and Esc leaving an empty entry.
TEST_F(ViewerInTerminal, find_shows_what_the_core_shows) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    terminal_.keys("/", true);
    CoreScreen prompt = core_screen(document_, [](MemoryPc& pc) { pc.key(scan::SLASH); });
    expect_screen(prompt);
    EXPECT_EQ(terminal_.format("#{window_bell_flag}"), "0");
    terminal_.keys("\xe2\x82\xac" "LINE 5", true);  // a euro sign has no glyph: the bell
    prompt.type_at(24, 14, "LINE 5");
    prompt.cursor_column = 20;
    expect_screen(prompt);
    EXPECT_EQ(terminal_.format("#{window_bell_flag}"), "1");
    terminal_.keys("Enter");
    const auto found = [](MemoryPc& pc) { pc.key(scan::SLASH).line("LINE 5"); };
    expect_screen(core_screen(document_, found));
    terminal_.keys("n", true);
    terminal_.keys("F3");
    expect_screen(core_screen(document_, [&](MemoryPc& pc) {
        found(pc);
        pc.keys({scan::N, scan::F3});
    }));
    terminal_.keys("f", true);
    terminal_.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    terminal_.keys("Space");
    expect_screen(core_screen(document_, [&](MemoryPc& pc) {
        found(pc);
        pc.keys({scan::N, scan::F3, scan::F}).line("\x1b").key(scan::SPACE);
    }));
}

class ColourModeInTerminal : public ViewerInTerminal,
                             public ::testing::WithParamInterface<const char*> {};

// With 8 colours (TERM=screen) bright foregrounds come out bold.
TEST_P(ColourModeInTerminal, recolours_the_document_rows) {
    const bool sixteen = std::string(GetParam()) != "screen";
    start(numbered_document(30), GetParam());
    expect_screen(core_screen(document_), sixteen);
    terminal_.keys("c");
    for (const char* key : {"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "PgDn"})
        terminal_.keys(key);
    const auto script = [](MemoryPc& pc) {
        pc.key(scan::C);
        for (int n = 0; n < 10; ++n) pc.key(scan::UP);
        pc.key(scan::PAGE_DOWN);
    };
    expect_screen(core_screen(document_, script), sixteen);  // 4Ah: bright green on red
    terminal_.keys("Escape");
    // A person's next key comes later than the Esc delay; sooner, ESC and
    // the cursor key's sequence would make one Alt+cursor key.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    terminal_.keys("Down");
    expect_screen(core_screen(document_,
                              [&](MemoryPc& pc) {
                                  script(pc);
                                  pc.keys({scan::ESC, scan::DOWN});
                              }),
                  sixteen);
}

INSTANTIATE_TEST_SUITE_P(Terms, ColourModeInTerminal,
                         ::testing::Values("tmux-256color", "screen"),
                         terminal_test_name);

// A folder that holds the program and nothing else, entered as the root of
// a mount namespace of its own: no /proc, no /lib, no loader, no terminfo.
// The program shows the core's screens with the built-in description of the
// common terminal, writes a file with W, saves its colour into its own file
// with S, and ends on Esc.
TEST_F(ViewerInTerminal, runs_alone_in_an_empty_root) {
    if (geteuid() != 0) GTEST_SKIP() << "entering a root of its own needs root";
    document_ = numbered_document(100);
    const std::string root = terminal_.dir() + "/root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document_, root + "/guide", error)) << error;
    const std::string program_before = read_whole_file(root + "/guide");
    terminal_.start("env -i TERM=tmux-256color PATH=/usr/sbin:/usr/bin:/sbin:/bin "
                    "unshare --mount --pid --fork chroot " +
                    shell_quote(root) + " /guide");
    terminal_.go();
    expect_screen(core_screen(document_));
    std::vector<uint8_t> pressed;
    for (const auto& [key, scan_code] : {std::pair<const char*, uint8_t>{"Down", scan::DOWN},
                                         {"PgDn", scan::PAGE_DOWN}, {"End", scan::END},
                                         {"Home", scan::HOME}}) {
        SCOPED_TRACE(key);
        terminal_.keys(key);
        pressed.push_back(scan_code);
        expect_screen(core_screen(document_, [&](MemoryPc& pc) {
            for (uint8_t code : pressed) pc.key(code);
        }));
    }
    const auto moved = [&](MemoryPc& pc) {
        for (uint8_t code : pressed) pc.key(code);
    };
    terminal_.keys("w");
    expect_screen(core_screen(document_, [&](MemoryPc& pc) {
        moved(pc);
        pc.key(scan::W);
    }));
    terminal_.keys("out.txt", true);
    terminal_.keys("Enter");
    expect_screen(core_screen(document_, [&](MemoryPc& pc) {
        moved(pc);
        pc.key(scan::W).line("out.txt");
    }));
    // The terminal's locale is UTF-8: W writes the text as UTF-8.
    EXPECT_EQ(read_whole_file(root + "/out.txt"),
              document_as_utf8(reinterpret_cast<const uint8_t*>(document_.data()), document_.size()));

    terminal_.keys("c");
    terminal_.keys("Up");
    terminal_.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    terminal_.keys("s");
    const auto saved = [&](MemoryPc& pc) {
        moved(pc);
        pc.key(scan::W).line("out.txt");
        pc.keys({scan::C, scan::UP, scan::ESC, scan::S});
    };
    expect_screen(core_screen(document_, saved));
    std::string program_after;
    for (int tries = 0; tries < 100 && (program_after = read_whole_file(root + "/guide")) ==
                                           program_before;
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(program_after.size(), program_before.size());
    size_t changed = 0;
    for (size_t i = 0; i < program_after.size(); ++i) changed += program_after[i] != program_before[i];
    EXPECT_EQ(changed, 1u) << "S changes the colour byte alone";

    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    EXPECT_EQ(terminal_.format("#{alternate_on}"), "0");
}

TEST_F(ViewerInTerminal, esc_restores_the_terminal_and_exits_with_0) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    terminal_.keys("PgDn");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::PAGE_DOWN); }));
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    expect_terminal_restored();
}

// Every signal whose default action ends the program: the terminal is given
// back (modes, screen, tty settings), then the program ends by that signal.
class SignalInTerminal : public ViewerInTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(SignalInTerminal, restores_the_terminal_and_ends_the_program_by_the_signal) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    ASSERT_EQ(kill(pid(), GetParam()), 0);
    EXPECT_EQ(exit_status(), "signal " + std::to_string(GetParam()));
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInTerminal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
                                           SIGTRAP, SIGSYS, SIGPWR, SIGSEGV, SIGRTMIN + 2),
                         [](const auto& info) {
                             return info.param > SIGSYS ? std::string("RTMIN_2")
                                                        : std::string(sigabbrev_np(info.param));
                         });

// A terminal whose strings are long (an sgr0 of 200 or 2000 times \E[m)
// gets its modes back on a crash as on any other way out: the whole of what
// undoes them is written (past 4 KiB, the common terminal's own strings).
class CrashInTerminal : public ViewerInTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(CrashInTerminal, gives_the_modes_back_whatever_the_length_of_the_strings) {
    const std::string database = terminal_.dir() + "/terminfo";
    std::string sgr0;
    for (int i = 0; i < GetParam(); ++i) sgr0 += "\\\\E[m";
    ASSERT_EQ(std::system(("infocmp -x tmux-256color | sed 's/sgr0=[^,]*,/sgr0=" + sgr0 +
                           ",/' > " + shell_quote(terminal_.dir() + "/long.ti") +
                           " && tic -x -o " + shell_quote(database) + " 2>/dev/null " +
                           shell_quote(terminal_.dir() + "/long.ti"))
                              .c_str()),
              0);
    start(numbered_document(100), "tmux-256color", "", "env TERMINFO=" + shell_quote(database));
    expect_screen(core_screen(document_));
    ASSERT_EQ(kill(pid(), SIGSEGV), 0);
    EXPECT_EQ(exit_status(), "signal " + std::to_string(SIGSEGV));
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Sgr0Repeats, CrashInTerminal, ::testing::Values(200, 2000));

// The terminal's own keys: Ctrl-C and Ctrl-\ end the program by their
// signal, the terminal given back; other Ctrl+letters act as their letter.
struct SignalKey {
    const char* key;
    int number;
};

class SignalKeyInTerminal : public ViewerInTerminal,
                            public ::testing::WithParamInterface<SignalKey> {};

TEST_P(SignalKeyInTerminal, restores_the_terminal_and_ends_the_program_by_its_signal) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    terminal_.keys("C-n");  // Ctrl-N is N: nothing to find again
    terminal_.keys("C-f");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::F); }));
    terminal_.keys(GetParam().key);
    EXPECT_EQ(exit_status(), "signal " + std::to_string(GetParam().number));
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Keys, SignalKeyInTerminal,
                         ::testing::Values(SignalKey{"C-c", SIGINT}, SignalKey{"'C-\\'", SIGQUIT}),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param.number)); });

TEST_F(ViewerInTerminal, resize_during_a_prompt_loses_nothing) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    terminal_.keys("g");
    terminal_.keys("1", true);
    CoreScreen prompt = core_screen(document_, [](MemoryPc& pc) { pc.key(scan::G); });
    prompt.type_at(24, 75, "1");
    prompt.cursor_column = 76;
    expect_screen(prompt);

    terminal_.resize(60, 20);
    TerminalScreen shown;
    const bool message = terminal_.wait_for(
        [](const TerminalScreen& s) {
            if (s.rows() != 20 || s.cells[0].size() != 60) return false;
            if (s.text(0).rfind("The document needs a terminal of at least 80 x 24;", 0) != 0)
                return false;
            for (int row = 3; row < 20; ++row)
                if (s.text(row) != std::string(60, ' ')) return false;
            return true;
        },
        shown);
    EXPECT_TRUE(message) << "row 0: " << shown.text(0);
    EXPECT_EQ(terminal_.format("#{cursor_flag}"), "0");

    terminal_.resize(80, 25);
    expect_screen(prompt);
    terminal_.keys("2", true);
    terminal_.keys("Enter");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::G).line("12"); }));
}

// Every byte but CR, LF and 1Ah, 64 to a line, then `last`.
std::string every_byte_then(const std::string& last) {
    std::string document;
    int in_line = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0x0D || byte == 0x0A || byte == 0x1A) continue;
        document += static_cast<char>(byte);
        if (++in_line == 64) {
            document += "\r\n";
            in_line = 0;
        }
    }
    return document + "\r\n" + last + "\r\n";
}

// Every byte but CR, LF and 1Ah in the document: each shows as its glyph,
// and none acts on the terminal (no title, mode, bell or cursor change, no
// cell outside its place).
TEST_F(ViewerInTerminal, every_byte_shows_its_glyph_and_leaves_the_terminal_alone) {
    start(every_byte_then("last line"), "tmux-256color", "", "env LC_ALL=C.UTF-8");
    expect_screen(core_screen(document_));
    const TerminalScreen shown = terminal_.screen();
    EXPECT_EQ(shown.cells[1][0].glyph, U' ');        // 00h
    EXPECT_EQ(shown.cells[1][1].glyph, U'\u263A');   // 01h
    EXPECT_EQ(shown.cells[1][7].glyph, U'\u2022');   // 07h, not the bell
    EXPECT_EQ(shown.cells[1][24].glyph, U'\u2190');  // 1Bh, not ESC
    EXPECT_EQ(shown.cells[2][0x7F - 0x43].glyph, U'\u2302');
    EXPECT_EQ(shown.cells[4][60].glyph, U'\u00A0');  // FFh
    EXPECT_EQ(terminal_.format("#{window_bell_flag}"), "0");
    const std::string during = state();
    EXPECT_NE(during.find("title=keep this title "), std::string::npos) << during;
    EXPECT_NE(during.find("insert=0 "), std::string::npos) << during;
    // The scrolling region is the document rows', as the viewer sets it.
    EXPECT_NE(during.find("origin=0 wrap=1 region=1,23 mouse=0 size=80x25"), std::string::npos)
        << during;
}

// In a locale that is not UTF-8, a byte from 80h to 9Fh would be a C1
// control code to the terminal: every byte the viewer sends is ASCII, the
// lines drawn through the terminal's line-drawing set, the other glyphs in
// ASCII forms.
TEST_F(ViewerInTerminal, outside_utf8_only_ascii_is_sent_and_lines_are_drawn) {
    start(every_byte_then("\xDA\xC4\xC4\xBF caf\x82 \xF8 \xB0\xB1\xB2 \x01"), "tmux-256color", "",
          "env LC_ALL=C LANG=C");
    // tmux marks the cells drawn from the line-drawing set by SO and SI in
    // its capture: ┌──┐, ° and ▒▒▒ there; ☺ has no ASCII form.
    const std::string row = "\x0elqqk\x0f cafe \x0e" "f\x0f \x0e" "aaa\x0f ?";
    const auto row_shown = [&] {
        return terminal_.tmux("capture-pane -p -e -t t").find(row) != std::string::npos;
    };
    TerminalScreen shown;
    EXPECT_TRUE(terminal_.wait_for([&](const TerminalScreen&) { return row_shown(); }, shown))
        << terminal_.text();
    // What goes out from here on, the whole screen again and the way out.
    const std::string sent = terminal_.dir() + "/sent";
    terminal_.tmux("pipe-pane -t t -o " + shell_quote("cat > " + shell_quote(sent)));
    terminal_.resize(81, 25);
    terminal_.resize(80, 25);
    EXPECT_TRUE(terminal_.wait_for([&](const TerminalScreen&) { return row_shown(); }, shown));
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    terminal_.tmux("pipe-pane -t t");
    const std::string bytes = terminal_.read_file("sent");
    EXPECT_GT(bytes.size(), 2000u);
    size_t high = 0;
    for (const char c : bytes) high += static_cast<uint8_t>(c) >= 0x80;
    EXPECT_EQ(high, 0u) << "bytes from 80h on were sent";
}

// `text` (UTF-8) as the bytes of code page `page`, each character its own
// glyph there.
std::string in_code_page(const CodePage& page, const std::string& text) {
    std::string bytes;
    size_t at = 0;
    const auto* utf8 = reinterpret_cast<const uint8_t*>(text.data());
    while (at < text.size()) {
        char32_t code_point = 0;
        EXPECT_EQ(decode_utf8(utf8, text.size(), at, code_point), Utf8::complete);
        uint8_t byte = 0;
        if (code_point == '\n') {
            bytes += "\r\n";
            continue;
        }
        EXPECT_TRUE(exact_byte(page, code_point, byte)) << page.number << " U+" << std::hex << static_cast<unsigned>(code_point);
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// A document in the language of each code page shows in that code page's
// glyphs, and through its pipe gives its text back.
TEST_F(ViewerInTerminal, each_code_page_shows_its_glyphs) {
    for (const CodePageSample& sample : CODE_PAGE_SAMPLES) {
        SCOPED_TRACE(sample.code_page);
        const CodePage& page = *find_code_page(sample.code_page);
        ImageOptions options;
        options.code_page = sample.code_page;
        const std::string document = in_code_page(page, sample.text);
        TmuxTerminal terminal;
        std::string error;
        const std::string program = terminal.dir() + "/doc";
        ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program, error, options)) << error;
        terminal.start("env LC_ALL=C.UTF-8 " + shell_quote(program), "tmux-256color");
        terminal.go();
        const CoreScreen core = core_screen(document, {}, options);
        TerminalScreen shown;
        const bool same = terminal.wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, true).empty(); }, shown);
        EXPECT_TRUE(same) << differences(shown, core, true);

        std::FILE* out = popen(("LC_ALL=C.UTF-8 " + shell_quote(program) + " < /dev/null").c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
        pclose(out);
        EXPECT_EQ(text, sample.text);
    }
}

TEST_F(ViewerInTerminal, standard_input_not_a_terminal_is_refused_with_a_message) {
    start(numbered_document(30), "tmux-256color", "< /dev/null 2> stderr.txt");
    EXPECT_EQ(exit_status(), "1");
    EXPECT_NE(terminal_.read_file("stderr.txt").find("standard input is not a terminal"),
              std::string::npos)
        << terminal_.read_file("stderr.txt");
    expect_terminal_restored();
}

// W writes the text the reader saw, as the locale's other tools read it:
// UTF-8 with LF line ends in a UTF-8 locale, the document's own bytes in
// another.
TEST_F(ViewerInTerminal, w_writes_utf8_text_in_a_utf8_locale_and_the_bytes_in_another) {
    const std::string document =
        "\xC9\xCD\xCD\xBB Caf\x82 \x01\r\n\xC8\xCD\xCD\xBC a CR\ralone\r\n" + numbered_document(30);
    const struct {
        const char* environment;
        std::string written;
    } cases[] = {
        {"env LC_ALL=C.UTF-8", document_as_utf8(reinterpret_cast<const uint8_t*>(document.data()),
                                            document.size())},
        {"env LC_ALL=C", document},
    };
    for (const auto& c : cases) {
        start(document, "tmux-256color", "", c.environment);
        // Outside UTF-8 the terminal shows ASCII forms of the glyphs.
        TerminalScreen shown;
        ASSERT_TRUE(terminal_.wait_for(
            [](const TerminalScreen& s) { return s.text(24).find("Ln =") != std::string::npos; },
            shown))
            << c.environment;
        terminal_.keys("w");
        terminal_.keys("out.txt", true);
        terminal_.keys("Enter");
        ASSERT_TRUE(terminal_.wait_for_file("out.txt")) << c.environment;
        EXPECT_EQ(terminal_.read_file("out.txt"), c.written) << c.environment;
        terminal_.keys("Escape");
        EXPECT_EQ(exit_status(), "0");
        unlink((terminal_.dir() + "/out.txt").c_str());
        unlink((terminal_.dir() + "/status").c_str());
        terminal_.tmux("kill-session -t t");
    }
}

// Bit 7 blinks: the W prompt's A0h, and a colour past 7Fh in colour mode,
// reach the terminal with its blink on, and no other cell has it.
TEST_F(ViewerInTerminal, cells_with_bit_7_blink_the_w_prompt_and_a_colour_past_7f) {
    start(numbered_document(40));
    expect_screen(core_screen(document_));
    terminal_.keys("w");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::W); }));
    EXPECT_TRUE(terminal_.screen().cells[24][0].blink);
    terminal_.keys("Enter");
    terminal_.keys("c");
    for (int n = 0; n < 7; ++n) terminal_.keys("PgDn");
    const CoreScreen past_7f = core_screen(document_, [](MemoryPc& pc) {
        pc.key(scan::W).line("").key(scan::C);
        for (int n = 0; n < 7; ++n) pc.key(scan::PAGE_DOWN);
    });
    EXPECT_EQ(past_7f.cells[80].attribute & 0x80, 0x80);
    expect_screen(past_7f);
    EXPECT_TRUE(terminal_.screen().cells[1][0].blink);
    terminal_.keys("Escape");
}

TEST(ViewerNotInTerminal, writes_the_document_text_to_standard_output) {
    TmuxTerminal place;  // for its directory only
    const std::string document = numbered_document(40) + "\x01\xff\r\n";
    const std::string program = place.dir() + "/guide";
    std::string error;
    ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program, error)) << error;
    // Outside a UTF-8 locale the text is the document's own bytes.
    std::FILE* out = popen(("LC_ALL=C " + shell_quote(program) + " < /dev/null; echo \"status=$?\"")
                               .c_str(),
                           "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
    pclose(out);
    EXPECT_EQ(text, document + "status=0\n");
}

// A terminal that offers the kitty keyboard protocol, played by the test on
// a pseudo-terminal of 80 x 25 with the viewer in it.
class KittyTerminal {
public:
    KittyTerminal() {
        const std::string program = place_.dir() + "/guide";
        std::string error;
        made_ = make_program_file(SELFDOC_VIEWER, numbered_document(30), program, error);
        EXPECT_TRUE(made_) << error;
        if (!made_) return;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        child_ = forkpty(&master_, nullptr, nullptr, &size);
        EXPECT_GE(child_, 0);
        if (child_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    bool started() const { return made_ && child_ > 0; }

    // Reads what the viewer writes until `wanted` has come; false at its
    // end or after ten seconds.
    bool read_until(const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output.find(wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd watched{master_, POLLIN, 0};
            if (poll(&watched, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            output.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    // Answers the viewer's query for the protocol and waits for it to take
    // the protocol and draw its screen.
    void offer_protocol() {
        EXPECT_TRUE(read_until("\x1b[?u"));
        send("\x1b[?0u");
        EXPECT_TRUE(read_until("\x1b[>25u"));
        EXPECT_TRUE(read_until("Ln ="));
    }

    void send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads to the end of the output, closes the terminal and gives the
    // viewer's wait status.
    int end() {
        read_until("end of output");
        close(master_);
        int status = 0;
        EXPECT_EQ(waitpid(child_, &status, 0), child_);
        return status;
    }

    std::string output;

private:
    TmuxTerminal place_;  // for its directory only
    bool made_ = false;
    int master_ = -1;
    pid_t child_ = -1;
};

// The viewer asks for the protocol once the terminal answers its query,
// takes Esc in the protocol's form, and turns the protocol off again before
// it leaves the alternate screen.
TEST(KittyKeyboard, is_asked_for_when_offered_and_undone_at_exit) {
    KittyTerminal kitty;
    ASSERT_TRUE(kitty.started());
    kitty.offer_protocol();
    kitty.send("\x1b[27u");  // Esc
    EXPECT_TRUE(kitty.read_until("\x1b[?1049l"));
    const int status = kitty.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const size_t pushed = kitty.output.find("\x1b[>25u");
    const size_t popped = kitty.output.find("\x1b[<u");
    const size_t left = kitty.output.rfind("\x1b[?1049l");
    ASSERT_NE(popped, std::string::npos);
    EXPECT_LT(pushed, popped);
    EXPECT_LT(popped, left);
}

// With the kitty keyboard protocol on, Ctrl-C comes as a key sequence, not
// as the byte the terminal would turn into SIGINT: it ends the program by
// SIGINT all the same, the terminal given back.
TEST(KittyKeyboard, ctrl_c_as_a_key_sequence_ends_the_program_by_sigint) {
    KittyTerminal kitty;
    ASSERT_TRUE(kitty.started());
    kitty.offer_protocol();
    kitty.send("\x1b[99;5u");  // Ctrl-C
    EXPECT_TRUE(kitty.read_until("\x1b[?1049l"));
    const int status = kitty.end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(kitty.output.find("\x1b[<u"), std::string::npos) << "the protocol was not undone";
}

// The bytes the terminal receives for one line down and one page down in a
// document of 1000 lines of prose.
TEST_F(ViewerInTerminal, bytes_sent_for_one_line_and_one_page_down) {
    start(prose_document(1000));
    expect_screen(core_screen(document_));
    const auto measure = [&](const char* key, const std::vector<uint8_t>& pressed,
                             const std::string& name) {
        terminal_.tmux("pipe-pane -t t -O " +
                       shell_quote("cat > " + shell_quote(terminal_.dir() + "/" + name) +
                                   ".tmp; mv " + shell_quote(terminal_.dir() + "/" + name) +
                                   ".tmp " + shell_quote(terminal_.dir() + "/" + name)));
        terminal_.keys(key);
        expect_screen(core_screen(document_, [&](MemoryPc& pc) {
            for (uint8_t code : pressed) pc.key(code);
        }));
        terminal_.tmux("pipe-pane -t t");
        EXPECT_TRUE(terminal_.wait_for_file(name));
        return terminal_.read_file(name).size();
    };
    const size_t line = measure("Down", {scan::DOWN}, "line-down");
    const size_t page = measure("PgDn", {scan::DOWN, scan::PAGE_DOWN}, "page-down");
    RecordProperty("bytes_for_one_line_down", static_cast<int>(line));
    RecordProperty("bytes_for_one_page_down", static_cast<int>(page));
    std::printf("bytes sent for one ArDn: %zu, for one PgDn: %zu\n", line, page);
    EXPECT_GT(line, 0u);
    EXPECT_LT(line, page);
}


// The default size of most terminals: the credit row is left out, all the
// rest (keys, pages of 23 lines, the Ln field, prompts) is as on 80 x 25.
TEST_F(ViewerInTerminal, eighty_by_twenty_four_shows_rows_1_to_24_of_the_screen) {
    start(numbered_document(100), "tmux-256color", "", "", 80, 24);
    expect_screen(core_screen(document_), true, 1);
    terminal_.keys("PgDn");
    terminal_.keys("Down");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.keys({scan::PAGE_DOWN, scan::DOWN}); }),
                  true, 1);
    terminal_.keys("g");
    terminal_.keys("7", true);
    CoreScreen prompt = core_screen(document_, [](MemoryPc& pc) {
        pc.keys({scan::PAGE_DOWN, scan::DOWN, scan::G});
    });
    prompt.type_at(24, 75, "7");
    prompt.cursor_column = 76;
    expect_screen(prompt, true, 1);
    terminal_.keys("Enter");
    const CoreScreen at_line_7 = core_screen(document_, [](MemoryPc& pc) {
        pc.keys({scan::PAGE_DOWN, scan::DOWN, scan::G}).line("7");
    });
    expect_screen(at_line_7, true, 1);
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    expect_terminal_restored();
}

// Smaller: a message with both sizes; no key but Esc acts (W, a name and
// Enter write nothing), and Esc ends.
TEST_F(ViewerInTerminal, too_small_a_terminal_says_both_sizes_and_only_esc_acts) {
    start(numbered_document(100), "tmux-256color", "", "", 60, 20);
    TerminalScreen shown;
    const bool message = terminal_.wait_for(
        [](const TerminalScreen& s) {
            return s.text(0).rfind("The document needs a terminal of at least 80 x 24;", 0) == 0 &&
                   s.text(1).rfind("this one is 60 x 20.", 0) == 0 &&
                   s.text(2).rfind("Esc ends.", 0) == 0;
        },
        shown);
    EXPECT_TRUE(message) << shown.text(0) << "\n" << shown.text(1) << "\n" << shown.text(2);
    for (const char* key : {"w", "written", "Enter", "PgDn", "c", "Up"})
        terminal_.keys(key, std::string(key) != "Enter" && std::string(key) != "PgDn" &&
                                std::string(key) != "Up");
    terminal_.resize(80, 25);
    expect_screen(core_screen(document_));
    EXPECT_FALSE(terminal_.wait_for_file("written", 200));
    terminal_.resize(80, 24);  // the credit row goes, and comes back
    expect_screen(core_screen(document_), true, 1);
    terminal_.resize(80, 25);
    expect_screen(core_screen(document_));
    terminal_.resize(70, 25);
    EXPECT_TRUE(terminal_.wait_for(
        [](const TerminalScreen& s) { return s.text(1).rfind("this one is 70 x 25.", 0) == 0; },
        shown))
        << shown.text(1);
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
}

// A realistic file-size limit: the colour saved into a program file larger
// than the shell's limit. The save fails with its reason on the status row,
// nothing is left beside the program file, and the viewer goes on.
TEST_F(ViewerInTerminal, a_file_size_limit_met_by_the_colour_save_is_reported_and_the_viewer_goes_on) {
    start(numbered_document(100), "tmux-256color", "",
          "sh -c 'ulimit -f 200; exec \"$0\"'");
    struct stat program {};
    ASSERT_EQ(stat(program_.c_str(), &program), 0);
    ASSERT_GT(program.st_size, 200 * 512) << "the program file is within the limit";
    expect_screen(core_screen(document_));
    terminal_.keys("c");
    terminal_.keys("Up");
    terminal_.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    terminal_.keys("s");
    TerminalScreen shown;
    EXPECT_TRUE(terminal_.wait_for(
        [](const TerminalScreen& s) {
            return s.text(24).rfind(" Could not save the colour: disk full", 0) == 0;
        },
        shown))
        << shown.text(24);
    DIR* folder = opendir(terminal_.dir().c_str());
    ASSERT_NE(folder, nullptr);
    while (const struct dirent* entry = readdir(folder))
        EXPECT_EQ(std::string(entry->d_name).rfind(".guide.new-", 0), std::string::npos)
            << entry->d_name;
    closedir(folder);
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    expect_terminal_restored();
}

// A terminal type terminfo does not know: the built-in description shows
// the document (here in tmux), and standard error names the type at the end.
TEST_F(ViewerInTerminal, an_unknown_terminal_type_is_shown_with_the_built_in_description) {
    start(numbered_document(100), "selfdoc-no-such-terminal", "2> stderr.txt");
    expect_screen(core_screen(document_));
    for (const char* key : {"PgDn", "Down", "KP3", "Home"}) terminal_.keys(key);
    expect_screen(core_screen(document_, [](MemoryPc& pc) {
        pc.keys({scan::PAGE_DOWN, scan::DOWN, scan::PAGE_DOWN, scan::HOME});
    }));
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    expect_terminal_restored();
    EXPECT_NE(terminal_.read_file("stderr.txt")
                  .find("the terminal type \"selfdoc-no-such-terminal\" is not known here"),
              std::string::npos)
        << terminal_.read_file("stderr.txt");
}

TEST_F(ViewerInTerminal, a_terminal_that_cannot_place_the_cursor_is_refused) {
    start(numbered_document(30), "dumb", "2> stderr.txt");
    EXPECT_EQ(exit_status(), "1");
    EXPECT_NE(terminal_.read_file("stderr.txt").find("cannot place the cursor"), std::string::npos)
        << terminal_.read_file("stderr.txt");
}

// Job control in an interactive shell: SIGTSTP gives the terminal back and
// stops the program; `fg` takes it again and draws the whole screen, and the
// keys work as before. The same after SIGSTOP.
TEST(JobControl, stop_then_fg_gives_the_terminal_back_and_takes_it_again) {
    TmuxTerminal terminal;
    const std::string document = numbered_document(100);
    const std::string program = terminal.dir() + "/guide";
    std::string error;
    ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program, error)) << error;
    terminal.start("env PS1='$ ' bash --norc --noprofile -i", "tmux-256color");
    terminal.go();
    const auto shell_shows = [&](const std::string& text) {
        TerminalScreen shown;
        const bool found = terminal.wait_for(
            [&](const TerminalScreen& s) {
                for (int row = 0; row < s.rows(); ++row)
                    if (s.text(row).find(text) != std::string::npos) return true;
                return false;
            },
            shown);
        std::string all;
        for (int row = 0; row < shown.rows(); ++row) all += shown.text(row) + "\n";
        EXPECT_TRUE(found) << "no \"" << text << "\" in:\n" << all;
    };
    shell_shows("$ ");
    terminal.keys("clear; sh -c 'echo $$ > viewer-pid; exec " + program + "'", true);
    terminal.keys("Enter");
    const auto expect_core = [&](const CoreScreen& core) {
        TerminalScreen shown;
        const bool same = terminal.wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, true).empty(); }, shown);
        EXPECT_TRUE(same) << differences(shown, core, true);
    };
    expect_core(core_screen(document));
    ASSERT_TRUE(terminal.wait_for_file("viewer-pid"));
    const int viewer = std::stoi(terminal.read_file("viewer-pid"));

    ASSERT_EQ(kill(viewer, SIGTSTP), 0);
    shell_shows("Stopped");
    EXPECT_EQ(terminal.format("#{alternate_on} #{cursor_flag} #{keypad_flag} "
                              "#{scroll_region_upper},#{scroll_region_lower}"),
              "0 1 0 0,24");
    terminal.keys("fg", true);
    terminal.keys("Enter");
    expect_core(core_screen(document));
    EXPECT_EQ(terminal.format("#{alternate_on} #{keypad_flag}"), "1 1");
    terminal.keys("PgDn");
    expect_core(core_screen(document, [](MemoryPc& pc) { pc.key(scan::PAGE_DOWN); }));

    // SIGSTOP cannot be caught: the shell takes the terminal back itself,
    // and on `fg` the viewer takes it again.
    ASSERT_EQ(kill(viewer, SIGSTOP), 0);
    shell_shows("Stopped");
    terminal.keys("clear; fg", true);
    terminal.keys("Enter");
    expect_core(core_screen(document, [](MemoryPc& pc) { pc.key(scan::PAGE_DOWN); }));
    terminal.keys("PgDn");
    expect_core(core_screen(document, [](MemoryPc& pc) { pc.keys({scan::PAGE_DOWN, scan::PAGE_DOWN}); }));
    terminal.keys("Escape");
    shell_shows("$ ");
    terminal.keys("echo \"ended $?\"", true);
    terminal.keys("Enter");
    shell_shows("ended 0");
}

// Ctrl-Z in an interactive shell stops the viewer as SIGTSTP does: the
// shell says so with the terminal given back; `fg` draws the screen again.
TEST(JobControl, ctrl_z_stops_and_fg_draws_again) {
    TmuxTerminal terminal;
    const std::string document = numbered_document(100);
    const std::string program = terminal.dir() + "/guide";
    std::string error;
    ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program, error)) << error;
    terminal.start("env PS1='$ ' bash --norc --noprofile -i", "tmux-256color");
    terminal.go();
    const auto shell_shows = [&](const std::string& text) {
        TerminalScreen shown;
        const bool found = terminal.wait_for(
            [&](const TerminalScreen& s) {
                for (int row = 0; row < s.rows(); ++row)
                    if (s.text(row).find(text) != std::string::npos) return true;
                return false;
            },
            shown);
        EXPECT_TRUE(found) << "no \"" << text << "\"";
    };
    const auto expect_core = [&](const CoreScreen& core) {
        TerminalScreen shown;
        const bool same = terminal.wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, true).empty(); }, shown);
        EXPECT_TRUE(same) << differences(shown, core, true);
    };
    shell_shows("$ ");
    terminal.keys("clear; " + shell_quote(program), true);
    terminal.keys("Enter");
    expect_core(core_screen(document));
    terminal.keys("PgDn");
    expect_core(core_screen(document, [](MemoryPc& pc) { pc.key(scan::PAGE_DOWN); }));
    terminal.keys("C-z");
    shell_shows("Stopped");
    EXPECT_EQ(terminal.format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
    terminal.keys("clear; fg", true);
    terminal.keys("Enter");
    expect_core(core_screen(document, [](MemoryPc& pc) { pc.key(scan::PAGE_DOWN); }));
    terminal.keys("q");
    shell_shows("$ ");
    terminal.keys("echo \"ended $?\"", true);
    terminal.keys("Enter");
    shell_shows("ended 0");
}

// The environment of a viewer whose print service is `service`.
std::string print_environment(const testing::SilentPrintService& service,
                              const std::string& home) {
    return "env CUPS_SERVER=" + service.server() + " HOME=" + shell_quote(home);
}

// P then Y with a service that never answers, or answers a byte every half
// second: the request is given up within its time-out with a message that
// says so; the Insert typed meanwhile is dropped, so the message stays and
// printer 1 is kept; the next key acts, and Esc ends the program.
class SilentServiceInTerminal : public ViewerInTerminal,
                                public ::testing::WithParamInterface<testing::Silence> {};

TEST_P(SilentServiceInTerminal, is_given_up_within_the_time_out_and_said) {
    testing::SilentPrintService service(GetParam());
    start(numbered_document(100), "tmux-256color", "", print_environment(service, terminal_.dir()));
    expect_screen(core_screen(document_));
    terminal_.keys("p");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::P); }));
    terminal_.keys("y");
    terminal_.keys("IC");
    const auto failed = [](MemoryPc& pc) {
        pc.fail_printer(0, PcError::no_answer);
        pc.keys({scan::P, scan::Y});
    };
    // Connecting takes 3 s at most, a request with its whole answer 4 s.
    TerminalScreen shown;
    EXPECT_TRUE(terminal_.wait_for(
        [](const TerminalScreen& s) {
            return s.text(24).rfind(" Printing is not available: the print service does not answer",
                                    0) == 0;
        },
        shown, 10000))
        << shown.text(24);
    expect_screen(core_screen(document_, failed));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    expect_screen(core_screen(document_, failed));
    terminal_.keys("PgDn");
    expect_screen(core_screen(document_, [&](MemoryPc& pc) {
        failed(pc);
        pc.key(scan::PAGE_DOWN);
    }));
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
}

INSTANTIATE_TEST_SUITE_P(Services, SilentServiceInTerminal,
                         ::testing::Values(testing::Silence::reads, testing::Silence::trickles),
                         [](const ::testing::TestParamInfo<testing::Silence>& info) {
                             return std::string(info.param == testing::Silence::reads
                                                    ? "that_never_answers"
                                                    : "that_trickles");
                         });

// An ending signal while the print service keeps the program waiting acts
// at once, well before the request's time-out of some seconds.
TEST_F(ViewerInTerminal, an_ending_signal_while_printing_acts_at_once) {
    testing::SilentPrintService service;
    start(numbered_document(100), "tmux-256color", "", print_environment(service, terminal_.dir()));
    expect_screen(core_screen(document_));
    terminal_.keys("p");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::P); }));
    terminal_.keys("y");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid(), SIGTERM), 0);
    EXPECT_TRUE(terminal_.wait_for_file("status", 2000)) << "the signal waited for the print";
    EXPECT_EQ(exit_status(), "signal " + std::to_string(SIGTERM));
    expect_terminal_restored();
}

// The viewer in a real xterm, read back through xterm's own screen dump.
class ViewerInXterm : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = XtermTerminal::missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is missing (Debian packages xvfb, xterm, xdotool)";
    }

    void start(const std::string& document, int columns = 80, int rows = 25) {
        document_ = document;
        const std::string program = xterm_.dir() + "/guide";
        std::string error;
        ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program, error)) << error;
        ASSERT_TRUE(xterm_.start(shell_quote(program), columns, rows, error)) << error;
    }

    void expect_screen(const CoreScreen& core, int top = 0) {
        TerminalScreen shown;
        const bool same = xterm_.wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, true, top).empty(); },
            shown);
        EXPECT_TRUE(same) << (shown.rows() == 0 ? "no screen dump" : differences(shown, core, true, top));
    }

    // After Esc (or the signal `ending`): how the program ended, and xterm's
    // keypad, Alt and wheel modes as they were before the program.
    void expect_end(int ending = 0) {
        if (ending == 0) {
            xterm_.keys({"Escape"});
        } else {
            ASSERT_TRUE(xterm_.wait_for_file("pid"));
            ASSERT_EQ(kill(std::stoi(xterm_.read_file("pid")), ending), 0);
        }
        ASSERT_TRUE(xterm_.wait_for_file("status")) << "the viewer did not end";
        EXPECT_EQ(xterm_.read_file("status"),
                  ending == 0 ? "0\n" : "signal " + std::to_string(ending) + "\n");
        const std::string before = xterm_.read_file("modes-before");
        EXPECT_NE(before.find("\x1b[?1035;"), std::string::npos) << "xterm did not answer";
        EXPECT_EQ(xterm_.read_file("modes-after"), before);
    }

    XtermTerminal xterm_;
    std::string document_;
};

// The keypad moves with NumLock off and on (xterm sends digits with NumLock
// on unless told otherwise), Alt with a letter acts as the letter, and the
// mouse wheel scrolls.
TEST_F(ViewerInXterm, keypad_with_numlock_on_and_off_alt_letters_and_the_wheel_act) {
    start(numbered_document(200));
    expect_screen(core_screen(document_));
    std::vector<uint8_t> pressed;
    const auto expect_after = [&](std::initializer_list<uint8_t> keys) {
        pressed.insert(pressed.end(), keys);
        expect_screen(core_screen(document_, [&](MemoryPc& pc) {
            for (uint8_t key : pressed) pc.key(key);
        }));
    };
    xterm_.keys({"KP_2", "KP_3"});
    expect_after({scan::DOWN, scan::PAGE_DOWN});
    xterm_.keys({"Num_Lock", "KP_3", "KP_8", "KP_2", "KP_2", "Num_Lock"});
    expect_after({scan::PAGE_DOWN, scan::UP, scan::DOWN, scan::DOWN});
    if (HasFailure()) return;

    // One notch of the wheel: some lines down, as many as xterm sends.
    xterm_.wheel(true);
    TerminalScreen shown;
    int lines = 0;
    EXPECT_TRUE(xterm_.wait_for(
        [&](const TerminalScreen& s) {
            for (lines = 1; lines <= 10; ++lines) {
                const CoreScreen core = core_screen(document_, [&](MemoryPc& pc) {
                    for (uint8_t key : pressed) pc.key(key);
                    for (int n = 0; n < lines; ++n) pc.key(scan::DOWN);
                });
                if (differences(s, core, true).empty()) return true;
            }
            return false;
        },
        shown))
        << "the wheel did not scroll: " << shown.text(1);
    for (int n = 0; n < lines; ++n) pressed.push_back(scan::DOWN);

    xterm_.keys({"alt+g"});
    expect_after({scan::G});
    xterm_.keys({"1", "5", "Return"});
    expect_screen(core_screen(document_, [&](MemoryPc& pc) {
        for (uint8_t key : pressed) pc.key(key);
        pc.line("15");
    }));
    expect_end();
}

TEST_F(ViewerInXterm, alt_w_asks_for_a_file_name_and_a_signal_gives_the_modes_back) {
    start(numbered_document(50));
    expect_screen(core_screen(document_));
    xterm_.keys({"alt+w"});
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::W); }));
    xterm_.keys({"Return"});
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::W).line(""); }));
    expect_end(SIGTERM);
}

// xterm's own default size: rows 1 to 24 of the screen.
TEST_F(ViewerInXterm, an_eighty_by_twenty_four_window_shows_all_but_the_credit_row) {
    start(numbered_document(100), 80, 24);
    expect_screen(core_screen(document_), 1);
    xterm_.keys({"Next", "Down"});
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.keys({scan::PAGE_DOWN, scan::DOWN}); }),
                  1);
    expect_end();
}
}  // namespace
}  // namespace selfdoc::testing
