#include "maker/html_target.h"

#include <algorithm>
#include <string>
#include <utility>
#include <string_view>

#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/html_page.h"

// The page template, built with the WebAssembly viewer.
extern "C" const char selfdoc_page_template_start[];
extern "C" const char selfdoc_page_template_end[];
// The glyph atlases of the code pages: a line for each, its number, a space
// and the atlases in base64.
extern "C" const char selfdoc_page_atlases_start[];
extern "C" const char selfdoc_page_atlases_end[];

namespace selfdoc {

namespace {

constexpr std::string_view TITLE_FIELD = "@TITLE@";
constexpr std::string_view DESCRIPTION_FIELD = "@DESCRIPTION@";
constexpr std::string_view GLYPHS_FIELD = "@GLYPHS@";
constexpr std::string_view NAME_FIELD = "@NAME@";
// About as much as a search engine shows of a page's description.
constexpr size_t DESCRIPTION_LENGTH = 150;
constexpr std::string_view TEXT_FIELD = "@TEXT@";
constexpr std::string_view HEADER_FIELD = "@HEADER@";
constexpr std::string_view TAIL_FIELD = "@TAIL@";
constexpr std::string_view ATLAS_FIELD = "@ATLAS@";

std::string_view page_template() {
    return {selfdoc_page_template_start,
            static_cast<size_t>(selfdoc_page_template_end - selfdoc_page_template_start)};
}

// The atlases of code page `number`, in base64; empty when there are none.
std::string_view atlases_of(uint16_t number) {
    std::string_view lines(selfdoc_page_atlases_start,
                           static_cast<size_t>(selfdoc_page_atlases_end - selfdoc_page_atlases_start));
    const std::string start = std::to_string(number) + " ";
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        if (line.substr(0, start.size()) == start) return line.substr(start.size());
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }
    return {};
}

// A JavaScript string in ASCII with nothing the HTML parser could take for
// markup.
std::string script_text(const std::u32string& text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char32_t glyph : text) {
        if (glyph >= 0x20 && glyph < 0x7F && glyph != '"' && glyph != '\\' && glyph != '<' &&
            glyph != '&') {
            out += static_cast<char>(glyph);
            continue;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(glyph >> shift) & 0xF];
    }
    return out + "\"";
}

// The glyph of every byte of `page`, for the page's script.
std::string glyph_table(const CodePage& page) {
    std::u32string glyphs;
    for (int byte = 0; byte < 256; ++byte) glyphs += glyph_of(page, static_cast<uint8_t>(byte));
    return script_text(glyphs);
}

// A JavaScript string of the glyphs of `bytes` in `page`.
std::string script_string(const CodePage& page, const std::string& bytes) {
    std::u32string glyphs;
    for (const char c : bytes) glyphs += glyph_of(page, static_cast<uint8_t>(c));
    return script_text(glyphs);
}

// Text for the page's head: ASCII, with a character reference for anything
// else and for what would end the element or the attribute. The page's
// script writes the same when it saves a copy of itself.
std::string html_text(const std::u32string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char32_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"') {
            out += static_cast<char>(c);
            continue;
        }
        std::string digits;
        for (char32_t v = c; v != 0 || digits.empty(); v >>= 4) digits.insert(digits.begin(), HEX[v & 0xF]);
        out += "&#x" + digits + ";";
    }
    return out;
}

// The document's lines as characters, without their line ends.
std::vector<std::u32string> document_lines(const std::vector<uint8_t>& image) {
    const CodePage& page = code_page_or_437(image_code_page(image.data()));
    std::vector<std::u32string> lines(1);
    for (size_t i = doc_start(image.data()) - IMAGE_BASE; i < image.size(); ++i) {
        const uint8_t byte = image[i];
        if (byte == DOC_END_MARK) break;
        if (byte == LF) {
            lines.emplace_back();
        } else if (byte != CR) {
            lines.back() += glyph_of(page, byte);
        }
    }
    return lines;
}

