// The viewer in a real terminal (tmux): every screen is compared cell by
// cell, glyph and colours, with the screen the core draws on the in-memory
// platform after the same keys.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/commands.h"
#include "platform/cp437.h"
#include "platform/memory/memory_pc.h"
#include "platform/terminal/cell_style.h"
#include "support/test_program.h"
#include "support/tmux_terminal.h"
#include "viewer.h"

namespace selfdoc::testing {
namespace {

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
    bool cursor_visible = false;
    int cursor_row = 0, cursor_column = 0;

    void type_at(int row, int column, const std::string& text) {
        for (char c : text) cells[row * 80 + column++].character = static_cast<uint8_t>(c);
    }
};

CoreScreen core_screen(const std::string& document,
                       const std::function<void(MemoryPc&)>& script = {}) {
    std::vector<uint8_t> image(MAX_IMAGE_SIZE);
    image.resize(build_image(reinterpret_cast<const uint8_t*>(document.data()),
                             static_cast<uint32_t>(document.size()), {}, image.data(),
                             static_cast<uint32_t>(image.size())));
    MemoryPc pc(image);
    if (script) script(pc);
    auto segment = std::make_unique<Segment>();
    uint16_t end = 0;
    EXPECT_EQ(load_image(image.data(), static_cast<uint32_t>(image.size()), *segment, end),
              ImageError::none);
    Viewer viewer(pc, *segment, end);
    start_up(viewer);
    return {pc.cells(), pc.cursor_visible(), pc.cursor_row(), pc.cursor_column()};
}

// How the terminal holds a cell the viewer drew: with 16 colours (a
// 256-colour TERM) or with 8 and bold for bright.
TerminalCell expected_cell(uint8_t character, uint8_t attribute, bool sixteen) {
    TerminalCell cell;
    cell.glyph = cp437_to_unicode(character);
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

// The cells of the 80 x 25 screen that differ, at most a few, described.
std::string differences(const TerminalScreen& shown, const CoreScreen& core, bool sixteen) {
    std::ostringstream out;
    int found = 0;
    if (shown.rows() < 25 || shown.cells[0].size() < 80) return "the terminal is too small";
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const Cell& cell = core.cells[row * 80 + column];
            const TerminalCell want = expected_cell(cell.character, cell.attribute, sixteen);
            const TerminalCell& got = shown.cells[row][column];
            if (got == want) continue;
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
               const std::string& redirections = "", const std::string& environment = "") {
        document_ = document;
        std::string error;
        program_ = terminal_.dir() + "/guide";
        ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program_, error)) << error;
        terminal_.start(environment + " " + shell_quote(program_) + " " + redirections, term);
        before_ = state();
        terminal_.go();
    }

    // Waits until the terminal shows `core`; fails the test with the cells
    // that differ otherwise.
    void expect_screen(const CoreScreen& core, bool sixteen = true) {
        TerminalScreen shown;
        const bool same = terminal_.wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, sixteen).empty(); }, shown);
        EXPECT_TRUE(same) << differences(shown, core, sixteen);
        if (!same) return;
        if (core.cursor_visible) {
            EXPECT_EQ(terminal_.format("#{cursor_flag} #{cursor_x},#{cursor_y}"),
                      "1 " + std::to_string(core.cursor_column) + "," +
                          std::to_string(core.cursor_row));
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
        for (int row = 1; row < 24; ++row)
            EXPECT_EQ(shown.text(row), std::string(80, ' ')) << "row " << row;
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
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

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
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST_F(ViewerInTerminal, esc_restores_the_terminal_and_exits_with_0) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    terminal_.keys("PgDn");
    expect_screen(core_screen(document_, [](MemoryPc& pc) { pc.key(scan::PAGE_DOWN); }));
    terminal_.keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    expect_terminal_restored();
}

// The signals that end a session restore the terminal through the reading
// loop; a crash restores it from its own handler and dies of the signal.
class SignalInTerminal : public ViewerInTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(SignalInTerminal, restores_the_terminal_and_ends_the_program) {
    start(numbered_document(100));
    expect_screen(core_screen(document_));
    ASSERT_TRUE(terminal_.wait_for_file("pid"));
    ASSERT_EQ(kill(std::stoi(terminal_.read_file("pid")), GetParam()), 0);
    EXPECT_EQ(exit_status(), std::to_string(128 + GetParam()));
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInTerminal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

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
            if (s.text(0).rfind("The document needs a terminal of 80 x 25.", 0) != 0) return false;
            for (int row = 1; row < 20; ++row)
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

// Every byte but CR, LF and 1Ah in the document: each shows as its glyph,
// and none acts on the terminal (no title, mode, bell or cursor change, no
// cell outside its place). The locale is C, so the viewer takes C.UTF-8.
TEST_F(ViewerInTerminal, every_byte_shows_its_glyph_and_leaves_the_terminal_alone) {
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
    document += "\r\nlast line\r\n";
    start(document, "tmux-256color", "", "env LC_ALL=C LANG=C");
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

TEST_F(ViewerInTerminal, standard_input_not_a_terminal_is_refused_with_a_message) {
    start(numbered_document(30), "tmux-256color", "< /dev/null 2> stderr.txt");
    EXPECT_EQ(exit_status(), "1");
    EXPECT_NE(terminal_.read_file("stderr.txt").find("standard input is not a terminal"),
              std::string::npos)
        << terminal_.read_file("stderr.txt");
    expect_terminal_restored();
}

TEST(ViewerNotInTerminal, writes_the_document_text_to_standard_output) {
    TmuxTerminal place;  // for its directory only
    const std::string document = numbered_document(40) + "\x01\xff\r\n";
    const std::string program = place.dir() + "/guide";
    std::string error;
    ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, document, program, error)) << error;
    std::FILE* out = popen((shell_quote(program) + " < /dev/null; echo \"status=$?\"").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
    pclose(out);
    EXPECT_EQ(text, document + "status=0\n");
}

// A terminal that offers the kitty keyboard protocol, played by the test on
// a pseudo-terminal: the viewer asks for the protocol once the terminal
// answers its query, takes Esc in the protocol's form, and turns the
// protocol off again before it leaves the alternate screen.
TEST(KittyKeyboard, is_asked_for_when_offered_and_undone_at_exit) {
    TmuxTerminal place;  // for its directory only
    const std::string program = place.dir() + "/guide";
    std::string error;
    ASSERT_TRUE(make_program_file(SELFDOC_VIEWER, numbered_document(30), program, error)) << error;

    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    // Reads what the viewer writes until `wanted` has come; false at its
    // end or after ten seconds.
    const auto read_until = [&](const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output.find(wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd watched{master, POLLIN, 0};
            if (poll(&watched, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return false;
            output.append(buffer, static_cast<size_t>(got));
        }
        return true;
    };
    const auto send = [&](const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };

    EXPECT_TRUE(read_until("\x1b[?u"));
    send("\x1b[?0u");
    EXPECT_TRUE(read_until("\x1b[>25u"));
    EXPECT_TRUE(read_until("Ln ="));
    send("\x1b[27u");  // Esc
    EXPECT_TRUE(read_until("\x1b[?1049l"));
    read_until("end of output");  // up to the end
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const size_t pushed = output.find("\x1b[>25u");
    const size_t popped = output.find("\x1b[<u");
    const size_t left = output.rfind("\x1b[?1049l");
    ASSERT_NE(popped, std::string::npos);
    EXPECT_LT(pushed, popped);
    EXPECT_LT(popped, left);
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

}  // namespace
}  // namespace selfdoc::testing
