// The renderer's bytes replayed into a small terminal of 80 x 25 cells that
// knows the ECMA-48 sequences these terminals' descriptions use: after every
// update the cells must show the video buffer, and the bytes must be few.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/cell_style.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminfo.h"
#include "platform/video/video_buffer.h"

namespace selfdoc {
namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

struct Cell {
    char32_t glyph = U' ';
    // -1 is the terminal's default colour, which differs from each of the colours 0 to 15.
    int foreground = -1, background = -1;
    bool bold = false, blink = false, reverse = false;
};

// A terminal without autowrap, as the viewer sets it.
class CellTerminal {
public:
    // With erase_in_background, erased cells take the pen's background colour; without it they go
    // back to the default one. The renderer has to know which kind it faces, since on the second
    // kind coloured blanks must be printed.
    explicit CellTerminal(bool erase_in_background) : bce_(erase_in_background) { clear(); }

    // Replays bytes into the cells. Cursor, pen and margins last from one call to the next, as in
    // a real terminal, but an escape sequence or a UTF-8 character has to arrive whole within one
    // call.
    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                i = escape(bytes, i);
            } else if (byte == '\r') {
                column_ = 0, ++i;
            } else if (byte == '\n') {
                // At the bottom margin a line feed scrolls the region and leaves the cursor where
                // it is; elsewhere it moves down, at most to the last row. The column does not
                // change.
                if (row_ == bottom_) scroll(top_, bottom_, 1);
                else if (row_ < ROWS - 1) ++row_;
                ++i;
            } else if (byte == 0x0F || byte == 0x0E) {
                ++i;  // shifts of the character set
            } else if (byte < 0x20 || byte == 0x7F) {
                ADD_FAILURE() << "control code " << int(byte) << " sent";
                ++i;
            } else {
                char32_t glyph = 0;
                const uint8_t* text = reinterpret_cast<const uint8_t*>(bytes.data());
                // decode_utf8 moves i past what it read, so this branch has no step of its own.
                if (decode_utf8(text, bytes.size(), i, glyph) != Utf8::complete) {
                    ADD_FAILURE() << "not UTF-8";
                    if (i >= bytes.size()) break;
                    continue;
                }
                Cell& cell = cells_[row_][column_];
                // The cell takes all of the pen's colours and modes first; the pen's own glyph, a
                // space, is then replaced.
                cell = pen_;
                cell.glyph = glyph;
                ++printed;
                // Without autowrap the cursor stays in the last column, and a further glyph would
                // overwrite that cell.
                if (column_ < COLUMNS - 1) ++column_;
            }
        }
    }

    const Cell& at(int row, int column) const { return cells_[row][column]; }
    int printed = 0;  // cells written by a glyph
    int scrolls = 0;  // scrolls of the region, each by any count
    bool cursor_shown = true;  // as a terminal starts
    int row_ = 0, column_ = 0;

