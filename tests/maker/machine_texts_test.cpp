// The texts of the machine the tests run on, made as documents: the
// licences, and the READMEs and changelogs under /usr/share/doc, as they
// lie (gzip'ed or not). Prints how many are refused, by reason, under the
// rules of the maker before it read other encodings, gzip and Latin letters
// (UTF-8 alone, code page 437's glyphs and look-alikes, the typography
// table), those rules on the text inside the gzip files, and today's, the
// code page chosen as make chooses it; checks that every text accepted gives back,
// through the text of its document, the input with only the changes make
// counted.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "maker/code_page_choice.h"
#include "maker/convert.h"
#include "maker/input_text.h"
#include "platform/cp437.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::read_file;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

struct Text {
    std::string path;
    const char* kind;
};

std::vector<Text> machine_texts() {
    std::vector<Text> texts;
    for (const std::string& name : entries("/usr/share/common-licenses"))
        texts.push_back({"/usr/share/common-licenses/" + name, "licence"});
    for (const std::string& package : entries("/usr/share/doc")) {
        const std::string folder = "/usr/share/doc/" + package;
        for (const std::string& name : entries(folder)) {
            if (name.rfind("README", 0) == 0)
                texts.push_back({folder + "/" + name, "README"});
            else if (name == "changelog.Debian" || name == "changelog.Debian.gz")
                texts.push_back({folder + "/" + name, "changelog"});
        }
    }
    return texts;
}

// The reason the maker before refused a text, or "" when it made it: the
// bytes as UTF-8, each character its code page 437 glyph, a look-alike of
// one, or a form of the typography table.
std::string refused_before(const Bytes& bytes) {
    const CodePageEncoder encoder(code_page_437());
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t code_point = 0;
        if (decode_utf8(bytes.data(), bytes.size(), at, code_point) != Utf8::complete)
            return "not UTF-8";
        if (code_point < 0x20 || code_point == 0x7F) continue;
        uint8_t glyph = 0;
        if (unicode_to_cp437(code_point, glyph)) {
            if (glyph == CR || glyph == LF || glyph == DOC_END_MARK) return "a line-end glyph";
            continue;
        }
        if (typography_form(code_point) == nullptr) return "a character without a glyph";
    }
    std::vector<uint8_t> document;
    ConvertOptions options;
    options.replace = true;
    if (convert_text(bytes.data(), bytes.size(), options, document, MAX_DOCUMENT_LENGTH).error ==
        ConvertError::too_large)
        return "too large";
    return "";
}

std::string reason_now(const ConvertResult& result) {
    switch (result.error) {
        case ConvertError::none: return "";
        case ConvertError::invalid_utf8:
            return result.binary ? "a binary file" : "not UTF-8 (its encodings suggested)";
        case ConvertError::no_glyph: return "a character without a glyph";
        case ConvertError::reserved_byte: return "a line-end glyph";
        case ConvertError::end_mark_inside: return "a 1Ah inside";
        case ConvertError::too_large: return "too large";
        default: return "other";
    }
}

std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        char32_t code_point = 0;
        if (decode_utf8(bytes, text.size(), at, code_point) != Utf8::complete) code_point = 0xFFFD;
        points.push_back(code_point);
    }
    return points;
}

