// The Windows viewer under wine, in a real terminal (a private tmux of 80 x
// 25): after every key the console's screen is compared cell by cell,
// glyph and colours, with the screen the core draws on the in-memory
// platform after the same keys.
//
// What wine's console, drawn on a terminal, is known to do:
// - light grey on black reads back as the terminal's default colours, and
//   after a cell in light grey on another background wine loses that
//   background until the next change of it (the screens here avoid light
//   grey on colour);
// - tmux's Home and End keys reach the program only as ESC [ H and ESC [ F
//   sent raw; the keypad arrives as digits (the keypad's scan codes are
//   tested with the key translation instead);
// - a lone Esc must be sent on its own.
//
// One wine prefix serves the whole run: wineboot is slow. The run makes it
// in a directory of its own and removes it, and its wineserver, at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
#include "platform/cp437.h"
#include "platform/program_file.h"
#include "support/code_page_samples.h"
#include "support/tmux_terminal.h"
#include "support/viewer_fixture.h"

namespace selfdoc::testing {
namespace {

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

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The wine of this run: its programs and the prefix it made.
struct Wine {
    std::string loader;      // wine64
    std::string server;      // wineserver
    std::string dir;         // of the whole run
    std::string prefix;
    std::string lpt1_file;   // what the port LPT1 writes to

    // The environment a program of the tests runs in, for the shell.
    std::string environment() const {
        return "env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=" + shell_quote(prefix) +
               " WINEDEBUG=-all LC_ALL=C.UTF-8 CUPS_SERVER=/nonexistent/cups.sock";
    }
};
Wine wine;

// How long a screen or an ending may take: a program's start under wine on
// a busy machine of two cores can take many seconds.
constexpr int WINE_WAIT_MS = 60000;

std::string find_program(const std::vector<std::string>& candidates) {
    for (const std::string& name : candidates) {
        if (name.find('/') != std::string::npos) {
            if (access(name.c_str(), X_OK) == 0) return name;
            continue;
        }
        std::string found = run("command -v " + name + " 2>/dev/null");
        while (!found.empty() && found.back() == '\n') found.pop_back();
        if (!found.empty()) return found;
    }
    return {};
}

// Makes the run's prefix: false when wine cannot run here, with `missing`
// set when it is not installed at all.
bool start_wine(std::string& error, bool& missing) {
    wine.loader = find_program({"/usr/lib/wine/wine64", "wine64"});
    wine.server = find_program({"/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver", "wineserver"});
    missing = wine.loader.empty() || wine.server.empty();
    if (missing) {
        error = "wine64 is not installed";
        return false;
    }
    char pattern[] = "/tmp/selfdoc-wine-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error = "cannot make a directory";
        return false;
    }
    wine.dir = pattern;
    wine.prefix = wine.dir + "/prefix";
    // No browser or .NET engines: they are not needed and would be asked for.
    run(wine.environment() + " WINEDLLOVERRIDES=mscoree,mshtml= " + shell_quote(wine.loader) +
        " wineboot --init >" + shell_quote(wine.dir + "/wineboot.log") + " 2>&1");
    run(wine.environment() + " " + shell_quote(wine.server) + " -w");
    // One server for the run's programs, so that each start does not wait
    // for a server of its own; it ends a minute after the last of them.
    run(wine.environment() + " " + shell_quote(wine.server) + " -p60 </dev/null >/dev/null 2>&1");
    if (!exists(wine.prefix + "/drive_c/windows/system32/kernel32.dll")) {
        error = "wineboot made no prefix: " + read_file(wine.dir + "/wineboot.log");
        return false;
    }
    wine.lpt1_file = wine.prefix + "/lpt1.out";
    write_file(wine.lpt1_file, "");
    if (symlink(wine.lpt1_file.c_str(), (wine.prefix + "/dosdevices/lpt1").c_str()) != 0) {
        error = "cannot map LPT1";
        return false;
    }
    return true;
}

void stop_wine() {
    if (wine.dir.empty()) return;
    run(wine.environment() + " " + shell_quote(wine.server) + " -k 2>/dev/null");
    run("rm -rf " + shell_quote(wine.dir));
}

// One step of a session: what the terminal is sent, and the same for the
// core's script.
struct Step {
    std::function<void(TmuxTerminal&)> send;
    std::function<void(MemoryPc&)> script;
    std::string name;
};

// A key by tmux's name and its scan code.
Step key(const std::string& name, uint8_t scan_code) {
    return {[name](TmuxTerminal& t) { t.keys(name); },
            [scan_code](MemoryPc& pc) { pc.key(scan_code); }, name};
}

// Bytes sent as they are, for a key that tmux sends otherwise.
Step raw(const std::string& bytes, uint8_t scan_code, const std::string& name) {
    return {[bytes](TmuxTerminal& t) { t.keys(bytes, true); },
            [scan_code](MemoryPc& pc) { pc.key(scan_code); }, name};
}

// A line typed into the line entry and Enter.
Step typed(const std::string& text) {
    return {[text](TmuxTerminal& t) {
                t.keys(text, true);
                t.keys("Enter");
            },
            [text](MemoryPc& pc) { pc.line(text); }, "'" + text + "' Enter"};
}

std::string numbered_document(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) text += "Line " + std::to_string(n) + " of the test document\n";
    return text;
}

