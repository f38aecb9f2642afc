/*
 * Turns text into the bytes of a document in one PC code page, each row ended by CR and LF. A
 * Converter makes a single pass: run reads the characters, store turns them into page bytes on the
 * current line, and end_line hands that line to wrap_line, which cuts it into rows for the
 * DocumentWriter. Characters the page cannot show go through nearest_form, then to replacement or
 * refusal. Problems are collected while reading goes on, and a single one empties the document at
 * the end. The describe functions word the outcome for the user.
 */
#include "maker/convert.h"

#include <cstdio>

#include "image/document_image.h"
#include "maker/input_text.h"
#include "platform/code_page.h"

namespace selfdoc {

namespace {

constexpr char32_t TAB = 0x09;
constexpr char32_t BACKSPACE = 0x08;
constexpr char32_t FORM_FEED = 0x0C;
constexpr char32_t ESCAPE = 0x1B;
constexpr char32_t BELL = 0x07;
constexpr char32_t ARROW_RIGHT = 0x2192;
constexpr uint8_t SPACE = 0x20;

// Collects the rows of the document and keeps the count of its bytes even
// past the limit, so a document too large can say how large it is.
class DocumentWriter {
public:
    DocumentWriter(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) {}

    void row(const uint8_t* bytes, size_t count) {
        ++rows_;
        // The two extra bytes are the row's CR and LF. The total never falls, so after the first
        // row that does not fit nothing more is stored. With a limit of 100, rows of 60 and 50
        // characters bring it to 62 and then 114: only the first is kept, and 114 is the size
        // reported.
        total_ += count + 2;
        if (total_ > limit_) return;
        out_.insert(out_.end(), bytes, bytes + count);
        out_.push_back(CR);
        out_.push_back(LF);
    }

