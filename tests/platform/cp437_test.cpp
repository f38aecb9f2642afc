#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

namespace selfdoc {
namespace {

// Every byte shows as one printable character cell: no control code ever
// reaches the terminal, and no glyph takes two columns or none.
TEST(Cp437Glyph, every_byte_is_one_printable_column) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> glyphs;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_GE(glyph, 0x20u) << byte;
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << byte;
        glyphs.insert(glyph);
    }
    EXPECT_EQ(cp437_to_unicode(0x00), U' ');
    EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(0x1B), U'\u2190');
    EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
    EXPECT_EQ(glyphs.size(), 255u);  // 00h and 20h are both blank; the rest all differ
}

}  // namespace
}  // namespace selfdoc
