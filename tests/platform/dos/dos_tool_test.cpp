// selfdoc make --dos as a user runs it, and selfdoc view and text on the
// .COM files it makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/dos/dos_program.h"
#include "support/tmux_terminal.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::file_exists;
using testing::read_file;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::selfdoc;
using testing::text_of_document_size;
using testing::write_file;

// The input has bare line feeds and a tab, while the stored document has CR LF and eight spaces,
// so the test covers the conversion as well as the layout of the file.
TEST(DosTool, make_dos_writes_the_com_file_and_text_reads_it_back) {
    ScratchDirectory dir;
    write_file(dir / "in.txt", bytes_of("Hello\n\tworld\n"));
    const RunResult made =
        selfdoc({"make", "in.txt", "--dos", "--color", "1E", "-o", "HELLO.COM"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err, "");

    const Bytes program = read_file(dir / "HELLO.COM");
    const std::string document = "Hello\r\n        world\r\n";
    // The document is 7 + 15 = 22 bytes, and one more holds the closing 1Ah. ASSERT, because the
    // lines below index into the program.
    ASSERT_EQ(program.size(), dos_document_offset() + document.size() + 1);
    // E9h is the x86 near jump; with its 16-bit distance it fills bytes 0 to 2, which leaves
    // offset 3 for the colour given by --color.
    EXPECT_EQ(program[0], 0xE9);
    EXPECT_EQ(program[3], 0x1E);
    // 0x1A0 - 0x197 is 9, the length of "HELLO.COM". The offsets are fixed here and must follow
    // any change to the layout before them.
    EXPECT_EQ(std::string(program.begin() + 0x197, program.begin() + 0x1A0), "HELLO.COM");
    EXPECT_EQ(std::string(program.begin() + dos_document_offset(), program.end()),
              document + "\x1A");

    // The text comes back with its CR LF but without the closing 1Ah.
    const RunResult text = selfdoc({"text", "--raw", "HELLO.COM"}, dir.path());
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, document);
}

TEST(DosTool, the_largest_dos_document_fits_and_one_byte_more_is_refused) {
    ScratchDirectory dir;
    const size_t largest = dos_max_document_length();
    write_file(dir / "in.txt", bytes_of(text_of_document_size(largest)));
    const RunResult made = selfdoc({"make", "in.txt", "--dos", "-o", "BIG.COM"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // The length shows that a document at the very limit comes back whole.
    EXPECT_EQ(selfdoc({"text", "--raw", "BIG.COM"}, dir.path()).out.size(), largest);

    write_file(dir / "more.txt", bytes_of(text_of_document_size(largest + 1)));
    const RunResult refused = selfdoc({"make", "more.txt", "--dos", "-o", "MORE.COM"}, dir.path());
    EXPECT_EQ(refused.exit_code, 1);
    // The other targets hold it: it names them.
    const auto grouped = [](size_t value) {
        std::string digits = std::to_string(value);
        // Works from the right, so the commas already set do not shift the places still to come:
        // 1234567 becomes 1234,567 and then 1,234,567.
        for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
        return digits;
    };
    EXPECT_EQ(refused.err, "selfdoc: more.txt: the document is " + grouped(largest + 1) +
                               " bytes, more than the " + grouped(largest) +
                               " bytes that the dos target holds; linux-x86_64, linux-arm64, "
                               "windows and html hold 99,999 lines\n");
    // A refused document must leave no output file behind.
    EXPECT_FALSE(file_exists(dir / "MORE.COM"));
}

TEST(DosTool, the_readme_states_the_dos_capacity) {
    const Bytes readme = read_file(SELFDOC_README);
    const std::string text(readme.begin(), readme.end());
    // Without the heading, find gives npos and substr throws, which fails the test.
    const std::string dos = text.substr(text.find("## DOS"));
    // The number is sought as plain digits, without the commas that the tool's message uses.
    EXPECT_NE(dos.find("holds up to " + std::to_string(dos_max_document_length()) + " bytes"),
              std::string::npos)
        << "the README's DOS paragraph does not state the capacity of this build";
}

// Polls until `done` holds, for at most 20 seconds.
template <typename Condition>
bool wait_for(Condition done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the final sleep, as the condition may have come true during it.
    return done();
}

TEST(DosTool, view_shows_a_com_file_and_stores_its_colour_in_it) {
    ScratchDirectory dir;
    std::string text;
    // 30 lines are more than one page, so the checks below can tell where the page ends.
    for (int n = 1; n <= 30; ++n) text += "Line " + std::to_string(n) + "\n";
    write_file(dir / "in.txt", bytes_of(text));
    ASSERT_EQ(selfdoc({"make", "in.txt", "--dos", "-o", "DOC.COM"}, dir.path()).exit_code, 0);

    testing::TmuxTerminal tmux;
    // The shell runs echo after the viewer whatever its result, so ended.txt holds the viewer's
    // exit code.
    tmux.start_in(dir.path(), std::string(SELFDOC_TOOL) + " view DOC.COM; echo ended $? > ended.txt");
    ASSERT_TRUE(wait_for([&] { return tmux.text().find("Line 23") != std::string::npos; }))
        << tmux.text();
    const std::string shown = tmux.text();
    EXPECT_NE(shown.find("Line 1\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Line 24"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Ln =    1\n"), std::string::npos) << shown;

    // S stores the colour at offset 3 of the .COM: spoil that byte on disk
    // first, so that the store shows.
    Bytes program = read_file(dir / "DOC.COM");
    const Bytes made = program;
    program[3] = 0x55;
    write_file(dir / "DOC.COM", program);
    tmux.keys("s");
    // Comparing the whole file shows that the store puts the colour back and leaves every other
    // byte as it was.
    ASSERT_TRUE(wait_for([&] { return read_file(dir / "DOC.COM") == made; }))
        << "S did not store the colour byte of the .COM file";

    tmux.keys("Escape");
    const auto ended = [&] {
        // No file yet counts as empty text, so the wait goes on instead of reading a file that is
        // not there.
        if (!file_exists(dir / "ended.txt")) return std::string();
        const Bytes text = read_file(dir / "ended.txt");
        return std::string(text.begin(), text.end());
    };
    // The shell creates the file before echo writes to it, so the wait is for the line break that
    // ends the text.
    ASSERT_TRUE(wait_for([&] { return !ended().empty() && ended().back() == '\n'; }));
    EXPECT_EQ(ended(), "ended 0\n");
}

}  // namespace
}  // namespace selfdoc
