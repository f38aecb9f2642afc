// The PC's code pages: the glyph of every byte value as a Unicode code point,
// and the way back. Every code page shares its lower half: 00h shows as a
// blank, 01h to 1Fh and 7Fh are the PC's picture glyphs (never control
// codes), 20h to 7Eh are ASCII. The upper half is each code page's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace selfdoc {

struct CodePage {
    uint16_t number;
    const char* languages;  // what it was made for, for messages and lists
    // The glyphs of 80h to FFh; 0 where the code page has no character (the
    // byte shows as a blank).
    const char16_t* high;
};

// The code pages a document can be in, by number.
constexpr size_t CODE_PAGE_COUNT = 9;
extern const CodePage* const CODE_PAGES[CODE_PAGE_COUNT];

// Code page 437, the PC's own and the default.
const CodePage& code_page_437();

// nullptr when there is no code page of that number here.
const CodePage* find_code_page(unsigned number);

// The code page of that number, or 437 for a number not known here.
const CodePage& code_page_or_437(unsigned number);

// The code page this program shows documents in. A viewer program carries
// one glyph table, behind the mark VIEWER_GLYPHS_MARK, which is 437's as
// built and into which the maker writes the code page of the document it
// puts behind the viewer; `selfdoc view` sets it from the image it opens.
const CodePage& shown_code_page();
void show_code_page(const CodePage& page);

// The viewer's glyph table as it lies in the program file: the mark, the
// code page's number (16-bit little-endian) and its upper half (128 UTF-16
// code units, little-endian).
constexpr char VIEWER_GLYPHS_MARK[8] = {'S', 'D', 'O', 'C', 'G', 'L', 'Y', 'F'};
constexpr size_t VIEWER_GLYPHS_SIZE = sizeof VIEWER_GLYPHS_MARK + 2 + 2 * 128;

// The character that `byte` shows as.
char32_t glyph_of(const CodePage& page, uint8_t byte);

// The byte that shows `code_point` exactly, if there is one. A character
// the code page has in its upper half and among the picture glyphs (850's
// pilcrow and section sign) takes the upper half's byte, which a printer set
// to that code page prints as the character.
bool exact_byte(const CodePage& page, char32_t code_point, uint8_t& byte);

// The character that stands for `code_point` where a code page lacks it: a
// look-alike its glyph is also used for (Greek beta drawn as the sharp s,
// the micro sign for mu, ...), or 0.
char32_t look_alike(char32_t code_point);

// The byte of `code_point` in `page`: its own glyph, else its look-alike's.
bool byte_of(const CodePage& page, char32_t code_point, uint8_t& byte);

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

// Document bytes of code page `page` as UTF-8 text with LF line ends: each
// character as its glyph, CR LF as LF, 00h as itself. Made again in that
// code page, the text gives the same bytes.
std::string document_as_utf8(const CodePage& page, const uint8_t* bytes, size_t count);

}  // namespace selfdoc