private:
    // Only the background comes from the pen; bold, blink and reverse are never left in an erased
    // cell.
    Cell blank() const {
        Cell cell;
        if (bce_) cell.background = pen_.background;
        return cell;
    }
    void clear() {
        for (auto& row : cells_)
            for (Cell& cell : row) cell = blank();
    }
    // Moves the rows from top to bottom, both included, up by one, count times. Going downwards,
    // each row is copied before it is overwritten. One call counts as one scroll however many
    // lines it moves.
    void scroll(int top, int bottom, int count) {
        ++scrolls;
        for (int n = 0; n < count; ++n) {
            if (count > 0)
                for (int r = top; r < bottom; ++r) cells_[r] = cells_[r + 1];
            for (Cell& cell : cells_[bottom]) cell = blank();
        }
    }
    void scroll_back(int top, int bottom, int count) {
        ++scrolls;
        for (int n = 0; n < count; ++n) {
            // From the bottom upwards, or the top row would be copied into all the rows below it.
            for (int r = bottom; r > top; --r) cells_[r] = cells_[r - 1];
            for (Cell& cell : cells_[top]) cell = blank();
        }
    }
    void sgr(const std::vector<int>& numbers) {
        // A sequence without numbers, ESC [ m, is a reset just like 0.
        if (numbers.empty()) pen_ = Cell{};
        // Bright foregrounds 90 to 97 become 8 to 15. Backgrounds go only up to 7, as in
        // cell_style's results, so a bright or 256-colour code counts as a failure.
        for (int n : numbers) {
            if (n == 0) pen_ = Cell{};
            else if (n == 1) pen_.bold = true;
            else if (n == 5) pen_.blink = true;
            else if (n == 7) pen_.reverse = true;
            else if (n >= 30 && n <= 37) pen_.foreground = n - 30;
            else if (n >= 90 && n <= 97) pen_.foreground = n - 90 + 8;
            else if (n >= 40 && n <= 47) pen_.background = n - 40;
            else ADD_FAILURE() << "SGR " << n;
        }
    }
    // Carries out the sequence whose ESC is at i and returns the index after it, where feed goes
    // on. An unknown sequence fails the test without stopping it.
    size_t escape(const std::string& bytes, size_t i) {
        if (i + 1 >= bytes.size()) {
            ADD_FAILURE() << "escape cut short";
            return bytes.size();
        }
        const char kind = bytes[i + 1];
        if (kind == 'M') {
            // Reverse index is the line feed's counterpart: at the top margin it scrolls the
            // region back, elsewhere it moves the cursor up.
            if (row_ == top_) scroll_back(top_, bottom_, 1);
            else if (row_ > 0) --row_;
            return i + 2;
        }
        // Choosing a character set takes three bytes with its final one and changes no cell.
        if (kind == '(') return i + 3;
        if (kind != '[') {
            ADD_FAILURE() << "escape " << kind;
            return i + 2;
        }
        size_t end = i + 2;
        const bool private_mode = end < bytes.size() && bytes[end] == '?';
        if (private_mode) ++end;
        std::vector<int> numbers;
        std::string number;
        // Collects the numbers between semicolons, an empty one as 0: in ESC [ ; 5 H the semicolon
        // stores 0, and the line after the loop adds the 5.
        for (; end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'); ++end) {
            if (bytes[end] == ';') {
                numbers.push_back(number.empty() ? 0 : std::stoi(number));
                number.clear();
            } else {
                number += bytes[end];
            }
        }
        // The last number has no semicolon after it and is stored here. With no parameters at all
        // the list stays empty, which sgr and arg treat as the default.
        if (!number.empty() || !numbers.empty()) numbers.push_back(number.empty() ? 0 : std::stoi(number));
        const char final = bytes[end];
        // A missing number and a 0 both mean the default, so ESC [ H goes to row 1, column 1.
        auto arg = [&numbers](size_t n, int fallback) {
            return n < numbers.size() && numbers[n] != 0 ? numbers[n] : fallback;
        };
        if (private_mode) {
            if (final == 'h' && arg(0, 0) == 25) cursor_shown = true;
            if (final == 'l' && arg(0, 0) == 25) cursor_shown = false;
            return end + 1;
        }
        switch (final) {
            // Rows and columns are sent counted from 1 and kept counted from 0.
            case 'H': row_ = arg(0, 1) - 1, column_ = arg(1, 1) - 1; break;
            case 'd': row_ = arg(0, 1) - 1; break;
            case 'G': column_ = arg(0, 1) - 1; break;
            case 'C': column_ = std::min(COLUMNS - 1, column_ + arg(0, 1)); break;
            // Cursor down stops at the bottom margin when it starts at or above it, and never
            // scrolls.
            case 'B': row_ = std::min(row_ <= bottom_ ? bottom_ : ROWS - 1, row_ + arg(0, 1)); break;
            case 'K':
                for (int c = column_; c < COLUMNS; ++c) cells_[row_][c] = blank();
                break;
            case 'J': clear(); break;
            case 'r':
                top_ = arg(0, 1) - 1, bottom_ = arg(1, ROWS) - 1;
                // Setting the margins also sends the cursor home, so a renderer that counted on
                // its old position would now write in the wrong place.
                row_ = column_ = 0;
                break;
            case 'S': scroll(top_, bottom_, arg(0, 1)); break;
            case 'T': scroll_back(top_, bottom_, arg(0, 1)); break;
            case 'm': sgr(numbers); break;
            case 'h':
            case 'l': break;  // modes: none that changes what the cells show
            default: ADD_FAILURE() << "CSI " << final;
        }
        return end + 1;
    }

    bool bce_;
    Cell pen_;
    // The scroll region's first and last row, counted from 0 and both included.
    int top_ = 0, bottom_ = ROWS - 1;
    std::array<std::array<Cell, COLUMNS>, ROWS> cells_;
};

