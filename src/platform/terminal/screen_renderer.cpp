#include "platform/terminal/screen_renderer.h"

#include <algorithm>

#include "platform/code_page.h"
#include "platform/terminal/narrow_forms.h"

namespace selfdoc {

namespace {

// The document rows: a move through the document scrolls them.
constexpr int FIRST_DOCUMENT_ROW = 1;
constexpr int LAST_DOCUMENT_ROW = VideoBuffer::ROWS - 2;

// How many more rows a scroll must bring into place than stand there
// already before it is worth its bytes.
constexpr int SCROLL_GAIN = 3;

// Stands for a move a terminal cannot make.
constexpr char NO_MOVE[] = "\x01";

bool is_blank(uint8_t character) { return character == ' ' || character == 0; }

void shortest(std::string& best, std::string candidate, bool& have) {
    if (!have || candidate.size() < best.size()) {
        best = std::move(candidate);
        have = true;
    }
}

}  // namespace

ScreenRenderer::ScreenRenderer(const TerminalStrings& strings) : strings_(strings) {
    for (int attribute = 0; attribute < 256; ++attribute)
        pens_[attribute] = compute_pen(static_cast<uint8_t>(attribute));
    sent_.fill(std::nullopt);
    const bool sixteen = strings_.scheme.colors && strings_.scheme.sixteen;
    ansi_ = strings_.expand != nullptr && strings_.bold == "\x1b[1m" &&
            strings_.reverse == "\x1b[7m" &&
            (strings_.blink.empty() || strings_.blink == "\x1b[5m");
    if (ansi_ && strings_.scheme.colors)
        ansi_ = param(strings_.set_foreground, 1) == "\x1b[31m" &&
                param(strings_.set_background, 1) == "\x1b[41m" &&
                (!sixteen || param(strings_.set_foreground, 9) == "\x1b[91m");
}

std::string ScreenRenderer::param(const std::string& format, int first, int second) const {
    if (format.empty() || strings_.expand == nullptr) return {};
    return strings_.expand(format, first, second);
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

const ScreenRenderer::Pen& ScreenRenderer::pen_for(uint8_t attribute) const {
    return pens_[attribute];
}

ScreenRenderer::Pen ScreenRenderer::compute_pen(uint8_t attribute) const {
    const CellStyle style = cell_style(attribute, strings_.scheme);
    Pen pen;
    if (strings_.scheme.colors) {
        pen.foreground = style.foreground;
        pen.background = style.background;
    }
    pen.bold = style.bold && !strings_.bold.empty();
    pen.blink = style.blink && !strings_.blink.empty();
    pen.reverse = style.reverse && !strings_.reverse.empty();
    return pen;
}

void ScreenRenderer::reset_pen(std::string& out) {
    out += strings_.attributes_off;
    pen_ = Pen{};
    pen_known_ = true;
}

void ScreenRenderer::set_pen(const Pen& pen, std::string& out) {
    if (pen_known_ && pen == pen_) return;
    // Attributes are only ever turned off all at once, and a colour goes
    // back to the terminal's default only that way too.
    const bool reset = !pen_known_ || (pen_.bold && !pen.bold) || (pen_.blink && !pen.blink) ||
                       (pen_.reverse && !pen.reverse) ||
                       (pen.foreground < 0 && pen_.foreground >= 0) ||
                       (pen.background < 0 && pen_.background >= 0);
    const Pen from = reset ? Pen{} : pen_;
    if (ansi_) {
        std::string codes;
        auto add = [&codes](int code) {
            if (!codes.empty()) codes += ';';
            codes += std::to_string(code);
        };
        if (reset) add(0);
        if (pen.bold && !from.bold) add(1);
        if (pen.blink && !from.blink) add(5);
        if (pen.reverse && !from.reverse) add(7);
        if (pen.foreground != from.foreground && pen.foreground >= 0)
            add(pen.foreground < 8 ? 30 + pen.foreground : 90 + pen.foreground - 8);
        if (pen.background != from.background && pen.background >= 0) add(40 + pen.background);
        out += "\x1b[";
        out += codes;
        out += 'm';
    } else {
        if (reset) out += strings_.attributes_off;
        if (pen.bold && !from.bold) out += strings_.bold;
        if (pen.blink && !from.blink) out += strings_.blink;
        if (pen.reverse && !from.reverse) out += strings_.reverse;
        if (pen.foreground != from.foreground && pen.foreground >= 0)
            out += param(strings_.set_foreground, pen.foreground);
        if (pen.background != from.background && pen.background >= 0)
            out += param(strings_.set_background, pen.background);
    }
    pen_ = pen;
    pen_known_ = true;
}

// ---------------------------------------------------------------------------
// Cursor movement

std::string ScreenRenderer::move_bytes(int row, int column) const {
    if (row == cursor_row_ && column == cursor_column_) return {};
    std::string best = param(strings_.cursor_address, row - top_, column);
    bool have = true;
    if (cursor_row_ == UNKNOWN) return best;

    // Within the row, from a known or unknown column.
    auto horizontal = [this, column](int from) {
        std::string bytes;
        bool have = false;
        if (from == column) return bytes;
        if (!strings_.carriage_return.empty() && (column == 0 || !strings_.cursor_right_n.empty()))
            shortest(bytes,
                     column == 0 ? strings_.carriage_return
                                 : strings_.carriage_return + param(strings_.cursor_right_n, column),
                     have);
        if (!strings_.column_address.empty())
            shortest(bytes, param(strings_.column_address, column), have);
        if (from != UNKNOWN && column > from && !strings_.cursor_right_n.empty())
            shortest(bytes, param(strings_.cursor_right_n, column - from), have);
        if (!have) bytes = NO_MOVE;
        return bytes;
    };
    // Down or up to `row`, the column kept.
    std::string vertical;
    bool vertical_have = row == cursor_row_;
    if (row > cursor_row_) {
        // A line feed scrolls at the bottom of a scrolling region and of the
        // screen, and a move down stops there; elsewhere both only move down.
        bool downward = true;
        for (int r = cursor_row_; r < row && downward; ++r)
            if (r - top_ == rows_ - 1 || r == LAST_DOCUMENT_ROW || r == region_bottom_)
                downward = false;
        if (downward && !strings_.cursor_down.empty() && row - cursor_row_ <= 4 &&
            cursor_column_ != UNKNOWN) {
            std::string feeds;
            for (int r = cursor_row_; r < row; ++r) feeds += strings_.cursor_down;
            shortest(vertical, feeds, vertical_have);
        }
        if (downward && !strings_.cursor_down_n.empty())
            shortest(vertical, param(strings_.cursor_down_n, row - cursor_row_), vertical_have);
    }
    if (row != cursor_row_ && !strings_.row_address.empty())
        shortest(vertical, param(strings_.row_address, row - top_), vertical_have);
    if (vertical_have) {
        const std::string along = horizontal(cursor_column_);
        if (along != NO_MOVE) shortest(best, vertical + along, have);
    }
    // The carriage return first (which also ends a wrap the terminal may
    // hold pending after the last column), then down by line feeds.
    if (row > cursor_row_ && row - cursor_row_ <= 4 && !strings_.carriage_return.empty() &&
        !strings_.cursor_down.empty()) {
        bool line_feed = true;
        for (int r = cursor_row_; r < row && line_feed; ++r)
            if (r - top_ == rows_ - 1 || r == LAST_DOCUMENT_ROW || r == region_bottom_)
                line_feed = false;
        std::string bytes = strings_.carriage_return;
        for (int r = cursor_row_; r < row; ++r) bytes += strings_.cursor_down;
        const std::string along = column == 0 ? std::string() : horizontal(0);
        if (line_feed && along != NO_MOVE) shortest(best, bytes + along, have);
    }
    return best;
}

void ScreenRenderer::move_to(int row, int column, std::string& out) {
    out += move_bytes(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
}

void ScreenRenderer::set_region(int top, int bottom, std::string& out) {
    if (region_top_ == top && region_bottom_ == bottom) return;
    out += param(strings_.change_scroll_region, top - top_, bottom - top_);
    region_top_ = top;
    region_bottom_ = bottom;
    region_changed_ = true;
    // Setting the region moves the cursor on many terminals.
    cursor_row_ = cursor_column_ = UNKNOWN;
}

// ---------------------------------------------------------------------------
// Cells

void ScreenRenderer::put_cell(int row, int column, uint8_t character, uint8_t attribute,
                              std::string& out) {
    move_to(row, column, out);
    set_pen(pen_for(attribute), out);
    const char32_t glyph = character == 0 ? U' ' : glyph_of(shown_code_page(), character);
    if (strings_.utf8 || (glyph >= 0x20 && glyph < 0x7F)) {
        char bytes[4];
        out.append(bytes, static_cast<size_t>(encode_utf8(glyph, bytes)));
    } else {
        put_narrow(glyph, out);
    }
    sent_[row * COLUMNS + column] = Cell{character, attribute};
    // Autowrap is off: in the last column the cursor stays, on most terminals.
    cursor_column_ = column + 1 < columns_ ? column + 1 : UNKNOWN;
}

void ScreenRenderer::put_narrow(char32_t glyph, std::string& out) const {
    const NarrowForm form = narrow_form(glyph);
    if (form.line_drawing != 0 && strings_.text != nullptr) {
        const std::string map = strings_.text("acsc"), on = strings_.text("smacs"),
                          off = strings_.text("rmacs");
        for (size_t i = 0; i + 1 < map.size() && !on.empty() && !off.empty(); i += 2)
            if (map[i] == form.line_drawing && map[i + 1] > 0x20 && map[i + 1] < 0x7F) {
                // Each time on and off: an attribute change may end the set.
                out += on;
                out += map[i + 1];
                out += off;
                return;
            }
    }
    out += form.ascii;
}

bool ScreenRenderer::can_erase_to_end() const {
    // The erase reaches the terminal's last column: only where that is the
    // screen's. Without colours an erase leaves the default colours, which
    // are then the screen's own.
    return !strings_.clear_to_eol.empty() && columns_ == COLUMNS &&
           (strings_.erase_in_background || !strings_.scheme.colors);
}

void ScreenRenderer::draw_row(const VideoBuffer& screen, int row, std::string& out) {
    std::optional<Cell>* sent = &sent_[row * COLUMNS];
    int first = COLUMNS, last = -1;
    for (int c = 0; c < COLUMNS; ++c)
        if (sent[c] != screen.cell(row, c)) {
            first = std::min(first, c);
            last = c;
        }
    if (last < 0) return;

    // The blanks that end the row, all in one attribute, by one erase.
    int erase_from = COLUMNS;
    if (can_erase_to_end()) {
        const uint8_t attribute = screen.attribute(row, COLUMNS - 1);
        const Pen pen = pen_for(attribute);
        if (!pen.bold && !pen.blink && !pen.reverse) {
            int t = COLUMNS;
            while (t > 0 && is_blank(screen.character(row, t - 1)) &&
                   screen.attribute(row, t - 1) == attribute)
                --t;
            int e = t;
            while (e < COLUMNS && sent[e] == screen.cell(row, e)) ++e;
            if (e < COLUMNS && last - e + 1 > static_cast<int>(strings_.clear_to_eol.size()))
                erase_from = e;
        }
    }

    for (int c = first; c < erase_from; ++c) {
        const Cell& value = screen.cell(row, c);
        if (sent[c] == value) continue;
        // Writing the terminal's last cell would scroll it.
        if (strings_.wraps_at_end && row - top_ == rows_ - 1 && c == columns_ - 1) continue;
        // A short gap of unchanged cells in the current colours is written
        // again when that is shorter than moving over it.
        if (cursor_row_ == row && cursor_column_ != UNKNOWN && cursor_column_ < c) {
            size_t rewrite = 0;
            bool plain = true;
            for (int g = cursor_column_; g < c && plain; ++g) {
                const uint8_t ch = screen.character(row, g);
                plain = sent[g] == screen.cell(row, g) && pen_known_ &&
                        pen_for(screen.attribute(row, g)) == pen_ && (ch >= 0x20 && ch < 0x7F);
                ++rewrite;
            }
            // (No move is shorter than one byte: one cell is always written.)
            if (plain && (rewrite <= 1 || rewrite <= move_bytes(row, c).size()))
                for (int g = cursor_column_; g < c; ++g)
                    put_cell(row, g, screen.character(row, g), screen.attribute(row, g), out);
        }
        put_cell(row, c, screen.character(row, c), screen.attribute(row, c), out);
    }
    if (erase_from < COLUMNS) {
        move_to(row, erase_from, out);
        set_pen(pen_for(screen.attribute(row, COLUMNS - 1)), out);
        out += strings_.clear_to_eol;
        for (int c = erase_from; c < COLUMNS; ++c) {
            sent[c] = screen.cell(row, c);
        }
    }
}

// ---------------------------------------------------------------------------
// Scrolling the document rows

bool ScreenRenderer::scroll_rows(const VideoBuffer& screen, std::string& out) {
    if (strings_.change_scroll_region.empty()) return false;
    auto row_equal = [&](int new_row, int old_row) {
        for (int c = 0; c < COLUMNS; ++c)
            if (sent_[old_row * COLUMNS + c] != screen.cell(new_row, c)) return false;
        return true;
    };
    constexpr int span = LAST_DOCUMENT_ROW - FIRST_DOCUMENT_ROW + 1;
    int in_place = 0;
    for (int r = FIRST_DOCUMENT_ROW; r <= LAST_DOCUMENT_ROW; ++r) in_place += row_equal(r, r);
    int best_shift = 0, best = in_place;
    for (int shift = -(span - 1); shift <= span - 1; ++shift) {
        if (shift == 0) continue;
        const bool forward = shift > 0;
        if (forward ? strings_.scroll_forward.empty() && strings_.scroll_forward_n.empty()
                    : strings_.scroll_reverse.empty() && strings_.scroll_reverse_n.empty())
            continue;
        int matched = 0;
        for (int r = FIRST_DOCUMENT_ROW; r <= LAST_DOCUMENT_ROW; ++r) {
            const int old_row = r + shift;
            if (old_row >= FIRST_DOCUMENT_ROW && old_row <= LAST_DOCUMENT_ROW)
                matched += row_equal(r, old_row);
        }
        if (matched > best) {
            best = matched;
            best_shift = shift;
        }
    }
    if (best_shift == 0 || best - in_place < SCROLL_GAIN) return false;

    set_region(FIRST_DOCUMENT_ROW, LAST_DOCUMENT_ROW, out);
    const int count = best_shift > 0 ? best_shift : -best_shift;
    const int at_row = best_shift > 0 ? LAST_DOCUMENT_ROW : FIRST_DOCUMENT_ROW;
    // The lines scrolled in are blank in the current background where the
    // terminal erases so (bce): in the colours of the first row brought in
    // when the erase reaches no further than the screen, else in the
    // terminal's own colours as the rest of a larger terminal is.
    const int first_new = best_shift > 0 ? LAST_DOCUMENT_ROW - count + 1 : FIRST_DOCUMENT_ROW;
    std::optional<Cell> scrolled_in;
    if (strings_.erase_in_background) {
        const uint8_t attribute = screen.attribute(first_new, COLUMNS - 1);
        const Pen pen = pen_for(attribute);
        if (columns_ == COLUMNS && !pen.bold && !pen.blink && !pen.reverse) {
            set_pen(pen, out);
            scrolled_in = Cell{' ', attribute};
        } else if (pen_known_ && pen_ != Pen{}) {
            reset_pen(out);
        }
    } else if (!strings_.scheme.colors && pen_known_ && pen_ == Pen{}) {
        scrolled_in = Cell{' ', 0x07};
    }

    // The scroll keeps the cursor's column: where the row brought in is
    // written first when that row is the one the scroll starts from.
    int column = 0;
    if (first_new == at_row)
        while (column < COLUMNS - 1 && screen.cell(at_row, column) == scrolled_in) ++column;
    else if (cursor_column_ != UNKNOWN)
        column = cursor_column_;
    move_to(at_row, column, out);
    const std::string& one = best_shift > 0 ? strings_.scroll_forward : strings_.scroll_reverse;
    const std::string& many = best_shift > 0 ? strings_.scroll_forward_n : strings_.scroll_reverse_n;
    std::string repeated;
    for (int i = 0; i < count && !one.empty(); ++i) repeated += one;
    const std::string counted = param(many, count);
    out += !counted.empty() && (repeated.empty() || counted.size() < repeated.size()) ? counted
                                                                                       : repeated;

    // The model follows: rows move, the rows scrolled in are not known.
    if (best_shift > 0) {
        for (int r = FIRST_DOCUMENT_ROW; r <= LAST_DOCUMENT_ROW; ++r)
            for (int c = 0; c < COLUMNS; ++c)
                sent_[r * COLUMNS + c] =
                    r + count <= LAST_DOCUMENT_ROW ? sent_[(r + count) * COLUMNS + c] : scrolled_in;
    } else {
        for (int r = LAST_DOCUMENT_ROW; r >= FIRST_DOCUMENT_ROW; --r)
            for (int c = 0; c < COLUMNS; ++c)
                sent_[r * COLUMNS + c] =
                    r - count >= FIRST_DOCUMENT_ROW ? sent_[(r - count) * COLUMNS + c] : scrolled_in;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Updates

void ScreenRenderer::clear_all(std::string& out, const VideoBuffer* screen) {
    reset_pen(out);
    sent_.fill(std::nullopt);
    if (strings_.clear_screen.empty()) {
        cursor_row_ = cursor_column_ = UNKNOWN;
        return;
    }
    // Where the terminal is the screen's size and clears in its background
    // colour, the clear leaves the commonest blank behind: those cells need
    // not be written.
    std::optional<Cell> cleared;
    if (screen != nullptr && strings_.erase_in_background && rows_ == ROWS - top_ &&
        columns_ == COLUMNS) {
        int blanks[256] = {};
        for (int r = top_; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c)
                if (screen->character(r, c) == ' ') ++blanks[screen->attribute(r, c)];
        int commonest = 0;
        for (int a = 1; a < 256; ++a)
            if (blanks[a] > blanks[commonest]) commonest = a;
        const Pen pen = pen_for(static_cast<uint8_t>(commonest));
        if (blanks[commonest] > 0 && !pen.bold && !pen.blink && !pen.reverse) {
            set_pen(pen, out);
            cleared = Cell{' ', static_cast<uint8_t>(commonest)};
        }
    }
    out += strings_.clear_screen;
    cursor_row_ = cursor_column_ = 0;
    sent_.fill(cleared);
}

void ScreenRenderer::update(const VideoBuffer& screen, std::string& out) {
    if (!cleared_) {
        // The document rows' scrolling region, set once with the whole
        // screen and kept.
        if (!strings_.change_scroll_region.empty())
            set_region(FIRST_DOCUMENT_ROW, LAST_DOCUMENT_ROW, out);
        clear_all(out, &screen);
        cleared_ = true;
        message_shown_ = false;
        for (int row = top_; row < ROWS; ++row) draw_row(screen, row, out);
    } else {
        // The title and status rows first when they start in the colours
        // the terminal has now: one change of colours fewer.
        bool drawn[ROWS] = {};
        for (int row : {0, ROWS - 1}) {
            if (row < top_) continue;
            int c = 0;
            while (c < COLUMNS && sent_[row * COLUMNS + c] == screen.cell(row, c)) ++c;
            if (c < COLUMNS && pen_known_ && pen_for(screen.attribute(row, c)) == pen_) {
                draw_row(screen, row, out);
                drawn[row] = true;
            }
        }
        scroll_rows(screen, out);
        for (int row = top_; row < ROWS; ++row)
            if (!drawn[row]) draw_row(screen, row, out);
    }

    if (screen.cursor_visible()) {
        move_to(std::clamp<int>(screen.cursor_row(), top_, ROWS - 1),
                std::min<int>(screen.cursor_column(), COLUMNS - 1), out);
        if (cursor_shown_ != 1) out += strings_.cursor_normal;
        cursor_shown_ = 1;
    } else {
        if (cursor_shown_ != 0) out += strings_.cursor_invisible;
        cursor_shown_ = 0;
    }
}

void ScreenRenderer::show_message(const char* text, std::string& out) {
    if (message_shown_) return;
    clear_all(out);
    cursor_row_ = cursor_column_ = UNKNOWN;
    int row = 0;
    for (const char* line = text; *line != '\0' && row < rows_; ++row) {
        const char* end = line;
        while (*end != '\0' && *end != '\n') ++end;
        out += param(strings_.cursor_address, row, 0);
        out.append(line, static_cast<size_t>(std::min<long>(end - line, columns_)));
        line = *end == '\n' ? end + 1 : end;
    }
    if (cursor_shown_ != 0) out += strings_.cursor_invisible;
    cursor_shown_ = 0;
    message_shown_ = true;
    cleared_ = false;  // the screen comes back whole
}

void ScreenRenderer::release(std::string& out) {
    if (region_changed_) out += param(strings_.change_scroll_region, 0, rows_ - 1);
    region_changed_ = false;
    region_top_ = region_bottom_ = UNKNOWN;
    if (!pen_known_ || pen_ != Pen{}) reset_pen(out);
}

}  // namespace selfdoc
