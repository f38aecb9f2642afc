// A program made for 64-bit ARM Linux, run here by qemu's user-mode
// emulator in a real terminal: it shows every screen as this machine's
// program does, changes one byte of its file on S and ends on Esc. Without
// the emulator, its ARM system libraries or the ARM viewer, the whole test
// program ends with 77, the code of a skipped test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/program_file.h"
#include "tmux_session.h"
#include "tool_support.h"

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
using testing::Tmux;
using testing::write_file;

constexpr char ARM_LIBRARIES[] = "/usr/aarch64-linux-gnu";

// How to start an ARM program here: through the kernel when it hands them
// to qemu itself, else through qemu with the ARM system libraries.
std::string arm_runner() {
    if (std::ifstream("/proc/sys/fs/binfmt_misc/qemu-aarch64")) return "";
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
        for (const char* name : {"qemu-aarch64", "qemu-aarch64-static"}) {
            const std::string path = std::string(dir) + "/" + name;
            if (access(path.c_str(), X_OK) == 0) return path + " -L " + ARM_LIBRARIES + " ";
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
    std::vector<std::string> keys;
    int top_line;  // once the screen is drawn
};

const Step STEPS[] = {{{}, 1},        {{"Down"}, 2}, {{"PageDown"}, 25}, {{"End"}, 78},
                      {{"Up"}, 77},   {{"Home"}, 1}, {{"PageDown", "PageDown"}, 47}};

class Arm64Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text;
        for (int line = 1; line <= 100; ++line)
            text += "Line " + std::to_string(line) + " of the document \xE2\x94\x80 \xC3\xA9\n";
        write_file(dir / "doc.txt", bytes_of(text));
        for (const auto& [target, file] : {std::pair<const char*, const char*>{"linux-arm64", "ARM"},
                                           {"linux-x86_64", "PC"}}) {
            const RunResult made =
                selfdoc({"make", "doc.txt", "-o", file, "--target", target}, dir.path());
            ASSERT_EQ(made.exit_code, 0) << made.err;
        }
    }

    // Runs `command` in a terminal of its own and gives the screen, with
    // its colours, after each step.
    std::vector<std::string> screens_of(const std::string& command) {
        Tmux tmux(dir.path());
        std::vector<std::string> screens;
        if (!tmux.start(command)) {
            ADD_FAILURE() << "tmux did not start " << command;
            return screens;
        }
        for (const Step& step : STEPS) {
            if (!step.keys.empty()) tmux.keys(step.keys);
            std::string last;
            // Drawn once the Ln field shows the line (each key's screen goes
            // out in one write), and read in colour after that, twice alike.
            const bool drawn = eventually([&] {
                const bool shown = top_line(tmux.screen()) == step.top_line;
                const std::string now = tmux.screen_with_colours();
                const bool done = shown && now == last;
                last = now;
                return done;
            });
            EXPECT_TRUE(drawn) << command << ": Ln " << step.top_line << "\n" << tmux.screen();
            screens.push_back(last);
        }
        tmux.keys({"Escape"});
        return screens;
    }

    ScratchDirectory dir;
    const std::string runner = arm_runner();
};

TEST_F(Arm64Program, shows_every_screen_as_this_machines_program) {
    const std::vector<std::string> arm = screens_of(runner + "./ARM");
    const std::vector<std::string> pc = screens_of("./PC");
    ASSERT_EQ(arm.size(), std::size(STEPS));
    ASSERT_EQ(pc.size(), std::size(STEPS));
    EXPECT_TRUE(contains(arm[0], "Line 23 of the document \xE2\x94\x80 \xC3\xA9")) << arm[0];
    EXPECT_TRUE(contains(arm[0], "<Esc> (W)rite (G)o (C)olor/(S) (P)rint")) << arm[0];
    for (size_t step = 0; step < arm.size(); ++step)
        EXPECT_EQ(arm[step], pc[step]) << "after the keys of step " << step;
}

TEST_F(Arm64Program, s_changes_one_byte_of_its_file_and_esc_ends_it) {
    const Bytes before = read_file(dir / "ARM");
    ImageLocation where{};
    ASSERT_TRUE(read_trailer(before.data() + before.size() - TRAILER_SIZE, before.size(), where));

    Tmux tmux(dir.path());
    ASSERT_TRUE(tmux.start(runner + "./ARM; echo $? > exit-code"));
    ASSERT_TRUE(eventually([&] { return top_line(tmux.screen()) == 1; })) << tmux.screen();
    tmux.keys({"c", "Up"});
    ASSERT_TRUE(leave_colour_mode(tmux)) << tmux.screen();
    tmux.keys({"s"});
    ASSERT_TRUE(eventually([&] { return read_file(dir / "ARM") != before; }));
    const Bytes after = read_file(dir / "ARM");
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    EXPECT_EQ(changed, std::vector<size_t>{where.offset + image_offset::DOC_COLOR});
    EXPECT_FALSE(file_exists(dir / "exit-code"));  // still running

    tmux.keys({"Escape"});
    ASSERT_TRUE(eventually([&] { return file_exists(dir / "exit-code"); })) << tmux.screen();
    EXPECT_EQ(read_file(dir / "exit-code"), bytes_of("0\n"));
}

// Why the test cannot run here, or "" when it can.
std::string missing() {
    if (access("/usr/bin/tmux", X_OK) != 0) return "tmux is not installed";
    const std::string runner = arm_runner();
    if (runner == "-") return "no qemu-aarch64 (Debian's qemu-user) to run ARM programs";
    if (!runner.empty() &&
        access((std::string(ARM_LIBRARIES) + "/lib/ld-linux-aarch64.so.1").c_str(), R_OK) != 0)
        return std::string("no ARM system libraries in ") + ARM_LIBRARIES;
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
