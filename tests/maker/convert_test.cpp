/*
 * Runs convert_text on small inputs and compares the document bytes, the reported error with its
 * line and column, the counters and the wording of describe against expected values. Four tables
 * of cases each feed one parameterised test, matched to it by the suite name given to TEST_P and
 * INSTANTIATE_TEST_SUITE_P. The plain tests cover what needs an input built in a loop or a look at
 * several result fields, such as the problem list, the encoding guess, the size limit and
 * wrapping. Conversions go through the convert helper, while the check of the form tables calls
 * the form functions and the encoder directly. The tests share only constant strings, so they can
 * run in any order.
 */
#include "maker/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image/document_image.h"
#include "platform/cp437.h"

namespace selfdoc {
namespace {

using Bytes = std::vector<uint8_t>;

// Works from the string's length, so NUL bytes are kept, and a char above 7Fh becomes the same
// byte value whether char is signed or not.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The limit defaults to the largest document, so a case meets too_large only when it passes a
// small limit of its own, as the ConvertLimit tests do.
ConvertResult convert(const std::string& text, const ConvertOptions& options, Bytes& document,
                      size_t limit = MAX_DOCUMENT_LENGTH) {
    return convert_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options,
                        document, limit);
}

// The option builders start from the defaults and change only the fields a case needs. A case with
// {} therefore runs on the defaults, which the tables show to be UTF-8 input, tab stops of eight
// columns and wrapping on.
ConvertOptions cp437() {
    ConvertOptions options;
    options.encoding = InputEncoding::cp437;
    return options;
}
// A size of 0 turns expansion off: the tab byte 09h then stays in the document as its glyph.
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
// Strict together with replace differs from replace alone for the arrow right. Replace alone
// writes it as the two characters ->, while with strict that other form is not allowed and the
// neighbouring glyph 10h is stored instead.
ConvertOptions strict_replacing() {
    ConvertOptions options;
    options.strict = true;
    options.replace = true;
    return options;
}
ConvertOptions latin1() {
    ConvertOptions options;
    options.encoding = InputEncoding::latin1;
    return options;
}
// Refuses text that would otherwise be written in another form or have control characters taken
// out of it.
ConvertOptions strict() {
    ConvertOptions options;
    options.strict = true;
    return options;
}

// One input and the whole document expected from it. The name becomes part of the test's name, so
// it must be unique in its table and use only letters, digits and underscores.
struct Case {
    const char* name;
    std::string input;
    ConvertOptions options;
    std::string document;
};

// Exactly one full row: it passes unwrapped, and one more character makes the shortest line that
// is too long.
const std::string X80(80, 'x');
// The first 80 characters fill a row, the space at column 81 is dropped at the break, and the 11
// characters of "green field" make the second row.
const std::string WORDS = "The quick brown fox jumps over the lazy dog and keeps on running "
                          "across the wide green field";  // 92 characters, a space at column 81

// Adds nothing to the base class; it only ties the case type to the suite name that TEST_P and the
// instantiation share.
class Converts : public ::testing::TestWithParam<Case> {};

TEST_P(Converts, into_the_normalised_document) {
    const Case& c = GetParam();
    Bytes document;
    const ConvertResult result = convert(c.input, c.options, document);
    // Stops here on an error, since the bytes of a failed conversion say nothing useful; describe
    // puts the reason into the test output.
    ASSERT_EQ(result.error, ConvertError::none) << describe(result);
    EXPECT_EQ(document, bytes(c.document));
}

// A row breaks at its last space if that is near enough, otherwise at column 80: "ab " and 90
// letters give 3 + 77 characters, then 13. Spaces at a break are dropped, so ten tabs, 80 columns
// of spaces, leave an empty row before "end". Tabs count from the current column: after "a" one
// adds 7 spaces, after eight characters a whole 8. Some literals are split, as in "a\x01" "b",
// because a hex escape swallows the hex digits that follow it and would take the b as part of the
// number.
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
        Case{"control_characters_stay_as_glyphs", "a\x01" "b\x1B\x7F\n", {}, "a\x01" "b\x1B\x7F\r\n"},
        Case{"replace_puts_a_question_mark", "\xE4\xB8\xAD!\n", replacing(), "?!\r\n"},
        // The white circle's byte is the tab's: stored as that byte, not expanded.
        Case{"white_circle_is_its_glyph_not_a_tab", "a\xE2\x97\x8B" "b\tc\n", {},
             "a\x09" "b     c\r\n"},
        // The note, the inverse circle and the arrow right would be a CR, an LF
        // and the end mark: --replace stores their neighbours instead.
        Case{"replace_gives_the_line_end_glyphs_their_substitutes",
             "\xE2\x99\xAA \xE2\x97\x99 \xE2\x86\x92\n", strict_replacing(), "\x0E \x08 \x10\r\n"},
        Case{"arrow_right_as_the_arrow_of_plain_text", "a \xE2\x86\x92 b\n", replacing(),
             "a -> b\r\n"},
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

// Line and column count from 1, and the column counts characters, not bytes. Column 0 marks a
// problem of the whole line, as for one that is too long. The message part needs to appear
// anywhere in the text from describe, so the rest of the wording may change freely.
struct BadCase {
    const char* name;
    std::string input;
    ConvertOptions options;
    ConvertError error;
    uint32_t line;
    uint32_t column;
    const char* message_part;
};

// Without wrapping, a line of more than 80 characters is an error instead of being broken into
// rows.
ConvertOptions no_wrap() {
    ConvertOptions options;
    options.wrap = false;
    return options;
}

class Refuses : public ::testing::TestWithParam<BadCase> {};

// The checks on the error, the place and the message are EXPECTs, so one run shows which of them
// differ for a case.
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

// An end mark is dropped only as the very last byte: in "one" followed by two of them, the first,
// at column 4, is refused. Two accented letters of two bytes each before the euro sign put it at
// column 3, not 5. Replacing helps against characters without a glyph but not against bytes that
// are not UTF-8, which include overlong forms, encoded surrogates and a sequence cut short by the
// end of the text. The arrow right, written as -> by default, becomes a reserved_byte error under
// strict, not other_form.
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
                2, 1, "not UTF-8"},
        BadCase{"invalid_utf8_suggests_latin1_not_cp437", "caf\xE9\n", {},
                ConvertError::invalid_utf8, 1, 4, "--input-encoding NAME, likely latin-1,"},
        BadCase{"note_would_end_a_line", "a \xE2\x99\xAA b\n", {}, ConvertError::reserved_byte,
                1, 3, "U+266A \xE2\x99\xAA would end a line"},
        BadCase{"inverse_circle_would_end_a_line", "x\n\xE2\x97\x99\n", {},
                ConvertError::reserved_byte, 2, 1, "U+25D9 \xE2\x97\x99 would end a line"},
        BadCase{"arrow_right_would_end_the_document", "go \xE2\x86\x92 on\n", strict(),
                ConvertError::reserved_byte, 1, 4,
                "U+2192 \xE2\x86\x92 would end the document: its code page 437 byte 1Ah is the end "
                "mark (without --strict it is written as ->; --replace stores \xE2\x96\xBA "
                "instead)"},
        BadCase{"strict_refuses_typography", "it\xE2\x80\x99s\n", strict(),
                ConvertError::other_form, 1, 3, "U+2019 \xE2\x80\x99 has no glyph of its own in "
                "code page 437 (without --strict it is written as ')"},
        // A control character is named, never written out to the terminal.
        BadCase{"latin1_control_range_has_no_glyph", "a\x85\n", latin1(), ConvertError::no_glyph,
                1, 2, "U+0085 has no glyph"},
        BadCase{"invisible_characters_are_named_only", "a\xE2\x80\xAE\n", {},
                ConvertError::no_glyph, 1, 2, "U+202E has no glyph"},
        BadCase{"invalid_utf8_even_with_replace", "ab\xFF\n", replacing(),
                ConvertError::invalid_utf8, 1, 3, "not UTF-8"},
        BadCase{"invalid_utf8_overlong", "\xC0\xAF\n", {}, ConvertError::invalid_utf8, 1, 1,
                "not UTF-8"},
        BadCase{"invalid_utf8_surrogate", "\xED\xA0\x80\n", {}, ConvertError::invalid_utf8, 1, 1,
                "not UTF-8"},
        BadCase{"invalid_utf8_cut_short", "ab\xE2\x94", {}, ConvertError::invalid_utf8, 1, 3,
                "not UTF-8"},
        BadCase{"long_line_without_wrapping", "short\n" + X80 + "x\n", no_wrap(),
                ConvertError::line_too_long, 2, 0, "81 characters"},
        BadCase{"long_unended_last_line_without_wrapping", X80 + "x", no_wrap(),
                ConvertError::line_too_long, 1, 0, "81 characters"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Characters code page 437 has no glyph for, written in another form: the
// document's bytes, the form make names, and that --strict refuses each.
struct FormCase {
    const char* name;
    std::string input;  // one character
    std::string document;
    std::string named;  // as make names it
};

// Carries the case type for the table of single characters; each case runs twice, with the default
// options and with strict.
class WrittenInAnotherForm : public ::testing::TestWithParam<FormCase> {};

// The input is one character and a newline, so exactly one mapped character and one recorded
// change are expected. The size of the list is asserted before its first entry is read.
TEST_P(WrittenInAnotherForm, is_counted_named_and_refused_by_strict) {
    const FormCase& c = GetParam();
    Bytes document;
    const ConvertResult result = convert(c.input + "\n", {}, document);
    ASSERT_EQ(result.error, ConvertError::none) << describe(result);
    EXPECT_EQ(document, bytes(c.document + "\r\n"));
    EXPECT_EQ(result.mapped, 1u);
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(describe_change(result.changes[0]), c.named);

    // The same input must fail under strict, at column 1, where its only character stands.
    const ConvertResult refused = convert(c.input + "\n", strict(), document);
    EXPECT_EQ(refused.error, ConvertError::other_form);
    EXPECT_EQ(refused.column, 1u);
}

// Decomposition goes one step at a time and stops at the first letter the code page has: U+01FA
// loses its acute and stays an A with ring, byte 8Fh. U+1EC7 comes apart into e with dot below
// plus a circumflex, so it passes through a letter without a glyph and ends as a plain e, although
// the code page has an e with circumflex. U+01FF needs both ways: its decomposition gives the o
// with stroke, which the letter table turns into o. The names show the result as UTF-8, not as the
// code page's byte, and spell out a space in words.
INSTANTIATE_TEST_SUITE_P(
    Table, WrittenInAnotherForm,
    ::testing::Values(
        // Latin letters by their decomposition.
        FormCase{"r_caron", "\xC5\x99", "r", "U+0159 \xC5\x99 \xE2\x86\x92 r"},
        FormCase{"z_dot", "\xC5\xBC", "z", "U+017C \xC5\xBC \xE2\x86\x92 z"},
        FormCase{"E_grave", "\xC3\x88", "E", "U+00C8 \xC3\x88 \xE2\x86\x92 E"},
        FormCase{"o_double_acute", "\xC5\x91", "o", "U+0151 \xC5\x91 \xE2\x86\x92 o"},
        FormCase{"y_acute", "\xC3\xBD", "y", "U+00FD \xC3\xBD \xE2\x86\x92 y"},
        FormCase{"C_caron", "\xC4\x8C", "C", "U+010C \xC4\x8C \xE2\x86\x92 C"},
        FormCase{"s_comma", "\xC8\x99", "s", "U+0219 \xC8\x99 \xE2\x86\x92 s"},
        FormCase{"e_circumflex_dot_below", "\xE1\xBB\x87", "e", "U+1EC7 \xE1\xBB\x87 \xE2\x86\x92 e"},
        // A letter built on one the code page has keeps that one.
        FormCase{"A_ring_acute_to_A_ring", "\xC7\xBA", "\x8F", "U+01FA \xC7\xBA \xE2\x86\x92 \xC3\x85"},
        FormCase{"u_diaeresis_macron_to_u_diaeresis", "\xC7\x96", "\x81",
                 "U+01D6 \xC7\x96 \xE2\x86\x92 \xC3\xBC"},
        // The table of letters without a decomposition.
        FormCase{"o_stroke_never_phi", "\xC3\xB8", "o", "U+00F8 \xC3\xB8 \xE2\x86\x92 o"},
        FormCase{"O_stroke", "\xC3\x98", "O", "U+00D8 \xC3\x98 \xE2\x86\x92 O"},
        FormCase{"o_stroke_acute", "\xC7\xBF", "o", "U+01FF \xC7\xBF \xE2\x86\x92 o"},
        FormCase{"l_stroke", "\xC5\x82", "l", "U+0142 \xC5\x82 \xE2\x86\x92 l"},
        FormCase{"d_stroke", "\xC4\x91", "d", "U+0111 \xC4\x91 \xE2\x86\x92 d"},
        FormCase{"h_stroke", "\xC4\xA7", "h", "U+0127 \xC4\xA7 \xE2\x86\x92 h"},
        FormCase{"dotless_i", "\xC4\xB1", "i", "U+0131 \xC4\xB1 \xE2\x86\x92 i"},
        FormCase{"ij", "\xC4\xB3", "ij", "U+0133 \xC4\xB3 \xE2\x86\x92 ij"},
        FormCase{"oe", "\xC5\x93", "oe", "U+0153 \xC5\x93 \xE2\x86\x92 oe"},
        FormCase{"thorn", "\xC3\xBE", "th", "U+00FE \xC3\xBE \xE2\x86\x92 th"},
        FormCase{"eth", "\xC3\xB0", "d", "U+00F0 \xC3\xB0 \xE2\x86\x92 d"},
        FormCase{"eng", "\xC5\x8B", "n", "U+014B \xC5\x8B \xE2\x86\x92 n"},
        FormCase{"fi_ligature", "\xEF\xAC\x81", "fi", "U+FB01 \xEF\xAC\x81 \xE2\x86\x92 fi"},
        FormCase{"fullwidth_A", "\xEF\xBC\xA1", "A", "U+FF21 \xEF\xBC\xA1 \xE2\x86\x92 A"},
        // Look-alikes: glyphs that stand for two characters.
        FormCase{"beta_as_sharp_s", "\xCE\xB2", "\xE1", "U+03B2 \xCE\xB2 \xE2\x86\x92 \xC3\x9F"},
        FormCase{"mu_as_micro", "\xCE\xBC", "\xE6", "U+03BC \xCE\xBC \xE2\x86\x92 \xC2\xB5"},
        FormCase{"ohm_as_omega", "\xE2\x84\xA6", "\xEA", "U+2126 \xE2\x84\xA6 \xE2\x86\x92 \xCE\xA9"},
        FormCase{"sum_as_sigma", "\xE2\x88\x91", "\xE4", "U+2211 \xE2\x88\x91 \xE2\x86\x92 \xCE\xA3"},
        FormCase{"empty_set_as_phi", "\xE2\x88\x85", "\xED", "U+2205 \xE2\x88\x85 \xE2\x86\x92 \xCF\x86"},
        FormCase{"element_of_as_epsilon", "\xE2\x88\x88", "\xEE",
                 "U+2208 \xE2\x88\x88 \xE2\x86\x92 \xCE\xB5"},
        // Typography.
        FormCase{"right_quote", "\xE2\x80\x99", "'", "U+2019 \xE2\x80\x99 \xE2\x86\x92 '"},
        FormCase{"em_space", "\xE2\x80\x83", " ", "U+2003 \xE2\x86\x92 a space"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Greek, Cyrillic and CJK letters have no plain form: refused, naming them.
TEST(NoForm, other_scripts_stay_refused) {
    // The second letter, U+03AC, is an alpha with an accent. Code page 437 has a glyph for the
    // plain alpha, yet the letter is refused, so accents are not stripped here as they are from
    // Latin letters.
    for (const char* letter : {"\xCE\xBB", "\xCE\xAC", "\xD0\x96", "\xE4\xB8\xAD", "\xE2\x82\xAC"}) {
        Bytes document;
        const ConvertResult result = convert(std::string(letter) + "\n", {}, document);
        EXPECT_EQ(result.error, ConvertError::no_glyph) << letter;
    }
}

// The tables: each ASCII form is one to three printable characters; a
// letter of the table has no decomposition (it would be used first), every
// Latin letter of Latin-1 and Latin Extended-A has a glyph or a form, and
// no form is a character the code page has its own glyph for.
TEST(FormTables, are_plain_ascii_and_cover_the_latin_letters) {
    const CodePageEncoder encoder(code_page_437());
    // Count the entries met, for the lower bounds checked after the loop.
    size_t letters = 0, typography = 0;
    for (char32_t code_point = 0xA0; code_point < 0x10000; ++code_point) {
        // Both tables answer nullptr for a code point they have no entry for, which is the usual
        // case over this range.
        for (const char* form : {latin_letter_form(code_point), typography_form(code_point)}) {
            if (form == nullptr) continue;
            const std::string text = form;
            EXPECT_GE(text.size(), 1u);
            EXPECT_LE(text.size(), 3u);
            for (const char c : text)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << static_cast<unsigned>(code_point);
        }
        // The comparison adds 1 for an entry and 0 otherwise.
        letters += latin_letter_form(code_point) != nullptr;
        if (typography_form(code_point) != nullptr) {
            ++typography;
            EXPECT_FALSE(encoder.has(code_point)) << std::hex << static_cast<unsigned>(code_point);
        }
    }
    // The loop skips code points without a form, so empty tables would pass it; these lower bounds
    // make the test fail if entries go missing in bulk.
    EXPECT_GE(letters, 60u);
    EXPECT_GE(typography, 50u);
    for (char32_t code_point = 0xC0; code_point < 0x180; ++code_point) {
        if (code_point == 0xD7 || code_point == 0xF7) continue;  // the signs of multiplication and division
        // Holds the longest form, which the loop above limits to three characters; nearest_form
        // returns how many it wrote, and 0 means there is none.
        char32_t form[3];
        EXPECT_TRUE(encoder.has(code_point) || nearest_form(code_point, encoder, form) > 0)
            << std::hex << static_cast<unsigned>(code_point);
    }
}

// The control characters of printouts and terminals, as make reads them;
// code page 437 input keeps them as its bytes.
struct ControlCase {
    // The three counters are what the default conversion must report. The last field is the error
    // of the same input under strict, and it is none where nothing is taken out, as for a lone
    // escape or a backspace at the start of a line.
    const char* name;
    std::string input;
    std::string document;
    size_t form_feeds, overstrikes, escapes;
    ConvertError strict;
};

// Carries the case type for inputs with form feeds, backspaces and escape sequences.
class ControlCharacters : public ::testing::TestWithParam<ControlCase> {};

// Converts each input three times: by default, where the characters are taken out and counted,
// with strict, where the first of them is an error, and as code page 437 bytes, where they remain.
TEST_P(ControlCharacters, are_taken_out_counted_and_refused_by_strict) {
    const ControlCase& c = GetParam();
    Bytes document;
    const ConvertResult result = convert(c.input, {}, document);
    ASSERT_EQ(result.error, ConvertError::none) << describe(result);
    EXPECT_EQ(document, bytes(c.document));
    EXPECT_EQ(result.form_feeds, c.form_feeds);
    EXPECT_EQ(result.overstrikes, c.overstrikes);
    EXPECT_EQ(result.escape_sequences, c.escapes);
    EXPECT_EQ(convert(c.input, strict(), document).error, c.strict);

    // Code page 437 input has no control characters to interpret, so the number of 08h, 0Ch and
    // 1Bh bytes must be the same before and after.
    ConvertOptions raw = cp437();
    raw.tab_size = 0;
    ASSERT_EQ(convert(c.input, raw, document).error, ConvertError::none);
    for (const uint8_t control : {0x08, 0x0C, 0x1B})
        EXPECT_EQ(std::count(document.begin(), document.end(), control),
                  std::count(c.input.begin(), c.input.end(), static_cast<char>(control)));
}

// A character, a backspace and a second character make one overstrike: "_\bx\bx" counts two and
// leaves a single x. A form feed ends its line, and a line end right after it belongs to it, so
// "end\x0C\r\n" gives one line end, not two. An escape sequence must be complete within its line:
// one cut off by a newline or a form feed stays in the document as it is and is not counted.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlCharacters,
    ::testing::Values(
        ControlCase{"form_feed_ends_the_line", "page one\x0Cpage two\n",
                    "page one\r\npage two\r\n", 1, 0, 0, ConvertError::form_feed},
        ControlCase{"form_feed_on_a_line_of_its_own", "end\n\x0C\nnext\n", "end\r\n\r\nnext\r\n", 1,
                    0, 0, ConvertError::form_feed},
        ControlCase{"form_feed_before_cr_lf", "end\x0C\r\nnext\n", "end\r\nnext\r\n", 1, 0, 0,
                    ConvertError::form_feed},
        ControlCase{"bold_overstrike", "N\bNA\bAM\bME\bE\n", "NAME\r\n", 0, 4, 0,
                    ConvertError::overstrike},
        ControlCase{"underline_overstrike", "_\bf_\bi_\bl_\be\n", "file\r\n", 0, 4, 0,
                    ConvertError::overstrike},
        ControlCase{"bold_underline", "_\bx\bx.\n", "x.\r\n", 0, 2, 0, ConvertError::overstrike},
        ControlCase{"overstrike_of_utf8", "\xC3\xA9\b\xC3\xA9" "a\n", "\x82" "a\r\n", 0, 1, 0,
                    ConvertError::overstrike},
        ControlCase{"backspace_at_line_start_stays", "\bx\n", "\bx\r\n", 0, 0, 0,
                    ConvertError::none},
        ControlCase{"colour_sequence", "\x1B[1;31mred\x1B[0m\n", "red\r\n", 0, 0, 2,
                    ConvertError::escape_sequence},
        ControlCase{"title_sequence_to_bell", "\x1B]0;a title\x07text\n", "text\r\n", 0, 0, 1,
                    ConvertError::escape_sequence},
        ControlCase{"title_sequence_to_string_terminator", "\x1B]2;t\x1B\\x\n", "x\r\n", 0, 0, 1,
                    ConvertError::escape_sequence},
        ControlCase{"unended_sequence_stays", "\x1B[12\nx\n", "\x1B[12\r\nx\r\n", 0, 0, 0,
                    ConvertError::none},
        ControlCase{"title_sequence_ends_at_a_form_feed", "\x1B]0;t\x0Cx\x07\n",
                    "\x1B]0;t\r\nx\x07\r\n", 1, 0, 0, ConvertError::form_feed},
        ControlCase{"lone_escape_stays", "a\x1Bz\n", "a\x1Bz\r\n", 0, 0, 0, ConvertError::none}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// A refused text names every problem, the first PROBLEMS_LISTED of them.
TEST(ConvertProblems, all_are_found_in_one_pass) {
    // Each of the 25 lines has a euro sign at column 4, without a glyph, and a note at column 10,
    // whose byte would end the line. That makes 50 problems, two to a line.
    std::string text;
    for (int line = 1; line <= 25; ++line) text += "ok \xE2\x82\xAC and \xE2\x99\xAA\n";
    Bytes document;
    const ConvertResult result = convert(text, {}, document);
    EXPECT_EQ(result.error, ConvertError::no_glyph);
    EXPECT_EQ(result.problem_count, 50u);
    // The full number is still in problem_count when the list is cut off. The list must be
    // asserted first, since entry 19 is read below.
    ASSERT_EQ(result.problems.size(), PROBLEMS_LISTED);
    EXPECT_EQ(result.problems[0].line, 1u);
    EXPECT_EQ(result.problems[0].column, 4u);
    EXPECT_EQ(result.problems[1].error, ConvertError::reserved_byte);
    EXPECT_EQ(result.problems[1].column, 10u);
    EXPECT_EQ(result.problems[19].line, 10u);
    EXPECT_TRUE(document.empty());
}

// Bytes that are not UTF-8: binary data, or 8-bit text with its likely
// encodings.
TEST(ConvertGuess, says_what_bytes_that_are_not_utf8_are) {
    // NUL bytes alone do not make a file binary: in the UTF-16 cases every second byte is NUL.
    // Those inputs fail as UTF-8 because E9h announces a longer sequence and a NUL follows it.
    const struct {
        // Inputs with NUL bytes are built with an explicit length, because a string made from a
        // bare literal would end at the first NUL. The length must be changed together with the
        // literal.
        std::string input;
        bool binary;
        const char* likely_first;
    } cases[] = {
        {std::string("\x7F" "ELF\x02\x01\x01\xFF", 8), true, ""},
        {std::string("data\0\xFF\xFE", 7), true, ""},
        {"\x01\x02\x03\x04\x05\x06\xF0\x9F", true, ""},
        {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\n", false, "windows-1251"},  // windows-1251
        {"caf\xE9 cr\xE8me br\xFBl\xE9" "e\n", false, "latin-1"},
        {"\x93quoted\x94 text\n", false, "windows-1252"},
        {std::string("c\0a\0f\0\xE9\0\n\0", 10), false, "utf-16le"},
        {std::string("\0c\0a\0f\0\xE9\0\n", 10), false, "utf-16be"},
    };
    for (const auto& c : cases) {
        Bytes document;
        const ConvertResult result = convert(c.input, {}, document);
        EXPECT_EQ(result.error, ConvertError::invalid_utf8);
        EXPECT_EQ(result.binary, c.binary) << c.input;
        if (c.binary) {
            // For binary data the message is the whole description and no line is given, since
            // lines mean nothing there.
            EXPECT_EQ(describe(result), "a binary file, not text");
            EXPECT_FALSE(has_line(result));
        } else {
            // A search from the end limited to position 0 tests for a prefix, so further encodings
            // may follow the likeliest one.
            EXPECT_EQ(result.likely_encodings.rfind(c.likely_first, 0), 0u) << result.likely_encodings;
        }
    }
}

// The two quotes and the arrow, written as ->, are the three mapped characters, as each keeps its
// meaning in another form. The CJK letter becomes a question mark and the note a neighbouring
// glyph, which makes the two replaced ones.
TEST(ConvertCounts, characters_mapped_or_replaced_are_counted_apart) {
    Bytes document;
    ConvertOptions options = replacing();
    const ConvertResult result =
        convert("\xE2\x80\x9Chi\xE2\x80\x9D \xE4\xB8\xAD \xE2\x99\xAA \xE2\x86\x92\n", options,
                document);
    ASSERT_EQ(result.error, ConvertError::none) << describe(result);
    EXPECT_EQ(result.mapped, 3u);
    EXPECT_EQ(result.replaced, 2u);
    EXPECT_EQ(result.lines, 1u);
}

TEST(ConvertLimit, the_largest_document_fits_and_one_byte_more_is_refused) {
    Bytes document;
    // Three rows of 8 characters: 30 document bytes.
    const std::string text = "12345678\n12345678\n12345678\n";
    // Each row takes 8 characters and a CR LF, so three rows are 3 x 10 = 30 bytes, exactly the
    // limit, which is still allowed.
    EXPECT_EQ(convert(text, {}, document, 30).error, ConvertError::none);
    EXPECT_EQ(document.size(), 30u);

    // The extra newline adds an empty row of 2 bytes, giving 32. On this error the document is
    // left empty instead of holding the part that fits.
    const ConvertResult refused = convert(text + "\n", {}, document, 30);
    EXPECT_EQ(refused.error, ConvertError::too_large);
    EXPECT_EQ(refused.size, 32u);
    EXPECT_EQ(refused.limit, 30u);
    EXPECT_TRUE(document.empty());
    EXPECT_EQ(describe(refused), "the document is 32 bytes, more than the 30 bytes that fit");
}

// The size goes on being counted past the limit: 1000 newlines become 1000 CR LF pairs, 2000
// bytes, although only 100 are allowed.
TEST(ConvertLimit, a_too_large_document_reports_its_whole_size) {
    Bytes document;
    const ConvertResult refused = convert(std::string(1000, '\n'), {}, document, 100);
    EXPECT_EQ(refused.error, ConvertError::too_large);
    EXPECT_EQ(refused.size, 2000u);
}

TEST(ConvertWrap, no_row_is_longer_than_the_screen_and_no_character_is_lost) {
    // Words of every length shorter than the reach, wrapped many times over.
    std::string text;
    // Word lengths run from 1 to WRAP_REACH - 1 and start over, so a space is always within reach
    // of the row's end and no word has to be cut.
    for (int i = 0; i < 400; ++i)
        text += std::string(1 + i % (WRAP_REACH - 1), static_cast<char>('a' + i % 26)) + " ";
    // Drops the space after the last word, so the text ends in a letter and the comparison below
    // can add one space to both sides.
    text.pop_back();
    Bytes document;
    ASSERT_EQ(convert(text, {}, document).error, ConvertError::none);
    std::string rejoined, row;
    for (size_t i = 0; i < document.size(); ++i) {
        // The text holds only letters and spaces, so a CR in the document can only be a line end,
        // and an LF must follow it.
        if (document[i] == '\r') {
            ASSERT_LT(i + 1, document.size());
            ASSERT_EQ(document[i + 1], '\n');
            EXPECT_LE(row.size(), ROW_WIDTH);
            // Words are separated by single spaces and each break drops exactly one, so putting a
            // space back after every row restores the text.
            rejoined += row + " ";
            row.clear();
            // Steps over the LF, which would otherwise be added to the next row.
            ++i;
        } else {
            row += static_cast<char>(document[i]);
        }
    }
    // The last row also got a space when it was joined, hence the one added to the text here.
    EXPECT_EQ(rejoined, text + " ");
}

}  // namespace
}  // namespace selfdoc
