/*
 * Turns document bytes into the text of an HTML page and back, binary parts into hex and back, and
 * writes and reads the closing comment that records where the page's parts lie. `Characters`,
 * built from the code page on each conversion, serves both directions, which keeps them inverse to
 * each other. The readers refuse input they don't expect instead of repairing it. After a refusal
 * the byte vectors may hold part of the result, while `read_trailer` changes `layout` only on
 * success.
 */
#include "platform/html_page.h"

#include <cstdio>
#include <cstring>

#include "platform/code_page.h"

namespace selfdoc::html_page {

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr char32_t NUL_GLYPH = 0x2400;
// Adding the byte gives U+F700 to U+F7FF, so the byte can be read back from the character.
constexpr char32_t NO_CHARACTER = 0xF700;

// The characters of a code page's bytes in the page's text: each byte's
// glyph, but where two bytes show the same glyph (850's pilcrow among the
// picture glyphs and in the upper half) only the higher byte has it, as the
// page's script reads it back; 00h, a blank like the space, is U+2400, and
// the others, and the bytes the code page has no character for, are U+F700
// and the byte.
struct Characters {
    char32_t of[256];

    explicit Characters(const CodePage& page) {
        // Goes downwards because each byte is compared with the higher entries, which must be
        // filled by then. If F4h already has the pilcrow, 14h becomes U+F714.
        for (int byte = 255; byte >= 0; --byte) {
            const uint8_t b = static_cast<uint8_t>(byte);
            char32_t glyph = glyph_of(page, b);
            if (b == 0) glyph = NUL_GLYPH;
            // Such a byte shows as a blank. Left so, it would claim U+0020 first and 20h would
            // lose the plain space.
            if (b >= 0x80 && page.high[b - 0x80] == 0) glyph = NO_CHARACTER + b;
            // The bound on `glyph` ends the search once a substitute has been set.
            for (int higher = byte + 1; higher < 256 && glyph < NO_CHARACTER; ++higher)
                if (of[higher] == glyph) glyph = NO_CHARACTER + b;
            of[b] = glyph;
        }
    }

    bool byte_of(char32_t glyph, uint8_t& byte) const {
        // A shortcut for ASCII. The table is still asked, since a higher byte may have taken the
        // character.
        if (glyph >= 0x20 && glyph < 0x7F && of[glyph] == glyph) {
            byte = static_cast<uint8_t>(glyph);
            return true;
        }
        for (int value = 255; value >= 0; --value) {
            if (of[value] == glyph) {
                byte = static_cast<uint8_t>(value);
                return true;
            }
        }
        return false;
    }
};

constexpr char TRAILER_START[] = "<!--SDOCHTML 1 ";

// Needs at least one digit and leaves `at` on the first character that is not one.
bool read_number(const char*& at, const char* end, uint64_t& value) {
    if (at == end || *at < '0' || *at > '9') return false;
    value = 0;
    while (at != end && *at >= '0' && *at <= '9') {
        // Tested before multiplying, so that ten times the value plus a digit of 9 still fits. The
        // price is that 18446744073709551610 and above are refused.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(*at++ - '0');
    }
    return true;
}

// Reads a name, an offset and a length, as in "text 900 5000", and leaves the separator behind
// them to the caller.
bool read_span(const char*& at, const char* end, const char* name, Span& span) {
    const size_t length = std::strlen(name);
    // The room is tested first, which keeps the comparison and the look at the following space
    // inside the text.
    if (static_cast<size_t>(end - at) < length + 1 || std::memcmp(at, name, length) != 0 ||
        at[length] != ' ')
        return false;
    at += length + 1;
    if (!read_number(at, end, span.offset) || at == end || *at++ != ' ') return false;
    return read_number(at, end, span.length);
}

}  // namespace

std::string text_of_document(const CodePage& page, const uint8_t* document, size_t length) {
    const Characters characters(page);
    std::string text;
    text.reserve(length + length / 4);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = document[i];
        // Only a CR LF pair becomes a newline. A lone CR or LF goes out as its glyph, so a newline
        // in the text stands for one pair and nothing else.
        if (byte == CR && i + 1 < length && document[i + 1] == LF) {
            text += '\n';
            ++i;
        } else if (byte == '&') {
            text += "&amp;";
        } else if (byte == '<') {
            text += "&lt;";
        } else if (byte == '>') {
            text += "&gt;";
        } else {
            char utf8[4];
            text.append(utf8, static_cast<size_t>(encode_utf8(characters.of[byte], utf8)));
        }
    }
    return text;
}

