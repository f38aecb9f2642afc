// Turning a text file into the document bytes of an image: lines in CR LF,
// code page 437 characters, tabs expanded, rows of at most 80 characters.
// Pure: bytes in, bytes or a located error out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc {

enum class InputEncoding : uint8_t { utf8, cp437 };

struct ConvertOptions {
    InputEncoding encoding = InputEncoding::utf8;
    bool replace = false;   // a character without a glyph becomes '?'
    unsigned tab_size = 8;  // 0 keeps a tab as the 09h glyph
    bool wrap = true;       // false: a line longer than a row is an error
};

// The characters of one screen row.
constexpr size_t ROW_WIDTH = 80;
// A long line breaks at its last space within this many columns of the
// row's end; with no space there it is cut at the row's end.
constexpr size_t WRAP_REACH = 20;

enum class ConvertError : uint8_t {
    none,
    invalid_utf8,     // at line, column
    no_glyph,         // code_point at line, column has no code page 437 glyph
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
};

// Converts `size` bytes of text into `document` (replaced), the bytes that
// stand between doc_start and the closing 1Ah. Line ends LF, CR LF and CR
// become CR LF, a last line gets one, a 1Ah that ends the text is dropped, a
// UTF-8 byte order mark at the start is dropped, control characters other
// than tab, CR, LF and 1Ah stay as their glyphs. At most `limit` bytes fit.
ConvertResult convert_text(const uint8_t* text, size_t size, const ConvertOptions& options,
                           std::vector<uint8_t>& document, size_t limit);

// The failure in a sentence, without its place (line and column are given
// apart).
std::string describe(const ConvertResult& result);

// Whether the result's line and column say where the failure lies.
bool has_line(const ConvertResult& result);
bool has_column(const ConvertResult& result);

}  // namespace selfdoc