// A screen like the viewer's: a title row, 23 document rows from line
// `top`, a status row ending in the top line's number.
VideoBuffer page(int top, uint8_t text_attribute = 0x30) {
    VideoBuffer screen;
    auto put = [&screen](int row, int column, uint8_t character, uint8_t attribute) {
        // A row takes 160 bytes, two for each cell: row 24, column 79 is at offset 3998.
        screen.write_cell(0xB800, static_cast<uint16_t>(row * 160 + column * 2), character, attribute);
    };
    screen.blank(0x1F, 0, 0, 0, 79);
    const std::string title = " selfdoc - a document";
    for (size_t c = 0; c < title.size(); ++c) put(0, static_cast<int>(c), title[c], 0x1F);
    screen.blank(text_attribute, 1, 0, 23, 79);
    for (int row = 1; row <= 23; ++row) {
        // Row 1 shows line `top`, so page(2) is page(1) moved up by one row with one new line at
        // the bottom.
        const int line = top + row - 1;
        const std::string text = std::to_string(line) + " line " + std::string(line % 37, 'x') +
                                 (line % 5 == 0 ? "\x01\xB0\xDB" : "");
        for (size_t c = 0; c < text.size(); ++c)
            put(row, 2 + static_cast<int>(c), static_cast<uint8_t>(text[c]), text_attribute);
    }
    screen.blank(0x1F, 24, 0, 24, 79);
    // Adding 1000 keeps the number at four digits for the tops used here, so the right-aligned
    // text does not shift, and going from 1001 to 1002 changes one cell.
    const std::string status = "<Esc> keys  Ln = " + std::to_string(1000 + top);
    for (size_t c = 0; c < status.size(); ++c)
        put(24, 80 - static_cast<int>(status.size()) + static_cast<int>(c), status[c], 0x1F);
    // This shape hides the cursor, so pages made here are compared without its position.
    screen.set_cursor_shape(0x20);
    return screen;
}

