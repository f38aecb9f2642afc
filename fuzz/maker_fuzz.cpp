// Fuzzes the conversion of `selfdoc make`: arbitrary text under arbitrary
// options either fails with a clear, located error, or gives a document in
// the viewer's format whose image loads, whose `text` output is the document
// again, and which, made again from that output (its bytes, or its UTF-8
// text), gives the same image. An accepted document has exactly as many
// lines as the text, when no line is wrapped.
//
// Input: byte 0 the options (bit 0 the code page's bytes as input, bit 1
// replace characters without a glyph, bit 2 no wrapping, bit 3 Latin-1
// input, bit 4 strict), byte 1 the tab size (its value modulo 17) and the
// code page (its value divided by 17, modulo 9, in the list of code pages),
// then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/document_image.h"
#include "maker/convert.h"
#include "maker/program_maker.h"
#include "platform/code_page.h"

namespace selfdoc {
namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "maker_fuzz: %s\n", what);
    std::abort();
}

// Lines in CR LF of at most 80 characters, no 1Ah: what the viewer takes
// as a well-formed document.
void check_format(const std::vector<uint8_t>& document) {
    size_t column = 0;
    for (size_t i = 0; i < document.size(); ++i) {
        const uint8_t byte = document[i];
        if (byte == DOC_END_MARK) fail("the document holds a 1Ah");
        if (byte == LF) fail("an LF without its CR");
        if (byte == CR) {
            if (i + 1 >= document.size() || document[i + 1] != LF) fail("a CR without its LF");
            ++i;
            column = 0;
            continue;
        }
        if (++column > 80) fail("a line longer than 80 characters");
    }
    if (column != 0) fail("the last line has no CR LF");
}

// The lines of a text as make reads them: each LF, CR LF or CR ends one,
// and, unless the text is code page 437, a form feed with the line end
// right after it; a last line without an end counts too; a 1Ah that ends
// the text and a UTF-8 byte order mark are not part of it.
size_t lines_of_text(const uint8_t* text, size_t size, InputEncoding encoding) {
    size_t at = 0;
    if (encoding == InputEncoding::utf8 && size >= 3 && text[0] == 0xEF && text[1] == 0xBB &&
        text[2] == 0xBF)
        at = 3;
    if (size > at && text[size - 1] == DOC_END_MARK) --size;
    size_t lines = 0;
    bool open = false;
    auto line_end = [&]() {
        if (at >= size || (text[at] != CR && text[at] != LF)) return false;
        at += (text[at] == CR && at + 1 < size && text[at + 1] == LF) ? 2 : 1;
        return true;
    };
    while (at < size) {
        if (line_end()) {
            ++lines;
            open = false;
        } else if (encoding != InputEncoding::cp437 && text[at] == 0x0C) {
            ++at;
            line_end();
            ++lines;
            open = false;
        } else {
            ++at;
            open = true;
        }
    }
    return lines + (open ? 1 : 0);
}

size_t lines_of_document(const std::vector<uint8_t>& document) {
    size_t lines = 0;
    for (uint8_t byte : document) lines += byte == CR;
    return lines;
}

std::vector<uint8_t> image_of(const std::vector<uint8_t>& document) {
    std::vector<uint8_t> image(image_offset::DOCUMENT + document.size() + 1);
    const uint32_t size = build_image(document.data(), static_cast<uint32_t>(document.size()),
                                      ImageOptions{}, image.data(),
                                      static_cast<uint32_t>(image.size()));
    if (size == 0) fail("a converted document does not fit the image");
    image.resize(size);
    return image;
}

