/*
 * Maps between bytes of code page 437 and Unicode code points, and between code points and UTF-8.
 * The glyph tables and the ASCII range give the way from byte to character; the way back searches
 * that same mapping, then a short list of look-alikes. The UTF-8 decoder and encoder know nothing
 * of the code page, and `document_as_utf8` joins the forward mapping to the encoder. Nothing is
 * kept between calls: the decoder's caller holds the position and passes it in again.
 */
#include "platform/cp437.h"

namespace selfdoc {

namespace {

// Indexed by the byte itself. Entry 0 is a space, so 00h and 20h share U+0020, and the way back
// gives 20h.
constexpr char16_t LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by the byte less 80h: E1h is entry 61h, the sharp s U+00DF.
constexpr char16_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Alias {
    char16_t code_point;
    uint8_t byte;
};

// One way only: these are tried after the exact search fails, so a Greek beta becomes E1h and
// reads back as the sharp s.
constexpr Alias ALIASES[] = {
    {0x03B2, 0xE1},  // Greek beta drawn as the sharp s
    {0x03BC, 0xE6},  // Greek mu as the micro sign
    {0x2126, 0xEA},  // ohm sign as omega
    {0x2211, 0xE4},  // n-ary sum as sigma
    {0x2205, 0xED},  // empty set as phi
    {0x2208, 0xEE},  // element of as epsilon
    {0x00F8, 0xED},  // o with stroke as phi
};

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
    if (byte < 0x20) return LOW[byte];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return 0x2302;
    return HIGH[byte - 0x80];
}

bool unicode_to_cp437(char32_t code_point, uint8_t& byte) {
    // 7Fh stays out of this range because it shows as U+2302; U+007F itself finds no byte.
    if (code_point >= 0x20 && code_point < 0x7F) {
        byte = static_cast<uint8_t>(code_point);
        return true;
    }
    // Control codes such as U+000A match nothing here, since the bytes below 20h map to pictures.
    // When the aliases fail too, `byte` keeps its old value.
    for (int value = 1; value < 256; ++value) {
        if (value >= 0x20 && value < 0x7F) continue;
        if (cp437_to_unicode(static_cast<uint8_t>(value)) == code_point) {
            byte = static_cast<uint8_t>(value);
            return true;
        }
    }
    for (const Alias& alias : ALIASES) {
        if (alias.code_point == code_point) {
            byte = alias.byte;
            return true;
        }
    }
    return false;
}

// `at` must be below `size`, as the lead byte is read unchecked. After `incomplete`, `at` has not
// moved, so the caller can add bytes and call again.
Utf8 decode_utf8(const uint8_t* text, size_t size, size_t& at, char32_t& code_point) {
    const uint8_t lead = text[at];
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code_point = lead;
        ++at;
        return Utf8::complete;
    } else if ((lead & 0xE0) == 0xC0) {
        // `least` is the smallest value that needs this length: C0h AFh gives 2Fh, below 80h, and
        // is refused as overlong.
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return Utf8::invalid;
    }
    for (size_t i = 1; i < length; ++i) {
        // Tested before each read, so a cut character such as E2h 82h at the end never reads past
        // `size`.
        if (at + i >= size) return Utf8::incomplete;
        const uint8_t next = text[at + i];
        if ((next & 0xC0) != 0x80) {
            // Stops at the offending byte without dropping it: after E2h 41h the next call reads
            // the 41h as a letter.
            at += i;
            return Utf8::invalid;
        }
        // Each following byte adds six bits: E2h 82h ACh goes 2h, 82h, 20ACh.
        value = value << 6 | (next & 0x3F);
    }
    // Moves before the range checks, so that a refused character is skipped whole.
    at += length;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return Utf8::invalid;
    code_point = value;
    return Utf8::complete;
}

// Writes no closing zero, so the caller must use the returned length. Surrogates and values past
// U+10FFFF are not checked for.
int encode_utf8(char32_t code_point, char out[4]) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        // U+2592 gives E2h 96h 92h.
        out[0] = static_cast<char>(0xE0 | (code_point >> 12));
        out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code_point >> 18));
    out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 4;
}

std::string document_as_utf8(const uint8_t* bytes, size_t count) {
    constexpr uint8_t CR = 0x0D;
    constexpr uint8_t LF = 0x0A;
    std::string text;
    text.reserve(count + count / 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        // A CR with no LF behind it falls through to its glyph, U+266A.
        if (byte == LF || (byte == CR && i + 1 < count && bytes[i + 1] == LF)) {
            text += '\n';
            if (byte == CR) ++i;
            continue;
        }
        // Must come before the glyph mapping, which would turn 00h into a space and lose its
        // difference from 20h.
        if (byte == 0) {
            text += '\0';
            continue;
        }
        char utf8[4];
        text.append(utf8, static_cast<size_t>(encode_utf8(cp437_to_unicode(byte), utf8)));
    }
    return text;
}

}  // namespace selfdoc
