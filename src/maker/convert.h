// Turning a text into the document bytes of an image: lines in CR LF, the
// characters of the document's code page, tabs expanded, rows of at most 80
// characters. Two steps: a character the code page lacks is first given its
// nearest form in Unicode (typography, look-alikes, Latin letters as their
// base letters), then every character is stored as the byte whose glyph it
// is. Pure: bytes in, bytes or the located problems out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace selfdoc {

// Unicode to the bytes of one code page, exactly: a character is stored only
// as the byte whose glyph it is.
class CodePageEncoder {
public:
    explicit CodePageEncoder(const CodePage& page) : page_(page) {}
    bool encode(char32_t code_point, uint8_t& byte) const { return exact_byte(page_, code_point, byte); }
    bool has(char32_t code_point) const {
        uint8_t byte = 0;
        return encode(code_point, byte);
    }
    const CodePage& page() const { return page_; }

private:
    const CodePage& page_;
};

enum class InputEncoding : uint8_t { utf8, cp437, latin1 };

struct ConvertOptions {
    InputEncoding encoding = InputEncoding::utf8;
    bool replace = false;   // a character without a glyph becomes '?'
    bool strict = false;    // nothing is written in another form: each such character is refused
    unsigned tab_size = 8;  // 0 keeps a tab as the 09h glyph
    bool wrap = true;       // false: a line longer than a row is an error
    uint16_t code_page = 437;  // of the document; cp437 input is taken as its bytes
};

// The characters of one screen row.
constexpr size_t ROW_WIDTH = 80;
// A long line breaks at its last space within this many columns of the
// row's end; with no space there it is cut at the row's end.
constexpr size_t WRAP_REACH = 20;
// The problems of a refused text that are listed one by one.
constexpr size_t PROBLEMS_LISTED = 20;

enum class ConvertError : uint8_t {
    none,
    invalid_utf8,     // at line, column; `binary` or `likely_encodings` say what the bytes are
    no_glyph,         // code_point at line, column has no glyph in the code page
    reserved_byte,    // code_point's glyph is the byte of a line end or the end mark
    end_mark_inside,  // a 1Ah before the end of the text, at line, column
    line_too_long,    // line holds `size` characters (no wrapping asked)
    too_large,        // the document is `size` bytes, more than `limit`
    other_form,       // --strict: code_point would be written in another form
    form_feed,        // --strict: a form feed would end the line
    overstrike,       // --strict: an overstrike would become its plain character
    escape_sequence,  // --strict: a terminal escape sequence would be removed
};

struct Problem {
    ConvertError error = ConvertError::none;
    uint32_t line = 0;    // 1-based line of the input
    uint32_t column = 0;  // 1-based character of that line; 0 for a whole line
    char32_t code_point = 0;
    size_t size = 0;  // a line too long: its characters
    uint8_t byte = 0;  // a reserved byte: the byte the character's glyph is
    char32_t form[3] = {};  // --strict: the form it would be written in
    uint8_t form_length = 0;
};

// A character written in another form, and how often.
struct ChangedCharacter {
    char32_t code_point = 0;
    char32_t form[3] = {};
    uint8_t form_length = 0;
    size_t count = 0;
};

struct ConvertResult {
    // The first problem (none when the document was made).
    ConvertError error = ConvertError::none;
    uint32_t line = 0;
    uint32_t column = 0;
    char32_t code_point = 0;
    size_t size = 0;
    size_t limit = 0;
    uint16_t code_page = 437;
    // Every problem of a refused text: the first PROBLEMS_LISTED, and how
    // many there were in all.
    std::vector<Problem> problems;
    size_t problem_count = 0;
    // Of text that is not UTF-8: whether it is binary data rather than text,
    // and else the encodings it likely is in, the likeliest first.
    bool binary = false;
    std::string likely_encodings;
    // Of a document made (its lines also of one too large): its lines
    // (rows), the characters written in
    // another form (each kind in the order met), those replaced, and the
    // control characters of printouts and terminals taken out.
    size_t lines = 0;
    size_t mapped = 0;
    // Of those, the ones stored as a look-alike glyph (beta as the sharp s).
    size_t look_alikes = 0;
    std::vector<ChangedCharacter> changes;
    size_t replaced = 0;
    size_t form_feeds = 0;
    size_t overstrikes = 0;
    size_t escape_sequences = 0;
};

// The glyphs that stand in, with --replace, for the three characters whose
// byte is a line end or the end mark: the note U+266A (0Dh) as the double
// note 0Eh, the inverse circle U+25D9 (0Ah) as the inverse bullet 08h, the
// arrow right U+2192 (1Ah) as the pointer right 10h. The PC's code pages
// share these low glyphs.
constexpr uint8_t SUBSTITUTE_FOR_CR = 0x0E;
constexpr uint8_t SUBSTITUTE_FOR_LF = 0x08;
constexpr uint8_t SUBSTITUTE_FOR_END_MARK = 0x10;

// The nearest form of a character the code page has no glyph for, in
// Unicode: one to three characters the encoder stores, or 0 when there is
// none. A look-alike of the code page (Greek beta as the sharp s, the micro
// sign for mu, ...), typography (curly quotes, dashes, spaces, the ellipsis,
// (c), TM...), a Latin letter as the letter its decomposition is built on
// (r for r with caron) or by the table of letters without one (o for o with
// stroke, l for l with stroke, ij, oe, th...), fullwidth forms as ASCII;
// and the arrow right, whose glyph's byte is the end mark, as ->. Greek,
// Cyrillic and other scripts' letters have none.
size_t nearest_form(char32_t code_point, const CodePageEncoder& encoder, char32_t form[3]);

// The table of Latin letters without a decomposition, and of ligatures:
// the letter and its ASCII form, or null.
const char* latin_letter_form(char32_t code_point);
// The typography table: the character and its ASCII form, or null.
const char* typography_form(char32_t code_point);

// The input bytes that can still give a document of at most `limit` bytes:
// a character takes at most four bytes of UTF-8 and gives at least one.
constexpr size_t input_bound(size_t limit) { return 4 * limit + 4; }

// Converts `size` bytes of text into `document` (replaced), the bytes that
// stand between doc_start and the closing 1Ah. Line ends LF, CR LF and CR
// become CR LF, a last line gets one, a 1Ah that ends the text is dropped, a
// UTF-8 byte order mark at the start is dropped. Of UTF-8 and Latin-1 text,
// a form feed ends its line (a line end right after it belongs to it), an
// overstrike (X BS X, _ BS X) becomes the plain character, a terminal escape
// sequence (ESC [ ... and ESC ] ...) is removed, and other control
// characters stay as their glyphs; a character is never stored as a tab, a
// line end or the end mark: the white circle becomes the byte 09h as it is,
// and the three whose byte would end a line or the document are refused (or
// substituted). Code page 437 input is taken byte for byte. At most `limit`
// bytes fit. All problems are found in one pass.
ConvertResult convert_text(const uint8_t* text, size_t size, const ConvertOptions& options,
                           std::vector<uint8_t>& document, size_t limit);

// A problem in a sentence, without its place (line and column are given
// apart).
std::string describe(const Problem& problem, uint16_t code_page = 437);
// The first problem of the result (for invalid UTF-8, with what the bytes
// look like).
std::string describe(const ConvertResult& result);

// Whether the result's line and column say where the failure lies.
bool has_line(const ConvertResult& result);
bool has_column(const ConvertResult& result);

// "U+0159 ř → r": a character written in another form, for make's message.
std::string describe_change(const ChangedCharacter& change);

}  // namespace selfdoc