// A line's words: without the spaces and the frame characters (box drawing,
// blocks) around and between them; none in a line without a letter or a
// digit (a rule, an underline).
std::u32string words_of(const std::u32string& line) {
    bool worded = false;
    for (const char32_t c : line)
        worded = worded || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
                 (c >= 0xC0 && c < 0x2000);
    if (!worded) return {};
    std::u32string out;
    bool space = false;
    for (const char32_t c : line) {
        const bool gap = c == ' ' || c == 0xA0 || c < 0x20 || (c >= 0x2500 && c <= 0x259F);
        if (gap) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The title: the title row's own text where the maker was given one, else
// the document's first line with a word in it, else the name.
std::u32string page_title(const std::vector<uint8_t>& image,
                          const std::vector<std::u32string>& lines, const std::string& name) {
    const CodePage& page = code_page_or_437(image_code_page(image.data()));
    if (image[image_offset::NO_CREDIT_FLAG] == 1) {
        const TitleText title = title_text(image.data());
        std::u32string text;
        for (uint16_t i = 0; i < title.length; ++i) text += glyph_of(page, image[title.offset + i]);
        const std::u32string words = words_of(text);
        if (!words.empty()) return words;
    }
    for (const auto& line : lines) {
        const std::u32string words = words_of(line);
        if (!words.empty()) return words;
    }
    std::u32string fallback;
    for (const unsigned char c : name) fallback += glyph_of(page, c);
    return fallback;
}

// The description: the document's first words, cut at a word's end.
std::u32string page_description(const std::vector<std::u32string>& lines) {
    std::u32string text;
    for (const auto& line : lines) {
        const std::u32string words = words_of(line);
        if (words.empty()) continue;
        if (!text.empty()) text += ' ';
        text += words;
        if (text.size() > DESCRIPTION_LENGTH) break;
    }
    if (text.size() > DESCRIPTION_LENGTH) {
        size_t cut = text.rfind(' ', DESCRIPTION_LENGTH);
        if (cut == std::u32string::npos || cut == 0) cut = DESCRIPTION_LENGTH;
        text = text.substr(0, cut) + U"\u2026";
    }
    return text;
}

// Where the document's text lies in the image: from its start to the end
// mark (or the image's end).
struct TextPlace {
    size_t start;
    size_t end;
};

TextPlace text_place(const std::vector<uint8_t>& image) {
    const size_t start = std::min<size_t>(doc_start(image.data()) - IMAGE_BASE, image.size());
    size_t end = start;
    while (end < image.size() && image[end] != DOC_END_MARK) ++end;
    return {start, end};
}

}  // namespace

std::vector<uint8_t> make_html_page(const std::vector<uint8_t>& image, const std::string& name) {
    const std::vector<std::u32string> lines = document_lines(image);
    const TextPlace place = text_place(image);
    const std::string title = html_text(page_title(image, lines, name));
    const std::string text = html_page::text_of_document(
        code_page_or_437(image_code_page(image.data())), image.data() + place.start,
        place.end - place.start);
    const std::string header = html_page::hex_of(image.data(), place.start);
    const std::string tail =
        html_page::hex_of(image.data() + place.end, image.size() - place.end);
    // The template's fields in their order, each filled in; the text and the
    // rest of the image where the closing comment says.
    html_page::Layout layout;
    const std::string description = html_text(page_description(lines));
    const CodePage& code_page = code_page_or_437(image_code_page(image.data()));
    const std::string script_name = script_string(code_page, name);
    const std::string glyphs = glyph_table(code_page);
    const std::string atlas(atlases_of(code_page.number));
    const std::pair<std::string_view, const std::string*> fields[] = {
        {TITLE_FIELD, &title},    {DESCRIPTION_FIELD, &description}, {TITLE_FIELD, &title},
        {TEXT_FIELD, &text},      {ATLAS_FIELD, &atlas},             {GLYPHS_FIELD, &glyphs},
        {NAME_FIELD, &script_name},
        {HEADER_FIELD, &header},
        {TAIL_FIELD, &tail}};
    const std::string_view page = page_template();
    std::string out;
    out.reserve(page.size() + text.size() + header.size() + tail.size());
    size_t from = 0;
    for (const auto& [field, value] : fields) {
        const size_t at = page.find(field, from);
        out += page.substr(from, at - from);
        html_page::Span* span = field == TEXT_FIELD     ? &layout.text
                                : field == HEADER_FIELD ? &layout.header
                                : field == TAIL_FIELD   ? &layout.tail
                                                        : nullptr;
        if (span != nullptr) *span = {out.size(), value->size()};
        out += *value;
        from = at + field.size();
    }
    out += page.substr(from);
    out += html_page::trailer_of(layout);
    return {out.begin(), out.end()};
}

}  // namespace selfdoc