// Picture, box and accented glyphs of code page 437 on the first line.
std::string glyph_document() {
    std::string text = "Glyphs: \xE2\x98\xBA \xE2\x99\xA5 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 "
                       "\xC3\xA9\xC3\xA8 \xC2\xBD \xCE\xA3 \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 "
                       "\xE2\x8C\x82 \xE2\x86\x95\n";
    for (int n = 2; n <= 40; ++n) text += "Line " + std::to_string(n) + "\n";
    return text;
}

// How tmux holds a cell that wine drew in `attribute`; a blinking one
// (bit 7) in the half of the blink where its character is shown (`off`
// false) or drawn in its background's colour.
TerminalCell expected_cell(uint8_t character, uint8_t attribute, const CodePage& page,
                           bool off = false) {
    static const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    TerminalCell cell;
    cell.glyph = glyph_of(page, character);
    const int background = (attribute >> 4) & 0x07;
    const int foreground = (attribute & 0x80) != 0 && off ? background : attribute & 0x0F;
    // Light grey on black is the console's default pair; black behind
    // another colour is drawn as black.
    cell.foreground = foreground == 7 ? -1 : ANSI[foreground & 7] + (foreground & 8);
    cell.background = background == 0 && foreground == 7 ? -1
                                                          : ANSI[background & 7] + (background & 8);
    return cell;
}

struct CoreScreen {
    VideoBuffer::Cells cells{};
    uint16_t code_page = 437;  // of the document
    bool cursor_visible = false;
    int cursor_row = 0, cursor_column = 0;
};

std::string describe(const TerminalCell& cell) {
    char text[96];
    char utf8[4];
    const int length = encode_utf8(cell.glyph, utf8);
    std::snprintf(text, sizeof text, "'%.*s' U+%04X fg %d bg %d", length, utf8,
                  static_cast<unsigned>(cell.glyph), cell.foreground, cell.background);
    return text;
}

// A cell with the colours that wine draws either as the terminal's default
// or as the colour, depending on what it drew before, taken as the default:
// black backgrounds and light grey foregrounds.
TerminalCell as_drawn(TerminalCell cell) {
    cell.bold = cell.blink = cell.reverse = false;
    if (cell.background == 0) cell.background = -1;
    if (cell.foreground == 7) cell.foreground = -1;
    return cell;
}

// The cells that differ; a blinking cell may show either half of the blink.
// The terminal's first row shows the screen's row `top`.
std::string differences(const TerminalScreen& shown, const CoreScreen& core, int top = 0) {
    std::ostringstream out;
    if (shown.rows() < 25 - top || shown.cells[0].size() < 80) return "the terminal is too small";
    int found = 0;
    for (int row = top; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const Cell& cell = core.cells[row * 80 + column];
            const CodePage& page = code_page_or_437(core.code_page);
            const TerminalCell want = expected_cell(cell.character, cell.attribute, page);
            const TerminalCell got = as_drawn(shown.cells[row - top][column]);
            if (got == as_drawn(want) ||
                got == as_drawn(expected_cell(cell.character, cell.attribute, page, true)))
                continue;
            if (++found <= 5)
                out << "row " << row << " column " << column << ": shows " << describe(got)
                    << ", should show " << describe(want) << "\n";
        }
    if (found > 5) out << "... " << found << " cells differ\n";
    return out.str();
}

