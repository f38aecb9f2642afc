/*
 * Converts the text in one code page after another and keeps the best outcome. The first round
 * allows no replacements, and a page that needs no changed characters ends it at once. If no page
 * holds the text, a second round counts what each one lacks, and a last conversion runs in the
 * closest. The attempts all write to the same document, so a page chosen after later attempts has
 * to be converted again.
 */
#include "maker/code_page_choice.h"

namespace selfdoc {

namespace {

// A failure that another code page might not have.
bool lacks_a_glyph(const ConvertResult& result) {
    return result.error == ConvertError::no_glyph || result.error == ConvertError::reserved_byte ||
           result.error == ConvertError::other_form;
}

}  // namespace

CodePageChoice choose_code_page(const uint8_t* text, size_t size, const ConvertOptions& options,
                                std::vector<uint8_t>& document, size_t limit) {
    ConvertOptions strict = options;
    strict.replace = false;
    ConvertResult first_held;
    bool held = false;
    for (const uint16_t code_page : CODE_PAGE_ORDER) {
        strict.code_page = code_page;
        const ConvertResult result = convert_text(text, size, strict, document, limit);
        // Other failures, such as invalid UTF-8, end the search.
        if (result.error != ConvertError::none && !lacks_a_glyph(result)) return {result};
        if (result.error != ConvertError::none) continue;
        if (result.mapped == 0 && result.look_alikes == 0) return {result, true};
        if (!held) first_held = result, held = true;
    }
    if (held) {
        strict.code_page = first_held.code_page;
        return {convert_text(text, size, strict, document, limit)};
    }

    // None holds it: the closest is the one that lacks the fewest of its
    // characters (with --strict, those without a glyph of their own).
    ConvertOptions replacing = options;
    // Replacement lets the pass finish, so missing characters are counted instead of refused.
    replacing.replace = true;
    replacing.strict = false;
    uint16_t closest = CODE_PAGE_ORDER[0];
    size_t fewest = SIZE_MAX;
    for (const uint16_t code_page : CODE_PAGE_ORDER) {
        replacing.code_page = code_page;
        const ConvertResult result = convert_text(text, size, replacing, document, limit);
        const size_t lacking = result.replaced + (options.strict ? result.mapped : 0);
        // On a tie the earlier page stays.
        if (result.error == ConvertError::none && lacking < fewest) {
            fewest = lacking;
            closest = code_page;
        }
    }
    // The caller's own options again: without replace this conversion fails, and that failure is
    // the result.
    ConvertOptions last = options;
    last.code_page = closest;
    CodePageChoice choice{convert_text(text, size, last, document, limit)};
    choice.missing = fewest == SIZE_MAX ? 0 : fewest;
    return choice;
}

}  // namespace selfdoc
