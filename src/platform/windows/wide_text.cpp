/*
 * Builds and compares paths in buffers the caller owns. The other appending helpers and copy all
 * end in append, which checks the room before it writes, so a path is extended whole or not at
 * all.
 */
#include "platform/windows/wide_text.h"

namespace selfdoc::wide {

size_t length(const char16_t* text) {
    size_t count = 0;
    while (text[count] != 0) ++count;
    return count;
}

bool append(char16_t* to, const char16_t* text) {
    const size_t start = length(to);
    const size_t added = length(text);
    // The equal case is refused because the NUL needs a unit: 1000 + 23 fits in 1024, 1000 + 24
    // does not.
    if (start + added >= PATH_SIZE) return false;
    for (size_t i = 0; i <= added; ++i) to[start + i] = text[i];
    return true;
}

bool append_ascii(char16_t* to, const char* text) {
    char16_t wide[64];
    size_t i = 0;
    // Without the cast a char above 7Fh could be sign-extended into a wrong unit.
    for (; text[i] != 0 && i < 63; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    wide[i] = 0;
    return append(to, wide);
}

bool append_hex(char16_t* to, uint32_t value) {
    char digits[9];
    // Digits are filled from the right, so 1A2Bh gives "00001a2b".
    for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 15];
    digits[8] = 0;
    return append_ascii(to, digits);
}

bool copy(char16_t* to, const char16_t* text) {
    // Emptying the buffer first lets append treat it as a path of length 0.
    to[0] = 0;
    return append(to, text);
}

bool same_name(const char16_t* a, const char16_t* b) {
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
        if (*a == 0) return true;
    }
}

const char16_t* base_name(const char16_t* path) {
    const char16_t* base = path;
    for (const char16_t* at = path; *at != 0; ++at)
        if (*at == u'\\' || *at == u'/' || *at == u':') base = at + 1;
    return base;
}

}  // namespace selfdoc::wide
