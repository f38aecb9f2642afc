#include "maker/convert.h"

#include <cstdio>

#include "image/document_image.h"
#include "platform/code_page.h"

namespace selfdoc {

namespace {

constexpr uint8_t TAB = 0x09;
constexpr uint8_t SPACE = 0x20;

// Collects the rows of the document and keeps the count of its bytes even
// past the limit, so a document too large can say how large it is.
class DocumentWriter {
public:
    DocumentWriter(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) {}

    void row(const uint8_t* bytes, size_t count) {
        ++rows_;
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
    size_t start = 0;
    while (line.size() - start > ROW_WIDTH) {
        // A space at ROW_WIDTH itself breaks the row right at its end.
        size_t cut = start + ROW_WIDTH;
        size_t space = cut;
        while (space > start + ROW_WIDTH - WRAP_REACH && line[space] != SPACE) --space;
        size_t next = cut;
        if (line[space] == SPACE) {
            cut = space;
            while (cut > start && line[cut - 1] == SPACE) --cut;
            next = space;
            while (next < line.size() && line[next] == SPACE) ++next;
        }
        writer.row(line.data() + start, cut - start);
        start = next;
        if (start == line.size()) return;
    }
    writer.row(line.data() + start, line.size() - start);
}

struct NearestForm {
    char32_t code_point;
    const char* form;
};

// Typography of real texts that code page 437 lacks, by code point.
constexpr NearestForm NEAREST_FORMS[] = {
    {0x00A9, "(c)"}, {0x00AD, "-"},   {0x00AE, "(R)"}, {0x00B4, "'"},   {0x00B8, ","},
    {0x00B9, "1"},   {0x00B3, "3"},   {0x00BE, "3/4"}, {0x00D7, "x"},   {0x02BC, "'"},
    {0x02C6, "^"},   {0x02DC, "~"},   {0x2002, " "},   {0x2003, " "},   {0x2004, " "},
    {0x2005, " "},   {0x2006, " "},   {0x2007, " "},   {0x2008, " "},   {0x2009, " "},
    {0x200A, " "},   {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},
    {0x2014, "--"},  {0x2015, "--"},  {0x2018, "'"},   {0x2019, "'"},   {0x201A, ","},
    {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},
    {0x2020, "+"},   {0x2021, "++"},  {0x2023, ">"},   {0x2024, "."},   {0x2026, "..."},
    {0x202F, " "},   {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},
    {0x2043, "-"},   {0x2044, "/"},   {0x2122, "TM"},  {0x2212, "-"},   {0x25E6, "o"},
};

ConvertResult located(ConvertError error, uint32_t line, uint32_t column, char32_t code_point = 0) {
    ConvertResult result;
    result.error = error;
    result.line = line;
    result.column = column;
    result.code_point = code_point;
    return result;
}

}  // namespace

const char* nearest_form(char32_t code_point) {
    for (const NearestForm& entry : NEAREST_FORMS)
        if (entry.code_point == code_point) return entry.form;
    return nullptr;
}

ConvertResult convert_text(const uint8_t* text, size_t size, const ConvertOptions& options,
                           std::vector<uint8_t>& document, size_t limit) {
    auto in_page = [&](ConvertResult failure) {
        failure.code_page = options.code_page;
        return failure;
    };
    document.clear();
    DocumentWriter writer(document, limit);
    const CodePage& page = code_page_or_437(options.code_page);

    size_t at = 0;
    if (options.encoding == InputEncoding::utf8 && size >= 3 && text[0] == 0xEF &&
        text[1] == 0xBB && text[2] == 0xBF)
        at = 3;
    if (size > at && text[size - 1] == DOC_END_MARK) --size;

    ConvertResult result;
    std::vector<uint8_t> line;
    uint32_t line_number = 1;
    uint32_t column = 0;  // of the input character last read
    bool line_open = false;

    auto end_line = [&]() -> bool {
        if (!options.wrap && line.size() > ROW_WIDTH) return false;
        wrap_line(line, writer);
        line.clear();
        ++line_number;
        column = 0;
        line_open = false;
        return true;
    };
    auto too_long = [&]() {
        ConvertResult result = located(ConvertError::line_too_long, line_number, 0);
        result.size = line.size();
        return result;
    };

    while (at < size) {
        const uint8_t byte = text[at];
        if (byte == CR || byte == LF) {
            at += (byte == CR && at + 1 < size && text[at + 1] == LF) ? 2 : 1;
            if (!end_line()) return too_long();
            continue;
        }
        ++column;
        line_open = true;

        // The bytes this character stands as; a tab is expanded only when
        // it is the text's own tab.
        uint8_t glyphs[4] = {byte};
        size_t glyph_count = 1;
        bool is_tab = byte == TAB;
        if (options.encoding != InputEncoding::cp437) {
            char32_t code_point = byte;
            if (options.encoding == InputEncoding::latin1)
                ++at;
            else if (decode_utf8(text, size, at, code_point) != Utf8::complete)
                return located(ConvertError::invalid_utf8, line_number, column);
            is_tab = code_point == TAB;
            uint8_t glyph = 0;
            const char* form = nullptr;
            if (code_point < 0x20 || code_point == 0x7F) {
                glyph = static_cast<uint8_t>(code_point);
            } else if (byte_of(page, code_point, glyph)) {
                uint8_t exact = 0;
                if (!exact_byte(page, code_point, exact)) ++result.look_alikes;
                if (glyph == CR || glyph == LF || glyph == DOC_END_MARK) {
                    if (!options.replace)
                        return in_page(located(ConvertError::reserved_byte, line_number, column,
                                               code_point));
                    glyph = glyph == CR   ? SUBSTITUTE_FOR_CR
                            : glyph == LF ? SUBSTITUTE_FOR_LF
                                          : SUBSTITUTE_FOR_END_MARK;
                    ++result.replaced;
                }
            } else if (!options.strict && (form = nearest_form(code_point)) != nullptr) {
                ++result.mapped;
            } else if (options.replace) {
                glyph = '?';
                ++result.replaced;
            } else {
                return in_page(located(ConvertError::no_glyph, line_number, column, code_point));
            }
            glyph_count = 0;
            if (form == nullptr)
                glyphs[glyph_count++] = glyph;
            else
                while (*form != 0) glyphs[glyph_count++] = static_cast<uint8_t>(*form++);
        } else {
            ++at;
        }

        if (glyphs[0] == DOC_END_MARK)
            return located(ConvertError::end_mark_inside, line_number, column);
        if (is_tab && options.tab_size > 0) {
            do line.push_back(SPACE);
            while (line.size() % options.tab_size != 0);
        } else {
            line.insert(line.end(), glyphs, glyphs + glyph_count);
        }
    }
    if (line_open && !end_line()) return too_long();

    if (writer.total() > limit) {
        document.clear();
        ConvertResult large;
        large.error = ConvertError::too_large;
        large.size = writer.total();
        large.limit = limit;
        return large;
    }
    result.size = document.size();
    result.limit = limit;
    result.lines = writer.rows();
    result.code_page = options.code_page;
    return result;
}

namespace {

// The character itself for a message, when a terminal shows it as a
// character: controls, format characters and bidirectional marks are left
// out.
std::string utf8_of(char32_t code_point) {
    const bool invisible = code_point < 0xA0 || code_point == 0xAD ||
                           (code_point >= 0x2000 && code_point <= 0x200F) ||
                           (code_point >= 0x2028 && code_point <= 0x202F) ||
                           (code_point >= 0x2060 && code_point <= 0x206F) || code_point == 0xFEFF ||
                           (code_point >= 0xFFF0 && code_point <= 0xFFFF) ||
                           code_point >= 0xE0000;
    if (invisible) return {};
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(encode_utf8(code_point, bytes))) + " ";
}

}  // namespace

std::string describe(const ConvertResult& result) {
    char text[200];
    switch (result.error) {
        case ConvertError::none: return "no error";
        case ConvertError::invalid_utf8:
            return "invalid UTF-8 (for Latin-1 text give --input-encoding latin-1, or convert "
                   "it with iconv -f ENCODING -t UTF-8)";
        case ConvertError::no_glyph:
            std::snprintf(text, sizeof text,
                          "U+%04X %shas no glyph in code page %u (--replace puts ? in its place)",
                          static_cast<unsigned>(result.code_point),
                          utf8_of(result.code_point).c_str(), static_cast<unsigned>(result.code_page));
            return text;
        case ConvertError::reserved_byte: {
            const CodePage& page = code_page_or_437(result.code_page);
            uint8_t glyph = 0;
            byte_of(page, result.code_point, glyph);
            std::snprintf(text, sizeof text,
                          "U+%04X %swould end %s: its code page %u byte %02Xh is %s (--replace "
                          "stores %sinstead)",
                          static_cast<unsigned>(result.code_point),
                          utf8_of(result.code_point).c_str(),
                          glyph == DOC_END_MARK ? "the document" : "a line",
                          static_cast<unsigned>(page.number), static_cast<unsigned>(glyph),
                          glyph == DOC_END_MARK ? "the end mark"
                          : glyph == CR         ? "a carriage return"
                                                : "a line feed",
                          utf8_of(glyph_of(page, glyph == CR   ? SUBSTITUTE_FOR_CR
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
                          result.size, ROW_WIDTH);
            return text;
        case ConvertError::too_large:
            std::snprintf(text, sizeof text,
                          "the document is %zu bytes, more than the %zu bytes that fit",
                          result.size, result.limit);
            return text;
    }
    return "unknown error";
}

bool has_line(const ConvertResult& result) { return result.line != 0; }
bool has_column(const ConvertResult& result) { return result.column != 0; }

}  // namespace selfdoc
