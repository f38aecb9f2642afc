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
    bool operator==(const CellStyle&) const = default;
};

// The colour capabilities of a terminal.
struct ColorScheme {
    bool colors = true;   // the terminal has colours at all
    bool sixteen = true;  // 16 foreground colours, not 8 and bold
};

// The ColorScheme of a terminal that has `colors` colours.
ColorScheme color_scheme(int colors);

CellStyle cell_style(uint8_t attribute, const ColorScheme& scheme);

}  // namespace selfdoc
