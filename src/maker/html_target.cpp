#include "maker/html_target.h"

#include <string>
#include <string_view>

#include "image/document_image.h"
#include "platform/cp437.h"
#include "platform/program_file.h"

// The page template, built with the WebAssembly viewer.
extern "C" const char selfdoc_page_template_start[];
extern "C" const char selfdoc_page_template_end[];

namespace selfdoc {

namespace {

constexpr std::string_view TITLE_FIELD = "@TITLE@";
constexpr std::string_view DESCRIPTION_FIELD = "@DESCRIPTION@";
constexpr std::string_view NAME_FIELD = "@NAME@";
// About as much as a search engine shows of a page's description.
constexpr size_t DESCRIPTION_LENGTH = 150;
constexpr std::string_view IMAGE_FIELD = "@IMAGE@";

std::string_view page_template() {
    return {selfdoc_page_template_start,
            static_cast<size_t>(selfdoc_page_template_end - selfdoc_page_template_start)};
}

// A JavaScript string of the glyphs of `bytes`, in ASCII, with nothing the
// HTML parser could take for markup.
std::string script_string(const std::string& bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : bytes) {
        const char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(c));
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
    std::vector<std::u32string> lines(1);
    for (size_t i = doc_start(image.data()) - IMAGE_BASE; i < image.size(); ++i) {
        const uint8_t byte = image[i];
        if (byte == DOC_END_MARK) break;
        if (byte == LF) {
            lines.emplace_back();
        } else if (byte != CR) {
            lines.back() += cp437_to_unicode(byte);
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

// The title: the document's first line with a word in it, else the name.
std::u32string page_title(const std::vector<std::u32string>& lines, const std::string& name) {
    for (const auto& line : lines) {
        const std::u32string words = words_of(line);
        if (!words.empty()) return words;
    }
    std::u32string fallback;
    for (const unsigned char c : name) fallback += cp437_to_unicode(c);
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

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? bytes[i + 2] : 0);
        out += DIGITS[group >> 18 & 63];
        out += DIGITS[group >> 12 & 63];
        out += left > 1 ? DIGITS[group >> 6 & 63] : '=';
        out += left > 2 ? DIGITS[group & 63] : '=';
    }
    return out;
}

std::string fill(std::string_view text, std::string_view field, const std::string& value) {
    const size_t at = text.find(field);
    std::string out(text.substr(0, at));
    out += value;
    out += text.substr(at + field.size());
    return out;
}

std::string page_before_image(const std::vector<uint8_t>& image, const std::string& name) {
    const std::vector<std::u32string> lines = document_lines(image);
    std::string page(page_template());
    page = fill(page, TITLE_FIELD, html_text(page_title(lines, name)));
    page = fill(page, DESCRIPTION_FIELD, html_text(page_description(lines)));
    return fill(fill(page, NAME_FIELD, script_string(name)), IMAGE_FIELD, base64(image));
}

}  // namespace

std::vector<uint8_t> make_html_page(const std::vector<uint8_t>& image, const std::string& name) {
    const std::string page = page_before_image(image, name);
    std::vector<uint8_t> file(page.begin(), page.end());
    file.insert(file.end(), image.begin(), image.end());
    uint8_t trailer[TRAILER_SIZE];
    make_trailer({page.size(), static_cast<uint32_t>(image.size())}, trailer);
    file.insert(file.end(), trailer, trailer + TRAILER_SIZE);
    return file;
}

}  // namespace selfdoc
