#include "platform/terminal/screen_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/code_page.h"
#include "platform/terminal/narrow_forms.h"

namespace selfdoc {

namespace {

using S = TerminalStrings;
static_assert(S::BOLD == S::SGR0 + 1 && S::BLINK == S::BOLD + 1 && S::REV == S::BOLD + 2,
              "the attributes' strings in a row");

// The document rows: a move through the document scrolls them.
constexpr int FIRST_DOCUMENT_ROW = 1;
constexpr int LAST_DOCUMENT_ROW = VideoBuffer::ROWS - 2;

// How many more rows a scroll must bring into place than stand there
// already before it is worth its bytes.
constexpr int SCROLL_GAIN = 3;

// The ways of a move: down or up with the column kept, then along the row.
enum Vertical { STAY, LINE_FEEDS, DOWN, ROW_ADDRESS, RETURN_LINE_FEEDS };
enum Horizontal { KEEP, RETURN, COLUMN_ADDRESS, RIGHT };
constexpr int VERTICAL_WAYS = 5, HORIZONTAL_WAYS = 4;

bool is_blank(uint8_t character) { return character == ' ' || character == 0; }

// A cell as the renderer keeps what it sent.
int code(const Cell& cell) { return cell.character | cell.attribute << 8; }

}  // namespace

ScreenRenderer::ScreenRenderer(const TerminalStrings& strings) : strings_(strings) {
    // The pen of each attribute; an attribute the terminal lacks is left out.
    int available = 0;
    for (int i = 0; i < 3; ++i)
        if (!strings_[static_cast<Name>(S::BOLD + i)].empty()) available |= 1 << i;
    for (int attribute = 0; attribute < 256; ++attribute) {
        const CellStyle style = cell_style(static_cast<uint8_t>(attribute), strings_.scheme);
        const bool colors = strings_.scheme.colors;
        Pen& pen = pens_[attribute];
        pen.foreground = colors ? static_cast<int8_t>(style.foreground) : int8_t{-1};
        pen.background = colors ? static_cast<int8_t>(style.background) : int8_t{-1};
        pen.attributes =
            static_cast<uint8_t>((style.bold | style.blink << 1 | style.reverse << 2) & available);
    }
    sent_.fill(UNKNOWN);
    // Attributes and colours combine into one SGR where the terminal's
    // strings are ECMA-48's (blink may be missing).
    struct Sign {
        Name name;
        int8_t colour;  // -1: a string without parameters
        char bytes[6];
    };
    static constexpr Sign SIGNS[] = {
        {S::BOLD, -1, "\x1b[1m"},   {S::REV, -1, "\x1b[7m"},    {S::BLINK, -1, "\x1b[5m"},
        {S::SETAF, 1, "\x1b[31m"}, {S::SETAB, 1, "\x1b[41m"}, {S::SETAF, 9, "\x1b[91m"},
    };
    const ColorScheme& scheme = strings_.scheme;
    const int signs = !scheme.colors ? 3 : scheme.sixteen ? 6 : 5;
    ansi_ = strings_.expand != nullptr;
    for (int i = 0; i < signs; ++i) {
        const Sign& sign = SIGNS[i];
        std::string bytes;
        sign.colour < 0 ? put(sign.name, bytes) : put(sign.name, sign.colour, 0, bytes);
        if (bytes != sign.bytes && !(sign.name == S::BLINK && bytes.empty())) ansi_ = false;
    }
}

bool ScreenRenderer::put(Name name, std::string& out) const {
    out += strings_[name];
    return !strings_[name].empty();
}

bool ScreenRenderer::put(Name name, int first, int second, std::string& out) const {
    const std::string& format = strings_[name];
    if (format.empty()) return false;
    if (strings_.expand == nullptr) return true;
    // A move is priced in every way the terminal has, each with the same
    // few parameters: each string's last expansion serves again.
    Expanded& last = expanded_[name];
    if (!last.known || last.first != first || last.second != second) {
        last.bytes = strings_.expand(format, first, second);
        last.first = first;
        last.second = second;
        last.known = true;
    }
    out += last.bytes;
    return true;
}

void ScreenRenderer::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    // One row short of the screen: the credit row is left out.
    top_ = rows == ROWS - 1 ? 1 : 0;
    invalidate();
}

bool ScreenRenderer::fits() const { return rows_ >= ROWS - 1 && columns_ >= COLUMNS; }

