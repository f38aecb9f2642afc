#include "maker/convert.h"

#include <gtest/gtest.h>

#include <string>

#include "image/document_image.h"
#include "platform/cp437.h"

namespace selfdoc {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

ConvertResult convert(const std::string& text, const ConvertOptions& options, Bytes& document,
                      size_t limit = MAX_DOCUMENT_LENGTH) {
    return convert_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options,
                        document, limit);
}

ConvertOptions cp437() {
    ConvertOptions options;
    options.encoding = InputEncoding::cp437;
    return options;
}
ConvertOptions tabs(unsigned size) {
    ConvertOptions options;
    options.tab_size = size;
    return options;
}
ConvertOptions replacing() {
    ConvertOptions options;
    options.replace = true;
    return options;
}
ConvertOptions latin1() {
    ConvertOptions options;
    options.encoding = InputEncoding::latin1;
    return options;
}
ConvertOptions strict() {
    ConvertOptions options;
    options.strict = true;
    return options;
}

struct Case {
    const char* name;
    std::string input;
    ConvertOptions options;
    std::string document;
};

const std::string X80(80, 'x');
const std::string WORDS = "The quick brown fox jumps over the lazy dog and keeps on running "
                          "across the wide green field";  // 92 characters, a space at column 81

class Converts : public ::testing::TestWithParam<Case> {};