// Runs each test once for each terminal description, with the renderer's output going into a
// CellTerminal that erases the way the description says.
class RendererOn : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A type that fails to load ends SetUp with a fatal failure, and GoogleTest then skips the
        // test body, so the empty optionals below are not used.
        if (std::string(GetParam()) == "built-in")
            terminfo::use_builtin();  // for terminal types terminfo does not know
        else
            ASSERT_TRUE(terminfo::load(GetParam(), STDERR_FILENO)) << GetParam();
        strings_ = terminfo::renderer_strings(true);
        renderer_.emplace(strings_);
        // The renderer has to know the size before its first update.
        renderer_->resize(ROWS, COLUMNS);
        terminal_.emplace(strings_.erase_in_background);
    }

    // Sends `screen`; the bytes sent.
    std::string show(const VideoBuffer& screen) {
        std::string out;
        renderer_->update(screen, out);
        // Reset before feeding, so that the counts cover this update alone.
        terminal_->printed = 0;
        terminal_->scrolls = 0;
        terminal_->feed(out);
        expect_shows(screen);
        return out;
    }

    void expect_shows(const VideoBuffer& screen) {
        // Counts the cells that differ, but only the first three are reported, or one misplaced
        // row would fill the log with 80 messages.
        int wrong = 0;
        for (int row = 0; row < ROWS; ++row)
            for (int column = 0; column < COLUMNS; ++column) {
                // The bottom-right cell of a terminal that wraps there stays unwritten.
                if (strings_.wraps_at_end && row == ROWS - 1 && column == COLUMNS - 1) continue;
                const Cell& cell = terminal_->at(row, column);
                const uint8_t character = screen.character(row, column);
                const CellStyle style = cell_style(screen.attribute(row, column), strings_.scheme);
                // Character 0 shows as a blank, like a space.
                const char32_t glyph = character == 0 ? U' ' : cp437_to_unicode(character);
                bool same = cell.glyph == glyph;
                if (strings_.scheme.colors) {
                    same = same && cell.background == style.background;
                    // An erased blank shows no foreground.
                    if (glyph != U' ') same = same && cell.foreground == style.foreground;
                }
                // Bold cannot be seen on a blank and may differ there. Reverse can, so the next
                // line compares it for blanks as well.
                if (glyph != U' ') same = same && cell.bold == style.bold;
                same = same && cell.reverse == style.reverse;
                if (!same && ++wrong <= 3)
                    ADD_FAILURE() << GetParam() << ": row " << row << " column " << column
                                  << " shows U+" << std::hex << uint32_t(cell.glyph) << " fg "
                                  << std::dec << cell.foreground << " bg " << cell.background;
            }
        // A hidden cursor may rest anywhere, so its place counts only while it shows.
        if (screen.cursor_visible()) {
            EXPECT_TRUE(terminal_->cursor_shown);
            EXPECT_EQ(terminal_->row_, screen.cursor_row());
            EXPECT_EQ(terminal_->column_, screen.cursor_column());
        }
    }

    // The cells of `row` from its first to its last non-blank one.
    static int written_span(const VideoBuffer& screen, int row) {
        int first = COLUMNS, last = -1;
        for (int c = 0; c < COLUMNS; ++c)
            if (screen.character(row, c) != ' ') {
                first = std::min(first, c);
                last = c;
            }
        // A blank row has a span of 0; blanks between the first and last written cells do count.
        return last < 0 ? 0 : last - first + 1;
    }

    // A cell counts once, whether its character, its attribute or both differ.
    static int cells_different(const VideoBuffer& a, const VideoBuffer& b) {
        int count = 0;
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c)
                count += a.character(r, c) != b.character(r, c) || a.attribute(r, c) != b.attribute(r, c);
        return count;
    }

    TerminalStrings strings_;
    std::optional<ScreenRenderer> renderer_;
    std::optional<CellTerminal> terminal_;
};

// Each ends a line further, or back, and each time only the new row and the
// status row's last digit are written.
TEST_P(RendererOn, scrolls_one_line_as_one_row_and_the_ln_digit) {
    show(page(1));
    for (int top : {2, 3, 2, 1}) {
        const int before = top == 2 || top == 3 ? top - 1 : top + 1;
        const bool down = top > before;
        show(page(top));
        // Each step has to use one scroll; rewriting the rows would also show the right page but
        // at a far greater cost.
        EXPECT_EQ(terminal_->scrolls, 1) << GetParam() << " to " << top;
        // Where the terminal erases in its own colours only, the new row's
        // coloured blanks are written too.
        const int new_row = down ? 23 : 1;
        // Where erasing leaves the right background, only the span of the new row's text needs
        // printing; elsewhere all 80 cells may be needed.
        const int row_cells = strings_.erase_in_background ? written_span(page(top), new_row)
                                                           : COLUMNS;
        // The one cell more is the last digit in the status row.
        EXPECT_LE(terminal_->printed, row_cells + 1) << GetParam() << " to " << top;
    }
}

