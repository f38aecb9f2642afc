// The letters a code page has in both cases, for a find that ignores case:
// A to Z, and each code page's own pairs as a table (Greek letters only in
// 869, Greek's; 437 and the pages like it use theirs as mathematical signs).
#pragma once

#include <stdint.h>

namespace selfdoc {

struct CasePair {
    uint8_t small;
    uint8_t capital;
};

// A code page's pairs: `count` of them from `first` on in one table.
struct CaseTable {
    uint16_t code_page;
    uint8_t first;
    uint8_t count;
};

// The pairs of code page `code_page`; 437's for a number without a table.
const CaseTable& case_table(uint16_t code_page);

// The small letter of a capital that has one; every other character as it
// is.
uint8_t small_letter(const CaseTable& table, uint8_t character);

}  // namespace selfdoc
