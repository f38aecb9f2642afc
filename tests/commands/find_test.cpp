// Find, Esc in the line entries, and the reader's keys q, Space and b, each
// screen compared cell by cell with what it should be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/letter_case.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

// 100 lines; the ones below hold what the cases look for.
std::vector<std::string> find_lines() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 100; ++n) lines.push_back(numbered_line(n));
    lines[0] = "Alpha at the top";
    lines[9] = "\x8Erger \x9A" "ber \x99l";         // Ärger Über Öl
    lines[10] = "\x82t\x86 \x91 \x87" "a \xA4";      // étå æ ça ñ
    lines[39] = "a needle and a needle";
    lines[40] = "NEEDLE in capitals";
    // These are 33 characters, three more than an entry takes. The 30 it keeps end at the digit 3,
    // and the expected mark ends there too.
    lines[49] = "abcdefghijklmnopqrstuvwxyz0123456";
    lines[89] = "last page: zebra";
    lines[99] = "the end is omega";
    return lines;
}

constexpr uint8_t MARK_COLOR = 0x03;  // the document's 30h swapped
constexpr uint8_t PROMPT_COLOR = 0xA0;

// One step of a script. is_line chooses the field that counts: typed for a line entry, key
// otherwise.
struct Step {
    bool is_line;
    uint8_t key;
    std::string typed;
};
Step key(uint8_t scan_code) { return {false, scan_code, {}}; }
Step typed(std::string text) { return {true, 0, std::move(text)}; }

// A run of marked cells, counted from 0. Row 0 is the title row, so with top line t, line n of the
// document stands on row n - t + 1.
struct Mark {
    int row, column, length;
};

// Gives two digits, the high one first, so 03h becomes "03". The attribute rows are strings of
// such pairs, and a dropped leading zero would shift the cells after it.
std::string hex(uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 15]};
}

// Works on its own copy of the screen and leaves the text alone. A cell takes two characters of an
// attribute row, so the mark {1, 15, 6} overwrites characters 30 to 41 of row 1. A mark past
// column 79 would lengthen the row, so a match cut by the row end is given by its visible length.
ScreenRows with_marks(ScreenRows screen, const std::vector<Mark>& marks) {
    for (const Mark& mark : marks)
        for (int i = 0; i < mark.length; ++i)
            screen.attributes[mark.row].replace((mark.column + i) * 2, 2, hex(MARK_COLOR));
    return screen;
}

ScreenRows with_message(ScreenRows screen, const std::string& message) {
    screen.text[24] = padded(message);
    // The old pairs must go first: the loop appends 80 new ones, and without the clear the row
    // would hold 160 cells.
    screen.attributes[24].clear();
    for (int column = 0; column < 80; ++column) screen.attributes[24] += hex(PROMPT_COLOR);
    return screen;
}

// Queues the whole script before start, which runs the viewer on it. Keys added once the viewer
// has started are run by resume instead.
void run_script(ViewerRun& run, const std::vector<Step>& script) {
    for (const Step& step : script) {
        if (step.is_line)
            run.pc.line(step.typed);
        else
            run.pc.key(step.key);
    }
    run.start();
}

// One script and the screen it must end with. bells comes last and has a default, so only the case
// that rings one gives it.
struct FindCase {
    const char* name;
    std::vector<Step> script;
    int top;  // the top row's line, shown in the Ln field
    std::vector<Mark> marks;
    std::string message;  // on the status row; "" for the status row itself
    int bells = 0;
};

// googletest registers the TEST_P cases as "Cases/Find", so the plain TEST(Find, ...) cases below
// form a suite of their own. Within one suite it would refuse the two different fixture classes.
class Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Find, shows_the_line_found_with_its_matches_marked) {
    const FindCase& c = GetParam();
    const std::vector<std::string> lines = find_lines();
    ViewerRun run(join_lines(lines));
    run_script(run, c.script);
    ScreenRows expected = with_marks(expected_screen(lines, c.top, c.top), c.marks);
    // The message replaces the status row that expected_screen made. The marks lie on rows 1 to
    // 23, so neither step undoes the other.
    if (!c.message.empty()) expected = with_message(expected, c.message);
    EXPECT_EQ(screen_of(run.pc), expected);
    // An open entry shows the cursor, so a hidden one tells that the last entry has ended.
    EXPECT_FALSE(run.pc.cursor_visible());
    EXPECT_EQ(run.pc.bells(), c.bells);
    EXPECT_FALSE(run.pc.script_mismatch());
}