// Walks the input and the document's text side by side; every difference
// must be one make counted (a character's form, a form feed, an overstrike,
// an escape sequence) or one of the format (line ends, tabs, wrapping).
// Returns "" or where they part.
std::string differences_not_counted(const std::vector<char32_t>& in,
                                    const std::vector<char32_t>& out,
                                    const ConvertResult& result) {
    const CodePage& page = code_page_or_437(result.code_page);
    const CodePageEncoder encoder(page);
    size_t mapped = 0, form_feeds = 0, overstrikes = 0, escapes = 0;
    size_t i = 0, j = 0;
    if (!in.empty() && in[0] == 0xFEFF) ++i;
    auto line_end = [&](size_t& k) {
        if (k < in.size() && (in[k] == '\r' || in[k] == '\n')) {
            k += (in[k] == '\r' && k + 1 < in.size() && in[k + 1] == '\n') ? 2 : 1;
            return true;
        }
        return false;
    };
    // The character the code page 437 byte of `c` shows again.
    auto shown = [&](char32_t c) -> char32_t {
        if (c == 0) return 0;
        if (c < 0x20 || c == 0x7F) return glyph_of(page, static_cast<uint8_t>(c));
        uint8_t byte = 0;
        return encoder.encode(c, byte) ? glyph_of(page, byte) : c;
    };
    size_t column = 0;  // of the input line, in characters of the document
    while (i < in.size()) {
        const char32_t c = in[i];
        if (c == 0x1A && i + 1 == in.size()) break;
        if (c == '\r' || c == '\n') {
            if (j >= out.size() || out[j] != '\n') return "a line end at " + std::to_string(i);
            line_end(i);
            ++j, column = 0;
            continue;
        }
        if (c == 0x0C) {
            ++i;
            line_end(i);
            if (j >= out.size() || out[j] != '\n') return "a form feed at " + std::to_string(i);
            ++j, ++form_feeds, column = 0;
            continue;
        }
        if (j < out.size() && out[j] == '\n') {
            // A long line wrapped: the spaces at the break are dropped, and
            // a break at the line's end is that line end.
            while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) {
                column = in[i] == ' ' ? column + 1 : (column / 8 + 1) * 8;
                ++i;
            }
            if (i < in.size() && (in[i] == '\r' || in[i] == '\n')) continue;
            ++j;
            while (j < out.size() && out[j] == ' ') ++j;
            continue;
        }
        if (c == '\t') {
            const size_t spaces = 8 - column % 8;
            size_t k = 0;
            while (k < spaces && j + k < out.size() && out[j + k] == ' ') ++k;
            if (k < spaces && (j + k >= out.size() || out[j + k] != '\n'))
                return "a tab at " + std::to_string(i);
            ++i, j += k, column += spaces;
            continue;
        }
        if (c == 0x1B && i + 1 < in.size() && (in[i + 1] == '[' || in[i + 1] == ']')) {
            const bool control = in[i + 1] == '[';
            i += 2;
            while (i < in.size()) {
                const char32_t d = in[i++];
                if (control ? d >= 0x40 && d <= 0x7E : d == 0x07) break;
                if (!control && d == 0x1B) {
                    ++i;
                    break;
                }
            }
            ++escapes;
            continue;
        }
        if (c == 0x08 && i > 0 && in[i - 1] >= 0x20 && i + 1 < in.size() && in[i + 1] >= 0x20) {
            // The struck character is out already.
            i += 2;
            ++overstrikes;
            continue;
        }
        if (i + 2 < in.size() && in[i + 1] == 0x08 && in[i + 2] >= 0x20 && j < out.size() &&
            out[j] == shown(in[i + 2]) && out[j] != shown(c)) {
            i += 3, ++j, ++overstrikes, ++column;
            continue;
        }
        if (j < out.size() && out[j] == shown(c)) {
            ++i, ++j, ++column;
            continue;
        }
        char32_t form[3];
        const size_t length = nearest_form(c, encoder, form);
        bool same = length > 0 && j + length <= out.size();
        for (size_t k = 0; same && k < length; ++k) same = out[j + k] == shown(form[k]);
        if (!same) return "a character changed without being counted at " + std::to_string(i);
        i += 1, j += length, column += length, ++mapped;
    }
    if (j + 1 == out.size() && out[j] == '\n') ++j;  // the last line's end, given
    if (j != out.size()) return "more text in the document than in the input";
    if (mapped != result.mapped) return "characters written in another form, counted otherwise";
    if (form_feeds != result.form_feeds || overstrikes != result.overstrikes ||
        escapes != result.escape_sequences)
        return "control characters counted otherwise";
    return "";
}

