// The letters a code page has in both cases, for a find that ignores case:
// A to Z in every code page, and each code page's own pairs as a table.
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

struct CasePairs {
    const CasePair* begin = nullptr;
    const CasePair* end = nullptr;
};

// The pairs of a code page beyond A to Z: code page 437's, which code page
// 850 has at the same places too (its other pairs have no table yet); none
// yet for the others, whose bytes above 7Fh are other letters.
constexpr CasePairs case_pairs_of(uint16_t code_page) {
    if (code_page == 437 || code_page == 850)
        return {CP437_CASE_PAIRS, CP437_CASE_PAIRS + sizeof CP437_CASE_PAIRS / sizeof *CP437_CASE_PAIRS};
    return {};
}

// The small letter of a capital that has one; every other character as it
// is.
inline uint8_t small_letter(uint8_t character, const CasePairs& pairs) {
    if (character >= 'A' && character <= 'Z') return static_cast<uint8_t>(character + ('a' - 'A'));
    for (const CasePair* pair = pairs.begin; pair != pairs.end; ++pair)
        if (pair->capital == character) return pair->small;
    return character;
}

}  // namespace selfdoc