// Undoes `text_of_document`, accepting only what that function can write.
bool document_of_text(const CodePage& page, const uint8_t* text, size_t length,
                      std::vector<uint8_t>& document) {
    const Characters characters(page);
    static constexpr struct {
        const char* name;
        uint8_t byte;
    } REFERENCES[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    // The glyphs met so far, for the common ones.
    uint8_t recent_byte = 0;
    // Saves the table search in runs of one character, such as the lines of a box. 0 means nothing
    // is remembered yet.
    char32_t recent_glyph = 0;
    document.clear();
    document.reserve(length);
    size_t at = 0;
    while (at < length) {
        if (text[at] == '\n') {
            document.push_back(CR);
            document.push_back(LF);
            ++at;
            continue;
        }
        if (text[at] == '&') {
            bool known = false;
            for (const auto& reference : REFERENCES) {
                const size_t n = std::strlen(reference.name);
                if (length - at >= n && std::memcmp(text + at, reference.name, n) == 0) {
                    document.push_back(reference.byte);
                    at += n;
                    known = true;
                    break;
                }
            }
            // Any other reference, or a bare ampersand, is refused.
            if (!known) return false;
            continue;
        }
        // `text_of_document` writes these as references or as a glyph, so a raw one shows that the
        // text was changed.
        if (text[at] == '<' || text[at] == '>' || text[at] == '\r') return false;
        char32_t glyph = 0;
        // A character cut off by the end of the text is refused like an invalid one.
        if (decode_utf8(text, length, at, glyph) != Utf8::complete) return false;
        uint8_t byte = 0;
        if (glyph == recent_glyph && recent_glyph != 0) {
            byte = recent_byte;
        } else {
            if (!characters.byte_of(glyph, byte)) return false;
            recent_glyph = glyph;
            recent_byte = byte;
        }
        document.push_back(byte);
    }
    return true;
}

// Writes the high digit first, in lower case: 1Ah becomes "1a".
std::string hex_of(const uint8_t* bytes, size_t length) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 15];
    }
    return out;
}

bool bytes_of_hex(const uint8_t* hex, size_t length, std::vector<uint8_t>& bytes) {
    if (length % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(length / 2);
    for (size_t i = 0; i < length; i += 2) {
        int value = 0;
        for (size_t j = 0; j < 2; ++j) {
            const uint8_t c = hex[i + j];
            // Upper-case digits are refused, as `hex_of` writes none.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value << 4 | digit;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// Each name is followed by its offset and length in decimal, the order `read_span` expects.
std::string trailer_of(const Layout& layout) {
    char out[TRAILER_ROOM];
    std::snprintf(out, sizeof out,
                  "%sheader %llu %llu text %llu %llu tail %llu %llu-->\n", TRAILER_START,
                  static_cast<unsigned long long>(layout.header.offset),
                  static_cast<unsigned long long>(layout.header.length),
                  static_cast<unsigned long long>(layout.text.offset),
                  static_cast<unsigned long long>(layout.text.length),
                  static_cast<unsigned long long>(layout.tail.offset),
                  static_cast<unsigned long long>(layout.tail.length));
    return out;
}

// `end` holds the file's last bytes, which must finish with the closing mark and its newline;
// `file_size` is the whole file's, for checking the spans.
bool read_trailer(const uint8_t* end, size_t end_length, uint64_t file_size, Layout& layout) {
    const char* const last = reinterpret_cast<const char*>(end) + end_length;
    constexpr char CLOSE[] = "-->\n";
    if (end_length < sizeof CLOSE - 1 || std::memcmp(last - 4, CLOSE, 4) != 0) return false;
    // The comment's start: the last one in these bytes.
    const size_t start_length = sizeof TRAILER_START - 1;
    const char* const first = reinterpret_cast<const char*>(end);
    const char* at = nullptr;
    // `i` is the place just behind a possible start mark. Counting down from the closing mark
    // finds the last one, so an earlier look-alike in these bytes is passed over.
    for (size_t i = end_length - 4; i >= start_length && at == nullptr; --i)
        if (std::memcmp(first + i - start_length, TRAILER_START, start_length) == 0) at = first + i;
    if (at == nullptr) return false;
    const char* const stop = last - 4;
    Layout found;
    // Each test for `stop` guards the read that follows it, and the last one refuses anything
    // between the tail's length and the closing mark.
    if (!read_span(at, stop, "header", found.header) || at == stop || *at++ != ' ' ||
        !read_span(at, stop, "text", found.text) || at == stop || *at++ != ' ' ||
        !read_span(at, stop, "tail", found.tail) || at != stop)
        return false;
    // Compares the length with what is left behind the offset, as a sum could overflow. In a file
    // of 1000 bytes, offset 900 with length 200 fails because only 100 remain.
    for (const Span& span : {found.header, found.text, found.tail})
        if (span.offset > file_size || span.length > file_size - span.offset) return false;
    layout = found;
    return true;
}

}  // namespace selfdoc::html_page