const std::vector<Mark> NEEDLES = {{1, 2, 6}, {1, 15, 6}, {2, 0, 6}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Find,
    ::testing::Values(
        FindCase{"on_the_top_rows_line", {key(scan::SLASH), typed("alpha")}, 1, {{1, 0, 5}}, ""},
        // Twice on one row, and in capitals on the next.
        FindCase{"in_the_middle", {key(scan::F), typed("needle")}, 40, NEEDLES, ""},
        FindCase{"on_the_last_page", {key(scan::SLASH), typed("zebra")}, 78, {{13, 11, 5}}, ""},
        FindCase{"at_the_very_end", {key(scan::SLASH), typed("omega")}, 78, {{23, 11, 5}}, ""},
        FindCase{"past_the_end_from_line_1",
                 {key(scan::END), key(scan::SLASH), typed("ALPHA")}, 1, {{1, 0, 5}},
                 " Wrapped to line 1"},
        FindCase{"not_found_leaves_the_view",
                 {key(scan::PAGE_DOWN), key(scan::SLASH), typed("nowhere")}, 24, {},
                 " Not found"},
        FindCase{"small_letters_find_capitals",
                 {key(scan::SLASH), typed("\x84rger \x81" "ber \x94l")}, 10, {{1, 0, 13}}, ""},
        FindCase{"capitals_find_small_letters",
                 {key(scan::SLASH), typed("\x90T\x8F \x92 \x80" "A \xA5")}, 11, {{1, 0, 10}}, ""},
        // The 31st character rings the bell and is not taken.
        FindCase{"thirty_characters",
                 {key(scan::SLASH), typed("abcdefghijklmnopqrstuvwxyz0123X")}, 50, {{1, 0, 30}},
                 "", 1},
        // A control character (a glyph no key types) is not taken.
        FindCase{"a_glyph_without_a_key",
                 {key(scan::SLASH), typed("nee\x01" "dle")}, 40, NEEDLES, ""},
        FindCase{"empty_enter_searches_the_last_text_again",
                 {key(scan::SLASH), typed("needle"), key(scan::SLASH), typed("")}, 41,
                 {{1, 0, 6}}, ""},
        FindCase{"empty_enter_without_a_last_text_is_refused",
                 {key(scan::SLASH), typed("")}, 1, {}, ""},
        FindCase{"n_from_the_line_after", {key(scan::SLASH), typed("needle"), key(scan::N)}, 41,
                 {{1, 0, 6}}, ""},
        FindCase{"f3_past_the_end_from_line_1",
                 {key(scan::SLASH), typed("needle"), key(scan::F3), key(scan::F3)}, 40, NEEDLES,
                 " Wrapped to line 1"},
        FindCase{"n_after_not_found", {key(scan::SLASH), typed("nowhere"), key(scan::N)}, 1, {},
                 " Not found"},
        FindCase{"n_before_any_find", {key(scan::N), key(scan::F3)}, 1, {}, ""},
        FindCase{"the_next_key_draws_the_page_plain",
                 {key(scan::SLASH), typed("needle"), key(scan::DOWN)}, 41, {}, ""},
        FindCase{"the_next_key_brings_the_status_row_back",
                 {key(scan::END), key(scan::SLASH), typed("alpha"), key(0x2D)},  // X
                 1, {{1, 0, 5}}, ""},
        FindCase{"esc_clears_a_typed_entry", {key(scan::SLASH), typed("zz\x1bneedle")}, 40,
                 NEEDLES, ""},
        FindCase{"esc_on_an_empty_entry_ends_it",
                 {key(scan::SLASH), typed("\x1b"), key(scan::PAGE_DOWN)}, 24, {}, ""},
        FindCase{"esc_on_an_emptied_entry_ends_it",
                 {key(scan::SLASH), typed("ab\x1b\x1b"), key(scan::PAGE_DOWN)}, 24, {}, ""},
        FindCase{"esc_on_an_empty_entry_after_a_find",
                 {key(scan::SLASH), typed("needle"), key(scan::SLASH), typed("\x1b")}, 41,
                 {{1, 0, 6}}, ""}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(Find, prompts_on_the_status_row_with_the_cursor_one_blank_after_the_arrow) {
    ViewerRun run(join_lines(find_lines()));
    run.pc.key(scan::SLASH);  // the script ends inside the entry
    run.start();
    EXPECT_EQ(run.pc.row_text(24), padded(" Find text ->"));
    for (int column = 0; column < 80; ++column)
        ASSERT_EQ(run.pc.attribute(24, column), PROMPT_COLOR) << column;
    EXPECT_TRUE(run.pc.cursor_visible());
    EXPECT_EQ(run.pc.cursor_row(), 24);
    // The prompt's 13 characters fill columns 0 to 12 and the blank is column 13, so typing starts
    // at 14.
    EXPECT_EQ(run.pc.cursor_column(), 14);
}

TEST(Find, in_a_document_that_fits_the_page_only_marks) {
    const std::vector<std::string> lines = {"one", "two bees", "three", "bee four", "five"};
    ViewerRun run(join_lines(lines));
    run.pc.key(scan::SLASH).line("BEE").keys({scan::N, scan::N});
    run.start();
    // Lines 2, 4, then 2 again from line 1: the page stays.
    EXPECT_EQ(screen_of(run.pc),
              with_message(with_marks(expected_screen(lines, 1, 1), {{2, 4, 3}, {4, 0, 3}}),
                           " Wrapped to line 1"));
}

TEST(Find, marks_a_match_cut_by_the_row_end_and_not_the_next_row) {
    // The text stands at columns 78 to 81 of a line longer than the row.
    std::vector<std::string> lines = {std::string(78, '.') + "find" + std::string(10, '.'), "find"};
    for (int n = 3; n <= 30; ++n) lines.push_back(numbered_line(n));
    ViewerRun run(join_lines(lines));
    run.pc.key(scan::SLASH).line("find");
    run.start();
    ScreenRows expected = with_marks(expected_screen(lines, 1, 1), {{1, 78, 2}, {2, 0, 4}});
    // lines[0] is 92 characters long (78 + 4 + 10), 12 more than the row shows, so the expected
    // text of row 1 is set here through padded.
    expected.text[1] = padded(lines[0]);
    EXPECT_EQ(screen_of(run.pc), expected);
}

// Counts the writes instead of comparing screens, since drawing the same page again would leave an
// equal screen.
TEST(Find, n_before_any_find_draws_nothing) {
    ViewerRun run(join_lines(find_lines()));
    run.start();
    // Taken after start, so that the drawing of the first page is not counted.
    const size_t before = run.pc.cell_writes();
    run.pc.keys({scan::N, scan::F3});
    run.resume();
    EXPECT_EQ(run.pc.cell_writes(), before);
}

// Each code page folds its own letters: the same bytes are one letter in
// two cases in one code page and two unrelated signs in another.
TEST(LetterCase, folds_the_letters_of_the_documents_code_page) {
    struct Case {
        uint16_t code_page;
        std::string text;  // capitals of that code page on line 30
        std::string typed;  // its small letters
        int top;            // 30 where the case is folded, 1 where not
    };
    const Case cases[] = {
        {866, "\x8F\x90\x88\x82\x85\x92 \xF0", "\xAF\xE0\xA8\xA2\xA5\xE2 \xF1", 30},  // ПРИВЕТ Ё
        {852, "\xAC\x9D\x8D", "\x9F\x88\xAB", 30},                                      // ČŁŹ
        {869, "\xA4\xA5\xA6", "\xD6\xD7\xD8", 30},                                      // ΑΒΓ
        {437, "\x8F\x90\x88\x82\x85\x92", "\xAF\xE0\xA8\xA2\xA5\xE2", 1},          // not a pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page);
        std::string document;
        for (int n = 1; n <= 60; ++n) document += (n == 30 ? c.text : "line " + std::to_string(n)) + "\r\n";
        ImageOptions options;
        options.code_page = c.code_page;
        ViewerRun run(make_image(document, options));
        run_script(run, {key(scan::SLASH), typed(c.typed)});
        EXPECT_EQ(run.viewer->view.top_line, c.top);
    }
}

TEST(LetterCase, pairs_the_letters_code_page_437_has_in_both_cases) {
    const CaseTable& cases = case_table(437);
    // In ASCII a small letter is its capital plus 32: 41h gives 61h.
    for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(small_letter(cases, static_cast<uint8_t>(c)), c + 32);
    // ç ü é ä å æ ö ñ and their capitals.
    const uint8_t small[] = {0x87, 0x81, 0x82, 0x84, 0x86, 0x91, 0x94, 0xA4};
    const uint8_t capital[] = {0x80, 0x9A, 0x90, 0x8E, 0x8F, 0x92, 0x99, 0xA5};
    // The arrays pair by index: 80h gives 87h, 9Ah gives 81h. A letter added to one needs its
    // partner at the same place in the other, and a higher bound here.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(small_letter(cases, capital[i]), small[i]);
    // Small letters, letters with one case only (â, ÿ) and the rest stay.
    for (const int c : {0x61, 0x7A, 0x40, 0x5B, 0x83, 0x98, 0xE1, 0x87, 0x00, 0xFF})
        EXPECT_EQ(small_letter(cases, static_cast<uint8_t>(c)), c);
    // Compares addresses: 1251 gets the table of 437 itself, not an equal copy.
    EXPECT_EQ(&case_table(1251), &cases);
}

TEST(Find, in_a_document_of_another_code_page_takes_its_bytes_as_they_are) {
    // In code page 866, 80h and 87h are two different capitals.
    const std::vector<std::string> lines = {"\x87 first", "\x80 second", "Third"};
    ImageOptions options;
    options.code_page = 866;
    ViewerRun run(make_image(join_lines(lines), options));
    run.pc.key(scan::SLASH).line("\x80");
    run.start();
    EXPECT_EQ(screen_of(run.pc), with_marks(expected_screen(lines, 1, 1), {{2, 0, 1}}));
    // Three lines fit the page and the top stays at 1, so top_line could not tell which line was
    // found.
    EXPECT_EQ(run.viewer->find.found_line, 2);
}

// --- Esc on an empty entry ends it, in every entry ---

TEST(EscInEntries, ends_an_empty_go_to_entry) {
    ViewerRun run(numbered_lines(100));
    run.pc.key(scan::G).line("\x1b").key(scan::PAGE_DOWN);
    run.start();
    std::vector<std::string> lines;
    for (int n = 1; n <= 100; ++n) lines.push_back(numbered_line(n));
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, 24, 24));
    EXPECT_FALSE(run.pc.script_mismatch());
}

