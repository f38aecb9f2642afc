// A program made for 64-bit ARM Linux, run here by qemu's user-mode
// emulator in a real terminal, with no ARM libraries (it needs none: no -L
// for qemu): it shows every screen as this machine's program does, changes
// one byte of its file on S and ends on Esc. Without the emulator or the ARM
// viewer, the whole test program ends with 77, the code of a skipped test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/program_file.h"
#include "program_in_terminal.h"
#include "support/tmux_terminal.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::contains;
using testing::eventually;
using testing::file_exists;
using testing::last_row;
using testing::leave_colour_mode;
using testing::read_file;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::selfdoc;
using testing::TerminalCell;
using testing::TmuxTerminal;
using testing::write_file;

// How to start an ARM program here: through the kernel when it hands them
// to qemu itself, else through qemu, with no folder of ARM libraries.
std::string arm_runner() {
    if (std::ifstream("/proc/sys/fs/binfmt_misc/qemu-aarch64")) return "";
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
        for (const char* name : {"qemu-aarch64", "qemu-aarch64-static"}) {
            const std::string path = std::string(dir) + "/" + name;
            if (access(path.c_str(), X_OK) == 0) return path + " ";
        }
    return "-";
}

// The line number the status row's Ln field shows, 0 when none.
int top_line(const std::string& screen) {
    const std::string row = last_row(screen);
    const size_t at = row.find("Ln =");
    return at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 4);
}

struct Step {
    const char* keys;  // in tmux's names
    int top_line;      // once the screen is drawn
};

const std::vector<Step> STEPS = {{"", 1},   {"Down", 2}, {"PageDown", 25},         {"End", 78},
                                 {"Up", 77}, {"Home", 1}, {"PageDown PageDown", 47}};
// In a document of 99,999 lines.
const std::vector<Step> LARGE_STEPS = {
    {"", 1}, {"End", 99977}, {"Home", 1}, {"g 9 9 9 7 7 Enter", 99977}, {"PageUp", 99954}};

class Arm64Program : public ::testing::Test {
protected:
    void SetUp() override { make_both(100); }

    // The document of `lines` lines as ARM and PC.
    void make_both(int lines) {
        std::string text;
        for (int line = 1; line <= lines; ++line)
            text += "Line " + std::to_string(line) + " of the document \xE2\x94\x80 \xC3\xA9\n";
        write_file(dir / "doc.txt", bytes_of(text));
        for (const auto& [target, file] : {std::pair<const char*, const char*>{"linux-arm64", "ARM"},
                                           {"linux-x86_64", "PC"}}) {
            const RunResult made =
                selfdoc({"make", "doc.txt", "-o", file, "--target", target}, dir.path());
            ASSERT_EQ(made.exit_code, 0) << made.err;
        }
    }

    // Runs `command` in a terminal of its own and gives the screen, cell by
    // cell with its colours, after each step.
    std::vector<std::vector<std::vector<TerminalCell>>> screens_of(
        const std::string& command, const std::vector<Step>& steps = STEPS) {
        TmuxTerminal tmux;
        tmux.start_in(dir.path(), command);
        std::vector<std::vector<std::vector<TerminalCell>>> screens;
        for (const Step& step : steps) {
            if (*step.keys != '\0') tmux.keys(step.keys);
            // Drawn once the Ln field shows the line (each key's screen goes
            // out in one write), and read in colour after that, twice alike.
            std::vector<std::vector<TerminalCell>> last;
            const bool drawn = eventually([&] {
                const bool shown = top_line(tmux.text()) == step.top_line;
                std::vector<std::vector<TerminalCell>> now = tmux.screen().cells;
                const bool done = shown && now == last;
                last = std::move(now);
                return done;
            });
            EXPECT_TRUE(drawn) << command << ": Ln " << step.top_line << "\n" << tmux.text();
            screens.push_back(last);
        }
        tmux.keys("Escape");
        return screens;
    }

    ScratchDirectory dir;
    const std::string runner = arm_runner();
};

