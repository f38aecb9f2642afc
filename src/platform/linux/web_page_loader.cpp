#include "platform/linux/web_page_loader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/html_page.h"

namespace selfdoc {

namespace {

// The image of a whole page file; false, with a few words in `error`, when
// its parts are damaged. The header names the code page of the text.
bool image_of_page(const std::vector<uint8_t>& file, const html_page::Layout& layout,
                   std::vector<uint8_t>& image, std::string& error) {
    std::vector<uint8_t> header, text, tail;
    const auto span_of = [&](const html_page::Span& span) { return file.data() + span.offset; };
    if (!html_page::bytes_of_hex(span_of(layout.header), layout.header.length, header) ||
        !html_page::bytes_of_hex(span_of(layout.tail), layout.tail.length, tail) ||
        header.size() < image_offset::VIEWER_CODE) {
        error = "the page's image is damaged";
        return false;
    }
    const CodePage& page = code_page_or_437(image_code_page(header.data()));
    if (!html_page::document_of_text(page, span_of(layout.text), layout.text.length, text)) {
        error = "the page's text is damaged";
        return false;
    }
    image = std::move(header);
    image.insert(image.end(), text.begin(), text.end());
    image.insert(image.end(), tail.begin(), tail.end());
    return true;
}

}  // namespace

bool read_web_page(std::FILE* in, DocumentFile& file, bool& damaged, std::string& error) {
    damaged = false;
    if (std::fseek(in, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(in);
    // A page holds at most its template, the largest text (four bytes a
    // character, five for a reference) and the rest of the image twice.
    constexpr long MOST = 16l << 20;
    if (size <= 0 || size > MOST) return false;
    const long end_length = std::min<long>(size, html_page::TRAILER_ROOM);
    uint8_t end[html_page::TRAILER_ROOM];
    html_page::Layout layout;
    if (std::fseek(in, size - end_length, SEEK_SET) != 0 ||
        std::fread(end, 1, static_cast<size_t>(end_length), in) != static_cast<size_t>(end_length) ||
        !html_page::read_trailer(end, static_cast<size_t>(end_length), static_cast<uint64_t>(size),
                                 layout))
        return false;
    damaged = true;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (std::fseek(in, 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
        error = "read error";
        return false;
    }
    std::vector<uint8_t> image;
    if (!image_of_page(bytes, layout, image, error)) return false;
    if (image.size() > MAX_IMAGE_SIZE) {
        error = "the document image is too large";
        return false;
    }
    file.image = std::move(image);
    file.image_offset = 0;
    file.trailer.clear();
    file.program = true;
    file.web_page = true;
    file.page = layout;
    file.page_from_header.assign(bytes.begin() + static_cast<long>(layout.header.offset), bytes.end());
    damaged = false;
    return true;
}


}  // namespace selfdoc
