// The web page's file: HTML in UTF-8 that holds the document's text once,
// as the text of the page (readable without script, and the page's own
// view of the whole text), the rest of the image (the settings and fixed
// texts before the document, the end mark after it) in hexadecimal inside
// the page's script, and a closing comment that says where the three are:
//
//   <!--SDOCHTML 1 header OFFSET LENGTH text OFFSET LENGTH tail OFFSET LENGTH-->
//
// in decimal, the offsets counted in bytes from the file's start. The
// document's colour byte is so two hexadecimal digits at a fixed place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace selfdoc::html_page {

struct Span {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct Layout {
    Span header;  // the image before the document, two hex digits a byte
    Span text;    // the document as the page's text
    Span tail;    // the image after the document, two hex digits a byte
};

// The most the closing comment takes, its line end included.
constexpr size_t TRAILER_ROOM = 128;

// The document's bytes, of code page `page`, as the page's text: each glyph
// as its character in UTF-8, CR LF as LF, 00h as U+2400 (its blank glyph is
// a space's too), a byte the code page has no character for (shown blank)
// as U+F700 and the byte in the private use area, and &, < and > as
// character references.
std::string text_of_document(const CodePage& page, const uint8_t* document, size_t length);

// The way back; false when `text` is not a text that text_of_document
// writes.
bool document_of_text(const CodePage& page, const uint8_t* text, size_t length,
                      std::vector<uint8_t>& document);

// Bytes as lower-case hexadecimal digits, and back (false for anything else).
std::string hex_of(const uint8_t* bytes, size_t length);
bool bytes_of_hex(const uint8_t* hex, size_t length, std::vector<uint8_t>& bytes);

// The closing comment for `layout`, its line end included.
std::string trailer_of(const Layout& layout);

// Finds the layout from the end of a file of `file_size` bytes (`end` holds
// its last `end_length` bytes); false when there is no closing comment or
// it points outside the file.
bool read_trailer(const uint8_t* end, size_t end_length, uint64_t file_size, Layout& layout);

}  // namespace selfdoc::html_page