TEST(EscInEntries, ends_an_emptied_write_entry_without_writing) {
    ViewerRun run(numbered_lines(10));
    // The first Esc empties the entry and the second ends it, so A.TXT must not turn up among the
    // files.
    run.pc.key(scan::W).line("A.TXT\x1b\x1b").key(scan::INSERT);
    run.start();
    EXPECT_TRUE(run.pc.files.empty());
    EXPECT_FALSE(run.pc.script_mismatch());
    EXPECT_EQ(run.pc.character(24, 0), '2');  // Insert acted: the entry had ended
}

// --- q, Space and b ---

struct ReaderKeyCase {
    const char* name;
    int lines;
    std::vector<uint8_t> keys;
    int top;
};

class ReaderKeys : public ::testing::TestWithParam<ReaderKeyCase> {};

TEST_P(ReaderKeys, page_as_pgdn_and_pgup_do) {
    const ReaderKeyCase& c = GetParam();
    ViewerRun run(numbered_lines(c.lines));
    for (uint8_t k : c.keys) run.pc.key(k);
    run.start();
    std::vector<std::string> lines;
    for (int n = 1; n <= c.lines; ++n) lines.push_back(numbered_line(n));
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, c.top, c.top));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReaderKeys,
    ::testing::Values(ReaderKeyCase{"space_is_pgdn", 100, {scan::SPACE}, 24},
                      ReaderKeyCase{"space_to_the_last_page", 100,
                                    {scan::SPACE, scan::SPACE, scan::SPACE, scan::SPACE}, 78},
                      ReaderKeyCase{"b_is_pgup", 100, {scan::END, scan::B}, 55},
                      ReaderKeyCase{"b_on_the_first_page", 100, {scan::SPACE, scan::B, scan::B}, 1},
                      ReaderKeyCase{"short_document", 10, {scan::SPACE, scan::B}, 1}),
    [](const ::testing::TestParamInfo<ReaderKeyCase>& info) {
        return std::string(info.param.name);
    });

