/*
 * Checks where each movement key leaves the viewer. The table cases queue keys and typed line
 * numbers, run the viewer once, and compare the whole screen with one computed from the document's
 * lines. The single tests count cell writes, look at the state after Esc, and recount line ends
 * after each key. Expectations rest on 23 document rows a page: the highest top line is the line
 * count less 22, or 1 for short documents.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "commands/commands.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

// One hundred lines: every tenth empty, every seventh a full 80 columns.
std::vector<std::string> mixed_lines(int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) {
        if (n % 10 == 0)
            lines.emplace_back();
        else if (n % 7 == 0)
            lines.push_back(std::string("Line ") + std::to_string(n) + std::string(80, '=').substr(
                                                                            0, 75 - std::to_string(n).size()));
        else
            lines.push_back("Line " + std::to_string(n));
    }
    return lines;
}

// A key, or a line typed at a line entry.
using Step = std::variant<uint8_t, std::string>;

// One row of the table below. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct MoveCase {
    const char* name;
    int lines;
    std::vector<Step> steps;
    int top;          // line expected on row 1
    int line_number;  // Ln field
};

class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, show_the_expected_page_and_line_number) {
    const MoveCase& c = GetParam();
    const std::vector<std::string> lines = mixed_lines(c.lines);
    ViewerRun run(join_lines(lines));
    // The whole script is queued before start, which runs start-up and then works through it in
    // one go.
    for (const Step& step : c.steps) {
        if (const auto* key = std::get_if<uint8_t>(&step))
            run.pc.key(*key);
        else
            run.pc.line(std::get<std::string>(step));
    }
    run.start();
    EXPECT_FALSE(run.pc.script_mismatch());
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, c.top, c.line_number));
    // Checks the viewer's own count too, since a right picture could hide a wrong line number in
    // its state.
    EXPECT_EQ(run.viewer->view.top_line, c.line_number);
    EXPECT_FALSE(run.pc.cursor_visible());
}

// Two steps: the G key, then the number as the text typed at the prompt, so go(77) gives G and
// "77".
std::vector<Step> go(int line) { return {scan::G, std::to_string(line)}; }

// Takes `first` by value and extends that copy, so a call can wrap go directly.
std::vector<Step> then(std::vector<Step> first, std::initializer_list<Step> more) {
    first.insert(first.end(), more);
    return first;
}

using namespace selfdoc::scan;

// With 100 lines the top stops at 78, with 24 at 2. Page down adds 23 up to that limit: 50 gives
// 73, while 60 would give 83 and stops at 78. Page up takes off 23 but not below 1: 25 gives 2, 24
// gives 1. In the 23-line case no typed number follows G, because G must be ignored there rather
// than open a line entry.
INSTANTIATE_TEST_SUITE_P(
    Navigation, Moves,
    ::testing::Values(
        MoveCase{"start_screen", 100, {}, 1, 1},
        MoveCase{"line_down_from_1", 100, {DOWN}, 2, 2},
        MoveCase{"line_down_at_the_last_page_does_nothing", 100, {END, DOWN}, 78, 78},
        MoveCase{"line_down_from_77", 100, then(go(77), {DOWN}), 78, 78},
        MoveCase{"line_up_at_line_1", 100, {UP}, 1, 1},
        MoveCase{"line_up_over_an_empty_line", 100, then(go(11), {UP}), 10, 10},
        MoveCase{"line_up_from_2", 100, {DOWN, UP}, 1, 1},
        MoveCase{"page_down_from_1", 100, {PAGE_DOWN}, 24, 24},
        MoveCase{"page_down_from_50", 100, then(go(50), {PAGE_DOWN}), 73, 73},
        MoveCase{"page_down_from_60", 100, then(go(60), {PAGE_DOWN}), 78, 78},
        MoveCase{"page_down_at_the_end", 100, {END, PAGE_DOWN}, 78, 78},
        MoveCase{"page_up_from_78", 100, {END, PAGE_UP}, 55, 55},
        MoveCase{"page_up_from_25", 100, then(go(25), {PAGE_UP}), 2, 2},
        MoveCase{"page_up_from_24", 100, then(go(24), {PAGE_UP}), 1, 1},
        MoveCase{"page_up_from_10", 100, then(go(10), {PAGE_UP}), 1, 1},
        MoveCase{"page_up_from_1", 100, {PAGE_UP}, 1, 1},
        MoveCase{"page_down_then_up_returns", 100, then(go(30), {PAGE_DOWN, PAGE_UP}), 30, 30},
        MoveCase{"go_to_78_is_end", 100, go(78), 78, 78},
        MoveCase{"go_to_1", 100, then(go(40), {G, std::string("1")}), 1, 1},
        MoveCase{"end_then_home", 100, {END, HOME}, 1, 1},
        MoveCase{"twenty_four_lines_end", 24, {END}, 2, 2},
        MoveCase{"twenty_four_lines_page_down", 24, {PAGE_DOWN}, 2, 2},
        MoveCase{"twenty_four_lines_down_twice", 24, {DOWN, DOWN}, 2, 2},
        MoveCase{"twenty_four_lines_page_up_from_2", 24, {END, PAGE_UP}, 1, 1},
        MoveCase{"twenty_three_lines_ignore_every_move", 23,
                 {DOWN, PAGE_DOWN, END, UP, PAGE_UP, HOME, G}, 1, 1},
        MoveCase{"five_lines_leave_the_rows_below_blank", 5, {DOWN, END}, 1, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(Moves, line_up_at_line_1_redraws_only_the_line_number) {
    ViewerRun run(numbered_lines(100));
    run.start();
    // Taken after start, so the drawing of the first screen is not counted.
    const size_t before = run.pc.cell_writes();
    run.pc.key(scan::UP);
    run.resume();
    // Five is the width of the Ln field; a redraw of the page would write far more cells.
    EXPECT_EQ(run.pc.cell_writes() - before, 5u);
}

TEST(Moves, keys_outside_the_table_do_nothing) {
    ViewerRun run(numbered_lines(100));
    run.start();
    const size_t before = run.pc.cell_writes();
    run.pc.keys({0x1E, 0x2D, 0x3B, 0x53, 0x1C, 0x00, 0xFF});  // A, X, F1, Delete, Enter
    run.resume();
    EXPECT_EQ(run.pc.cell_writes(), before);
}

TEST(Moves, esc_blanks_the_screen_and_ends_with_0) {
    ViewerRun run(numbered_lines(100));
    run.pc.keys({scan::PAGE_DOWN, scan::ESC, scan::DOWN});
    run.start();
    EXPECT_EQ(run.pc.return_code(), 0);
    EXPECT_EQ(run.pc.keys_left(), 1u);  // nothing is read after Esc
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(run.pc.row_text(row), std::string(80, ' '));
        // 0x07 is the usual light grey on black of text mode. ASSERT stops at the first wrong cell
        // instead of reporting up to 2000 of them.
        for (int column = 0; column < 80; ++column) ASSERT_EQ(run.pc.attribute(row, column), 0x07);
    }
    EXPECT_TRUE(run.pc.cursor_visible());
    EXPECT_EQ(run.pc.cursor_start(), 6);
    EXPECT_EQ(run.pc.cursor_end(), 7);
    EXPECT_EQ(run.pc.cursor_row(), 0);
    EXPECT_EQ(run.pc.cursor_column(), 0);
}

TEST(Moves, after_every_move_top_line_names_the_line_at_top_pos) {
    const std::vector<std::string> lines = mixed_lines(100);
    ViewerRun run(join_lines(lines));
    run.start();
    // The tops run 24, 25, 26, 49, 72, 71, 48, 78, 55, 54, 1, 24, 47, 70, 78, 78. The last page
    // down is cut short at 78 and the final DOWN has nowhere to go, so both limits are met with a
    // position reached by earlier moves.
    const uint8_t keys[] = {PAGE_DOWN, DOWN, DOWN, PAGE_DOWN, PAGE_DOWN, UP, PAGE_UP, END,
                            PAGE_UP, UP, HOME, PAGE_DOWN, PAGE_DOWN, PAGE_DOWN, PAGE_DOWN, DOWN};
    for (uint8_t key : keys) {
        run.pc.key(key);
        run.resume();
        const Viewer& viewer = *run.viewer;
        int line = 1;
        for (uint16_t pos = viewer.index.doc_start; pos < viewer.view.top_pos; ++pos)
            if (viewer.at(pos) == LF) ++line;
        // ASSERT, because the following keys start from this position and would only repeat the
        // failure.
        ASSERT_EQ(line, viewer.view.top_line) << "after key " << int(key);
        EXPECT_EQ(screen_of(run.pc), expected_screen(lines, line, line));
    }
}

}  // namespace
}  // namespace selfdoc
