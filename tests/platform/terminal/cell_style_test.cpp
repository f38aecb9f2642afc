#include "platform/terminal/cell_style.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

namespace selfdoc {
namespace {

TEST(AnsiColor, swaps_blue_and_red) {
    // PC: black blue green cyan red magenta brown grey, then the bright ones.
    const uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (uint8_t pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_color(pc), expected[pc]) << int(pc);
}

TEST(CellStyle, sixteen_colours_give_bright_foregrounds_as_colours) {
    const ColorScheme scheme = color_scheme(256, 65536);
    const CellStyle bar = cell_style(0x1F, scheme);  // bright white on blue
    EXPECT_EQ(bar.foreground, 15);
    EXPECT_EQ(bar.background, 4);
    EXPECT_FALSE(bar.bold);
    EXPECT_FALSE(bar.blink);
    const CellStyle prompt = cell_style(0xA0, scheme);  // black on green, blinking
    EXPECT_EQ(prompt.foreground, 0);
    EXPECT_EQ(prompt.background, 2);
    EXPECT_TRUE(prompt.blink);
}

TEST(CellStyle, eight_colours_give_bright_as_bold) {
    const ColorScheme scheme = color_scheme(8, 64);
    const CellStyle bar = cell_style(0x1F, scheme);
    EXPECT_EQ(bar.foreground, 7);
    EXPECT_TRUE(bar.bold);
    const CellStyle yellow = cell_style(0x0E, scheme);
    EXPECT_EQ(yellow.foreground, 3);
    EXPECT_TRUE(yellow.bold);
    EXPECT_FALSE(cell_style(0x07, scheme).bold);
}

TEST(CellStyle, without_colours_a_lit_background_is_reverse_video) {
    const ColorScheme scheme = color_scheme(0, 0);
    EXPECT_TRUE(cell_style(0x30, scheme).reverse);
    EXPECT_FALSE(cell_style(0x07, scheme).reverse);
    EXPECT_TRUE(cell_style(0x0F, scheme).bold);
}

// Every attribute must get a pair of its own colours within the pairs the
// terminal has; two colour combinations on one pair would show one of them
// wrongly.
TEST(ColorPairs, each_combination_has_a_pair_of_its_own_colours) {
    for (const ColorScheme scheme : {color_scheme(256, 65536), color_scheme(16, 256),
                                     color_scheme(8, 64)}) {
        std::set<int> pairs;
        for (int attribute = 0; attribute < 256; ++attribute) {
            const CellStyle style = cell_style(static_cast<uint8_t>(attribute), scheme);
            ASSERT_GE(style.pair, first_pair(scheme));
            ASSERT_LE(style.pair, last_pair(scheme));
            uint8_t foreground = 0, background = 0;
            pair_colors(style.pair, scheme, foreground, background);
            EXPECT_EQ(foreground, style.foreground) << attribute;
            EXPECT_EQ(background, style.background) << attribute;
            pairs.insert(style.pair);
        }
        EXPECT_EQ(static_cast<int>(pairs.size()), last_pair(scheme) - first_pair(scheme) + 1);
    }
    EXPECT_EQ(cell_style(0x07, color_scheme(8, 64)).pair, 0);  // the terminal's pair 0
}

TEST(ColorScheme, needs_enough_pairs_for_sixteen_colours) {
    EXPECT_TRUE(color_scheme(256, 65536).sixteen);
    EXPECT_FALSE(color_scheme(16, 64).sixteen);
    EXPECT_TRUE(color_scheme(16, 64).colors);
    EXPECT_FALSE(color_scheme(8, 8).colors);
}

// Every byte shows as one printable character cell: no control code ever
// reaches the terminal, and no glyph takes two columns or none.
TEST(CellGlyph, every_byte_is_one_printable_column) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> glyphs;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t glyph = cell_glyph(static_cast<uint8_t>(byte));
        EXPECT_GE(glyph, 0x20u) << byte;
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << byte;
        glyphs.insert(glyph);
    }
    EXPECT_EQ(cell_glyph(0x00), U' ');
    EXPECT_EQ(cell_glyph(0x01), U'\u263A');
    EXPECT_EQ(cell_glyph(0x1B), U'\u2190');
    EXPECT_EQ(cell_glyph(0x7F), U'\u2302');
    EXPECT_EQ(glyphs.size(), 255u);  // 00h and 20h are both blank; the rest all differ
}

}  // namespace
}  // namespace selfdoc