TEST_F(Arm64Program, shows_every_screen_as_this_machines_program) {
    const auto arm = screens_of(runner + "./ARM");
    const auto pc = screens_of("./PC");
    ASSERT_EQ(arm.size(), std::size(STEPS));
    ASSERT_EQ(pc.size(), std::size(STEPS));
    ASSERT_EQ(arm[0].size(), 25u);
    testing::TerminalScreen first{arm[0]};
    const std::string line_23 = "Line 23 of the document \u2500 \u00e9";
    EXPECT_EQ(first.text(23).substr(0, line_23.size()), line_23);
    EXPECT_EQ(first.text(24).rfind("<Esc> (W)rite (G)o (C)olor/(S) (P)rint", 0), 0u) << first.text(24);
    for (size_t step = 0; step < arm.size(); ++step)
        EXPECT_TRUE(arm[step] == pc[step]) << "after the keys of step " << step << ": "
                                           << STEPS[step].keys;
}

TEST_F(Arm64Program, shows_a_document_of_99999_lines_as_this_machines_program) {
    make_both(99999);
    const auto arm = screens_of(runner + "./ARM", LARGE_STEPS);
    const auto pc = screens_of("./PC", LARGE_STEPS);
    ASSERT_EQ(arm.size(), LARGE_STEPS.size());
    for (size_t step = 0; step < arm.size(); ++step)
        EXPECT_TRUE(arm[step] == pc[step]) << "after the keys of step " << step << ": "
                                           << LARGE_STEPS[step].keys;
}

TEST_F(Arm64Program, s_changes_one_byte_of_its_file_and_esc_ends_it) {
    const Bytes before = read_file(dir / "ARM");
    ImageLocation where{};
    ASSERT_TRUE(read_trailer(before.data() + before.size() - TRAILER_SIZE, before.size(), where));

    TmuxTerminal tmux;
    tmux.start_in(dir.path(), runner + "./ARM; echo $? > exit-code");
    ASSERT_TRUE(eventually([&] { return top_line(tmux.text()) == 1; })) << tmux.text();
    tmux.keys("c Up");
    ASSERT_TRUE(leave_colour_mode(tmux)) << tmux.text();
    tmux.keys("s");
    ASSERT_TRUE(eventually([&] { return read_file(dir / "ARM") != before; }));
    const Bytes after = read_file(dir / "ARM");
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    EXPECT_EQ(changed, std::vector<size_t>{where.offset + image_offset::DOC_COLOR});
    EXPECT_FALSE(file_exists(dir / "exit-code"));  // still running

    tmux.keys("Escape");
    ASSERT_TRUE(eventually([&] { return file_exists(dir / "exit-code"); })) << tmux.text();
    EXPECT_EQ(read_file(dir / "exit-code"), bytes_of("0\n"));
}

// The program's own signal handling on ARM: a resize reaches its handler,
// which returns to the program (it draws the screen for the new size), and
// Ctrl-C gives the terminal back, its settings as they were, before the
// program ends by the signal.
TEST_F(Arm64Program, a_resize_is_handled_and_ctrl_c_ends_it_by_the_signal_with_the_terminal_given_back) {
    TmuxTerminal tmux;
    tmux.start(runner + testing::shell_quote(dir / "ARM"));
    tmux.go();
    ASSERT_TRUE(eventually([&] { return top_line(tmux.text()) == 1; })) << tmux.text();
    tmux.resize(60, 20);
    ASSERT_TRUE(eventually([&] { return contains(tmux.text(), "this one is 60 x 20."); })) << tmux.text();
    tmux.resize(80, 25);
    ASSERT_TRUE(eventually([&] { return top_line(tmux.text()) == 1; })) << tmux.text();

    tmux.keys("C-c");
    ASSERT_TRUE(tmux.wait_for_file("status")) << tmux.text();
    EXPECT_EQ(tmux.read_file("status"), "signal 2\n");
    EXPECT_EQ(tmux.read_file("tty-after"), tmux.read_file("tty-before"));
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
}

// Why the test cannot run here, or "" when it can.
std::string missing() {
    if (access("/usr/bin/tmux", X_OK) != 0) return "tmux is not installed";
    const std::string runner = arm_runner();
    if (runner == "-") return "no qemu-aarch64 (Debian's qemu-user) to run ARM programs";
    if (contains(selfdoc({"--targets"}).out, "[not built"))
        return "this selfdoc was built without the linux-arm64 viewer";
    return "";
}

}  // namespace
}  // namespace selfdoc

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string reason = selfdoc::missing();
    if (!reason.empty()) {
        std::printf("Skipped: %s\n", reason.c_str());
        return 77;
    }
    return RUN_ALL_TESTS();
}
