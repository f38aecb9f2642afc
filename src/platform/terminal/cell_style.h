// How a PC text attribute and character are shown on a terminal.
//
// The PC numbers its colours blue = 1, green = 2, red = 4 (bit 3 bright);
// ANSI terminals number them red = 1, green = 2, blue = 4, so blue and red
// swap places. A terminal of 16 colours gets the 16 foregrounds; one of 8
// gets the dark eight and bold for bright. Bit 7 is blink.
#pragma once

#include <cstdint>

namespace selfdoc {

// The ANSI colour number (0 to 15) of PC colour `pc_color` (0 to 15).
constexpr uint8_t ansi_color(uint8_t pc_color) {
    return static_cast<uint8_t>((pc_color & 0x0A) | (pc_color & 1) << 2 | (pc_color & 4) >> 2);
}

struct CellStyle {
    uint8_t foreground;  // ANSI colour number
    uint8_t background;  // ANSI colour number, 0 to 7
    bool bold;
    bool blink;
    bool reverse;  // a terminal without colours: light background as reverse video
    short pair;    // the colour pair that shows foreground on background
    bool operator==(const CellStyle&) const = default;
};

// The colour capabilities of a terminal.
struct ColorScheme {
    bool colors = true;        // the terminal has colours at all
    bool sixteen = true;       // 16 foreground colours and 128 colour pairs
    // With 8 colours the 64 pairs include pair 0, which then shows light grey
    // on black; other pairs come in the order they are numbered here.
};

// The ColorScheme of a terminal that has `colors` colours and `pairs` pairs.
ColorScheme color_scheme(int colors, int pairs);

CellStyle cell_style(uint8_t attribute, const ColorScheme& scheme);

// The pair numbers a scheme uses: 1 to 128 with 16 colours, 0 to 63 with 8.
int first_pair(const ColorScheme& scheme);
int last_pair(const ColorScheme& scheme);
// The foreground and background of pair `pair` (ANSI numbers).
void pair_colors(int pair, const ColorScheme& scheme, uint8_t& foreground, uint8_t& background);

// The character a cell shows: the code page 437 glyph, 00h as a blank.
char32_t cell_glyph(uint8_t character);

}  // namespace selfdoc
