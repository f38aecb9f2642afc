// A made program in a real terminal: a private tmux server runs it, the
// test reads the screen and types keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/html_page.h"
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
using testing::write_file;

// Gives each test its own directory with a document of 40 lines and the program DOC made from it.
// The bytes of DOC as made are kept in before, which the tests of saving compare with or cut the
// image from.
class TerminalProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp also keeps the test's body from running.
        if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
        std::string text;
        for (int line = 1; line <= 40; ++line)
            text += "Line " + std::to_string(line) + " of the document\n";
        write_file(dir / "doc.txt", bytes_of(text));
        const RunResult made = selfdoc({"make", "doc.txt", "-o", "DOC"}, dir.path());
        ASSERT_EQ(made.exit_code, 0) << made.err;
        before = read_file(dir / "DOC");
    }

    // Members are destroyed in reverse order, so tmux goes before the directory its programs were
    // started in.
    ScratchDirectory dir;
    testing::TmuxTerminal tmux;
    Bytes before;
};

// --title: the title row, in a terminal of 25 rows, shows the title.
TEST_F(TerminalProgram, shows_the_title_given_to_make) {
    // The literal is split after \x99 because a hex escape takes every hex digit that follows, and
    // the e of "ej" is one. C5 99 is the UTF-8 form of an r with a caron.
    const RunResult made = selfdoc(
        {"make", "doc.txt", "-o", "TITLED", "--title", "Ond\xC5\x99" "ej's notes"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    tmux.start_in(dir.path(), "./TITLED");
    ASSERT_TRUE(eventually([&] { return contains(tmux.text(), "Line 23 of the document"); }))
        << tmux.text();
    const std::string screen = tmux.text();
    // (tmux gives a row without its trailing blanks)
    EXPECT_EQ(screen.substr(0, screen.find('\n')), std::string(33, ' ') + "Ondrej's notes");
    tmux.keys("Escape");
}

TEST_F(TerminalProgram, shows_its_document_and_saves_one_byte_while_running) {
    // The shell writes exit-code only after the program ends, so the file's presence tells that it
    // has ended and its content tells how.
    tmux.start_in(dir.path(), "./DOC; echo $? > exit-code");
    ASSERT_TRUE(eventually([&] { return contains(tmux.text(), "Line 23 of the document"); }))
        << tmux.text();
    const std::string first = tmux.text();
    EXPECT_TRUE(contains(first, "Line 1 of the document"));
    // Of the 25 rows the title and the status row take two, which leaves 23 for text.
    EXPECT_FALSE(contains(first, "Line 24 of the document"));
    EXPECT_TRUE(contains(first, "<Esc> (W)rite (G)o (C)olor/(S) (P)rint"));

    // Colour mode one step up, back to the key loop, then S.
    tmux.keys("c Up");
    ASSERT_TRUE(leave_colour_mode(tmux)) << tmux.text();
    tmux.keys("s");
    // The save happens in the program's own time, so the file is polled until it differs.
    ASSERT_TRUE(eventually([&] { return read_file(dir / "DOC") != before; }));
    const Bytes after = read_file(dir / "DOC");
    // Equal sizes are required before the loop, which uses one index for both files.
    ASSERT_EQ(after.size(), before.size());
    size_t differing = 0, where = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            ++differing;
            where = i;
        }
    }
    EXPECT_EQ(differing, 1u);
    const size_t viewer_size = read_file(SELFDOC_VIEWER_BYTES).size();
    // The image follows directly after the viewer's bytes, and the colour is the byte at offset 3
    // in it.
    EXPECT_EQ(where, viewer_size + 3);
    EXPECT_EQ(after[where], 0x31);
    EXPECT_FALSE(file_exists(dir / "exit-code"));  // still running

    // The program must still take keys after the save.
    tmux.keys("PageDown");
    EXPECT_TRUE(eventually([&] { return contains(tmux.text(), "Line 40 of the document"); }))
        << tmux.text();
    // In the key loop Esc ends the program, where in colour mode it only left that mode.
    tmux.keys("Escape");
    ASSERT_TRUE(eventually([&] { return file_exists(dir / "exit-code"); }));
    EXPECT_EQ(read_file(dir / "exit-code"), bytes_of("0\n"));
}

