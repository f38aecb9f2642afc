// The ASCII forms of glyphs, for a terminal whose locale is not UTF-8.
#include "platform/terminal/narrow_forms.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/code_page.h"

namespace selfdoc {
namespace {

TEST(NarrowForms, every_glyph_of_every_code_page_has_a_printable_ascii_form) {
    // Byte 0 is left out. A line_drawing of 0 means that the glyph has no such form, and other
    // values must be letters of the terminal's line-drawing set.
    for (const CodePage* page : CODE_PAGES)
        for (int byte = 1; byte < 256; ++byte) {
            const NarrowForm form = narrow_form(glyph_of(*page, static_cast<uint8_t>(byte)));
            EXPECT_TRUE(form.ascii >= 0x20 && form.ascii < 0x7F)
                << "code page " << page->number << " byte " << byte;
            EXPECT_TRUE(form.line_drawing == 0 ||
                        std::strchr("`afgjklmnqtuvwxyz{|}~0,+-.", form.line_drawing) != nullptr)
                << "code page " << page->number << " byte " << byte;
        }
}

TEST(NarrowForms, lines_take_the_line_drawing_set_and_letters_lose_their_marks) {
    // Double and mixed lines share the letters of the single ones, as both U+2550 and U+2500 give
    // q. The two forms are independent: an accented letter has only its ASCII form, and a glyph
    // with no likeness at all, such as U+2713, falls back to 0 and a question mark.
    const struct {
        char32_t glyph;
        char line_drawing, ascii;
    } cases[] = {
        {U'─', 'q', '-'}, {U'═', 'q', '-'}, {U'│', 'x', '|'}, {U'║', 'x', '|'},
        {U'┌', 'l', '+'}, {U'╔', 'l', '+'}, {U'╕', 'k', '+'}, {U'╙', 'm', '+'},
        {U'┘', 'j', '+'}, {U'╠', 't', '+'}, {U'┤', 'u', '+'}, {U'╥', 'w', '+'},
        {U'┴', 'v', '+'}, {U'╬', 'n', '+'}, {U'▒', 'a', ':'}, {U'█', '0', '#'},
        {U'°', 'f', '\''}, {U'π', '{', '*'}, {U'é', 0, 'e'},  {U'Ç', 0, 'C'},
        {U'ß', 0, 's'},   {U'☺', 0, '?'},   {U'→', '+', '>'}, {U'✓', 0, '?'},
    };
    for (const auto& c : cases) {
        const NarrowForm form = narrow_form(c.glyph);
        // The glyph is cast so that a failure prints its code point as a number.
        EXPECT_EQ(form.line_drawing, c.line_drawing) << static_cast<unsigned>(c.glyph);
        EXPECT_EQ(form.ascii, c.ascii) << static_cast<unsigned>(c.glyph);
    }
}

}  // namespace
}  // namespace selfdoc
