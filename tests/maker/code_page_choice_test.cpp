#include "maker/code_page_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "image/document_image.h"
#include "platform/code_page.h"

namespace selfdoc {
namespace {

using Bytes = std::vector<uint8_t>;

CodePageChoice choose(const std::string& text, const ConvertOptions& options, Bytes& document) {
    return choose_code_page(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options,
                            document, MAX_DOCUMENT_LENGTH);
}

struct ChoiceCase {
    const char* name;
    const char* text;
    uint16_t code_page;  // 0: refused
    bool exact;
};

// The first code page that holds the text exactly; the document's bytes
// give the text back through its table.
TEST(CodePageChoice, first_code_page_that_holds_the_text) {
    const ChoiceCase cases[] = {
        {"english", "Plain ASCII text.\n", 437, true},
        {"german", "Größe, Übermaß und Äpfel schön\n", 437, true},
        {"french", "À côté de l'église, Noël était là\n", 850, true},
        {"czech", "Příliš žluťoučký kůň úpěl ďábelské ódy\n", 852, true},
        {"polish", "Zażółć gęślą jaźń, Łódź\n", 852, true},
        {"russian", "Съешь же ещё этих мягких французских булок\n", 866, true},
        {"ukrainian", "Їжак і єнот п'ють чай\n", 855, true},
        {"greek", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία\n", 869, true},
        {"norwegian", "Blåbærsyltetøy på brødskiva\n", 850, true},
        {"portuguese", "Não há pão nem açúcar\n", 850, true},
        {"typography_in_437", "\u201CSo\u201D \u2014 she said\n", 437, false},
        // No code page has these letters: the first that holds the rest
        // once they are written as their base letters.
        {"french_with_oe", "Le c\u0153ur \u00E0 c\u00F4t\u00E9\n", 437, false},
        {"czech_and_dutch", "Ond\u0159ej Vernoo\u0133\n", 437, false},
        {"polish_and_danish", "\u0141\u00F3d\u017A \u00F8\n", 437, false},
        {"russian_and_greek", "Привет, \u03A9mega and \u0436\n", 0, false},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes document;
        const CodePageChoice choice = choose(c.text, {}, document);
        if (c.code_page == 0) {
            EXPECT_EQ(choice.result.error, ConvertError::no_glyph);
            EXPECT_EQ(choice.result.code_page, 866) << "the closest";
            EXPECT_EQ(choice.missing, 1u);
            continue;
        }
        ASSERT_EQ(choice.result.error, ConvertError::none) << describe(choice.result);
        EXPECT_EQ(choice.result.code_page, c.code_page);
        EXPECT_EQ(choice.exact, c.exact);
        if (c.exact) {
            EXPECT_EQ(document_as_utf8(*find_code_page(c.code_page), document.data(),
                                       document.size()),
                      c.text);
        }
    }
}

// With --strict only a code page that holds the text exactly is taken; a
// text none holds so is refused, the closest the one with the fewest
// characters of another form.
TEST(CodePageChoice, strict_takes_only_an_exact_code_page) {
    ConvertOptions options;
    options.strict = true;
    Bytes document;
    CodePageChoice choice = choose("Ond\u0159ej\n", options, document);
    ASSERT_EQ(choice.result.error, ConvertError::none) << describe(choice.result);
    EXPECT_EQ(choice.result.code_page, 852);
    EXPECT_TRUE(choice.exact);
    choice = choose("Ond\u0159ej Vernoo\u0133 \u0141\n", options, document);
    EXPECT_EQ(choice.result.error, ConvertError::other_form);
    EXPECT_EQ(choice.result.code_page, 852);
    EXPECT_EQ(choice.missing, 1u);
}

// With --replace a text no code page holds is made in the closest one.
TEST(CodePageChoice, replace_takes_the_closest) {
    ConvertOptions options;
    options.replace = true;
    Bytes document;
    const CodePageChoice choice = choose("Ж \u03A9 \u0436\n", options, document);
    ASSERT_EQ(choice.result.error, ConvertError::none);
    EXPECT_EQ(choice.result.code_page, 866);
    EXPECT_EQ(choice.result.replaced, 1u);
    EXPECT_EQ(document_as_utf8(*find_code_page(866), document.data(), document.size()),
              "Ж ? ж\n");
}

// The encoding step in any code page: its own bytes, its forbidden glyphs.
TEST(CodePageChoice, convert_in_a_given_code_page) {
    ConvertOptions options;
    options.code_page = 866;
    Bytes document;
    const std::string text = "\u0416 \u266A\n";
    ConvertResult result = convert_text(reinterpret_cast<const uint8_t*>(text.data()),
                                        text.size(), options, document, MAX_DOCUMENT_LENGTH);
    EXPECT_EQ(result.error, ConvertError::reserved_byte);
    EXPECT_NE(describe(result).find("code page 866 byte 0Dh"), std::string::npos);
    options.replace = true;
    result = convert_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options,
                          document, MAX_DOCUMENT_LENGTH);
    ASSERT_EQ(result.error, ConvertError::none);
    EXPECT_EQ(document, (Bytes{0x86, ' ', 0x0E, 0x0D, 0x0A}));
    options.replace = false;
    const std::string greek = "\u03A9\n";
    result = convert_text(reinterpret_cast<const uint8_t*>(greek.data()), greek.size(), options,
                          document, MAX_DOCUMENT_LENGTH);
    EXPECT_EQ(result.error, ConvertError::no_glyph);
    EXPECT_NE(describe(result).find("has no glyph in code page 866"), std::string::npos);
}

}  // namespace
}  // namespace selfdoc