    size_t total() const { return total_; }
    size_t rows() const { return rows_; }

private:
    std::vector<uint8_t>& out_;
    size_t limit_;
    size_t total_ = 0;
    size_t rows_ = 0;
};

// Writes one input line as rows of at most ROW_WIDTH characters.
void wrap_line(const std::vector<uint8_t>& line, DocumentWriter& writer) {
    // An empty line skips the loop and still gives one empty row. If ROW_WIDTH were 10 and
    // WRAP_REACH 4, "one two three four" would break at the space at index 7, giving "one two" and
    // "three four".
    size_t start = 0;
    // More than ROW_WIDTH characters remain, so reading line[cut] below stays inside the line.
    while (line.size() - start > ROW_WIDTH) {
        // A space at ROW_WIDTH itself breaks the row right at its end.
        size_t cut = start + ROW_WIDTH;
        size_t space = cut;
        while (space > start + ROW_WIDTH - WRAP_REACH && line[space] != SPACE) --space;
        // Without a space in reach the word is cut at the full width and the next row goes on with
        // the very next character, so nothing is lost.
        size_t next = cut;
        if (line[space] == SPACE) {
            // The spaces on both sides of the break are dropped: the row does not end with them
            // and the next one does not begin with them.
            cut = space;
            while (cut > start && line[cut - 1] == SPACE) --cut;
            next = space;
            while (next < line.size() && line[next] == SPACE) ++next;
        }
        writer.row(line.data() + start, cut - start);
        start = next;
        // Only spaces followed the break; going on would add an empty row.
        if (start == line.size()) return;
    }
    writer.row(line.data() + start, line.size() - start);
}

struct AsciiForm {
    char32_t code_point;
    // At most three characters: copy_ascii cuts a longer form, and its callers' buffers hold no
    // more.
    const char* form;
};

// Typography of real texts that the PC's code pages lack, by code point.
constexpr AsciiForm TYPOGRAPHY[] = {
    {0x00A6, "|"},   {0x00A8, "\""},  {0x00A9, "(c)"}, {0x00AD, "-"},   {0x00AE, "(R)"},
    {0x00AF, "-"},   {0x00B4, "'"},   {0x00B8, ","},   {0x00B9, "1"},   {0x00B3, "3"},
    {0x00BE, "3/4"}, {0x00D7, "x"},   {0x02B9, "'"},   {0x02BA, "\""},  {0x02BC, "'"},
    {0x02C6, "^"},   {0x02C8, "'"},   {0x02DC, "~"},   {0x2002, " "},   {0x2003, " "},
    {0x2004, " "},   {0x2005, " "},   {0x2006, " "},   {0x2007, " "},   {0x2008, " "},
    {0x2009, " "},   {0x200A, " "},   {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},
    {0x2013, "-"},   {0x2014, "--"},  {0x2015, "--"},  {0x2018, "'"},   {0x2019, "'"},
    {0x201A, ","},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},
    {0x201F, "\""},  {0x2020, "+"},   {0x2021, "++"},  {0x2023, ">"},   {0x2024, "."},
    {0x2026, "..."}, {0x202F, " "},   {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},
    {0x203A, ">"},   {0x2043, "-"},   {0x2044, "/"},   {0x2122, "TM"},  {0x2212, "-"},
    {0x25E6, "o"},
};

// Latin letters without a decomposition, and ligatures: the plain letters
// they are written with.
constexpr AsciiForm LATIN_LETTERS[] = {
    {0x00C6, "AE"}, {0x00D0, "D"},  {0x00D8, "O"},  {0x00DE, "Th"}, {0x00DF, "ss"},
    {0x00E6, "ae"}, {0x00F0, "d"},  {0x00F8, "o"},  {0x00FE, "th"}, {0x0110, "D"},
    {0x0111, "d"},  {0x0126, "H"},  {0x0127, "h"},  {0x0131, "i"},  {0x0132, "IJ"},
    {0x0133, "ij"}, {0x0138, "q"},  {0x013F, "L"},  {0x0140, "l"},  {0x0141, "L"},  {0x0142, "l"},
    {0x0149, "'n"}, {0x014A, "N"},  {0x014B, "n"},  {0x0152, "OE"}, {0x0153, "oe"},
    {0x0166, "T"},  {0x0167, "t"},  {0x017F, "s"},  {0x0180, "b"},  {0x0192, "f"},
    {0x0197, "I"},  {0x019A, "l"},  {0x01B5, "Z"},  {0x01B6, "z"},  {0x01C4, "DZ"},
    {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"}, {0x01C8, "Lj"}, {0x01C9, "lj"},
    {0x01CA, "NJ"}, {0x01CB, "Nj"}, {0x01CC, "nj"}, {0x01E4, "G"},  {0x01E5, "g"},
    {0x01F1, "DZ"}, {0x01F2, "Dz"}, {0x01F3, "dz"}, {0x0237, "j"},  {0x023A, "A"},
    {0x023B, "C"},  {0x023C, "c"},  {0x023D, "L"},  {0x023E, "T"},  {0x0243, "B"},
    {0x0246, "E"},  {0x0247, "e"},  {0x0248, "J"},  {0x0249, "j"},  {0x024C, "R"},
    {0x024D, "r"},  {0x024E, "Y"},  {0x024F, "y"},  {0x1E9E, "SS"}, {0xFB00, "ff"},
    {0xFB01, "fi"}, {0xFB02, "fl"}, {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB06, "st"},
};

struct Decomposition {
    char16_t code_point;
    // May be looked up in turn, which is how nearest_form goes down from a letter with two marks
    // to one with a single mark.
    char16_t base;
};

// Latin letters with a canonical decomposition and the letter it begins
// with, in the order of their code points.
constexpr Decomposition LATIN_DECOMPOSITIONS[] = {
#include "maker/latin_letters.inc"
};

// Characters the PC's code pages show with the glyph of another: stored as
// that glyph's character, and counted so.
struct LookAlike {
    char32_t code_point;
    char32_t as;
};
// The micro sign and mu stand here in both directions. That cannot loop, because nearest_form
// applies one entry once, and only when the code page has the character in `as`.
constexpr LookAlike LOOK_ALIKES[] = {
    {0x03B2, 0x00DF},  // Greek beta as the sharp s
    {0x03BC, 0x00B5},  // Greek mu as the micro sign
    {0x2126, 0x03A9},  // the ohm sign as omega
    {0x2211, 0x03A3},  // the n-ary sum as sigma
    {0x2205, 0x03C6},  // the empty set as phi
    {0x2208, 0x03B5},  // element of as epsilon
    {0x00B5, 0x03BC},  // the micro sign as mu, where mu is the code page's
};

bool is_look_alike(char32_t code_point) {
    for (const LookAlike& alike : LOOK_ALIKES)
        if (alike.code_point == code_point) return true;
    return false;
}

// Searches from the front, so the tables need no order; in TYPOGRAPHY, U+00B9 stands before
// U+00B3. Null means the table has no form for the character.
const char* ascii_form(const AsciiForm* table, size_t count, char32_t code_point) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].code_point == code_point) return table[i].form;
    return nullptr;
}

