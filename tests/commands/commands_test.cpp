/*
 * Plays scripted keys against a viewer on an in-memory PC and checks what they leave on the
 * screen, in the files and at the printers. A ViewerRun is built from a text or an image, keys and
 * typed lines are queued on run.pc, and start() handles them until the script runs out or the
 * program ends. A script that runs out leaves no return code, which is how the tests tell it from
 * quitting. Faults are armed before start(); tests of messages then queue one more key and call
 * resume() to see the page come back.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

const uint8_t KEY_N = 0x31;

std::vector<std::string> numbered(int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back(numbered_line(n));
    return lines;
}

std::string message_row(const std::string& text) { return padded(text); }

// ASSERT_EQ leaves only this helper at the first wrong cell, so one bad row gives one failure and
// the calling test goes on with its other checks.
void expect_attribute_row(const MemoryPc& pc, int row, uint8_t attribute) {
    for (int column = 0; column < 80; ++column)
        ASSERT_EQ(pc.attribute(row, column), attribute) << "row " << row << " column " << column;
}

// --- go to line ---

struct GoToCase {
    const char* name;
    // May hold editing characters such as backspace and Esc, which reach the entry like the other
    // characters.
    std::string typed;
    int top;  // 0: refused, the page stays at line 1
};

class GoTo : public ::testing::TestWithParam<GoToCase> {};

TEST_P(GoTo, moves_to_the_typed_line_or_refuses_it) {
    const GoToCase& c = GetParam();
    ViewerRun run(numbered_lines(100));
    run.pc.key(scan::G).line(c.typed);
    run.start();
    const int top = c.top == 0 ? 1 : c.top;
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), top, top));
    EXPECT_FALSE(run.pc.cursor_visible());
}

// The last page of 100 lines starts at 100 - 23 + 1 = 78, so 78 is the largest number accepted and
// 79 the first refused. Backspace takes back one character: 9, backspace, 7 gives 7. Esc empties
// the entry, so 12, Esc, 7 also gives 7. That literal is split in two because "\x1b7" would be
// read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Entries, GoTo,
    ::testing::Values(GoToCase{"five", "5", 5}, GoToCase{"leading_zeros", "005", 5},
                      GoToCase{"last_page_line", "78", 78}, GoToCase{"one_past", "79", 0},
                      GoToCase{"far_past", "500", 0}, GoToCase{"zero", "0", 0},
                      GoToCase{"zeros", "0000", 0}, GoToCase{"not_a_number", "1a", 0},
                      GoToCase{"a_space", " 5", 0}, GoToCase{"empty", "", 0},
                      GoToCase{"edited", "9\b7", 7},
                      GoToCase{"cleared_by_esc", "12\x1b" "7", 7}),
    [](const ::testing::TestParamInfo<GoToCase>& info) { return std::string(info.param.name); });

TEST(GoTo, echoes_in_the_line_number_field_and_holds_four_characters) {
    ViewerRun run(numbered_lines(100));
    run.pc.key(scan::END).key(scan::G).line("12345");
    run.start();
    EXPECT_EQ(run.viewer->number_entry.count, 4);
    // The 5 is the one character refused: the entry keeps 1234 and the bell rings once.
    EXPECT_EQ(run.pc.bells(), 1);
    // 1234 is past the last page: refused, the Ln field shows 78 again.
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), 78, 78));
}

TEST(GoTo, shows_the_cursor_at_the_line_number_field_while_typing) {
    ViewerRun run(numbered_lines(100));
    run.pc.key(scan::G);  // the script ends inside the entry
    run.start();
    EXPECT_TRUE(run.pc.cursor_visible());
    EXPECT_EQ(run.pc.cursor_row(), 24);
    EXPECT_EQ(run.pc.cursor_column(), 75);
}

// --- colour mode and colour save ---

struct ColorCase {
    uint8_t from;
    uint8_t key;
    uint8_t to;
};

class ColorSteps : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorSteps, change_the_whole_byte_and_redraw_the_page) {
    const ColorCase& c = GetParam();
    ImageOptions options;
    options.doc_color = c.from;
    ViewerRun run(make_image(numbered_lines(100), options));
    run.pc.key(scan::PAGE_DOWN).key(scan::C).key(c.key);
    run.start();
    EXPECT_EQ(run.viewer->settings.doc_color(), c.to);
    // The page on the screen is redrawn, the bars keep their colour.
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), 24, 24, c.to));
}

// Up and Down add and subtract 1, Page Down and Page Up add and subtract 16, on the whole byte. A
// carry passes into the high digit, 0x0F + 1 = 0x10, and the sum wraps at 256: 0xF5 + 0x10 = 0x105
// leaves 0x05.
INSTANTIATE_TEST_SUITE_P(Steps, ColorSteps,
                         ::testing::Values(ColorCase{0x30, scan::UP, 0x31},
                                           ColorCase{0x30, scan::PAGE_DOWN, 0x40},
                                           ColorCase{0x30, scan::DOWN, 0x2F},
                                           ColorCase{0x30, scan::PAGE_UP, 0x20},
                                           ColorCase{0xFF, scan::UP, 0x00},
                                           ColorCase{0x0F, scan::UP, 0x10},
                                           ColorCase{0x00, scan::DOWN, 0xFF},
                                           ColorCase{0xF5, scan::PAGE_DOWN, 0x05}));

TEST(ColorMode, other_keys_are_ignored_and_esc_leaves_without_quitting) {
    ViewerRun run(numbered_lines(100));
    // Down stands after Esc because inside colour mode it would lower the colour again; here it
    // must scroll one line, which shows that the mode was left.
    run.pc.keys({scan::C, scan::UP, scan::HOME, scan::END, scan::S, scan::ESC, scan::DOWN});
    run.start();
    EXPECT_EQ(run.pc.return_code(), std::nullopt);
    EXPECT_EQ(run.viewer->settings.doc_color(), 0x31);
    // Home and End did not move the page; after Esc, ArDn did.
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), 2, 2, 0x31));
    EXPECT_EQ(run.pc.program_image, make_image(numbered_lines(100)));  // S was no save here
}

TEST(ColorMode, a_second_esc_quits) {
    ViewerRun run(numbered_lines(100));
    // The first Esc only leaves colour mode; the second reaches the main key loop and ends the
    // program with code 0.
    run.pc.keys({scan::C, scan::ESC, scan::ESC});
    run.start();
    EXPECT_EQ(run.pc.return_code(), 0);
}

TEST(ColorMode, rows_below_a_short_document_keep_their_start_up_colour) {
    ViewerRun run(numbered_lines(5));
    run.pc.keys({scan::C, scan::UP});
    run.start();
    // Five lines fill rows 1 to 5, and the redraw recolours just those. Row 6 and row 23, the last
    // document row, still have the colour they were given at start-up.
    expect_attribute_row(run.pc, 5, 0x31);
    expect_attribute_row(run.pc, 6, 0x30);
    expect_attribute_row(run.pc, 23, 0x30);
}

TEST(SaveColor, changes_exactly_byte_3_and_the_next_start_uses_it) {
    const std::vector<uint8_t> original = make_image(numbered_lines(30));
    ViewerRun run(original);
    // From 0x30, Page Down gives 0x40 and Up gives 0x41. Insert changes the printer before the
    // save, so a save that stored more than the colour would show up in the comparison of the
    // whole image.
    run.pc.keys({scan::C, scan::PAGE_DOWN, scan::UP, scan::ESC, scan::INSERT, scan::S});
    run.start();
    std::vector<uint8_t> expected = original;
    expected[3] = 0x41;
    EXPECT_EQ(run.pc.program_image, expected);  // printer_number is not stored
    // The printer digit is the first character of the status row; Insert moved it from 1 to 2.
    EXPECT_EQ(run.pc.row_text(24), status_row(1).replace(0, 1, "2"));

    // A second viewer starts from the saved image, so its colour can only come from the stored
    // byte.
    ViewerRun next(run.pc.program_image);
    next.start();
    EXPECT_EQ(screen_of(next.pc), expected_screen(numbered(30), 1, 1, 0x41));
}

// One way for a save to fail: the file operation that reports the error, and the row 24 message
// expected for it.
struct SaveFault {
    const char* name;
    MemoryPc::FileOp op;
    PcError error;
    const char* message;
};

class SaveColorFaults : public ::testing::TestWithParam<SaveFault> {};

TEST_P(SaveColorFaults, leave_the_file_as_it_was_and_say_so_until_the_next_key) {
    const SaveFault& c = GetParam();
    const std::vector<uint8_t> original = make_image(numbered_lines(30));
    ViewerRun run(original);
    run.pc.fail_next(c.op, c.error);
    // The script ends right after S, so the message is still on the screen when start() returns.
    run.pc.keys({scan::C, scan::UP, scan::ESC, scan::S});
    run.start();
    EXPECT_EQ(run.pc.program_image, original);
    EXPECT_EQ(run.pc.row_text(24), message_row(c.message));
    expect_attribute_row(run.pc, 24, 0xA0);
    EXPECT_FALSE(run.pc.cursor_visible());

    run.pc.key(scan::DOWN);
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(30), 2, 2, 0x31));
}

// The faults strike in turn at opening, seeking, writing and closing. Even a failure as late as
// the close must leave the program file with its old bytes.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveColorFaults,
    ::testing::Values(
        SaveFault{"read_only", MemoryPc::FileOp::open_program, PcError::read_only,
                  " Could not save the colour: file is read-only"},
        SaveFault{"seek", MemoryPc::FileOp::seek, PcError::io_error,
                  " Could not save the colour: input/output error"},
        SaveFault{"write", MemoryPc::FileOp::write, PcError::disk_full,
                  " Could not save the colour: disk full"},
        SaveFault{"close", MemoryPc::FileOp::close, PcError::access_denied,
                  " Could not save the colour: permission denied"}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.name); });

// --- writing the document ---

TEST(WriteDocument, writes_the_document_bytes_without_the_end_mark) {
    const std::string document = numbered_lines(100);
    ViewerRun run(document);
    // The file already exists with other content, so the test also shows that writing replaces it
    // rather than adding to it.
    run.pc.files["OLD.TXT"] = {'o', 'l', 'd'};
    run.pc.keys({scan::PAGE_DOWN, scan::DOWN}).key(scan::W).line("OLD.TXT");
    run.start();
    const std::vector<uint8_t>& written = run.pc.files["OLD.TXT"];
    EXPECT_EQ(written, std::vector<uint8_t>(document.begin(), document.end()));
    EXPECT_EQ(written.size(), run.viewer->index.doc_length);
    // The page and the Ln field are as before; the cursor is hidden again.
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), 25, 25));
    EXPECT_FALSE(run.pc.cursor_visible());
}

TEST(WriteDocument, shows_its_prompt_and_echoes_after_the_arrow) {
    ViewerRun run(numbered_lines(3));
    run.pc.key(scan::W);  // the script ends inside the entry
    run.start();
    EXPECT_EQ(run.pc.row_text(24), padded(" Enter filename to save as   ->"));
    expect_attribute_row(run.pc, 24, 0xA0);
    EXPECT_TRUE(run.pc.cursor_visible());
    EXPECT_EQ(run.pc.cursor_row(), 24);
    // The prompt's 31 characters take columns 0 to 30, and column 31 stays blank before the entry.
    EXPECT_EQ(run.pc.cursor_column(), 32);
}

TEST(WriteDocument, an_empty_entry_writes_nothing) {
    ViewerRun run(numbered_lines(3));
    run.pc.key(scan::W).line("");
    run.start();
    EXPECT_TRUE(run.pc.files.empty());
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(3), 1, 1));
}

TEST(WriteDocument, a_thirteenth_character_is_refused) {
    ViewerRun run(numbered_lines(3));
    // ABCDEFGH.TXT has 12 characters, so the Z is refused with a bell and the line end then
    // accepts the name without it.
    run.pc.key(scan::W).line("ABCDEFGH.TXTZ");
    run.start();
    EXPECT_EQ(run.pc.bells(), 1);
    EXPECT_EQ(run.pc.files.count("ABCDEFGH.TXT"), 1u);
}

// One way for a write to fail. The fault is set by an error for op or by a disk limit; with error
// none, op is not used.
struct WriteFault {
    const char* name;
    std::string typed;
    MemoryPc::FileOp op;
    PcError error;
    size_t disk;  // bytes the disk holds, 0 for no limit
    const char* message;
};

class WriteFaults : public ::testing::TestWithParam<WriteFault> {};

TEST_P(WriteFaults, keep_the_old_file_and_say_so_until_the_next_key) {
    const WriteFault& c = GetParam();
    ViewerRun run(numbered_lines(100));
    const std::vector<uint8_t> old = {'k', 'e', 'e', 'p'};
    run.pc.files["OLD.TXT"] = old;
    if (c.error != PcError::none) run.pc.fail_next(c.op, c.error);
    if (c.disk != 0) run.pc.limit_disk(c.disk);
    run.pc.keys({scan::PAGE_DOWN}).key(scan::W).line(c.typed);
    run.start();
    // A count of one shows that a failed write leaves no new or partial file beside the old one.
    EXPECT_EQ(run.pc.files.size(), 1u);
    EXPECT_EQ(run.pc.files["OLD.TXT"], old);
    EXPECT_EQ(run.pc.row_text(24), message_row(c.message));
    expect_attribute_row(run.pc, 24, 0xA0);
    EXPECT_FALSE(run.pc.cursor_visible());

    run.pc.key(scan::PAGE_UP);
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), 1, 1));
}

// The rows cover a file that cannot be created, a disk that fills up and a close that fails. The
// disk holds 100 bytes, less than 100 lines need. For own_file neither a fault nor a limit is set,
// so the refusal comes from the name GUIDE alone.
INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFaults,
    ::testing::Values(
        WriteFault{"unwritable", "OUT.TXT", MemoryPc::FileOp::create, PcError::access_denied, 0,
                   " Could not write OUT.TXT: permission denied"},
        WriteFault{"no_directory", "NO/OUT.TXT", MemoryPc::FileOp::create, PcError::not_found, 0,
                   " Could not write NO/OUT.TXT: no such directory"},
        WriteFault{"disk_full", "OLD.TXT", MemoryPc::FileOp::write, PcError::none, 100,
                   " Could not write OLD.TXT: disk full"},
        WriteFault{"close_fails", "OLD.TXT", MemoryPc::FileOp::close, PcError::io_error, 0,
                   " Could not write OLD.TXT: input/output error"},
        WriteFault{"own_file", "GUIDE", MemoryPc::FileOp::create, PcError::none, 0,
                   " Could not write GUIDE: that is this program's own file"}),
    [](const ::testing::TestParamInfo<WriteFault>& info) { return std::string(info.param.name); });

// --- printing ---

TEST(PrintDocument, y_prints_the_document_bytes_in_one_job_under_the_prompt) {
    const std::string document = numbered_lines(100);
    ViewerRun run(document);
    // Page Down and Down surround the print: 1 + 23 + 1 = 25 shows that printing did not move the
    // view.
    run.pc.keys({scan::PAGE_DOWN, scan::P, scan::Y, scan::DOWN});
    run.start();
    EXPECT_EQ(run.pc.printed(0), std::vector<uint8_t>(document.begin(), document.end()));
    EXPECT_EQ(run.pc.printed(0).size(), run.viewer->index.doc_length);
    EXPECT_EQ(run.pc.print_jobs(0), 1);
    // The status row is captured as the job ends, since it has been redrawn by the time start()
    // returns.
    EXPECT_EQ(run.pc.status_row_at_job_end(), padded(" Is Line Printer READY [y/n] ->"));
    // The moves go on from the page shown before printing.
    EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(100), 25, 25));
}

TEST(PrintDocument, any_other_key_declines) {
    // Esc and P have meanings of their own in the main loop; at the prompt they must neither quit
    // nor ask again.
    for (const uint8_t key : {KEY_N, scan::ESC, scan::P, uint8_t{0x1C}}) {
        ViewerRun run(numbered_lines(30));
        run.pc.keys({scan::P, key});
        run.start();
        EXPECT_TRUE(run.pc.printed(0).empty()) << int(key);
        EXPECT_EQ(run.pc.print_jobs(0), 0);
        EXPECT_EQ(run.pc.return_code(), std::nullopt);  // Esc here only declines
        EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(30), 1, 1));
    }
}

TEST(PrintDocument, insert_chooses_the_printer_and_shows_its_digit) {
    ViewerRun run(numbered_lines(30));
    // The printer steps up to 3 and then back down to 1 instead of wrapping round: from 1 it goes
    // 2, 3, 2, 1, 2.
    const char* shown[] = {"2", "3", "2", "1", "2"};
    run.start();
    for (const char* digit : shown) {
        run.pc.key(scan::INSERT);
        run.resume();
        EXPECT_EQ(run.pc.row_text(24), status_row(1).replace(0, 1, digit));
        // Only the digit's cell has colour 0x30; the cell beside it keeps the bar's 0x1F.
        EXPECT_EQ(run.pc.attribute(24, 0), 0x30);
        EXPECT_EQ(run.pc.attribute(24, 1), 0x1F);
    }
    run.pc.keys({scan::P, scan::Y});
    run.resume();
    // The fixture counts printers from 0, so the digit 2 left on the screen is printer 1 here.
    EXPECT_EQ(run.pc.printed(1).size(), run.viewer->index.doc_length);
    EXPECT_TRUE(run.pc.printed(0).empty());
}

TEST(PrintDocument, an_unavailable_printer_is_said) {
    const struct {
        PcError error;
        const char* message;
    } cases[] = {
        {PcError::no_printer, " Printer 2 is not available"},
        {PcError::no_print_service, " Printing is not available: no print service"},
        {PcError::no_answer, " Printing is not available: the print service does not answer"},
        {PcError::job_refused, " Could not print on printer 2: the printer refused the job"},
    };
    for (const auto& c : cases) {
        ViewerRun run(numbered_lines(30));
        // Index 1 is the printer shown as 2, which the Insert in the script selects.
        run.pc.fail_printer(1, c.error);
        run.pc.keys({scan::INSERT, scan::P, scan::Y});
        run.start();
        EXPECT_EQ(run.pc.row_text(24), message_row(c.message));
        expect_attribute_row(run.pc, 24, 0xA0);
        run.pc.key(scan::HOME);
        run.resume();
        EXPECT_EQ(screen_of(run.pc), expected_screen(numbered(30), 1, 1));
    }
}

TEST(Commands, act_in_a_document_too_short_to_scroll) {
    ViewerRun run(numbered_lines(5));
    run.pc.keys({scan::P, scan::Y}).key(scan::W).line("OUT.TXT");
    // The first Esc leaves colour mode so that S can save; the last one quits. Up from 0x30 is
    // what puts 0x31 in byte 3 of the image.
    run.pc.keys({scan::C, scan::UP, scan::ESC, scan::S, scan::INSERT, scan::ESC});
    run.start();
    EXPECT_EQ(run.pc.printed(0).size(), numbered_lines(5).size());
    EXPECT_EQ(run.pc.files["OUT.TXT"].size(), numbered_lines(5).size());
    EXPECT_EQ(run.pc.program_image[3], 0x31);
    EXPECT_EQ(run.pc.return_code(), 0);
}

// The key loop ends once the program is terminated, with keys still to come:
// after Esc as after any command that terminates, on a platform that returns
// from terminating.
TEST(KeyLoop, ends_once_the_program_is_terminated) {
    ViewerRun run(numbered_lines(100));
    run.pc.keys({scan::DOWN, scan::ESC, scan::DOWN, scan::DOWN});
    run.start();
    EXPECT_EQ(run.pc.return_code(), 0);
    // Down and Esc were taken; the two Downs behind them must stay in the queue.
    EXPECT_EQ(run.pc.keys_left(), 2u);

    ViewerRun other(numbered_lines(100));
    other.start();
    other.pc.keys({scan::DOWN, scan::DOWN});
    // The start without keys has already ended a key loop, which sets stopped. It is cleared so
    // that only terminate can be what keeps run_key_loop from taking the two waiting keys.
    other.viewer->stopped = false;
    terminate(*other.viewer, 3);
    run_key_loop(*other.viewer);
    EXPECT_EQ(other.pc.return_code(), 3);
    EXPECT_EQ(other.pc.keys_left(), 2u);
}

}  // namespace
}  // namespace selfdoc
