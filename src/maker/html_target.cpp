#include "maker/html_target.h"

#include <string>
#include <string_view>

#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/program_file.h"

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
constexpr std::string_view NAME_FIELD = "@NAME@";
// About as much as a search engine shows of a page's description.
constexpr size_t DESCRIPTION_LENGTH = 150;
constexpr std::string_view IMAGE_FIELD = "@IMAGE@";
constexpr std::string_view ATLAS_FIELD = "@ATLAS@";
constexpr std::string_view GLYPHS_FIELD = "@GLYPHS@";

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

// A JavaScript string of the glyphs of `bytes` in `page`, in ASCII, with
// nothing the HTML parser could take for markup.
std::string script_string(const CodePage& page, const std::string& bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : bytes) {
        const char32_t glyph = glyph_of(page, static_cast<uint8_t>(c));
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
std::vector<std::u32string> document_lines(const CodePage& page, const std::vector<uint8_t>& image) {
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

// The title: the one given to make for the title row, else the document's
// first line with a word in it, else the name.
std::u32string page_title(const CodePage& page, const std::vector<uint8_t>& image,
                          const std::vector<std::u32string>& lines, const std::string& name) {
    if (image.size() > image_offset::VIEWER_CODE && image[image_offset::NO_CREDIT_FLAG] == 1) {
        const TitleText title = title_text(image.data());
        std::u32string given;
        for (uint16_t i = 0; i < title.length; ++i) given += glyph_of(page, image[title.offset + i]);
        if (!given.empty()) return given;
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

// The glyph of every byte of `page`, as the page's script takes them.
std::string glyph_table(const CodePage& page) {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return script_string(page, bytes);
}

std::string page_before_image(const std::vector<uint8_t>& image, const std::string& name) {
    const CodePage& code_page = code_page_or_437(image_code_page(image.data()));
    const std::vector<std::u32string> lines = document_lines(code_page, image);
    // The fields of the script first, then the description, then the title
    // before it: each is filled where no text filled before can stand, as
    // the title and description are the document's, which may hold the name
    // of a field.
    std::string page(page_template());
    page = fill(page, ATLAS_FIELD, std::string(atlases_of(code_page.number)));
    page = fill(page, GLYPHS_FIELD, glyph_table(code_page));
    page = fill(page, NAME_FIELD, script_string(code_page, name));
    page = fill(page, IMAGE_FIELD, base64(image));
    page = fill(page, DESCRIPTION_FIELD, html_text(page_description(lines)));
    return fill(page, TITLE_FIELD, html_text(page_title(code_page, image, lines, name)));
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