// The document's text as the reader's tools read it on Windows: UTF-8
// with CR LF line ends.
std::string windows_text(const std::string& bytes) {
    const std::string utf8 =
        document_as_utf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string text;
    for (const char c : utf8) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

constexpr uint8_t SCAN_N = 0x31;
// Half a period of the PC's blink: the console's cells change every 267 ms.
constexpr double BLINK_HALF_PERIOD_MS = 267;

class WineConsole : public ::testing::Test {
protected:
    WineConsole() {
        char pattern[] = "/tmp/selfdoc-windows-XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    }
    ~WineConsole() override {
        terminal_.reset();
        if (!dir_.empty()) run("rm -rf " + shell_quote(dir_));
    }

    // Makes guide.exe of `text` with the selfdoc tool, as a user would.
    void make(const std::string& text, const std::string& options = "") {
        ASSERT_FALSE(dir_.empty());
        const std::string input = dir_ + "/document.txt";
        write_file(input, text);
        program_ = dir_ + "/guide.exe";
        const std::string output =
            run(shell_quote(SELFDOC_TOOL) + " make --target windows " + options + " " +
                shell_quote(input) + " -o " + shell_quote(program_) + " 2>&1");
        // Make names the code page it chose when it is not 437, and says
        // nothing else.
        const bool chosen = output.rfind("selfdoc: " + input + ": written in code page ", 0) == 0 &&
                            output.find('\n') == output.size() - 1;
        ASSERT_TRUE(output.empty() || chosen) << output;
        image_ = image_of(read_file(program_));
        ASSERT_FALSE(image_.empty());
    }

    // The image of a program file, through its trailer.
    static std::vector<uint8_t> image_of(const std::string& program) {
        if (program.size() < TRAILER_SIZE) return {};
        ImageLocation where{};
        const auto* bytes = reinterpret_cast<const uint8_t*>(program.data());
        if (!read_trailer(bytes + program.size() - TRAILER_SIZE, program.size(), where)) return {};
        return std::vector<uint8_t>(bytes + where.offset, bytes + where.offset + where.length);
    }

    // Runs the program in a new terminal of `columns` x `rows`, in the
    // directory of the test.
    void start(const std::string& environment = "", int columns = 80, int rows = 25) {
        steps_.clear();
        setups_.clear();
        terminal_.reset();
        terminal_ = std::make_unique<TmuxTerminal>();
        const std::string command = "cd " + shell_quote(dir_) + " && exec " + wine.environment() +
                                    " " + environment + " " + shell_quote(wine.loader) + " " +
                                    shell_quote(program_);
        terminal_->start("sh -c " + shell_quote(command));
        if (columns != 80 || rows != 25) terminal_->resize(columns, rows);
        terminal_->go();
    }

    // The core's screen after the steps up to `count` of this session.
    CoreScreen core(size_t count) {
        ViewerRun run(image_);
        run.pc.program_name = "guide.exe";
        for (const auto& setup : setups_) setup(run.pc);
        for (size_t i = 0; i < count; ++i) steps_[i].script(run.pc);
        run.start();
        return {run.pc.cells(), image_code_page(image_.data()), run.pc.cursor_visible(),
                run.pc.cursor_row(), run.pc.cursor_column()};
    }

    void expect_screen(const CoreScreen& core, const std::string& after, int top = 0) {
        TerminalScreen shown;
        const bool same = terminal_->wait_for(
            [&](const TerminalScreen& s) { return differences(s, core, top).empty(); }, shown,
            WINE_WAIT_MS);
        EXPECT_TRUE(same) << "after " << after << ":\n" << differences(shown, core, top);
        if (!same) return;
        const std::string cursor = core.cursor_visible
                                       ? "1 " + std::to_string(core.cursor_column) + "," +
                                             std::to_string(core.cursor_row - top)
                                       : "0";
        std::string shown_cursor;
        for (int tries = 0; tries < 200; ++tries) {
            shown_cursor = terminal_->format(core.cursor_visible
                                                 ? "#{cursor_flag} #{cursor_x},#{cursor_y}"
                                                 : "#{cursor_flag}");
            if (shown_cursor == cursor) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(shown_cursor, cursor) << "the cursor after " << after;
    }

    // Sends each step and compares the screen after it. `setup` gives the
    // core what the machine gives the program (a fault, a missing printer)
    // for the rest of the session.
    void play(const std::vector<Step>& steps, const std::function<void(MemoryPc&)>& setup = {},
              int top = 0) {
        if (setup) setups_.push_back(setup);
        const size_t first = steps_.size();
        steps_.insert(steps_.end(), steps.begin(), steps.end());
        for (size_t i = first; i < steps_.size(); ++i) {
            steps_[i].send(*terminal_);
            expect_screen(core(i + 1), steps_[i].name, top);
            // The next key must not join an Esc into an Alt key.
            if (steps_[i].name == "Escape")
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    std::string exit_status() {
        EXPECT_TRUE(terminal_->wait_for_file("status", WINE_WAIT_MS)) << "the program did not end";
        std::string status = terminal_->read_file("status");
        while (!status.empty() && status.back() == '\n') status.pop_back();
        return status;
    }

    // The document's bytes as W writes them: lines in CR LF, no 1Ah.
    std::string document_bytes() {
        ViewerRun run(image_);
        const Viewer& v = *run.viewer;
        const LineIndex index = scan_document(*run.segment, doc_start(*run.segment), v.image_end);
        return std::string(reinterpret_cast<const char*>(memory_at(*run.segment, index.doc_start)),
                           index.doc_length);
    }

    std::string listing() { return run("ls -a " + shell_quote(dir_)); }

    std::string dir_;
    std::unique_ptr<TmuxTerminal> terminal_;
    std::string program_;
    std::vector<uint8_t> image_;
    std::vector<Step> steps_;
    std::vector<std::function<void(MemoryPc&)>> setups_;
};

TEST_F(WineConsole, every_move_go_to_insert_and_esc_show_the_cores_screens) {
    make(numbered_document(100));
    start();
    expect_screen(core(0), "start");
    play({key("Down", scan::DOWN), key("Down", scan::DOWN), key("Up", scan::UP),
          key("NPage", scan::PAGE_DOWN), key("NPage", scan::PAGE_DOWN),
          key("PPage", scan::PAGE_UP), raw("\x1b[F", scan::END, "End"),
          key("Up", scan::UP), raw("\x1b[H", scan::HOME, "Home"),
          key("g", scan::G), typed("50"),
          key("G", scan::G), typed("79"),  // past the last page: refused
          key("C-g", scan::G), typed("5"),
          key("g", scan::G), typed("12345"),  // the fifth digit is refused
          key("IC", scan::INSERT), key("IC", scan::INSERT), key("IC", scan::INSERT),
          key("M-w", scan::W), typed(""),
          key("Escape", scan::ESC)});
    EXPECT_EQ(exit_status(), "0");
}

TEST_F(WineConsole, find_again_space_b_and_q_show_the_cores_screens) {
    make(numbered_document(100));
    start();
    expect_screen(core(0), "start");
    play({raw("/", scan::SLASH, "/"), typed("LINE 9"),
          key("n", scan::N), key("F3", scan::F3),
          key("Space", scan::SPACE), key("b", scan::B),
          key("f", scan::F), typed("nowhere"),
          key("F", scan::F), typed(""),
          key("q", scan::Q)});
    EXPECT_EQ(exit_status(), "0");
}

TEST_F(WineConsole, glyphs_of_code_page_437_and_a_short_document) {
    make(glyph_document(), "--color 1E");
    start();
    expect_screen(core(0), "start");
    // A document of one page: the moves do nothing.
    make("one \xE2\x94\x80 line\n");
    start();
    expect_screen(core(0), "start");
    play({key("NPage", scan::PAGE_DOWN), key("Down", scan::DOWN), key("g", scan::G)});
}

// A document in the language of each code page shows in its glyphs.
TEST_F(WineConsole, each_code_page_shows_its_glyphs) {
    for (const CodePageSample& sample : CODE_PAGE_SAMPLES) {
        SCOPED_TRACE(sample.code_page);
        make(sample.text, sample.chosen ? "" : "--code-page " + std::to_string(sample.code_page));
        ASSERT_EQ(image_code_page(image_.data()), sample.code_page);
        start();
        expect_screen(core(0), "start");
        play({key("Escape", scan::ESC)});
        EXPECT_EQ(exit_status(), "0");
    }
}

TEST_F(WineConsole, colour_mode_and_s_change_one_byte_that_the_next_start_shows) {
    make(numbered_document(40));
    const std::string before = read_file(program_);
    start();
    expect_screen(core(0), "start");
    play({key("c", scan::C), key("Up", scan::UP), key("Up", scan::UP),
          key("NPage", scan::PAGE_DOWN), key("Escape", scan::ESC), key("Down", scan::DOWN),
          key("s", scan::S)});
    // The save is done once the file has its new byte.
    std::string after;
    for (int tries = 0; tries < 500; ++tries) {
        after = read_file(program_);
        if (after != before) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed.push_back(i);
    ImageLocation where{};
    ASSERT_TRUE(read_trailer(reinterpret_cast<const uint8_t*>(before.data()) + before.size() -
                                 TRAILER_SIZE,
                             before.size(), where));
    ASSERT_EQ(changed, std::vector<size_t>{where.offset + image_offset::DOC_COLOR});
    EXPECT_EQ(static_cast<uint8_t>(after[changed[0]]), 0x42);
    play({key("Escape", scan::ESC)});
    EXPECT_EQ(exit_status(), "0");

    // The next start shows the saved colour, and removes what the save set
    // aside of the running program.
    image_ = image_of(after);
    start();
    expect_screen(core(0), "the next start");
    EXPECT_EQ(listing().find(".selfdoc-"), std::string::npos) << listing();
}

// The largest document: the moves, G to the last page's top line, S (one
// byte of the file), W and P (the whole text).
TEST_F(WineConsole, a_document_of_99999_lines) {
    make(numbered_document(99999));
    const std::string before = read_file(program_);
    start();
    expect_screen(core(0), "start");
    play({raw("\x1b[F", scan::END, "End"), raw("\x1b[H", scan::HOME, "Home"), key("g", scan::G),
          typed("99977"), key("PPage", scan::PAGE_UP), key("c", scan::C), key("Up", scan::UP),
          key("Escape", scan::ESC), key("s", scan::S), key("w", scan::W), typed("big.txt")});
    std::string after;
    for (int tries = 0; tries < 500 && (after = read_file(program_)) == before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(read_file(dir_ + "/big.txt") == document_bytes());
    // P hands the whole text to the port.
    write_file(wine.lpt1_file, "");
    play({key("p", scan::P), key("y", scan::Y)});
    EXPECT_TRUE(read_file(wine.lpt1_file) == document_bytes());
    play({key("Escape", scan::ESC)});
    EXPECT_EQ(exit_status(), "0");
}

TEST_F(WineConsole, s_leaves_alone_a_program_file_that_another_program_now_stands_at) {
    make(numbered_document(40));
    const std::vector<uint8_t> started = image_;
    start();
    expect_screen(core(0), "start");
    // Another document's program, of the same size, takes the name while
    // this one runs.
    std::string another = numbered_document(40);
    for (char& c : another) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    make(another);
    const std::string other = read_file(program_);
    image_ = started;
    play({key("s", scan::S), key("Down", scan::DOWN)}, [](MemoryPc& pc) {
        pc.fail_next(MemoryPc::FileOp::open_program, PcError::program_changed);
    });
    EXPECT_EQ(read_file(program_), other);
}

// W writes the text the reader saw as Windows' own tools read it: UTF-8
// with CR LF line ends.
TEST_F(WineConsole, w_writes_the_readers_text_beside_and_reports_what_it_cannot_write) {
    make(glyph_document());
    write_file(dir_ + "/old.txt", "the old contents\r\n");
    start();
    expect_screen(core(0), "start");
    play({key("w", scan::W), typed("out.txt"), key("w", scan::W), typed("old.txt")});
    EXPECT_EQ(read_file(dir_ + "/out.txt"), windows_text(document_bytes()));
    EXPECT_EQ(read_file(dir_ + "/old.txt"), windows_text(document_bytes()));
    // The failure stays on the status row until the next key.
    play({key("w", scan::W), typed("guide.exe"), key("Down", scan::DOWN)});
    EXPECT_EQ(listing().find(".selfdoc-"), std::string::npos) << listing();

    // Windows names are one file whatever the case of their letters.
    start();
    play({key("w", scan::W), typed("GUIDE.EXE")},
         [](MemoryPc& pc) { pc.program_name = "GUIDE.EXE"; });

    write_file(dir_ + "/kept.txt", "kept\r\n");
    chmod((dir_ + "/kept.txt").c_str(), 0444);
    const struct {
        const char* name;
        PcError error;
    } failures[] = {{"nodir\\x.txt", PcError::not_found},
                    {"CON", PcError::not_regular},
                    {"kept.txt", PcError::read_only}};
    for (const auto& failure : failures) {
        start();
        const PcError error = failure.error;
        play({key("w", scan::W), typed(failure.name), key("Up", scan::UP)},
             [error](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, error); });
    }
    EXPECT_EQ(read_file(dir_ + "/kept.txt"), "kept\r\n");
}

TEST_F(WineConsole, p_prints_to_the_ports_and_the_named_printers) {
    make(numbered_document(30));
    write_file(wine.lpt1_file, "");
    // Printer 3 is named in the environment: the port LPT1 again.
    start("SELFDOC_PRINTER3=LPT1:");
    expect_screen(core(0), "start");
    play({key("p", scan::P), key("y", scan::Y)});
    EXPECT_EQ(read_file(wine.lpt1_file), document_bytes());

    write_file(wine.lpt1_file, "");
    play({key("p", scan::P), key("n", SCAN_N)});
    EXPECT_EQ(read_file(wine.lpt1_file), "");

    // Printer 2 is the port LPT2, which this machine lacks.
    play({key("IC", scan::INSERT), key("p", scan::P), key("y", scan::Y), key("IC", scan::INSERT),
          key("p", scan::P), key("Y", scan::Y)},
         [](MemoryPc& pc) { pc.fail_printer(1, PcError::no_printer); });
    EXPECT_EQ(read_file(wine.lpt1_file), document_bytes());
}

// Printing that cannot happen says why, with the texts of the other
// platforms: no printer anywhere (no default printer, no port LPT1), a
// printer the spooler does not have, and a port that cannot be written
// (under wine, where root writes any file, a port mapped to a directory).
// (Before the spooler's test: wine keeps the printers it has seen.)
TEST_F(WineConsole, printing_that_cannot_happen_says_why) {
    make(numbered_document(30));
    const std::string lpt1 = wine.prefix + "/dosdevices/lpt1";
    ASSERT_EQ(unlink(lpt1.c_str()), 0);
    const struct {
        const char* environment;
        PcError error;
        const char* text;
    } cases[] = {
        {"", PcError::no_print_service, " Printing is not available: no print service"},
        {"SELFDOC_PRINTER1=Nowhere", PcError::no_printer, " Printer 1 is not available"},
        {"SELFDOC_PRINTER1=LPT1:", PcError::access_denied,
         " Could not print on printer 1: permission denied"},
    };
    for (const auto& c : cases) {
        if (c.error == PcError::access_denied) {
            ASSERT_EQ(mkdir((wine.dir + "/port").c_str(), 0755), 0);
            ASSERT_EQ(symlink((wine.dir + "/port").c_str(), lpt1.c_str()), 0);
        }
        start(c.environment);
        expect_screen(core(0), "start");
        const PcError error = c.error;
        play({key("p", scan::P), key("y", scan::Y)},
             [error](MemoryPc& pc) { pc.fail_printer(0, error); });
        EXPECT_EQ(terminal_->screen().text(24).rfind(c.text, 0), 0u)
            << c.environment << ": " << terminal_->screen().text(24);
        play({key("Down", scan::DOWN)});
    }
    unlink(lpt1.c_str());
    ASSERT_EQ(symlink(wine.lpt1_file.c_str(), lpt1.c_str()), 0);
}

// Bit 7 blinks as on a PC, not as the console's bright background: sampled
// through more than three periods, the blinking cells show their character
// and their background's colour by turns, about every 267 ms, all at once,
// while every other cell stays as it is.
TEST_F(WineConsole, cells_with_bit_7_blink_at_the_pcs_rate_and_no_other_cell_changes) {
    make(numbered_document(40));
    start();
    expect_screen(core(0), "start");
    const auto expect_blinking = [&](const std::string& what) {
        const CoreScreen screen = core(steps_.size());
        int blinking = 0;
        for (const Cell& cell : screen.cells) blinking += cell.attribute >> 7;
        ASSERT_GT(blinking, 0) << what;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point begin = Clock::now();
        std::vector<std::pair<double, bool>> halves;  // when, and off
        int mixed = 0;
        while (Clock::now() - begin < std::chrono::milliseconds(1800)) {
            const TerminalScreen shown = terminal_->screen();
            const double at = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            int on = 0, off = 0;
            for (int row = 0; row < 25; ++row)
                for (int column = 0; column < 80; ++column) {
                    const Cell& cell = screen.cells[row * 80 + column];
                    const TerminalCell got = as_drawn(shown.cells[row][column]);
                    const CodePage& page = code_page_or_437(screen.code_page);
                    const bool as_on =
                        got == as_drawn(expected_cell(cell.character, cell.attribute, page));
                    if ((cell.attribute & 0x80) == 0) {
                        ASSERT_TRUE(as_on) << what << ": row " << row << " column " << column
                                           << " shows " << describe(got);
                        continue;
                    }
                    if (as_on) ++on;
                    else if (got == as_drawn(expected_cell(cell.character, cell.attribute, page, true)))
                        ++off;
                }
            if (on + off == blinking && (on == 0 || off == 0)) halves.push_back({at, off > 0});
            else ++mixed;
        }
        // A read may meet the console half drawn.
        EXPECT_LE(mixed * 4, static_cast<int>(halves.size())) << what;
        std::vector<double> changes;
        for (size_t i = 1; i < halves.size(); ++i)
            if (halves[i].second != halves[i - 1].second) changes.push_back(halves[i].first);
        ASSERT_GE(changes.size(), 4u) << what << ": the cells did not blink";
        const double period = (changes.back() - changes.front()) / (changes.size() - 1);
        EXPECT_NEAR(period, BLINK_HALF_PERIOD_MS, 60) << what;
        EXPECT_LE(changes.size(), 8u) << what;
    };
    // The W prompt, in A0h.
    play({key("w", scan::W)});
    expect_blinking("the W prompt");
    // The document in 8Eh, past 7Fh in colour mode.
    play({typed(""), key("c", scan::C)});
    for (int n = 0; n < 7; ++n) play({key("NPage", scan::PAGE_DOWN)});
    expect_blinking("colour 8Eh");
    play({key("Escape", scan::ESC), key("Down", scan::DOWN)});
    expect_blinking("colour 8Eh after colour mode");
}

// On Windows, Ctrl-C is the C key with Ctrl held, as on the other
// platforms. A terminal under wine turns it into a signal, which wine
// makes a Ctrl-C event: the program ends as a Windows program ended by
// Ctrl-C does, with the console given back.
TEST_F(WineConsole, a_ctrl_c_event_ends_the_program_as_it_ends_a_windows_program) {
    make(numbered_document(30));
    start();
    expect_screen(core(0), "start");
    terminal_->keys("C-c");
    // STATUS_CONTROL_C_EXIT, of which the shell sees the low byte.
    EXPECT_EQ(exit_status(), std::to_string(0xC000013A & 0xFF));
}

// Through the spooler, to the private print service's queue: the document
// raw, to the default printer and to a printer named in the environment.
// (After the tests of the ports: wine keeps the printers it has seen.)
TEST_F(WineConsole, p_prints_raw_through_the_spooler_to_the_default_and_a_named_printer) {
    const char* out = std::getenv("SELFDOC_TEST_SPOOLER_OUT");
    const char* server = std::getenv("CUPS_SERVER");
    if (out == nullptr || server == nullptr)
        GTEST_SKIP() << "no private print service here: it needs root and cupsd";
    make(numbered_document(30));
    const std::string printed = document_bytes();
    const auto wait_for_job = [&](const std::string& what) {
        std::string got;
        for (int tries = 0; tries < 600 && got != printed; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            got = read_file(out);
        }
        EXPECT_EQ(got, printed) << what;
        unlink(out);
    };
    unlink(out);
    start(std::string("CUPS_SERVER=") + shell_quote(server) +
          " SELFDOC_PRINTER2=Office SELFDOC_PRINTER3=Nowhere");
    expect_screen(core(0), "start");
    play({key("p", scan::P), key("y", scan::Y)});
    wait_for_job("printer 1, the default printer");
    play({key("IC", scan::INSERT), key("p", scan::P), key("y", scan::Y)});
    wait_for_job("printer 2, named Office");
    play({key("IC", scan::INSERT), key("p", scan::P), key("y", scan::Y), key("Down", scan::DOWN)},
         [](MemoryPc& pc) { pc.fail_printer(2, PcError::no_printer); });
}

TEST_F(WineConsole, a_console_of_80_by_24_shows_rows_1_to_24_of_the_screen) {
    make(numbered_document(100));
    start("", 80, 24);
    expect_screen(core(0), "start", 1);
    play({key("NPage", scan::PAGE_DOWN), key("Down", scan::DOWN), key("g", scan::G), typed("7"),
          key("w", scan::W), typed("")},
         {}, 1);
    terminal_->keys("Escape");
    EXPECT_EQ(exit_status(), "0");
}

// Smaller: a message with both sizes; no key but Esc acts (W, a name and
// Enter write nothing), and Esc ends.
TEST_F(WineConsole, a_smaller_console_says_both_sizes_and_only_esc_acts) {
    make(numbered_document(30));
    start("", 70, 20);
    TerminalScreen shown;
    EXPECT_TRUE(terminal_->wait_for(
        [](const TerminalScreen& s) {
            return s.text(0).rfind("The document needs a console window of at least 80 x 24;",
                                   0) == 0 &&
                   s.text(1).rfind("this one is 70 x 20.", 0) == 0 &&
                   s.text(2).rfind("Esc ends.", 0) == 0;
        },
        shown, WINE_WAIT_MS))
        << shown.text(0) << "\n" << shown.text(1) << "\n" << shown.text(2);
    for (int row = 3; row < shown.rows(); ++row)
        EXPECT_EQ(shown.text(row), std::string(70, ' ')) << "row " << row;
    terminal_->keys("w");
    terminal_->keys("written", true);
    for (const char* key : {"Enter", "NPage", "Down", "c", "Up"}) terminal_->keys(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(terminal_->wait_for(
        [](const TerminalScreen& s) { return s.text(1).rfind("this one is 70 x 20.", 0) == 0; },
        shown, 5000))
        << shown.text(1);
    terminal_->keys("Escape");
    EXPECT_EQ(exit_status(), "0");
    EXPECT_FALSE(exists(dir_ + "/written"));
}

// The document's text, as `selfdoc text` gives it, with CR LF line ends:
// code page 437's glyphs, and a Russian document's in code page 866.
TEST_F(WineConsole, with_its_output_redirected_it_writes_the_text_as_selfdoc_text_gives_it) {
    const struct {
        std::string document, options;
    } cases[] = {
        {glyph_document(), "--input-encoding cp437"},
        {"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!\n\u0401\u0436 \u2554\u2550\u2557\n",
         "--code-page 866"},
    };
    for (const auto& c : cases) {
        make(c.document, c.options);
        const std::string text = dir_ + "/text.out";
        const std::string status =
            run(wine.environment() + " " + shell_quote(wine.loader) + " " +
                shell_quote(program_) + " </dev/null >" + shell_quote(text) +
                " 2>/dev/null; echo $?");
        EXPECT_EQ(status, "0\n");
        std::string with_cr_lf;
        for (const char ch : run(shell_quote(SELFDOC_TOOL) + " text " + shell_quote(program_))) {
            if (ch == '\n') with_cr_lf += '\r';
            with_cr_lf += ch;
        }
        EXPECT_EQ(read_file(text), with_cr_lf) << c.options;
    }
    // The Russian text comes back as it was written.
    EXPECT_EQ(read_file(dir_ + "/text.out"),
              "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!\r\n\u0401\u0436 "
              "\u2554\u2550\u2557\r\n");
}

}  // namespace
}  // namespace selfdoc::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string error;
    bool missing = false;
    if (!selfdoc::testing::start_wine(error, missing)) {
        selfdoc::testing::stop_wine();
        std::fprintf(stderr, "%s: %s\n", missing ? "skipped" : "failed", error.c_str());
        return missing ? 77 : 1;
    }
    const int result = RUN_ALL_TESTS();
    selfdoc::testing::stop_wine();
    return result;
}
