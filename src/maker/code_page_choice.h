// Choosing the code page of a document from its text: the first of the PC's
// code pages, in the order of how widely they were used, that holds every
// character exactly; else the first that holds it once the nearest forms
// are applied; else none, with the one that came closest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "maker/convert.h"

namespace selfdoc {

// The order in which the code pages are tried.
constexpr uint16_t CODE_PAGE_ORDER[] = {437, 850, 852, 866, 869, 865, 860, 863, 855};

struct CodePageChoice {
    // The conversion in the code page chosen (its code_page), or, when none
    // holds the text, the failure in the closest one.
    ConvertResult result;
    bool exact = false;  // the text's every character is the code page's own
    // When none holds it: how many characters the closest one lacks.
    size_t missing = 0;
};

// Converts `text` as convert_text does in the code page chosen (options'
// code_page is not read). With `options.replace`, a text that no code page
// holds is made in the closest one, its missing characters replaced.
CodePageChoice choose_code_page(const uint8_t* text, size_t size, const ConvertOptions& options,
                                std::vector<uint8_t>& document, size_t limit);

}  // namespace selfdoc