void ScreenRenderer::invalidate() {
    cleared_ = false;
    message_shown_ = false;
    cursor_row_ = cursor_column_ = UNKNOWN;
    region_top_ = region_bottom_ = UNKNOWN;
    pen_known_ = false;
    cursor_shown_ = UNKNOWN;
}

// ---------------------------------------------------------------------------
// Colours and attributes

void ScreenRenderer::reset_pen(std::string& out) {
    put(S::SGR0, out);
    pen_ = PLAIN;
    pen_known_ = true;
}

void ScreenRenderer::set_pen(const Pen& pen, std::string& out) {
    if (pen_known_ && pen == pen_) return;
    // Attributes are only ever turned off all at once, and a colour goes
    // back to the terminal's default only that way too.
    const bool reset = !pen_known_ || (pen_.attributes & ~pen.attributes) != 0 ||
                       (pen.foreground < 0 && pen_.foreground >= 0) ||
                       (pen.background < 0 && pen_.background >= 0);
    const Pen from = reset ? PLAIN : pen_;
    // Each change as the terminal's string, or on an ECMA-48 terminal as its
    // number in one SGR.
    char sgr[24] = "\x1b[";
    size_t length = 2;
    auto change = [&](Name name, int number, int colour) {
        if (!ansi_) {
            colour < 0 ? put(name, out) : put(name, colour, 0, out);
            return;
        }
        if (length > 2) sgr[length++] = ';';
        if (number >= 10) sgr[length++] = static_cast<char>('0' + number / 10);
        sgr[length++] = static_cast<char>('0' + number % 10);
    };
    // The reset first, then the attributes added.
    const int plain = reset | (pen.attributes & ~from.attributes) << 1;
    for (int i = 0; i < 4; ++i)
        if (plain >> i & 1) change(static_cast<Name>(S::SGR0 + i), "\0\1\5\7"[i], -1);
    const int foreground = pen.foreground, background = pen.background;
    if (foreground != from.foreground && foreground >= 0)
        change(S::SETAF, foreground < 8 ? 30 + foreground : 82 + foreground, foreground);
    if (background != from.background && background >= 0)
        change(S::SETAB, 40 + background, background);
    if (ansi_) {
        sgr[length++] = 'm';
        out.append(sgr, length);
    }
    pen_ = pen;
    pen_known_ = true;
}

// ---------------------------------------------------------------------------
// Cursor movement

// Whether line feeds and moves down from the cursor's row to `row` only
// move down: at the bottom of a scrolling region and of the screen a line
// feed scrolls, and a move down stops.
bool ScreenRenderer::downward(int row) const {
    for (int r = cursor_row_; r < row; ++r)
        if (r - top_ == rows_ - 1 || r == LAST_DOCUMENT_ROW || r == region_bottom_) return false;
    return true;
}

// Appends the vertical part of a move to `row`; false when the terminal
// cannot move so from the cursor's row.
bool ScreenRenderer::vertical(int way, int row, std::string& out) const {
    const int down = row - cursor_row_;
    if (way == STAY) return down == 0;
    if (way == ROW_ADDRESS) return down != 0 && put(S::VPA, row - top_, 0, out);
    if (down <= 0 || !downward(row)) return false;
    if (way == DOWN) return put(S::CUD, down, 0, out);
    // Line feeds, a few: after a carriage return (which also ends a wrap
    // the terminal may hold pending after the last column), or from a
    // known column.
    if (down > 4 || !(way == RETURN_LINE_FEEDS ? put(S::CR, out) : cursor_column_ != UNKNOWN))
        return false;
    bool has = true;
    for (int i = 0; i < down; ++i) has = put(S::CUD1, out);
    return has;
}

// Appends the move within the row from column `from` (known or UNKNOWN) to
// `column`; false when the terminal cannot move so.
bool ScreenRenderer::horizontal(int way, int from, int column, std::string& out) const {
    switch (way) {
        case KEEP: return from == column;
        case RETURN: return put(S::CR, out) && (column == 0 || put(S::CUF, column, 0, out));
        case COLUMN_ADDRESS: return put(S::HPA, column, 0, out);
        default: return from != UNKNOWN && column > from && put(S::CUF, column - from, 0, out);
    }
}

// Appends move `way` to (row, column): -1 the cursor address, else a
// vertical part and a horizontal one; false when the terminal cannot move so.
bool ScreenRenderer::put_move(int way, int row, int column, std::string& out) const {
    if (way < 0) {
        put(S::CUP, row - top_, column, out);
        return true;
    }
    const int along = way % HORIZONTAL_WAYS, down = way / HORIZONTAL_WAYS;
    return vertical(down, row, out) &&
           horizontal(along, down == RETURN_LINE_FEEDS ? 0 : cursor_column_, column, out);
}