TEST_P(RendererOn, a_page_move_writes_no_more_than_the_cells_that_change) {
    show(page(1));
    VideoBuffer previous = page(1);
    // Moves by a whole page of 23 lines, on and back, then a far jump and a return to the start.
    for (int top : {24, 47, 24, 977, 1}) {
        const VideoBuffer next = page(top);
        const std::string sent = show(next);
        // A few unchanged cells between changed ones are written again
        // where that is shorter than moving over them; every row's cells
        // cost their glyphs and a move and a colour change at most.
        int changed = 0, changed_bytes = 0;
        for (int r = 0; r < ROWS; ++r) {
            bool row_changed = false;
            for (int c = 0; c < COLUMNS; ++c)
                if (previous.character(r, c) != next.character(r, c) ||
                    previous.attribute(r, c) != next.attribute(r, c)) {
                    row_changed = true;
                    char bytes[4];
                    // Adds up the UTF-8 length of the changed cells, the least that glyphs alone
                    // must cost.
                    changed_bytes += encode_utf8(cp437_to_unicode(next.character(r, c)), bytes);
                }
            // Adds 1 for a row with any change, so `changed` counts rows, not cells.
            changed += row_changed;
        }
        // Allows four rewritten cells for each changed row. The title row never changes, so at
        // most 24 rows do, which makes 96 extra cells.
        EXPECT_LE(terminal_->printed, cells_different(previous, next) + 4 * changed)
            << GetParam() << " to " << top;
        // Moves and colours may cost 12 bytes for each changed row and 24 for the whole update:
        // with 24 rows, 312 bytes on top of the glyphs.
        EXPECT_LE(static_cast<int>(sent.size()), changed_bytes + 12 * changed + 24)
            << GetParam() << " to " << top;
        previous = next;
    }
}

TEST_P(RendererOn, sends_nothing_when_nothing_changed) {
    show(page(5));
    EXPECT_EQ(show(page(5)), "");
    VideoBuffer with_cursor = page(5);
    with_cursor.set_cursor_shape(0x06);
    with_cursor.set_cursor_position(24, 60);
    // The first showing moves and shows the cursor; the second has to be empty, so a visible
    // cursor is not placed again at each update.
    show(with_cursor);
    EXPECT_EQ(show(with_cursor), "");
}

// Colours, a cursor, a recoloured page, a full redraw after a resize: the
// renderer's idea of the terminal's colours and cursor stays right.
TEST_P(RendererOn, keeps_the_terminals_state_between_updates) {
    show(page(1));
    VideoBuffer entry = page(1);
    entry.set_cursor_shape(0x06);
    entry.set_cursor_position(24, 75);
    entry.set_character(24, 75, '7');
    show(entry);
    show(page(2, 0x4E));  // another colour, cursor hidden again
    show(page(3, 0x9E));  // blinking
    show(page(3, 0x07));
    show(page(2, 0x07));
    // Even a resize to the same size has to make the renderer forget what the terminal shows.
    renderer_->resize(ROWS, COLUMNS);
    show(page(2, 0x07));
    // An update that trusted the old cells would print nothing here, as the page is the same; more
    // than 92 glyphs mean that the document rows were written again.
    EXPECT_GT(terminal_->printed, 23 * 4);
    std::string message;
    // The message overwrites cells without passing through a VideoBuffer. The page shown next
    // checks that the renderer counts them as lost and draws over them.
    renderer_->show_message("too small", message);
    terminal_->feed(message);
    EXPECT_EQ(terminal_->at(0, 0).glyph, U't');
    show(page(40));
    std::string out;
    renderer_->release(out);
    // Before the terminal is given back, the scroll region has to be set to the whole screen
    // again, or whatever runs next would scroll only a part of it.
    EXPECT_NE(out.find(terminfo::expand(strings_[TerminalStrings::CSR], 0, ROWS - 1)),
              std::string::npos)
        << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Terms, RendererOn,
                         ::testing::Values("xterm-256color", "xterm", "tmux-256color", "screen",
                                           "vt100", "built-in"),
                         [](const auto& info) {
                             // GoogleTest allows no hyphens in test names, so tmux-256color
                             // becomes tmux_256color.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace selfdoc
