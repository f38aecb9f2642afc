#include "platform/terminal/cell_style.h"

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// With 8 colours, pair n shows foreground n % 8 on background n / 8, except
// that pairs 0 and 7 trade places so that light grey on black, the blank
// screen's colour, is pair 0.
constexpr int LIGHT_GREY_ON_BLACK = 7;

int eight_color_pair(int foreground, int background) {
    const int pair = background * 8 + foreground;
    if (pair == LIGHT_GREY_ON_BLACK) return 0;
    if (pair == 0) return LIGHT_GREY_ON_BLACK;
    return pair;
}

}  // namespace

ColorScheme color_scheme(int colors, int pairs) {
    if (colors >= 16 && pairs >= 129) return {true, true};
    if (colors >= 8 && pairs >= 64) return {true, false};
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
        style.pair = static_cast<short>(1 + style.background * 16 + style.foreground);
    } else {
        style.foreground = ansi_color(foreground & 7);
        style.bold = (foreground & 8) != 0;
        if (scheme.colors)
            style.pair = static_cast<short>(eight_color_pair(style.foreground, style.background));
        else
            style.reverse = background != 0;
    }
    return style;
}

int first_pair(const ColorScheme& scheme) { return scheme.sixteen ? 1 : 0; }
int last_pair(const ColorScheme& scheme) { return scheme.sixteen ? 128 : 63; }

void pair_colors(int pair, const ColorScheme& scheme, uint8_t& foreground, uint8_t& background) {
    if (scheme.sixteen) {
        foreground = static_cast<uint8_t>((pair - 1) % 16);
        background = static_cast<uint8_t>((pair - 1) / 16);
        return;
    }
    if (pair == 0)
        pair = LIGHT_GREY_ON_BLACK;
    else if (pair == LIGHT_GREY_ON_BLACK)
        pair = 0;
    foreground = static_cast<uint8_t>(pair % 8);
    background = static_cast<uint8_t>(pair / 8);
}

char32_t cell_glyph(uint8_t character) { return cp437_to_unicode(character); }

}  // namespace selfdoc
