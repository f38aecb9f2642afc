#include "platform/terminal/narrow_forms.h"

namespace selfdoc {

namespace {

// The glyphs of the line-drawing set besides the lines: each with its
// letter there and its ASCII form (those of the common terminal library).
constexpr char16_t DRAWN[] = u"°±≤≥π£·∙•♦◆←→↑↓█";
constexpr char DRAWN_LETTERS[] = "fgyz{}~~~``,+-.0";
constexpr char DRAWN_ASCII[] = "'#<>*fooo++<>^v#";

static_assert(sizeof DRAWN / sizeof DRAWN[0] == sizeof DRAWN_ASCII, "a form for each");

// The letters of Latin-1's upper half, C0h to FFh, without their marks.
constexpr char LATIN_LETTERS[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";

}  // namespace

NarrowForm narrow_form(char32_t glyph) {
    // Lines, single and double, by their places in the block: the corners
    // and crossings every four or eight, the double ones in threes.
    if (glyph == 0x2500 || glyph == 0x2550) return {'q', '-'};
    if (glyph == 0x2502 || glyph == 0x2551) return {'x', '|'};
    char letter = 0;
    if (glyph >= 0x250C && glyph <= 0x2518 && glyph % 4 == 0) {
        letter = "lkmj"[(glyph - 0x250C) / 4];
    } else if (glyph >= 0x251C && glyph <= 0x253C && (glyph - 0x251C) % 8 == 0) {
        letter = "tuwvn"[(glyph - 0x251C) / 8];
    } else if (glyph >= 0x2552 && glyph <= 0x256C) {
        letter = "lkmjtuwvn"[(glyph - 0x2552) / 3];
    } else if (glyph >= 0x2591 && glyph <= 0x2593) {
        return {'a', ':'};
    }
    if (letter != 0) return {letter, '+'};
    for (int i = 0; DRAWN[i] != 0; ++i)
        if (DRAWN[i] == glyph) return {DRAWN_LETTERS[i], DRAWN_ASCII[i]};
    if (glyph >= 0xC0 && glyph <= 0xFF) return {0, LATIN_LETTERS[glyph - 0xC0]};
    return {0, '?'};
}

}  // namespace selfdoc
