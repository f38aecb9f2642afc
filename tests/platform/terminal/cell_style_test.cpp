/*
 * Checks how a PC attribute byte becomes a terminal's colours and modes. color_scheme first sorts
 * the terminal by its number of colours, and cell_style then splits the attribute under that
 * scheme, with colours renumbered as ansi_color does it. With eight colours brightness turns into
 * bold, and with none a lit background turns into reverse video.
 */
#include "platform/terminal/cell_style.h"

#include <gtest/gtest.h>


namespace selfdoc {
namespace {

TEST(AnsiColor, swaps_blue_and_red) {
    // PC: black blue green cyan red magenta brown grey, then the bright ones.
    const uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // Blue is bit 0 on the PC and bit 2 in ANSI, red the other way round: 3 becomes 6, and 11,
    // which has the bright bit 8 as well, becomes 14.
    for (uint8_t pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_color(pc), expected[pc]) << int(pc);
}

TEST(CellStyle, sixteen_colours_give_bright_foregrounds_as_colours) {
    const ColorScheme scheme = color_scheme(256);
    const CellStyle bar = cell_style(0x1F, scheme);  // bright white on blue
    EXPECT_EQ(bar.foreground, 15);
    EXPECT_EQ(bar.background, 4);
    EXPECT_FALSE(bar.bold);
    EXPECT_FALSE(bar.blink);
    // Bit 7 is blink and no part of the background: 0xA0 leaves 2, green.
    const CellStyle prompt = cell_style(0xA0, scheme);  // black on green, blinking
    EXPECT_EQ(prompt.foreground, 0);
    EXPECT_EQ(prompt.background, 2);
    EXPECT_TRUE(prompt.blink);
}

TEST(CellStyle, eight_colours_give_bright_as_bold) {
    const ColorScheme scheme = color_scheme(8);
    const CellStyle bar = cell_style(0x1F, scheme);
    EXPECT_EQ(bar.foreground, 7);
    EXPECT_TRUE(bar.bold);
    const CellStyle yellow = cell_style(0x0E, scheme);
    EXPECT_EQ(yellow.foreground, 3);
    EXPECT_TRUE(yellow.bold);
    EXPECT_FALSE(cell_style(0x07, scheme).bold);
}

TEST(CellStyle, without_colours_a_lit_background_is_reverse_video) {
    const ColorScheme scheme = color_scheme(0);
    EXPECT_TRUE(cell_style(0x30, scheme).reverse);
    EXPECT_FALSE(cell_style(0x07, scheme).reverse);
    EXPECT_TRUE(cell_style(0x0F, scheme).bold);
}

TEST(ColorScheme, sixteen_colours_need_sixteen_colours) {
    EXPECT_TRUE(color_scheme(256).sixteen);
    EXPECT_TRUE(color_scheme(16).sixteen);
    EXPECT_FALSE(color_scheme(8).sixteen);
    EXPECT_TRUE(color_scheme(8).colors);
    EXPECT_FALSE(color_scheme(2).colors);
}

}  // namespace
}  // namespace selfdoc
