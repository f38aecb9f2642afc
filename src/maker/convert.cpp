#include "maker/convert.h"

#include <cstdio>

#include "image/document_image.h"
#include "platform/cp437.h"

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
        total_ += count + 2;
        if (total_ > limit_) return;
        out_.insert(out_.end(), bytes, bytes + count);
        out_.push_back(CR);
        out_.push_back(LF);
    }

    size_t total() const { return total_; }

private:
    std::vector<uint8_t>& out_;
    size_t limit_;
    size_t total_ = 0;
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

ConvertResult located(ConvertError error, uint32_t line, uint32_t column, char32_t code_point = 0) {
    ConvertResult result;
    result.error = error;
    result.line = line;
    result.column = column;
    result.code_point = code_point;
    return result;
}

}  // namespace

ConvertResult convert_text(const uint8_t* text, size_t size, const ConvertOptions& options,
                           std::vector<uint8_t>& document, size_t limit) {
    document.clear();
    DocumentWriter writer(document, limit);

    size_t at = 0;
    if (options.encoding == InputEncoding::utf8 && size >= 3 && text[0] == 0xEF &&
        text[1] == 0xBB && text[2] == 0xBF)
        at = 3;
    if (size > at && text[size - 1] == DOC_END_MARK) --size;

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

        uint8_t glyph = byte;
        if (options.encoding == InputEncoding::utf8) {
            char32_t code_point = 0;
            if (decode_utf8(text, size, at, code_point) != Utf8::complete)
                return located(ConvertError::invalid_utf8, line_number, column);
            if (code_point < 0x20 || code_point == 0x7F) {
                glyph = static_cast<uint8_t>(code_point);
            } else if (!unicode_to_cp437(code_point, glyph)) {
                if (!options.replace)
                    return located(ConvertError::no_glyph, line_number, column, code_point);
                glyph = '?';
            }
        } else {
            ++at;
        }

        if (glyph == DOC_END_MARK) return located(ConvertError::end_mark_inside, line_number, column);
        if (glyph == TAB && options.tab_size > 0) {
            do line.push_back(SPACE);
            while (line.size() % options.tab_size != 0);
        } else {
            line.push_back(glyph);
        }
    }
    if (line_open && !end_line()) return too_long();

    if (writer.total() > limit) {
        document.clear();
        ConvertResult result;
        result.error = ConvertError::too_large;
        result.size = writer.total();
        result.limit = limit;
        return result;
    }
    return {};
}

std::string describe(const ConvertResult& result) {
    char text[200];
    switch (result.error) {
        case ConvertError::none: return "no error";
        case ConvertError::invalid_utf8:
            return "invalid UTF-8 (--input-encoding cp437 reads code page 437 text)";
        case ConvertError::no_glyph:
            std::snprintf(text, sizeof text,
                          "U+%04X has no glyph in code page 437 (--replace puts ? in its place)",
                          static_cast<unsigned>(result.code_point));
            return text;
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
