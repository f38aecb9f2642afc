#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/cp437.h"

namespace selfdoc {
namespace {

// Every byte of every code page shows as one printable character cell: no
// control code ever reaches the terminal, and no glyph takes two columns or
// none.
TEST(CodePageGlyph, every_byte_is_one_printable_column) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const CodePage* page : CODE_PAGES) {
        SCOPED_TRACE(page->number);
        std::set<char32_t> glyphs;
        for (int byte = 0; byte < 256; ++byte) {
            const char32_t glyph = glyph_of(*page, static_cast<uint8_t>(byte));
            EXPECT_GE(glyph, 0x20u) << byte;
            EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;
            EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << byte;
            glyphs.insert(glyph);
        }
        EXPECT_EQ(glyph_of(*page, 0x00), U' ');
        EXPECT_EQ(glyph_of(*page, 0x01), U'\u263A');
        EXPECT_EQ(glyph_of(*page, 0x1B), U'\u2190');
        EXPECT_EQ(glyph_of(*page, 0x7F), U'\u2302');
        EXPECT_GE(glyphs.size(), 240u);
    }
    // In 437, 00h and 20h are both blank; the rest all differ.
    std::set<char32_t> glyphs;
    for (int byte = 0; byte < 256; ++byte) glyphs.insert(cp437_to_unicode(static_cast<uint8_t>(byte)));
    EXPECT_EQ(glyphs.size(), 255u);
}

// The C library's character of `byte` in iconv's code page `name`, or 0
// where it has none.
char32_t iconv_character(const char* name, uint8_t byte) {
    iconv_t conversion = iconv_open("UTF-32LE", name);
    if (conversion == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFF;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    const size_t done = iconv(conversion, &in_at, &in_left, &out_at, &out_left);
    iconv_close(conversion);
    if (done == static_cast<size_t>(-1) || sizeof out - out_left != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// The upper half of each code page is iconv's IBMnnn byte for byte, and
// ASCII stays ASCII; the way back gives each byte again.
TEST(CodePageGlyph, upper_half_is_iconvs) {
    for (const CodePage* page : CODE_PAGES) {
        const std::string name = "IBM" + std::to_string(page->number);
        SCOPED_TRACE(name);
        ASSERT_NE(iconv_character(name.c_str(), 'A'), 0xFFFFFFFF) << "iconv does not know it";
        for (int byte = 0x20; byte < 0x100; ++byte) {
            if (byte == 0x7F) continue;
            const char32_t expected = iconv_character(name.c_str(), static_cast<uint8_t>(byte));
            const char32_t glyph = glyph_of(*page, static_cast<uint8_t>(byte));
            if (expected == 0) {
                EXPECT_EQ(glyph, U' ') << "byte " << byte << " has no character: a blank";
                continue;
            }
            EXPECT_EQ(glyph, expected) << "byte " << byte;
            uint8_t back = 0;
            EXPECT_TRUE(exact_byte(*page, glyph, back)) << byte;
            EXPECT_EQ(back, byte);
        }
    }
}

TEST(CodePageGlyph, lookup_and_look_alikes) {
    EXPECT_EQ(find_code_page(866)->number, 866);
    EXPECT_EQ(find_code_page(1251), nullptr);
    EXPECT_EQ(code_page_or_437(1251).number, 437);
    uint8_t byte = 0;
    // 850 has the pilcrow among the picture glyphs and in its upper half: the
    // upper half's byte is the one a printer prints.
    EXPECT_TRUE(exact_byte(*find_code_page(850), U'\u00B6', byte));
    EXPECT_EQ(byte, 0xF4);
    EXPECT_TRUE(exact_byte(code_page_437(), U'\u00B6', byte));
    EXPECT_EQ(byte, 0x14);
    // A look-alike stands in only where the character itself is missing.
    EXPECT_TRUE(byte_of(code_page_437(), U'\u03B2', byte));
    EXPECT_EQ(byte, 0xE1);
    EXPECT_TRUE(byte_of(*find_code_page(869), U'\u03B2', byte));
    EXPECT_EQ(glyph_of(*find_code_page(869), byte), U'\u03B2');
    EXPECT_FALSE(byte_of(*find_code_page(866), U'\u03B2', byte));
    EXPECT_FALSE(exact_byte(*find_code_page(866), U'\u03B2', byte));
}

TEST(CodePageGlyph, document_as_utf8_in_its_code_page) {
    const uint8_t bytes[] = {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0x0D, 0x0A};
    EXPECT_EQ(document_as_utf8(*find_code_page(866), bytes, sizeof bytes),
              "\u041F\u0440\u0438\u0432\u0435\u0442\n");
    EXPECT_EQ(document_as_utf8(bytes, 2), "\u00C5\u03B1");
}

}  // namespace
}  // namespace selfdoc