// A binary search for the first entry not below the code point, so the table must stay sorted. The
// result 0 means no decomposition and ends the loop in nearest_form.
char32_t decomposition_base(char32_t code_point) {
    size_t low = 0, high = sizeof LATIN_DECOMPOSITIONS / sizeof LATIN_DECOMPOSITIONS[0];
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (LATIN_DECOMPOSITIONS[middle].code_point < code_point)
            low = middle + 1;
        else
            high = middle;
    }
    // For a code point above the whole table `low` is the table's size, and must not be used as an
    // index.
    if (low < sizeof LATIN_DECOMPOSITIONS / sizeof LATIN_DECOMPOSITIONS[0] &&
        LATIN_DECOMPOSITIONS[low].code_point == code_point)
        return LATIN_DECOMPOSITIONS[low].base;
    return 0;
}

// Writes no terminator; the length returned is the only sign of where the form ends.
size_t copy_ascii(const char* text, char32_t form[3]) {
    size_t length = 0;
    while (text[length] != 0 && length < 3) {
        form[length] = static_cast<unsigned char>(text[length]);
        ++length;
    }
    return length;
}

}  // namespace

// Null also for accented letters such as U+00E9, which nearest_form reaches through their base
// letter instead.
const char* latin_letter_form(char32_t code_point) {
    return ascii_form(LATIN_LETTERS, sizeof LATIN_LETTERS / sizeof LATIN_LETTERS[0], code_point);
}

const char* typography_form(char32_t code_point) {
    return ascii_form(TYPOGRAPHY, sizeof TYPOGRAPHY / sizeof TYPOGRAPHY[0], code_point);
}

// Gives the number of characters written to `form`, 1 to 3, or 0 when there is no form and `form`
// is left untouched. The order matters: a look-alike the code page has comes before typography,
// and a letter that keeps some of its marks comes before its plain form. Only the form is chosen
// here; the caller decides whether it may be used and encodes it.
size_t nearest_form(char32_t code_point, const CodePageEncoder& encoder, char32_t form[3]) {
    // The arrow right's glyph is the end mark's byte in every PC code page.
    if (code_point == ARROW_RIGHT) return copy_ascii("->", form);
    for (const LookAlike& alike : LOOK_ALIKES) {
        if (alike.code_point == code_point && encoder.has(alike.as)) {
            form[0] = alike.as;
            return 1;
        }
    }
    if (const char* typography = typography_form(code_point)) return copy_ascii(typography, form);
    // A Latin letter: the first letter it is built on that the code page
    // has, else that letter's plain form.
    for (char32_t letter = code_point; letter != 0; letter = decomposition_base(letter)) {
        // The character itself is passed over: the caller asks only when it has no glyph or one
        // whose byte cannot be stored.
        if (letter != code_point && encoder.has(letter)) {
            form[0] = letter;
            return 1;
        }
        if (const char* plain = latin_letter_form(letter)) {
            // The plain form of a letter built on one the code page has (o
            // with stroke and acute: o with stroke, else o).
            return copy_ascii(plain, form);
        }
    }
    // Fullwidth ASCII.
    if (code_point >= 0xFF01 && code_point <= 0xFF5E) {
        // Both ranges run in the same order, so fullwidth A, U+FF21, gives 20h + 21h = 41h.
        form[0] = code_point - 0xFF01 + 0x21;
        return 1;
    }
    if (code_point == 0x3000) {  // the ideographic space
        form[0] = ' ';
        return 1;
    }
    return 0;
}

namespace {

// One pass over the text: reads its characters, builds each line and
// records what it changed and what it refused.
class Converter {
public:
    // Keeps references to the options and the document, so both must outlive the converter. The
    // writer appends to the same vector that run empties at its start and on failure.
    Converter(const uint8_t* text, size_t size, const ConvertOptions& options,
              std::vector<uint8_t>& document, size_t limit)
        : text_(text),
          size_(size),
          options_(options),
          encoder_(code_page_or_437(options.code_page)),
          writer_(document, limit),
          document_(document),
          limit_(limit) {
        // Taken from the encoder and not from the options, so that the result names the page
        // really used.
        result_.code_page = encoder_.page().number;
    }

