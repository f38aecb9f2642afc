// A terminal screen as `tmux capture-pane -p -e -N` prints it: the text of
// every row with SGR sequences for its colours and attributes, read back
// into cells. The tests read their terminal's screen with it, and the
// screen-dump tool hands the same cells to the screenshot's renderer.
#pragma once

#include <string>
#include <vector>

namespace selfdoc::testing {

// A direct colour (38;2;R;G;B) is kept as this bit with 0xRRGGBB below it:
// never an ANSI number, so never a colour the viewer uses.
constexpr int DIRECT_COLOR = 1 << 24;

// A cell as tmux holds it. Colours are ANSI numbers (0 to 255), -1 for the
// terminal's default, or a DIRECT_COLOR.
struct TerminalCell {
    char32_t glyph = U' ';
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const TerminalCell&) const = default;
};

struct TerminalScreen {
    std::vector<std::vector<TerminalCell>> cells;  // [row][column]
    int rows() const { return static_cast<int>(cells.size()); }
    // The row's text in UTF-8, trailing blanks kept.
    std::string text(int row) const;
};

// Reads the output of `capture-pane -e -p -N` into cells. Text past the
// last row or column is dropped; what is not UTF-8 shows as U+FFFD; escape
// sequences other than SGR are passed over.
TerminalScreen parse_capture(const std::string& capture, int rows, int columns);

}  // namespace selfdoc::testing