// Makes `text` again as `selfdoc make` would with `options`.
void check_made_again(const std::vector<uint8_t>& text, const ConvertOptions& options,
                      const std::vector<uint8_t>& image, const char* how,
                      size_t limit = MAX_DOCUMENT_LENGTH) {
    std::vector<uint8_t> document;
    const ConvertResult again = convert_text(text.data(), text.size(), options, document, limit);
    if (again.error != ConvertError::none) {
        std::fprintf(stderr, "maker_fuzz: %s: %s\n", how, describe(again).c_str());
        fail("the text output does not make again");
    }
    if (image_of(document) != image) {
        std::fprintf(stderr, "maker_fuzz: %s\n", how);
        fail("the text output made again gives another image");
    }
}

}  // namespace
}  // namespace selfdoc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace selfdoc;
    if (size < 2) return 0;
    ConvertOptions options;
    options.encoding = (data[0] & 0x01)   ? InputEncoding::cp437
                       : (data[0] & 0x08) ? InputEncoding::latin1
                                          : InputEncoding::utf8;
    options.replace = (data[0] & 0x02) != 0;
    options.wrap = (data[0] & 0x04) == 0;
    options.strict = (data[0] & 0x10) != 0;
    options.tab_size = data[1] % 17;
    const CodePage& page = *CODE_PAGES[data[1] / 17 % CODE_PAGE_COUNT];
    options.code_page = page.number;
    const uint8_t* text = data + 2;
    const size_t length = size - 2;

    std::vector<uint8_t> document;
    const ConvertResult result =
        convert_text(text, length, options, document, MAX_DOCUMENT_LENGTH);
    if (result.error != ConvertError::none) {
        if (describe(result).empty()) fail("an error without a text");
        if (has_line(result) && result.line == 0) fail("an error at line 0");
        if (has_column(result) && result.column == 0) fail("an error at column 0");
        if (result.error == ConvertError::too_large && result.size <= result.limit)
            fail("too large, yet within the limit");
        return 0;
    }
    check_format(document);
    if (document.size() > MAX_DOCUMENT_LENGTH) fail("the document is larger than its limit");
    if (result.lines != lines_of_document(document)) fail("the lines counted are not the lines");
    // No character of the text may become a line end: unwrapped, the
    // document has the text's lines, one for one.
    const size_t text_lines = lines_of_text(text, length, options.encoding);
    if (!options.wrap && lines_of_document(document) != text_lines)
        fail("the document has another number of lines than the text");
    if (options.wrap && lines_of_document(document) < text_lines)
        fail("the document has fewer lines than the text");

    std::vector<uint8_t> image = image_of(document);
    auto segment = std::make_unique<Segment>();
    Position image_end = 0;
    if (load_image(image.data(), static_cast<uint32_t>(image.size()), *segment, image_end) !=
        ImageError::none)
        fail("the image of a converted document does not load");
    const std::vector<uint8_t> shown = document_of(*segment, image_end);
    if (shown != document) fail("the text output is not the document");

    // The text output is code page 437: made again as such, with tabs kept as
    // they stand, it gives the same image.
    ConvertOptions as_bytes;
    as_bytes.encoding = InputEncoding::cp437;
    as_bytes.tab_size = 0;
    as_bytes.wrap = false;
    as_bytes.code_page = page.number;
    check_made_again(shown, as_bytes, image, "made again from its bytes");

    // Its UTF-8 text, as `selfdoc text` writes it, makes again with the
    // default options: every glyph comes back as its byte.
    // (Bytes taken as they are may hold one that has no character of its
    // own: a byte 869 leaves without one, or a picture glyph that the code
    // page also has in its upper half, 850's pilcrow, which comes back as
    // the upper half's byte.)
    for (const uint8_t byte : shown) {
        uint8_t back = 0;
        if (byte != 0 && byte != CR && byte != LF &&
            !(exact_byte(page, glyph_of(page, byte), back) && back == byte))
            return 0;
    }
    const std::string utf8 = document_as_utf8(page, shown.data(), shown.size());
    ConvertOptions in_page;
    in_page.code_page = page.number;
    check_made_again(std::vector<uint8_t>(utf8.begin(), utf8.end()), in_page, image,
                     "made again from its UTF-8 text");
    return 0;
}
