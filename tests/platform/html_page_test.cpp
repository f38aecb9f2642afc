/*
 * Checks a document's way into a web page and back: the bytes become page text through a code
 * page, and decoding that text must give the same bytes. Text that breaks the encoding's rules
 * must be refused, not repaired. The trailer is tested separately: a layout of offsets and lengths
 * is written as text, read back from the file's last bytes and checked against the file's size.
 */
#include "platform/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selfdoc::html_page {
namespace {

// Every byte value in every code page, lines in CR LF among them, comes
// back from the page's text as it went in, and the text holds no markup.
TEST(WebPageText, gives_every_byte_of_every_code_page_back) {
    std::vector<uint8_t> document;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0x0D || byte == 0x0A) continue;
        document.push_back(static_cast<uint8_t>(byte));
        // CR and LF enter only as a pair, here after bytes 39, 79 and so on to 239, because the
        // text holds no CR and a lone one could not be told apart.
        if (byte % 40 == 39) document.insert(document.end(), {0x0D, 0x0A});
    }
    // Ends on an empty line, so a dropped or merged final line end would show.
    document.insert(document.end(), {0x0D, 0x0A, 'a', 0x0D, 0x0A, 0x0D, 0x0A});
    for (const CodePage* page : CODE_PAGES) {
        SCOPED_TRACE(page->number);
        const std::string text = text_of_document(*page, document.data(), document.size());
        EXPECT_EQ(text.find('<'), std::string::npos);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        std::vector<uint8_t> back;
        ASSERT_TRUE(document_of_text(*page, reinterpret_cast<const uint8_t*>(text.data()),
                                     text.size(), back));
        EXPECT_EQ(back, document);
    }
}

TEST(WebPageText, refuses_what_the_maker_never_writes) {
    // The last two are broken UTF-8: a byte that never occurs in it, and a three-byte sequence cut
    // after two.
    for (const std::string text : {"a<b", "a&b", "a&quot;", "a\rb", "\xFF", "\xE2\x82"}) {
        std::vector<uint8_t> back;
        EXPECT_FALSE(document_of_text(code_page_437(), reinterpret_cast<const uint8_t*>(text.data()),
                                      text.size(), back))
            << text;
    }
}

TEST(WebPageTrailer, is_read_back_and_must_lie_inside_the_file) {
    // The tail covers bytes 4934 and 4935, so the file needs at least 4936 bytes; size 4935 below
    // is one short.
    const Layout layout{{1000, 3934}, {200, 700}, {4934, 2}};
    const std::string trailer = "...</html>\n" + trailer_of(layout);
    const auto read = [&](const std::string& end, uint64_t size, Layout& found) {
        return read_trailer(reinterpret_cast<const uint8_t*>(end.data()), end.size(), size, found);
    };
    Layout found;
    ASSERT_TRUE(read(trailer, 6000, found));
    EXPECT_EQ(found.header.offset, 1000u);
    EXPECT_EQ(found.text.length, 700u);
    EXPECT_EQ(found.tail.offset, 4934u);
    const struct {
        const char* what;
        std::string end;
        uint64_t size;
    } refused[] = {
        {"a part past the file's end", trailer, 4935},
        {"no line end", trailer.substr(0, trailer.size() - 1), 6000},
        {"a binary trailer", std::string("SDOCIMG\x01\0\0\0\0\0\0\0\0", 16), 6000},
        {"a number too large", "<!--SDOCHTML 1 header 99999999999999999999999 1 text 0 1 tail 0 1-->\n",
         6000},
        {"a part missing", "<!--SDOCHTML 1 header 0 1 text 0 1-->\n", 6000},
        {"nothing", "", 6000},
    };
    for (const auto& c : refused) EXPECT_FALSE(read(c.end, c.size, found)) << c.what;
}

}  // namespace
}  // namespace selfdoc::html_page