TEST_F(TerminalProgram, selfdoc_view_saves_into_the_file_it_shows) {
    // The program file, and its image as a file of its own.
    const size_t image_at = read_file(SELFDOC_VIEWER_BYTES).size();
    // Cutting off the viewer in front and the 16 bytes at the end leaves the bare image, so the
    // colour at image_at + 3 in DOC is at 3 in DOC.IMG.
    write_file(dir / "DOC.IMG",
               Bytes(before.begin() + static_cast<long>(image_at), before.end() - 16));
    // Each file, where its colour is, and how the colour 40h is written there.
    struct ColourIn {
        std::string file;
        size_t at;
        Bytes written;
    };
    std::vector<ColourIn> files = {{"DOC", image_at + 3, {0x40}}, {"DOC.IMG", 3, {0x40}}};
    // A program file for 64-bit ARM opens here too, where the tool has its viewer.
    if (selfdoc({"make", "doc.txt", "-o", "ARM", "--target", "linux-arm64"}, dir.path())
            .exit_code == 0) {
        const Bytes arm = read_file(dir / "ARM");
        ImageLocation where{};
        ASSERT_TRUE(read_trailer(arm.data() + arm.size() - TRAILER_SIZE, arm.size(), where));
        // The offset comes from this file's own trailer, since image_at holds only for the viewer
        // measured above.
        files.push_back({"ARM", where.offset + 3, {0x40}});
    }
    // A web page keeps the image's settings as hexadecimal digits.
    ASSERT_EQ(selfdoc({"make", "doc.txt", "-o", "DOC.HTML", "--target", "html"}, dir.path())
                  .exit_code, 0);
    const Bytes page = read_file(dir / "DOC.HTML");
    html_page::Layout layout;
    ASSERT_TRUE(html_page::read_trailer(page.data() + page.size() - html_page::TRAILER_ROOM,
                                        html_page::TRAILER_ROOM, page.size(), layout));
    // Each byte takes two digits, so byte 3 starts at digit 6, and 40h is written as the
    // characters 4 and 0.
    files.push_back({"DOC.HTML", layout.header.offset + 2 * 3, bytes_of("40")});
    for (const auto& [file, color_at, written] : files) {
        const Bytes original = read_file(dir / file);
        // An exit-code left by the round before would satisfy the wait at the end of this one at
        // once.
        std::remove((dir / "exit-code").c_str());
        tmux.start_in(dir.path(),
                      std::string(SELFDOC_TOOL) + " view " + file + "; echo $? > exit-code");
        ASSERT_TRUE(
            eventually([&] { return contains(tmux.text(), "Line 23 of the document"); }))
            << tmux.text();
        tmux.keys("c PageDown");
        ASSERT_TRUE(leave_colour_mode(tmux)) << tmux.text();
        tmux.keys("s");
        ASSERT_TRUE(eventually([&] { return read_file(dir / file) != original; })) << file;
        // Comparing with the original plus the written colour proves that the save changed no
        // other byte.
        Bytes expected = original;
        std::copy(written.begin(), written.end(), expected.begin() + static_cast<long>(color_at));
        EXPECT_EQ(read_file(dir / file), expected) << file;
        tmux.keys("Escape");
        // The viewer must have ended before the next round starts another in the same terminal.
        ASSERT_TRUE(eventually([&] { return file_exists(dir / "exit-code"); })) << file;
        EXPECT_EQ(read_file(dir / "exit-code"), bytes_of("0\n"));
    }
}

// S changes the file the program started from, or nothing, and says why on
// the status row: the file moved away, or another file now at its path.
TEST_F(TerminalProgram, s_leaves_a_file_that_replaced_the_program_alone_and_says_so) {
    write_file(dir / "other.txt", bytes_of("Another document\n"));
    ASSERT_EQ(selfdoc({"make", "other.txt", "-o", "OTHER"}, dir.path()).exit_code, 0);
    const struct {
        const char* name;
        std::string meanwhile;
        std::string status;
    } cases[] = {
        {"moved_away", "mv DOC DOC.MOVED", " Could not save the colour: no such file"},
        {"another_program_moved_there", "cp OTHER OTHER.COPY && mv OTHER.COPY DOC",
         " Could not save the colour: file replaced"},
    };
    for (const auto& c : cases) {
        // The round before moved or replaced DOC, so each round makes it again.
        ASSERT_EQ(selfdoc({"make", "doc.txt", "-o", "DOC"}, dir.path()).exit_code, 0);
        std::remove((dir / "exit-code").c_str());
        tmux.start_in(dir.path(), "./DOC; echo $? > exit-code");
        ASSERT_TRUE(eventually([&] { return contains(tmux.text(), "Line 23 of the document"); }))
            << tmux.text();
        ASSERT_EQ(testing::run({"/bin/sh", "-c", c.meanwhile}, dir.path()).exit_code, 0);
        // Taken after the swap and before the save. Empty bytes stand for no file, so in the first
        // case a DOC written anew by the save would be noticed.
        const Bytes there = file_exists(dir / "DOC") ? read_file(dir / "DOC") : Bytes{};

        tmux.keys("c Up");
        ASSERT_TRUE(leave_colour_mode(tmux)) << tmux.text();
        tmux.keys("s");
        // The message is looked for on the last row only, and polled because it appears some time
        // after the key.
        EXPECT_TRUE(eventually([&] { return contains(last_row(tmux.text()), c.status); }))
            << c.name << "\n" << tmux.text();
        EXPECT_EQ(file_exists(dir / "DOC") ? read_file(dir / "DOC") : Bytes{}, there) << c.name;
        tmux.keys("Escape");
        ASSERT_TRUE(eventually([&] { return file_exists(dir / "exit-code"); })) << c.name;
        // Only the first case leaves this file; in the second the call finds nothing to remove,
        // and its result is ignored.
        std::remove((dir / "DOC.MOVED").c_str());
    }
}

}  // namespace
}  // namespace selfdoc