// Appends the cheapest move from the cursor to (row, column): the first of
// the shortest, the cursor address before every other; returns its size.
size_t ScreenRenderer::move_bytes(int row, int column, std::string& out) const {
    if (row == cursor_row_ && column == cursor_column_) return 0;
    const int ways = cursor_row_ == UNKNOWN ? 0 : VERTICAL_WAYS * HORIZONTAL_WAYS;
    int chosen = -1;
    size_t best = SIZE_MAX;
    std::string bytes;
    for (int way = -1; way < ways; ++way) {
        bytes.clear();
        if (put_move(way, row, column, bytes) && bytes.size() < best) {
            best = bytes.size();
            chosen = way;
        }
    }
    put_move(chosen, row, column, out);
    return best;
}

void ScreenRenderer::move_to(int row, int column, std::string& out) {
    move_bytes(row, column, out);
    cursor_row_ = row;
    cursor_column_ = column;
}

void ScreenRenderer::set_region(int top, int bottom, std::string& out) {
    if (region_top_ == top && region_bottom_ == bottom) return;
    put(S::CSR, top - top_, bottom - top_, out);
    region_top_ = top;
    region_bottom_ = bottom;
    region_changed_ = true;
    // Setting the region moves the cursor on many terminals.
    cursor_row_ = cursor_column_ = UNKNOWN;
}

// ---------------------------------------------------------------------------
// Cells

void ScreenRenderer::put_cell(int row, int column, const Cell& cell, std::string& out) {
    move_to(row, column, out);
    set_pen(pens_[cell.attribute], out);
    const char32_t glyph = cell.character == 0 ? U' ' : glyph_of(shown_code_page(), cell.character);
    if (strings_.utf8 || (glyph >= 0x20 && glyph < 0x7F)) {
        char bytes[4];
        out.append(bytes, static_cast<size_t>(encode_utf8(glyph, bytes)));
    } else {
        put_narrow(glyph, out);
    }
    sent_[row * COLUMNS + column] = code(cell);
    // Autowrap is off: in the last column the cursor stays, on most terminals.
    cursor_column_ = column + 1 < columns_ ? column + 1 : UNKNOWN;
}

void ScreenRenderer::put_narrow(char32_t glyph, std::string& out) const {
    const NarrowForm form = narrow_form(glyph);
    const std::string& map = strings_[S::ACSC];
    if (form.line_drawing != 0 && !strings_[S::SMACS].empty() && !strings_[S::RMACS].empty())
        for (size_t i = 0; i + 1 < map.size(); i += 2)
            if (map[i] == form.line_drawing && map[i + 1] > 0x20 && map[i + 1] < 0x7F) {
                // Each time on and off: an attribute change may end the set.
                put(S::SMACS, out);
                out += map[i + 1];
                put(S::RMACS, out);
                return;
            }
    out += form.ascii;
}

bool ScreenRenderer::can_erase_to_end() const {
    // The erase reaches the terminal's last column: only where that is the
    // screen's. Without colours an erase leaves the default colours, which
    // are then the screen's own.
    return !strings_[S::EL].empty() && columns_ == COLUMNS &&
           (strings_.erase_in_background || !strings_.scheme.colors);
}

