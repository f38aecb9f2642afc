// Turning a text file into the document bytes of an image: lines in CR LF,
// characters of the document's code page, tabs expanded, rows of at most 80
// characters.
// Pure: bytes in, bytes or a located error out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc {

enum class InputEncoding : uint8_t { utf8, cp437, latin1 };

struct ConvertOptions {
    InputEncoding encoding = InputEncoding::utf8;
    bool replace = false;   // a character without a glyph becomes '?'
    bool strict = false;    // no nearest forms: typography without a glyph is refused
    unsigned tab_size = 8;  // 0 keeps a tab as the 09h glyph
    bool wrap = true;       // false: a line longer than a row is an error
    uint16_t code_page = 437;  // of the document; cp437 input is taken as its bytes
};

// The characters of one screen row.
constexpr size_t ROW_WIDTH = 80;
// A long line breaks at its last space within this many columns of the
// row's end; with no space there it is cut at the row's end.
constexpr size_t WRAP_REACH = 20;

enum class ConvertError : uint8_t {
    none,
    invalid_utf8,     // at line, column
    no_glyph,         // code_point at line, column has no glyph in the code page
    reserved_byte,    // code_point's glyph is the byte of a line end or the end mark
    end_mark_inside,  // a 1Ah before the end of the text, at line, column
    line_too_long,    // line holds `size` characters (no wrapping asked)
    too_large,        // the document is `size` bytes, more than `limit`
};

struct ConvertResult {
    ConvertError error = ConvertError::none;
    uint32_t line = 0;    // 1-based line of the input
    uint32_t column = 0;  // 1-based character of that line
    char32_t code_point = 0;
    size_t size = 0;
    size_t limit = 0;
    // Of a document made: its lines (rows), the characters written in their
    // nearest form, and those replaced.
    size_t lines = 0;
    size_t mapped = 0;
    size_t replaced = 0;
    // Of those in their nearest form, the ones stored as a look-alike glyph
    // (beta as the sharp s).
    size_t look_alikes = 0;
    uint16_t code_page = 437;  // the document's
};

// The glyphs that stand in, with --replace, for the three characters whose
// byte is a line end or the end mark, the same in every code page: the note
// U+266A (0Dh) as the double note 0Eh, the inverse circle U+25D9 (0Ah) as
// the inverse bullet 08h, the arrow right U+2192 (1Ah) as the pointer right
// 10h.
constexpr uint8_t SUBSTITUTE_FOR_CR = 0x0E;
constexpr uint8_t SUBSTITUTE_FOR_LF = 0x08;
constexpr uint8_t SUBSTITUTE_FOR_END_MARK = 0x10;

// The nearest form of a typographic character that has no glyph in code
// page 437 (curly quotes, dashes, spaces, the ellipsis, (c), TM...): one
// to three bytes, or null.
const char* nearest_form(char32_t code_point);

// The input bytes that can still give a document of at most `limit` bytes:
// a character takes at most four bytes of UTF-8 and gives at least one.
constexpr size_t input_bound(size_t limit) { return 4 * limit + 4; }

// Converts `size` bytes of text into `document` (replaced), the bytes that
// stand between doc_start and the closing 1Ah. Line ends LF, CR LF and CR
// become CR LF, a last line gets one, a 1Ah that ends the text is dropped, a
// UTF-8 byte order mark at the start is dropped, control characters other
// than tab, CR, LF and 1Ah stay as their glyphs. A character of UTF-8 or
// Latin-1 text is never stored as a tab, a line end or the end mark: the
// white circle becomes the byte 09h as it is, and the three whose byte would
// end a line or the document are refused (or substituted). At most `limit`
// bytes fit.
ConvertResult convert_text(const uint8_t* text, size_t size, const ConvertOptions& options,
                           std::vector<uint8_t>& document, size_t limit);

// The failure in a sentence, without its place (line and column are given
// apart).
std::string describe(const ConvertResult& result);

// Whether the result's line and column say where the failure lies.
bool has_line(const ConvertResult& result);
bool has_column(const ConvertResult& result);

}  // namespace selfdoc
