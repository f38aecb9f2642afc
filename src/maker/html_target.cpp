#include "maker/html_target.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/program_file.h"

// The page template, built with the WebAssembly viewer.
extern "C" const char selfdoc_page_template_start[];
extern "C" const char selfdoc_page_template_end[];

namespace selfdoc {

namespace {

constexpr std::string_view NAME_FIELD = "@NAME@";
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
    return fill(fill(page_template(), NAME_FIELD, script_string(name)), IMAGE_FIELD,
                base64(image));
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
