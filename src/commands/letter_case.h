// The letters a code page has in both cases, for a find that ignores case:
// A to Z, and each code page's own pairs (Greek letters only in 869, Greek's;
// 437 and the pages like it use theirs as mathematical signs).
//
// A viewer carries the pairs of one code page, behind the mark
// CASE_PAIRS_MARK: 437's as built. The maker writes the pairs of the
// document's code page into the program file it makes; a viewer that loads
// an image itself (`selfdoc view`, the web page, the tests) takes them with
// use_case_pairs.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace selfdoc {

struct CasePair {
    uint8_t small;
    uint8_t capital;
};

// The most pairs a code page has (855's).
constexpr uint8_t CASE_PAIRS_MOST = 46;

// The pairs as they lie in a viewer program: the mark, their count and the
// pairs, small letter first; the slots past `count` are 0.
constexpr char CASE_PAIRS_MARK[8] = {'S', 'D', 'O', 'C', 'C', 'A', 'S', 'E'};
struct CasePairs {
    char mark[sizeof CASE_PAIRS_MARK];
    uint8_t count;
    CasePair pairs[CASE_PAIRS_MOST];
};

// The pairs of code page `code_page`; 437's for a number without pairs here.
CasePairs case_pairs_of(uint16_t code_page);

// Makes the pairs of `code_page` the viewer's.
void use_case_pairs(uint16_t code_page);

// Writes the pairs of `code_page` over the built ones in the viewer program
// `program` of `size` bytes; false where it has none.
bool write_case_pairs(uint8_t* program, size_t size, uint16_t code_page);

// The small letter of a capital that has one in the viewer's pairs; every
// other character as it is.
uint8_t small_letter(uint8_t character);

}  // namespace selfdoc