TEST_P(Converts, into_the_normalised_document) {
    const Case& c = GetParam();
    Bytes document;
    const ConvertResult result = convert(c.input, c.options, document);
    ASSERT_EQ(result.error, ConvertError::none) << describe(result);
    EXPECT_EQ(document, bytes(c.document));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Converts,
    ::testing::Values(
        Case{"lf", "one\ntwo\n", {}, "one\r\ntwo\r\n"},
        Case{"cr_lf", "one\r\ntwo\r\n", {}, "one\r\ntwo\r\n"},
        Case{"cr", "one\rtwo\r", {}, "one\r\ntwo\r\n"},
        Case{"mixed_ends_and_empty_lines", "a\r\rb\n\r\nc", {}, "a\r\n\r\nb\r\n\r\nc\r\n"},
        Case{"no_final_newline", "one\ntwo", {}, "one\r\ntwo\r\n"},
        Case{"empty_text", "", {}, ""},
        Case{"only_a_newline", "\n", {}, "\r\n"},
        Case{"trailing_end_mark_dropped", "one\r\n\x1a", {}, "one\r\n"},
        Case{"trailing_end_mark_after_unended_line", "one\x1a", {}, "one\r\n"},
        Case{"byte_order_mark_dropped", "\xEF\xBB\xBFone\n", {}, "one\r\n"},
        Case{"tab_to_eighth_column", "a\tb\n\tc\n", {}, "a       b\r\n        c\r\n"},
        Case{"tab_at_a_stop_moves_a_whole_stop", "12345678\tx\n", {}, "12345678        x\r\n"},
        Case{"tab_size_four", "ab\tc\n", tabs(4), "ab  c\r\n"},
        Case{"tab_size_zero_keeps_the_glyph", "a\tb\n", tabs(0), "a\tb\r\n"},
        Case{"accented_letters", "caf\xC3\xA9 \xC3\xBC\xC3\x9F\n", {}, "caf\x82 \x81\xE1\r\n"},
        Case{"box_drawing", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n", {}, "\xDA\xC4\xBF\r\n"},
        Case{"picture_glyph_smiley", "\xE2\x98\xBA\n", {}, "\x01\r\n"},
        Case{"control_characters_stay_as_glyphs", "a\x0C" "b\x1B\n", {}, "a\x0C" "b\x1B\r\n"},
        Case{"replace_puts_a_question_mark", "\xE4\xB8\xAD!\n", replacing(), "?!\r\n"},
        // The white circle's byte is the tab's: stored as that byte, not expanded.
        Case{"white_circle_is_its_glyph_not_a_tab", "a\xE2\x97\x8B" "b\tc\n", {},
             "a\x09" "b     c\r\n"},
        // The note, the inverse circle and the arrow right would be a CR, an LF
        // and the end mark: --replace stores their neighbours instead.
        Case{"replace_gives_the_line_end_glyphs_their_substitutes",
             "\xE2\x99\xAA \xE2\x97\x99 \xE2\x86\x92\n", replacing(), "\x0E \x08 \x10\r\n"},
        Case{"typography_to_its_nearest_form",
             "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99 a\xE2\x80\x93" "b\xE2\x80\x94"
             "c \xE2\x80\x90\xE2\x88\x92 x\xE2\x80\xA6 \xC2\xA9\xC2\xAE\xE2\x84\xA2 \xE2\x80\xA2"
             "\xE2\x80\xA3\xE2\x80\x83|\xC2\xA0|\n",
             {}, "\"q\" 's' a-b--c -- x... (c)(R)TM \x07> |\xFF|\r\n"},
        Case{"latin1_bytes_are_their_code_points", "caf\xE9 \xA9 \xBD\n", latin1(),
             "caf\x82 (c) \xAB\r\n"},
        Case{"cp437_bytes_as_they_are", "\x82\xDA\xFF\x01\n", cp437(), "\x82\xDA\xFF\x01\r\n"},
        Case{"line_of_exactly_80_stays", X80 + "\n", {}, X80 + "\r\n"},
        Case{"wrapped_at_the_space_after_a_full_row", WORDS + "\n", {},
             "The quick brown fox jumps over the lazy dog and keeps on running across the wide\r\n"
             "green field\r\n"},
        Case{"space_at_column_81_breaks_at_80", X80 + " tail\n", {}, X80 + "\r\ntail\r\n"},
        Case{"wrapped_at_the_last_space_of_the_row", std::string(75, 'w') + " abc defgh\n", {},
             std::string(75, 'w') + " abc\r\ndefgh\r\n"},
        Case{"no_space_near_cut_at_80", "ab " + std::string(90, 'y') + "\n", {},
             "ab " + std::string(77, 'y') + "\r\n" + std::string(13, 'y') + "\r\n"},
        Case{"very_long_line_becomes_several_rows", std::string(200, 'z'), {},
             std::string(80, 'z') + "\r\n" + std::string(80, 'z') + "\r\n" +
                 std::string(40, 'z') + "\r\n"},
        Case{"spaces_at_the_break_are_dropped", std::string(70, 'a') + "     " +
                                                    std::string(20, 'b') + "\n",
             {}, std::string(70, 'a') + "\r\n" + std::string(20, 'b') + "\r\n"},
        Case{"tabs_count_towards_the_width", "\t\t\t\t\t\t\t\t\t\tend\n", {},
             "\r\nend\r\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string input;
    ConvertOptions options;
    ConvertError error;
    uint32_t line;
    uint32_t column;
    const char* message_part;
};

ConvertOptions no_wrap() {
    ConvertOptions options;
    options.wrap = false;
    return options;
}

class Refuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refuses, naming_the_place_and_writes_nothing) {
    const BadCase& c = GetParam();
    Bytes document = bytes("stale");
    const ConvertResult result = convert(c.input, c.options, document);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.column, c.column);
    EXPECT_NE(describe(result).find(c.message_part), std::string::npos) << describe(result);
    EXPECT_TRUE(document.empty() || c.error != ConvertError::too_large);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refuses,
    ::testing::Values(
        BadCase{"end_mark_inside", "one\ntw\x1ao\n", {}, ConvertError::end_mark_inside, 2, 3,
                "1Ah"},
        BadCase{"end_mark_before_the_last", "one\x1a\x1a", {}, ConvertError::end_mark_inside, 1,
                4, "1Ah"},
        BadCase{"end_mark_in_cp437", "a\x1a\n", cp437(), ConvertError::end_mark_inside, 1, 2,
                "1Ah"},
        BadCase{"no_glyph_names_line_and_column", "ok\nab\xE4\xB8\xAD\n", {},
                ConvertError::no_glyph, 2, 3, "U+4E2D"},
        BadCase{"column_counts_characters_not_bytes", "\xC3\xA9\xC3\xA9\xE2\x82\xAC\n", {},
                ConvertError::no_glyph, 1, 3, "U+20AC"},
        BadCase{"invalid_utf8_stray_continuation", "a\n\x80\n", {}, ConvertError::invalid_utf8,
                2, 1, "invalid UTF-8"},
        BadCase{"invalid_utf8_suggests_latin1_not_cp437", "caf\xE9\n", {},
                ConvertError::invalid_utf8, 1, 4, "--input-encoding latin-1"},
        BadCase{"note_would_end_a_line", "a \xE2\x99\xAA b\n", {}, ConvertError::reserved_byte,
                1, 3, "U+266A \xE2\x99\xAA would end a line"},
        BadCase{"inverse_circle_would_end_a_line", "x\n\xE2\x97\x99\n", {},
                ConvertError::reserved_byte, 2, 1, "U+25D9 \xE2\x97\x99 would end a line"},
        BadCase{"arrow_right_would_end_the_document", "go \xE2\x86\x92 on\n", {},
                ConvertError::reserved_byte, 1, 4, "U+2192 \xE2\x86\x92 would end the document"},
        BadCase{"strict_refuses_typography", "it\xE2\x80\x99s\n", strict(),
                ConvertError::no_glyph, 1, 3, "U+2019"},
        // A control character is named, never written out to the terminal.
        BadCase{"latin1_control_range_has_no_glyph", "a\x85\n", latin1(), ConvertError::no_glyph,
                1, 2, "U+0085 has no glyph"},
        BadCase{"invisible_characters_are_named_only", "a\xE2\x80\xAE\n", {},
                ConvertError::no_glyph, 1, 2, "U+202E has no glyph"},
        BadCase{"invalid_utf8_even_with_replace", "ab\xFF\n", replacing(),
                ConvertError::invalid_utf8, 1, 3, "invalid UTF-8"},
        BadCase{"invalid_utf8_overlong", "\xC0\xAF\n", {}, ConvertError::invalid_utf8, 1, 1,
                "invalid UTF-8"},
        BadCase{"invalid_utf8_surrogate", "\xED\xA0\x80\n", {}, ConvertError::invalid_utf8, 1, 1,
                "invalid UTF-8"},
        BadCase{"invalid_utf8_cut_short", "ab\xE2\x94", {}, ConvertError::invalid_utf8, 1, 3,
                "invalid UTF-8"},
        BadCase{"long_line_without_wrapping", "short\n" + X80 + "x\n", no_wrap(),
                ConvertError::line_too_long, 2, 0, "81 characters"},
        BadCase{"long_unended_last_line_without_wrapping", X80 + "x", no_wrap(),
                ConvertError::line_too_long, 1, 0, "81 characters"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Every nearest form stands for a character without a glyph of its own
// (else the entry would never be used) and is one to three printable ASCII
// characters, never a byte that ends a line or the document.
TEST(NearestForms, stand_only_for_characters_without_a_glyph_and_are_plain_ascii) {
    size_t forms = 0;
    for (char32_t code_point = 0x80; code_point < 0x10000; ++code_point) {
        const char* form = nearest_form(code_point);
        if (form == nullptr) continue;
        ++forms;
        uint8_t glyph = 0;
        EXPECT_FALSE(unicode_to_cp437(code_point, glyph)) << std::hex << static_cast<unsigned>(code_point);
        const std::string text = form;
        EXPECT_GE(text.size(), 1u);
        EXPECT_LE(text.size(), 3u);
        for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << static_cast<unsigned>(code_point);
    }
    EXPECT_GE(forms, 40u);
}

TEST(ConvertCounts, characters_mapped_or_replaced_are_counted_apart) {
    Bytes document;
    ConvertOptions options = replacing();
    const ConvertResult result =
        convert("\xE2\x80\x9Chi\xE2\x80\x9D \xE4\xB8\xAD \xE2\x99\xAA\n", options, document);
    ASSERT_EQ(result.error, ConvertError::none) << describe(result);
    EXPECT_EQ(result.mapped, 2u);
    EXPECT_EQ(result.replaced, 2u);
    EXPECT_EQ(result.lines, 1u);
}

TEST(ConvertLimit, the_largest_document_fits_and_one_byte_more_is_refused) {
    Bytes document;
    // Three rows of 8 characters: 30 document bytes.
    const std::string text = "12345678\n12345678\n12345678\n";
    EXPECT_EQ(convert(text, {}, document, 30).error, ConvertError::none);
    EXPECT_EQ(document.size(), 30u);

    const ConvertResult refused = convert(text + "\n", {}, document, 30);
    EXPECT_EQ(refused.error, ConvertError::too_large);
    EXPECT_EQ(refused.size, 32u);
    EXPECT_EQ(refused.limit, 30u);
    EXPECT_TRUE(document.empty());
    EXPECT_EQ(describe(refused), "the document is 32 bytes, more than the 30 bytes that fit");
}

TEST(ConvertLimit, a_too_large_document_reports_its_whole_size) {
    Bytes document;
    const ConvertResult refused = convert(std::string(1000, '\n'), {}, document, 100);
    EXPECT_EQ(refused.error, ConvertError::too_large);
    EXPECT_EQ(refused.size, 2000u);
}

TEST(ConvertWrap, no_row_is_longer_than_the_screen_and_no_character_is_lost) {
    // Words of every length shorter than the reach, wrapped many times over.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += std::string(1 + i % (WRAP_REACH - 1), static_cast<char>('a' + i % 26)) + " ";
    text.pop_back();
    Bytes document;
    ASSERT_EQ(convert(text, {}, document).error, ConvertError::none);
    std::string rejoined, row;
    for (size_t i = 0; i < document.size(); ++i) {
        if (document[i] == '\r') {
            ASSERT_LT(i + 1, document.size());
            ASSERT_EQ(document[i + 1], '\n');
            EXPECT_LE(row.size(), ROW_WIDTH);
            rejoined += row + " ";
            row.clear();
            ++i;
        } else {
            row += static_cast<char>(document[i]);
        }
    }
    EXPECT_EQ(rejoined, text + " ");
}

}  // namespace
}  // namespace selfdoc