TEST(ReaderKeys, space_and_b_do_nothing_in_a_short_document) {
    // 23 lines are the most that fit a page. With 24 the document would scroll and Space would
    // have a line to move to.
    ViewerRun run(numbered_lines(23));
    run.start();
    const size_t before = run.pc.cell_writes();
    run.pc.keys({scan::SPACE, scan::B});
    run.resume();
    EXPECT_EQ(run.pc.cell_writes(), before);
}

TEST(ReaderKeys, q_ends_the_program_as_esc_does) {
    for (const int lines : {10, 100}) {
        ViewerRun by_q(numbered_lines(lines));
        // Down is queued behind q to show that no key is read after it: it must remain as the one
        // key left.
        by_q.pc.keys({scan::SPACE, scan::Q, scan::DOWN});
        by_q.start();
        ViewerRun by_esc(numbered_lines(lines));
        by_esc.pc.keys({scan::SPACE, scan::ESC, scan::DOWN});
        by_esc.start();
        EXPECT_EQ(by_q.pc.return_code(), 0);
        EXPECT_EQ(by_q.pc.keys_left(), 1u);
        EXPECT_EQ(screen_of(by_q.pc), screen_of(by_esc.pc));
        EXPECT_EQ(by_q.pc.cursor_visible(), by_esc.pc.cursor_visible());
        EXPECT_EQ(by_q.pc.cursor_row(), 0);
        EXPECT_EQ(by_q.pc.cursor_column(), 0);
    }
}

}  // namespace
}  // namespace selfdoc