    ConvertResult run();

private:
    // Such input is in the document's own form already: apart from tabs, line ends and the end
    // mark, its bytes are copied with no mapping and no handling of form feeds, escapes or
    // overstrikes.
    bool raw() const { return options_.encoding == InputEncoding::cp437; }

    // The character at `at`, without moving; false at the end or at bytes
    // that are not UTF-8.
    bool peek(size_t at, char32_t& code_point, size_t& next) const {
        // In run the position is known to lie before the end, so there a false can only mean bad
        // UTF-8.
        if (at >= size_) return false;
        if (options_.encoding != InputEncoding::utf8) {
            code_point = text_[at];
            next = at + 1;
            return true;
        }
        next = at;
        return decode_utf8(text_, size_, next, code_point) == Utf8::complete;
    }

    // Counts each problem but lists only the first PROBLEMS_LISTED, and returns null for the
    // others, so callers must test the pointer before adding details. It points into the vector
    // and holds only until the next problem is added.
    Problem* problem(ConvertError error, char32_t code_point = 0, size_t size = 0) {
        if (result_.problem_count++ >= PROBLEMS_LISTED) return nullptr;
        Problem found;
        found.error = error;
        found.line = line_number_;
        // Column 0 marks a problem of the whole line; has_column then tells the caller to leave
        // the column out.
        found.column = error == ConvertError::line_too_long ? 0 : column_;
        found.code_point = code_point;
        found.size = size;
        result_.problems.push_back(found);
        return &result_.problems.back();
    }

    void end_line() {
        if (!options_.wrap && line_.size() > ROW_WIDTH)
            problem(ConvertError::line_too_long, 0, line_.size());
        // A line refused as too long is wrapped all the same; run empties the document afterwards.
        wrap_line(line_, writer_);
        line_.clear();
        ++line_number_;
        column_ = 0;
        line_open_ = false;
        last_start_ = NONE;
    }

    // Passes over a line end at `at_`, if there is one.
    bool take_line_end() {
        if (at_ >= size_ || (text_[at_] != CR && text_[at_] != LF)) return false;
        // CR LF, a lone CR and a lone LF each count as one line end, so "a", CR LF, LF, "b" makes
        // three lines, the middle one empty.
        at_ += (text_[at_] == CR && at_ + 1 < size_ && text_[at_ + 1] == LF) ? 2 : 1;
        return true;
    }

    // The length in characters of the escape sequence at `at_` (its ESC
    // read), or 0 when none stands there: ESC [ parameters and a final
    // character, or ESC ] printable text up to BEL or ESC \.
    size_t escape_sequence(size_t& end) const;

    void record_change(char32_t code_point, const char32_t* form, size_t length);
    void store(char32_t code_point);
    // Takes a byte as it is; encoding and the check for reserved bytes come before it.
    void put_byte(uint8_t byte) { line_.push_back(byte); }

    static constexpr size_t NONE = static_cast<size_t>(-1);

    const uint8_t* text_;
    // Lowered by one in run when the text ends with an end mark.
    size_t size_;
    const ConvertOptions& options_;
    CodePageEncoder encoder_;
    DocumentWriter writer_;
    std::vector<uint8_t>& document_;
    size_t limit_;
    ConvertResult result_;