void ScreenRenderer::draw_row(const VideoBuffer& screen, int row, std::string& out) {
    int* sent = &sent_[row * COLUMNS];
    const Cell* cells = &screen.cell(row, 0);
    int last = -1;
    for (int c = 0; c < COLUMNS; ++c)
        if (sent[c] != code(cells[c])) last = c;
    if (last < 0) return;

    // The blanks that end the row, all in one attribute, by one erase.
    int erase_from = COLUMNS;
    const uint8_t end_attribute = cells[COLUMNS - 1].attribute;
    const Pen& end_pen = pens_[end_attribute];
    if (can_erase_to_end() && end_pen.attributes == 0) {
        int t = COLUMNS;
        while (t > 0 && is_blank(cells[t - 1].character) && cells[t - 1].attribute == end_attribute)
            --t;
        int e = t;
        while (e < COLUMNS && sent[e] == code(cells[e])) ++e;
        if (e < COLUMNS && last - e + 1 > static_cast<int>(strings_[S::EL].size()))
            erase_from = e;
    }

    for (int c = 0; c < erase_from; ++c) {
        if (sent[c] == code(cells[c])) continue;
        // Writing the terminal's last cell would scroll it.
        if (strings_.wraps_at_end && row - top_ == rows_ - 1 && c == columns_ - 1) continue;
        // A short gap of unchanged cells in the current colours is written
        // again when that is shorter than moving over it.
        if (cursor_row_ == row && cursor_column_ != UNKNOWN && cursor_column_ < c) {
            const size_t gap = static_cast<size_t>(c - cursor_column_);
            bool plain = pen_known_;
            for (int g = cursor_column_; g < c && plain; ++g) {
                const uint8_t ch = cells[g].character;
                plain = sent[g] == code(cells[g]) && pens_[cells[g].attribute] == pen_ &&
                        (ch >= 0x20 && ch < 0x7F);
            }
            // (No move is shorter than one byte: one cell is always written.)
            std::string move;
            if (plain && (gap <= 1 || gap <= move_bytes(row, c, move)))
                for (int g = cursor_column_; g < c; ++g) put_cell(row, g, cells[g], out);
        }
        put_cell(row, c, cells[c], out);
    }
    if (erase_from < COLUMNS) {
        move_to(row, erase_from, out);
        set_pen(end_pen, out);
        put(S::EL, out);
        for (int c = erase_from; c < COLUMNS; ++c) sent[c] = code(cells[c]);
    }
}

// ---------------------------------------------------------------------------
// Scrolling the document rows

bool ScreenRenderer::scroll_rows(const VideoBuffer& screen, std::string& out) {
    if (strings_[S::CSR].empty()) return false;
    auto row_equal = [&](int new_row, int old_row) {
        for (int c = 0; c < COLUMNS; ++c)
            if (sent_[old_row * COLUMNS + c] != code(screen.cell(new_row, c))) return false;
        return true;
    };
    // The shift that brings the most rows into place, the first of those
    // (no shift, those in place already, among them).
    constexpr int span = LAST_DOCUMENT_ROW - FIRST_DOCUMENT_ROW + 1;
    int in_place = 0, best_shift = 0, best = -1;
    for (int shift = -(span - 1); shift <= span - 1; ++shift) {
        const bool forward = shift > 0;
        if (shift != 0 && strings_[forward ? S::IND : S::RI].empty() &&
            strings_[forward ? S::INDN : S::RIN].empty())
            continue;
        int matched = 0;
        for (int r = FIRST_DOCUMENT_ROW; r <= LAST_DOCUMENT_ROW; ++r) {
            const int old_row = r + shift;
            if (old_row >= FIRST_DOCUMENT_ROW && old_row <= LAST_DOCUMENT_ROW)
                matched += row_equal(r, old_row);
        }
        if (shift == 0) in_place = matched;
        if (matched > best) {
            best = matched;
            best_shift = shift;
        }
    }
    if (best_shift == 0 || best - in_place < SCROLL_GAIN) return false;

    set_region(FIRST_DOCUMENT_ROW, LAST_DOCUMENT_ROW, out);
    const bool forward = best_shift > 0;
    const int count = forward ? best_shift : -best_shift;
    const int at_row = forward ? LAST_DOCUMENT_ROW : FIRST_DOCUMENT_ROW;
    // The lines scrolled in are blank in the current background where the
    // terminal erases so (bce): in the colours of the first row brought in
    // when the erase reaches no further than the screen, else in the
    // terminal's own colours as the rest of a larger terminal is.
    const int first_new = forward ? LAST_DOCUMENT_ROW - count + 1 : FIRST_DOCUMENT_ROW;
    int scrolled_in = UNKNOWN;
    if (strings_.erase_in_background) {
        const uint8_t attribute = screen.attribute(first_new, COLUMNS - 1);
        const Pen& pen = pens_[attribute];
        if (columns_ == COLUMNS && pen.attributes == 0) {
            set_pen(pen, out);
            scrolled_in = code(Cell{' ', attribute});
        } else if (pen_known_ && pen_ != PLAIN) {
            reset_pen(out);
        }
    } else if (!strings_.scheme.colors && pen_known_ && pen_ == PLAIN) {
        scrolled_in = code(Cell{' ', 0x07});
    }

    // The scroll keeps the cursor's column: where the row brought in is
    // written first when that row is the one the scroll starts from.
    int column = 0;
    if (first_new == at_row)
        while (column < COLUMNS - 1 && code(screen.cell(at_row, column)) == scrolled_in) ++column;
    else if (cursor_column_ != UNKNOWN)
        column = cursor_column_;
    move_to(at_row, column, out);
    std::string repeated, counted;
    for (int i = 0; i < count && put(forward ? S::IND : S::RI, repeated); ++i) {
    }
    put(forward ? S::INDN : S::RIN, count, 0, counted);
    out += !counted.empty() && (repeated.empty() || counted.size() < repeated.size()) ? counted
                                                                                       : repeated;

    // The model follows: rows move, the rows scrolled in are not known.
    int* const rows = &sent_[FIRST_DOCUMENT_ROW * COLUMNS];
    const int moved = count * COLUMNS, kept = span * COLUMNS - moved;
    std::memmove(forward ? rows : rows + moved, forward ? rows + moved : rows, kept * sizeof(int));
    std::fill_n(forward ? rows + kept : rows, moved, scrolled_in);
    return true;
}

