/*
 * Feeds short hand-written captures to parse_capture and compares single cells or whole rows with
 * what a terminal would show. The table test names one telling cell for each capture, and the
 * second test covers text that exceeds the grid. Cells are compared whole, so a stray colour or
 * attribute fails a case as surely as a wrong glyph.
 */
#include "support/screen_dump.h"

#include <gtest/gtest.h>

namespace selfdoc::testing {
namespace {

TerminalCell cell(char32_t glyph, int foreground = -1, int background = -1) {
    TerminalCell cell;
    cell.glyph = glyph;
    cell.foreground = foreground;
    cell.background = background;
    return cell;
}

// Takes the cell by value and returns the changed copy, so it can wrap a call of cell() within the
// table.
TerminalCell with(TerminalCell cell, bool bold, bool blink, bool reverse) {
    cell.bold = bold;
    cell.blink = blink;
    cell.reverse = reverse;
    return cell;
}

// One capture each, and the cell that shows whether it was read right.
struct Case {
    const char* what;
    std::string capture;
    int row, column;
    TerminalCell expected;
};

TEST(ScreenDump, ReadsColoursAttributesGlyphsAndPassesOverOtherSequences) {
    // Cases that switch something off look at the B in column 1, drawn after the change. The
    // literal "\xff" "A" is split because a hex escape takes in all hex digits that follow, and A
    // is one.
    const Case cases[] = {
        {"ANSI colours", "\x1b[31;44mA", 0, 0, cell(U'A', 1, 4)},
        {"bright colours", "\x1b[97;104mA", 0, 0, cell(U'A', 15, 12)},
        {"256 colours", "\x1b[38;5;200;48;5;17mA", 0, 0, cell(U'A', 200, 17)},
        {"256 colours with colons", "\x1b[38:5:200mA", 0, 0, cell(U'A', 200)},
        {"a direct colour", "\x1b[38;2;1;2;3mA", 0, 0, cell(U'A', DIRECT_COLOR | 0x010203)},
        {"attributes on", "\x1b[1;5;7mA", 0, 0, with(cell(U'A'), true, true, true)},
        {"attributes off", "\x1b[1;5;7mA\x1b[22;25;27mB", 0, 1, cell(U'B')},
        {"default colours", "\x1b[31;44mA\x1b[39;49mB", 0, 1, cell(U'B')},
        {"reset", "\x1b[1;31mA\x1b[0mB", 0, 1, cell(U'B')},
        {"reset without a number", "\x1b[1;31mA\x1b[mB", 0, 1, cell(U'B')},
        {"a number too large", "\x1b[31;99999999999mA", 0, 0, cell(U'A', 1)},
        {"the pen kept on the next row", "\x1b[31mA\nB", 1, 0, cell(U'B', 1)},
        {"a CSI that is not SGR", "A\x1b[?25lB", 0, 1, cell(U'B')},
        {"a hyperlink ended by ESC \\", "\x1b]8;;http://x\x1b\\A\x1b]8;;\x1b\\B", 0, 1, cell(U'B')},
        {"an OSC ended by BEL", "\x1b]2;title\aA", 0, 0, cell(U'A')},
        {"an OSC cut at the row's end", "\x1b]8;;x\nA", 1, 0, cell(U'A')},
        {"UTF-8", "\xc3\xa9\xe2\x95\x91", 0, 1, cell(U'\u2551')},
        {"not UTF-8", "\xff" "A", 0, 0, cell(U'\uFFFD')},
        {"not UTF-8, then", "\xff" "A", 0, 1, cell(U'A')},
        {"UTF-8 cut short", "A\xe2\x95", 0, 1, cell(U'\uFFFD')},
    };
    for (const Case& c : cases) {
        // The cells are indexed without a check, so a case must keep its row below 2 and its
        // column below 4.
        const TerminalScreen screen = parse_capture(c.capture, 2, 4);
        EXPECT_EQ(screen.cells[c.row][c.column], c.expected) << c.what;
    }
}

TEST(ScreenDump, DropsWhatLiesPastTheScreen) {
    // D and E lie past the third column and GH past the second row. F is padded with two blanks,
    // as text() keeps them.
    const TerminalScreen screen = parse_capture("ABCDE\nF\nGH\n", 2, 3);
    ASSERT_EQ(screen.rows(), 2);
    EXPECT_EQ(screen.text(0), "ABC");
    EXPECT_EQ(screen.text(1), "F  ");
}

}  // namespace
}  // namespace selfdoc::testing
