// The letters a code page has in both cases, for a find that ignores case:
// A to Z, and the code page's own pairs as a table. A code page other than
// 437 brings a table of its own pairs.
#pragma once

#include <stdint.h>

namespace selfdoc {

struct CasePair {
    uint8_t small;
    uint8_t capital;
};

// Code page 437: the accented letters that have both cases there.
inline constexpr CasePair CP437_CASE_PAIRS[] = {
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
};

// The small letter of a capital that has one; every other character as it
// is.
inline uint8_t small_letter(uint8_t character) {
    if (character >= 'A' && character <= 'Z') return static_cast<uint8_t>(character + ('a' - 'A'));
    for (const CasePair& pair : CP437_CASE_PAIRS)
        if (pair.capital == character) return pair.small;
    return character;
}

}  // namespace selfdoc