    size_t at_ = 0;
    // The current line in code page bytes, not yet wrapped. One byte is one screen column, which
    // lets the tab stops be reckoned from its size.
    std::vector<uint8_t> line_;
    uint32_t line_number_ = 1;
    uint32_t column_ = 0;  // of the input character last read
    // True once a character of the line has been read, even if it left no byte. It tells a last
    // line without a line end, which still needs its row, from a text that ended with one.
    bool line_open_ = false;
    // The bytes of the character last stored on this line, for an
    // overstrike; NONE after a tab or at the line's start.
    size_t last_start_ = NONE;
    // The character as read, not the form it was stored as; it has meaning only while last_start_
    // is not NONE.
    char32_t last_code_point_ = 0;
};

// Looks ahead without moving at_, so a failed match leaves the ESC to be stored as an ordinary
// control character. `end` is set only on success. For ESC [ 3 1 m the result is 4, since the ESC
// is not counted, and `end` lies just after the m.
size_t Converter::escape_sequence(size_t& end) const {
    char32_t code_point = 0;
    size_t next = 0;
    if (!peek(at_, code_point, next) || (code_point != '[' && code_point != ']')) return 0;
    const bool control = code_point == '[';
    size_t characters = 1;
    size_t at = next;
    while (peek(at, code_point, next)) {
        ++characters;
        at = next;
        // A sequence never runs over a line end; otherwise removing it would join two lines.
        if (code_point == CR || code_point == LF) return 0;
        if (control) {
            if (code_point >= 0x40 && code_point <= 0x7E) {
                end = at;
                return characters;
            }
            // Anything but a parameter or intermediate character before the final one means that
            // this is no sequence.
            if (code_point < 0x20 || code_point > 0x3F) return 0;
        } else {
            // Its text is printable; any other control character ends the
            // line's text as it would without the sequence.
            if (code_point < 0x20 && code_point != BELL && code_point != ESCAPE) return 0;
            if (code_point == BELL) {
                end = at;
                return characters;
            }
            if (code_point == ESCAPE) {
                // This ESC was counted at the top of the loop, and the backslash is the one added
                // to the result.
                if (!peek(at, code_point, next) || code_point != '\\') return 0;
                end = next;
                return characters + 1;
            }
        }
    }
    // The text ended, or bad UTF-8 came, before the sequence was complete.
    return 0;
}

// Adds to the total and to the entry of this character, one entry for each distinct code point.
// The form is kept from the first time: the code page is fixed during a pass, so later ones have
// the same form.
void Converter::record_change(char32_t code_point, const char32_t* form, size_t length) {
    ++result_.mapped;
    for (ChangedCharacter& change : result_.changes) {
        if (change.code_point == code_point) {
            ++change.count;
            return;
        }
    }
    ChangedCharacter change;
    change.code_point = code_point;
    for (size_t i = 0; i < length; ++i) change.form[i] = form[i];
    change.form_length = static_cast<uint8_t>(length);
    change.count = 1;
    result_.changes.push_back(change);
}

// Stores one character of UTF-8 or Latin-1 text on the line.
void Converter::store(char32_t code_point) {
    // Noted before anything is written, so that an overstrike can cut the line back to here,
    // however many bytes the character's form takes.
    last_start_ = line_.size();
    last_code_point_ = code_point;
    if (code_point == TAB && options_.tab_size > 0) {
        // Writes at least one space, then goes on to the next multiple of tab_size. With stops
        // every 8, a tab at column 3 gives five spaces and one at column 8 gives eight.
        do put_byte(SPACE);
        while (line_.size() % options_.tab_size != 0);
        last_start_ = NONE;
        return;
    }
    // Control characters bypass the encoder and keep their value, a tab too when tab_size is 0. CR
    // and LF do not come here, as run takes them as line ends first.
    if (code_point < 0x20 || code_point == 0x7F) {
        if (code_point == DOC_END_MARK)
            problem(ConvertError::end_mark_inside);
        else
            put_byte(static_cast<uint8_t>(code_point));
        return;
    }
    uint8_t glyph = 0;
    if (encoder_.encode(code_point, glyph)) {
        // A glyph on one of these bytes would be read back as a line end or as the end of the
        // document. The eighth note, U+266A, has byte 0Dh in code page 437 and so cannot be stored
        // as it is.
        if (glyph == CR || glyph == LF || glyph == DOC_END_MARK) {
            // A glyph that cannot be stored may have a nearest form (the
            // arrow right: ->).
            char32_t form[3];
            const size_t length = nearest_form(code_point, encoder_, form);
            // A readable form is preferred to a substitute glyph, even when replacement is on;
            // strict mode rules the form out.
            if (length > 0 && !options_.strict) {
                record_change(code_point, form, length);
                for (size_t i = 0; i < length; ++i) {
                    // The result of encode is not tested, so the byte starts with a value of its
                    // own.
                    uint8_t byte = '?';
                    encoder_.encode(form[i], byte);
                    put_byte(byte);
                }
                return;
            }
            if (!options_.replace) {
                if (Problem* refused = problem(ConvertError::reserved_byte, code_point)) {
                    refused->byte = glyph;
                    // The form is passed on so that the message can say what would be written
                    // without strict mode.
                    for (size_t i = 0; i < length; ++i) refused->form[i] = form[i];
                    refused->form_length = static_cast<uint8_t>(length);
                }
                return;
            }
            glyph = glyph == CR   ? SUBSTITUTE_FOR_CR
                    : glyph == LF ? SUBSTITUTE_FOR_LF
                                  : SUBSTITUTE_FOR_END_MARK;
            ++result_.replaced;
        }
        put_byte(glyph);
        return;
    }
    char32_t form[3];
    const size_t length = nearest_form(code_point, encoder_, form);
    if (length > 0 && !options_.strict) {
        record_change(code_point, form, length);
        // Counted in addition to `mapped`, not instead of it.
        if (is_look_alike(code_point)) ++result_.look_alikes;
        for (size_t i = 0; i < length; ++i) {
            uint8_t byte = '?';
            encoder_.encode(form[i], byte);
            put_byte(byte);
        }
        return;
    }
    // Reached without a nearest form, or in strict mode, where even a character with a known form
    // becomes a question mark.
    if (options_.replace) {
        put_byte('?');
        ++result_.replaced;
        return;
    }
    Problem* refused =
        problem(length > 0 ? ConvertError::other_form : ConvertError::no_glyph, code_point);
    if (refused != nullptr) {
        for (size_t i = 0; i < length; ++i) refused->form[i] = form[i];
        refused->form_length = static_cast<uint8_t>(length);
    }
}

ConvertResult Converter::run() {
    document_.clear();
    // The UTF-8 byte order mark is not part of the text: it is neither stored nor counted as a
    // column.
    if (options_.encoding == InputEncoding::utf8 && size_ >= 3 && text_[0] == 0xEF &&
        text_[1] == 0xBB && text_[2] == 0xBF)
        at_ = 3;
    // One closing 1Ah is accepted as the end of the text. Of two, the first stays inside and is
    // reported.
    if (size_ > at_ && text_[size_ - 1] == DOC_END_MARK) --size_;

    while (at_ < size_) {
        if (take_line_end()) {
            end_line();
            continue;
        }
        ++column_;
        line_open_ = true;
        if (raw()) {
            const uint8_t byte = text_[at_++];
            // The byte is put on the line below nevertheless, which does no harm since the problem
            // empties the document.
            if (byte == DOC_END_MARK) problem(ConvertError::end_mark_inside);
            if (byte == TAB && options_.tab_size > 0) {
                do put_byte(SPACE);
                while (line_.size() % options_.tab_size != 0);
            } else {
                put_byte(byte);
            }
            continue;
        }

        char32_t code_point = 0;
        size_t next = 0;
        if (!peek(at_, code_point, next)) {
            // The encoding is wrong, not a character: the rest is not read.
            Problem bad;
            bad.error = ConvertError::invalid_utf8;
            bad.line = line_number_;
            bad.column = column_;
            // Put first, ahead of problems found earlier, because run reports the front one as the
            // error. If the list was full, its last entry gives way.
            result_.problems.insert(result_.problems.begin(), bad);
            if (result_.problems.size() > PROBLEMS_LISTED) result_.problems.pop_back();
            ++result_.problem_count;
            // Judges the whole text and not just the place of the failure.
            const ByteGuess guess = guess_bytes(text_, size_);
            result_.binary = guess.binary;
            result_.likely_encodings = guess.likely_encodings;
            break;
        }
        at_ = next;

        if (code_point == FORM_FEED) {
            // A page break: it ends the line, with the line end after it.
            if (options_.strict) {
                problem(ConvertError::form_feed);
                continue;
            }
            ++result_.form_feeds;
            // A line end right after the form feed belongs to it; taken separately, it would add
            // an empty row.
            take_line_end();
            end_line();
            continue;
        }
        if (code_point == ESCAPE) {
            size_t end = 0;
            const size_t characters = escape_sequence(end);
            if (characters > 0) {
                if (options_.strict) problem(ConvertError::escape_sequence);
                ++result_.escape_sequences;
                // The ESC was counted when it was read. Counting the rest too keeps later columns
                // true to the input, although the sequence leaves nothing on the line.
                column_ += static_cast<uint32_t>(characters);
                at_ = end;
                continue;
            }
        }
        if (code_point == BACKSPACE && last_start_ != NONE) {
            // X BS X is X struck twice (bold), _ BS X and X BS _ an
            // underlined X; any other X BS Y shows Y, as on paper the
            // last one printed.
            char32_t over = 0;
            // At the end of the text, or before a control character, the backspace is no
            // overstrike and is stored as a control byte.
            if (peek(at_, over, next) && over >= 0x20 && over != 0x7F) {
                if (options_.strict) {
                    problem(ConvertError::overstrike);
                    // The second character is still unread, and the next round takes it as an
                    // ordinary one.
                    continue;
                }
                ++result_.overstrikes;
                ++column_;
                at_ = next;
                // The stored character stays and last_start_ still points to it, so a third strike
                // of the same character folds in as well.
                if (over == last_code_point_ || over == '_') continue;
                // For _ BS A the line is cut back to before the underscore and A is stored in its
                // place. A character stored as several bytes, such as a long dash as "--", goes as
                // a whole.
                line_.resize(last_start_);
                store(over);
                continue;
            }
        }
        store(code_point);
    }
    // After invalid UTF-8 this also closes the line that was being read.
    if (line_open_) end_line();

    if (result_.problem_count > 0) {
        document_.clear();
        // The front problem is copied into the result's own fields, so a caller can report the
        // place without going through the list.
        const Problem& first = result_.problems.front();
        result_.error = first.error;
        result_.line = first.line;
        result_.column = first.column;
        result_.code_point = first.code_point;
        result_.size = first.size;
        return result_;
    }
    // Checked only when there are no problems, as the size of a refused text would mean little.
    // The writer has counted beyond the limit, so the size given is the full one.
    if (writer_.total() > limit_) {
        document_.clear();
        result_.error = ConvertError::too_large;
        result_.size = writer_.total();
        result_.limit = limit_;
        result_.lines = writer_.rows();
        return result_;
    }
    result_.size = document_.size();
    result_.limit = limit_;
    result_.lines = writer_.rows();
    return result_;
}

}  // namespace

