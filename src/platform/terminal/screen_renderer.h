// The bytes that bring a terminal from the screen last sent to a new one.
//
// The renderer keeps what it sent (the glyph and attribute of every cell)
// and what it knows of the terminal's state (cursor place, colours and
// attributes, scrolling region), and for each update sends only what
// changed: a move of the document rows by a few lines as a scroll of their
// region, the cells still different after it, the cursor by its cheapest
// move, colours by the shortest change. Autowrap is off for the whole
// session, so the bottom-right cell is written like any other. Pure: the
// terminal's strings come in a TerminalStrings, the bytes go out in a string.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/cell_style.h"
#include "platform/video/video_buffer.h"

namespace selfdoc {

// What the renderer needs of a terminal's description, padding removed.
// Parameterised strings are expanded through `expand`; a string the
// terminal lacks is empty.
struct TerminalStrings {
    // The strings by their terminfo names, in this order (renderer_strings
    // reads them so): the line-drawing set's (smacs, rmacs, and acsc: pairs
    // of the VT100 letter and the terminal's own) serve a terminal that is
    // not in UTF-8.
    enum Name : uint8_t {
        CR, CUD1, IND, RI, EL, CLEAR, SGR0, BOLD, BLINK, REV, CIVIS, CNORM,
        CUP,    // (row, column)
        HPA,    // (column)
        VPA,    // (row)
        CUF,    // (count)
        CUD,    // (count)
        CSR,    // (top, bottom)
        INDN,   // (count)
        RIN,    // (count)
        SETAF,  // (colour)
        SETAB,  // (colour)
        SMACS, RMACS, ACSC,
        COUNT
    };
    std::string text[COUNT];
    bool erase_in_background = false;    // bce
    bool wraps_at_end = false;           // am that rmam cannot turn off
    bool utf8 = true;  // glyphs beyond ASCII can be sent; else ASCII alone (narrow_forms.h)
    ColorScheme scheme{false, false};
    std::string (*expand)(const std::string& format, int first, int second) = nullptr;

    const std::string& operator[](Name name) const { return text[name]; }
};

class ScreenRenderer {
public:
    explicit ScreenRenderer(const TerminalStrings& strings);

    // The terminal's size; the next update draws the whole screen again.
    // A terminal of 24 rows shows rows 1 to 24: the credit row is left out.
    void resize(int rows, int columns);
    // Whether the terminal can show the screen: 80 columns or more and 25
    // rows, or 24 without the credit row.
    bool fits() const;
    // Forgets what the terminal shows: the next update clears and draws all.
    void invalidate();

    // Appends to `out` what shows `screen` and its cursor.
    void update(const VideoBuffer& screen, std::string& out);
    // Appends the message shown on a terminal too small to hold the screen,
    // its lines ('\n' apart) from the top left, each cut to the terminal's
    // width (once; again after a resize).
    void show_message(const char* text, std::string& out);

    // Appends what gives the terminal back its full scrolling region and
    // plain attributes, as needed before leaving.
    void release(std::string& out);

private:
    using Name = TerminalStrings::Name;
    struct Pen {
        int8_t foreground;  // ANSI colour, -1 the terminal's default
        int8_t background;
        uint8_t attributes;  // BOLD, BLINK, REVERSE
        bool operator==(const Pen&) const = default;
    };
    static constexpr Pen PLAIN{-1, -1, 0};  // the terminal's own colours, no attribute
    static constexpr uint8_t BOLD = 1, BLINK = 2, REVERSE = 4;
    static constexpr int UNKNOWN = -1;
    static constexpr int ROWS = VideoBuffer::ROWS;
    static constexpr int COLUMNS = VideoBuffer::COLUMNS;

    // Append the terminal's string `name`, the second expanded with its
    // parameters; false when the terminal has none.
    bool put(Name name, std::string& out) const;
    bool put(Name name, int first, int second, std::string& out) const;
    void set_pen(const Pen& pen, std::string& out);
    void reset_pen(std::string& out);
    bool downward(int row) const;
    bool vertical(int way, int row, std::string& out) const;
    bool horizontal(int way, int from, int column, std::string& out) const;
    bool put_move(int way, int row, int column, std::string& out) const;
    size_t move_bytes(int row, int column, std::string& out) const;
    void move_to(int row, int column, std::string& out);
    void clear_all(std::string& out, const VideoBuffer* screen = nullptr);
    bool scroll_rows(const VideoBuffer& screen, std::string& out);
    void draw_row(const VideoBuffer& screen, int row, std::string& out);
    void put_cell(int row, int column, const Cell& cell, std::string& out);
    void put_narrow(char32_t glyph, std::string& out) const;
    void set_region(int top, int bottom, std::string& out);
    bool can_erase_to_end() const;

    TerminalStrings strings_;
    // Each parameterised string's last expansion.
    struct Expanded {
        bool known = false;
        int first = 0, second = 0;
        std::string bytes;
    };
    mutable Expanded expanded_[TerminalStrings::COUNT];
    std::array<Pen, 256> pens_;  // the pen of each attribute, worked out once
    bool ansi_ = false;  // attributes and colours combine into one ECMA-48 SGR
    int rows_ = ROWS, columns_ = COLUMNS;
    int top_ = 0;  // the screen's row on the terminal's first row
    // The cells as sent, each its character and its attribute << 8;
    // UNKNOWN where the terminal's content is not known.
    std::array<int, ROWS * COLUMNS> sent_;
    bool cleared_ = false;  // false: the next update starts from a clear screen
    bool message_shown_ = false;
    int cursor_row_ = UNKNOWN, cursor_column_ = UNKNOWN;
    bool pen_known_ = false;
    Pen pen_ = PLAIN;
    int region_top_ = UNKNOWN, region_bottom_ = UNKNOWN;  // UNKNOWN: the full screen
    bool region_changed_ = false;
    int cursor_shown_ = UNKNOWN;  // 0 hidden, 1 shown
};

}  // namespace selfdoc
