// Code page 437: the glyph of every byte value as a Unicode code point, and
// the way back. 00h shows as a blank; 01h to 1Fh and 7Fh are the PC's
// picture glyphs, never control codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace selfdoc {

char32_t cp437_to_unicode(uint8_t byte);

// The byte whose glyph is `code_point`, if there is one. A few look-alikes
// map too (Greek beta to the sharp s, micro to mu, and so on).
bool unicode_to_cp437(char32_t code_point, uint8_t& byte);

enum class Utf8 {
    complete,    // a whole character: `at` moved past it
    incomplete,  // the bytes up to `size` begin a character
    invalid,     // not UTF-8: `at` moved past the bytes to drop (at least one)
};

// Reads the UTF-8 character at text[at] (overlong forms, surrogates and
// values past U+10FFFF are invalid).
Utf8 decode_utf8(const uint8_t* text, size_t size, size_t& at, char32_t& code_point);

// Appends the UTF-8 form of `code_point` to `out`; returns the bytes written
// (1 to 4).
int encode_utf8(char32_t code_point, char out[4]);

// Document bytes as UTF-8 text with LF line ends: each character as its
// glyph, CR LF as LF, 00h as itself. Made again, the text gives the same
// bytes.
std::string document_as_utf8(const uint8_t* bytes, size_t count);

}  // namespace selfdoc