// Empties `document` before writing, and a failure leaves it empty. Each call has its own
// Converter, so nothing carries over between calls.
ConvertResult convert_text(const uint8_t* text, size_t size, const ConvertOptions& options,
                           std::vector<uint8_t>& document, size_t limit) {
    Converter converter(text, size, options, document, limit);
    return converter.run();
}

namespace {

// The character itself for a message, when a terminal shows it as a
// character: controls, format characters and bidirectional marks are left
// out.
std::string utf8_of(char32_t code_point) {
    // ASCII falls under the first range too, so for it the message shows the number alone.
    const bool invisible = code_point < 0xA0 || code_point == 0xAD ||
                           (code_point >= 0x2000 && code_point <= 0x200F) ||
                           (code_point >= 0x2028 && code_point <= 0x202F) ||
                           (code_point >= 0x2060 && code_point <= 0x206F) || code_point == 0xFEFF ||
                           (code_point >= 0xFFF0 && code_point <= 0xFFFF) ||
                           code_point >= 0xE0000;
    if (invisible) return {};
    char bytes[4];
    // The space belongs to the result, so a format such as "%shas" reads properly with the
    // character and without it.
    return std::string(bytes, static_cast<size_t>(encode_utf8(code_point, bytes))) + " ";
}

std::string utf8_form(const char32_t* form, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char bytes[4];
        text.append(bytes, static_cast<size_t>(encode_utf8(form[i], bytes)));
    }
    return text;
}

}  // namespace