// ---------------------------------------------------------------------------
// Updates

void ScreenRenderer::clear_all(std::string& out, const VideoBuffer* screen) {
    reset_pen(out);
    const bool clears = !strings_[S::CLEAR].empty();
    // Where the terminal is the screen's size and clears in its background
    // colour, the clear leaves the commonest blank behind: those cells need
    // not be written.
    int cleared = UNKNOWN;
    if (clears && screen != nullptr && strings_.erase_in_background && rows_ == ROWS - top_ &&
        columns_ == COLUMNS) {
        int blanks[256] = {};
        for (int r = top_; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c)
                if (screen->character(r, c) == ' ') ++blanks[screen->attribute(r, c)];
        int commonest = 0;
        for (int a = 1; a < 256; ++a)
            if (blanks[a] > blanks[commonest]) commonest = a;
        const Pen& pen = pens_[commonest];
        if (blanks[commonest] > 0 && pen.attributes == 0) {
            set_pen(pen, out);
            cleared = code(Cell{' ', static_cast<uint8_t>(commonest)});
        }
    }
    sent_.fill(cleared);
    put(S::CLEAR, out);
    cursor_row_ = cursor_column_ = clears ? 0 : UNKNOWN;
}

void ScreenRenderer::update(const VideoBuffer& screen, std::string& out) {
    bool drawn[ROWS] = {};
    if (!cleared_) {
        // The document rows' scrolling region, set once with the whole
        // screen and kept.
        if (!strings_[S::CSR].empty()) set_region(FIRST_DOCUMENT_ROW, LAST_DOCUMENT_ROW, out);
        clear_all(out, &screen);
        cleared_ = true;
        message_shown_ = false;
    } else {
        // The title and status rows first when they start in the colours
        // the terminal has now: one change of colours fewer.
        for (int row : {0, ROWS - 1}) {
            if (row < top_) continue;
            int c = 0;
            while (c < COLUMNS && sent_[row * COLUMNS + c] == code(screen.cell(row, c))) ++c;
            if (c < COLUMNS && pen_known_ && pens_[screen.attribute(row, c)] == pen_) {
                draw_row(screen, row, out);
                drawn[row] = true;
            }
        }
        scroll_rows(screen, out);
    }
    for (int row = top_; row < ROWS; ++row)
        if (!drawn[row]) draw_row(screen, row, out);

    const bool visible = screen.cursor_visible();
    if (visible)
        move_to(std::clamp<int>(screen.cursor_row(), top_, ROWS - 1),
                std::min<int>(screen.cursor_column(), COLUMNS - 1), out);
    if (cursor_shown_ != visible) put(visible ? S::CNORM : S::CIVIS, out);
    cursor_shown_ = visible;
}

void ScreenRenderer::show_message(const char* text, std::string& out) {
    if (message_shown_) return;
    clear_all(out);
    cursor_row_ = cursor_column_ = UNKNOWN;
    int row = 0;
    for (const char* line = text; *line != '\0' && row < rows_; ++row) {
        const char* end = line;
        while (*end != '\0' && *end != '\n') ++end;
        put(S::CUP, row, 0, out);
        out.append(line, static_cast<size_t>(std::min<long>(end - line, columns_)));
        line = *end == '\n' ? end + 1 : end;
    }
    if (cursor_shown_ != 0) put(S::CIVIS, out);
    cursor_shown_ = 0;
    message_shown_ = true;
    cleared_ = false;  // the screen comes back whole
}

void ScreenRenderer::release(std::string& out) {
    if (region_changed_) put(S::CSR, 0, rows_ - 1, out);
    region_changed_ = false;
    region_top_ = region_bottom_ = UNKNOWN;
    if (!pen_known_ || pen_ != PLAIN) reset_pen(out);
}

}  // namespace selfdoc