TEST(MachineTexts, fewer_are_refused_and_each_made_one_has_only_the_counted_changes) {
    const std::vector<Text> texts = machine_texts();
    ASSERT_FALSE(texts.empty()) << "no licences or documentation on this machine";
    std::map<std::string, size_t> before, before_unzipped, after, kinds;
    std::map<char32_t, size_t> still_without_glyph;
    std::map<uint16_t, size_t> code_pages;
    size_t made = 0, changed = 0;
    for (const Text& text : texts) {
        ++kinds[text.kind];
        const Bytes raw = read_file(text.path);
        const std::string old_reason = refused_before(raw);
        if (!old_reason.empty()) ++before[old_reason];

        Bytes bytes = raw;
        std::string error;
        std::string reason;
        ConvertResult result;
        std::vector<uint8_t> document;
        const bool prepared = prepare_text(bytes, "", false, input_bound(MAX_DOCUMENT_LENGTH), error);
        const std::string unzipped_reason = prepared ? refused_before(bytes) : "too large";
        if (!unzipped_reason.empty()) ++before_unzipped[unzipped_reason];
        if (!prepared) {
            reason = error.find("more than") != std::string::npos ? "too large"
                                                                  : "gzip data or encoding damaged";
        } else {
            result = choose_code_page(bytes.data(), bytes.size(), ConvertOptions{}, document,
                                      MAX_DOCUMENT_LENGTH)
                         .result;
            reason = reason_now(result);
        }
        if (!reason.empty()) {
            ++after[reason];
            if (result.error == ConvertError::no_glyph)
                for (const Problem& problem : result.problems) ++still_without_glyph[problem.code_point];
            EXPECT_FALSE(old_reason.empty()) << text.path << " was made before, now " << reason;
            continue;
        }
        ++made;
        ++code_pages[result.code_page];
        changed += result.mapped + result.form_feeds + result.overstrikes + result.escape_sequences > 0;
        const std::string shown =
            document_as_utf8(code_page_or_437(result.code_page), document.data(), document.size());
        const std::string input(bytes.begin(), bytes.end());
        EXPECT_EQ(differences_not_counted(code_points(input), code_points(shown), result), "")
            << text.path;
    }

    size_t refused_before_all = 0, refused_unzipped_all = 0, refused_after_all = 0;
    std::map<std::string, bool> reasons;
    for (const auto& [reason, n] : before) refused_before_all += n, reasons[reason] = true;
    for (const auto& [reason, n] : after) refused_after_all += n, reasons[reason] = true;
    for (const auto& [reason, n] : before_unzipped) refused_unzipped_all += n, reasons[reason] = true;
    std::printf("Texts of this machine: %zu (%zu licences, %zu READMEs, %zu changelogs)\n",
                texts.size(), kinds["licence"], kinds["README"], kinds["changelog"]);
    std::printf("%-36s %8s %16s %8s\n", "refused for", "before", "before, zcat'ed", "now");
    for (const auto& [reason, unused] : reasons)
        std::printf("%-36s %8zu %16zu %8zu\n", reason.c_str(), before[reason],
                    before_unzipped[reason], after[reason]);
    std::printf("%-36s %8zu %16zu %8zu\n", "in all", refused_before_all, refused_unzipped_all,
                refused_after_all);
    std::printf("made now: %zu, %zu of them with changes make counted; in code page", made, changed);
    for (const auto& [number, n] : code_pages) std::printf(" %u: %zu", static_cast<unsigned>(number), n);
    std::printf("\n");
    if (!still_without_glyph.empty()) {
        std::printf("characters still without a glyph (of the first %zu of each text):", PROBLEMS_LISTED);
        for (const auto& [code_point, n] : still_without_glyph)
            std::printf(" U+%04X (%zu)", static_cast<unsigned>(code_point), n);
        std::printf("\n");
    }
    EXPECT_LE(refused_after_all, refused_unzipped_all);
}

}  // namespace
}  // namespace selfdoc