// For the long dash this gives its number, the dash, an arrow and "--". A form that is a single
// space is spelled out, since it could not be seen.
std::string describe_change(const ChangedCharacter& change) {
    char text[40];
    std::snprintf(text, sizeof text, "U+%04X ", static_cast<unsigned>(change.code_point));
    std::string line = text + utf8_of(change.code_point);
    const std::string form = utf8_form(change.form, change.form_length);
    return line + "\xE2\x86\x92 " + (form == " " ? "a space" : form);
}

std::string describe(const Problem& problem, uint16_t code_page) {
    // A message longer than this is cut by snprintf, not written past the end. The strings whose
    // c_str() is passed below live until the call has returned.
    char text[240];
    switch (problem.error) {
        case ConvertError::none: return "no error";
        case ConvertError::invalid_utf8:
            return "invalid UTF-8 (for Latin-1 text give --input-encoding latin-1, or another "
                   "encoding with --input-encoding NAME)";
        case ConvertError::no_glyph:
            std::snprintf(text, sizeof text,
                          "U+%04X %shas no glyph in code page %u (--replace puts ? in its place)",
                          static_cast<unsigned>(problem.code_point),
                          utf8_of(problem.code_point).c_str(), static_cast<unsigned>(code_page));
            return text;
        case ConvertError::other_form: {
            std::snprintf(text, sizeof text,
                          "U+%04X %shas no glyph of its own in code page %u (without --strict "
                          "it is written as %s)",
                          static_cast<unsigned>(problem.code_point),
                          utf8_of(problem.code_point).c_str(), static_cast<unsigned>(code_page),
                          utf8_form(problem.form, problem.form_length).c_str());
            return text;
        }
        case ConvertError::reserved_byte: {
            const uint8_t glyph = problem.byte;
            // Empty when there is no nearest form, so the message then offers only the
            // replacement.
            const std::string unstrict =
                problem.form_length == 0
                    ? std::string()
                    : "without --strict it is written as " +
                          utf8_form(problem.form, problem.form_length) + "; ";
            std::snprintf(text, sizeof text,
                          "U+%04X %swould end %s: its code page %u byte %02Xh is %s (%s--replace "
                          "stores %sinstead)",
                          static_cast<unsigned>(problem.code_point),
                          utf8_of(problem.code_point).c_str(),
                          glyph == DOC_END_MARK ? "the document" : "a line",
                          static_cast<unsigned>(code_page), static_cast<unsigned>(glyph),
                          glyph == DOC_END_MARK ? "the end mark"
                          : glyph == CR         ? "a carriage return"
                                                : "a line feed",
                          unstrict.c_str(),
                          utf8_of(glyph_of(code_page_or_437(code_page),
                                           glyph == CR   ? SUBSTITUTE_FOR_CR
                                           : glyph == LF ? SUBSTITUTE_FOR_LF
                                                         : SUBSTITUTE_FOR_END_MARK))
                              .c_str());
            return text;
        }
        case ConvertError::end_mark_inside:
            return "the byte 1Ah would end the document here";
        case ConvertError::line_too_long:
            std::snprintf(text, sizeof text,
                          "the line has %zu characters, more than the %zu of a row "
                          "(without --no-wrap it is wrapped)",
                          problem.size, ROW_WIDTH);
            return text;
        // A Problem has no limit to quote; the overload for a whole result words this case with
        // both sizes.
        case ConvertError::too_large: return "the document is too large";
        case ConvertError::form_feed:
            return "a form feed (without --strict it ends the line, as a page break)";
        case ConvertError::overstrike:
            return "an overstrike (without --strict it becomes the plain character)";
        case ConvertError::escape_sequence:
            return "a terminal escape sequence (without --strict it is removed)";
    }
    return "unknown error";
}

// Handles first the failures whose details are in the result and not in a Problem: the sizes, and
// the guess made about bytes that are not UTF-8. When that guess names nothing, the general
// message is used.
std::string describe(const ConvertResult& result) {
    if (result.error == ConvertError::too_large) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "the document is %zu bytes, more than the %zu bytes that fit", result.size,
                      result.limit);
        return text;
    }
    if (result.error == ConvertError::invalid_utf8) {
        if (result.binary) return "a binary file, not text";
        if (!result.likely_encodings.empty())
            return "not UTF-8: give its encoding with --input-encoding NAME, likely " +
                   result.likely_encodings + " (--input-encoding help lists them all)";
    }
    // The listed problem holds the form and the reserved byte, which the result's own fields lack.
    if (!result.problems.empty()) return describe(result.problems.front(), result.code_page);
    // With nothing listed, the error alone picks the message; a success gives "no error".
    Problem first;
    first.error = result.error;
    return describe(first, result.code_page);
}

bool has_line(const ConvertResult& result) {
    return result.line != 0 && !(result.error == ConvertError::invalid_utf8 && result.binary);
}
bool has_column(const ConvertResult& result) { return has_line(result) && result.column != 0; }

}  // namespace selfdoc
