/*
 * Splits an attribute into colours and flags, then falls back by scheme: bold for bright below 16
 * colours, reverse for any non-black background without colours.
 */
#include "platform/terminal/cell_style.h"

namespace selfdoc {

ColorScheme color_scheme(int colors) {
    if (colors >= 16) return {true, true};
    if (colors >= 8) return {true, false};
    return {false, false};
}

CellStyle cell_style(uint8_t attribute, const ColorScheme& scheme) {
    const uint8_t foreground = attribute & 0x0F;
    const uint8_t background = (attribute >> 4) & 0x07;
    CellStyle style{};
    style.blink = (attribute & 0x80) != 0;
    style.background = ansi_color(background);
    if (scheme.colors && scheme.sixteen) {
        style.foreground = ansi_color(foreground);
    } else {
        // Attribute 1Eh has foreground 0Eh: 6 without the bright bit, ANSI 3, with bold set.
        style.foreground = ansi_color(foreground & 7);
        style.bold = (foreground & 8) != 0;
        if (!scheme.colors) style.reverse = background != 0;
    }
    return style;
}

}  // namespace selfdoc
