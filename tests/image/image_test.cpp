/*
 * Checks the bytes of a built document image, the limits on building and loading one, and the line
 * index scanned from its text. make_image turns a text and its ImageOptions into the file's bytes,
 * which the tests read at fixed offsets. Those offsets count from the start of the file; once
 * load_image has put the image into a Segment, addresses are 100h higher, so the document moves
 * from 7AFh to 8AFh. The index tests take the segment of a ViewerRun and let scan_document walk it
 * from the document's start to the image's end.
 */
#include <gtest/gtest.h>

#include <string>

#include "image/line_index.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using testing::make_image;
using testing::numbered_lines;
using testing::ViewerRun;

// Copies size bytes as they are, NULs included. The range is not checked, so offset + size must
// lie within the image.
std::string field(const std::vector<uint8_t>& image, uint16_t offset, uint16_t size) {
    return std::string(image.begin() + offset, image.begin() + offset + size);
}

TEST(DocumentImage, is_built_as_delivered_around_the_document) {
    const std::string document = "One\r\nTwo\r\n";
    const std::vector<uint8_t> image = make_image(document);

    // The viewer takes 7AFh bytes, then come the document and one end mark, 1Ah. These 10 bytes of
    // text make an image of 7BAh.
    ASSERT_EQ(image.size(), 0x7AFu + document.size() + 1);
    // E9h is a near jump and 01DAh its distance, low byte first, counted from the next instruction
    // at 103h: 103h + 1DAh = 2DDh, which is file offset 1DDh.
    EXPECT_EQ(field(image, 0, 3), std::string("\xE9\xDA\x01"));
    EXPECT_EQ(image[0x003], 0x30);  // doc_color
    EXPECT_EQ(image[0x004], 0x00);  // printer_number
    EXPECT_EQ(image[0x005], 0x1F);  // bar_color
    EXPECT_EQ(image[0x006], 0xA0);  // prompt_color
    EXPECT_EQ(image[0x008], 0x00);  // printer_direction
    EXPECT_EQ(image[0x05D + 67], 0x0D);  // credit_line's CR
    // 81 bytes are the 80 columns of a row and the CR that ends the text.
    EXPECT_EQ(field(image, 0x0A1, 81),
              "<Esc> (W)rite (G)o (C)olor/(S) (P)rint, Home-End-ArUp-ArDn-PgUp-PgDn,  Ln =     \r");
    EXPECT_EQ(field(image, 0x0F2, 32), " Is Line Printer READY [y/n] ->\r");
    EXPECT_EQ(field(image, 0x112, 32), " Enter filename to save as   ->\r");
    EXPECT_EQ(field(image, 0x132, 81), std::string(80, ' ') + "\r");
    // The length is given because a string made from the literal alone would end at its first NUL.
    // The name's 5 characters and 7 NULs fill the field.
    EXPECT_EQ(field(image, 0x197, 12), std::string("1.COM\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(field(image, 0x1A3, 20), "0123456789ABCDEF.COM");
    EXPECT_EQ(image[0x1C4], 0xC5);  // doc_start_complement 09C5h, little-endian
    EXPECT_EQ(image[0x1C5], 0x09);
    EXPECT_EQ(image[0x1CC], 0x00);  // no_credit_flag
    EXPECT_EQ(field(image, 0x7AF, document.size()), document);
    EXPECT_EQ(image.back(), 0x1A);

    // The jump leads to the start-up code at file offset 1DDh.
    EXPECT_EQ(0x103 + (image[1] | image[2] << 8), 0x100 + 0x1DD);
}

TEST(DocumentImage, takes_the_makers_choices) {
    ImageOptions options;
    options.doc_color = 0x1E;
    options.no_credit = true;
    options.own_file_name = "GUIDE.COM";
    const std::vector<uint8_t> image = make_image("x\r\n", options);
    EXPECT_EQ(image[0x003], 0x1E);
    EXPECT_EQ(image[0x1CC], 0x01);
    EXPECT_EQ(field(image, 0x197, 12), std::string("GUIDE.COM\0\0\0", 12));
}

// A title stands centred in blank_credit_line, which the title row then
// shows; the image's layout is the same.
TEST(DocumentImage, shows_a_title_on_the_title_row) {
    ImageOptions options;
    const std::string title = "Notes \x82t\x82";  // in code page 437 bytes
    // The options hold a pointer into title's own buffer, so title must outlive the call of
    // make_image.
    options.title = reinterpret_cast<const uint8_t*>(title.data());
    options.title_length = static_cast<uint16_t>(title.size());
    const std::vector<uint8_t> image = make_image("x\r\n", options);
    ASSERT_EQ(image.size(), 0x7AFu + 4);
    // The 9 characters leave 71 of the 80 columns blank: 35 before the title and 36 after it, the
    // odd one on the right.
    EXPECT_EQ(field(image, 0x132, 81), std::string(35, ' ') + title + std::string(36, ' ') + "\r");
    // no_credit was left alone in the options: giving a title sets the flag by itself.
    EXPECT_EQ(image[0x1CC], 0x01);
    // title_text finds the title without its blanks, so offset and length must give back exactly
    // the 9 bytes put in.
    const TitleText shown = title_text(image.data());
    EXPECT_EQ(field(image, shown.offset, shown.length), title);

    ViewerRun run(image);
    run.start();
    EXPECT_EQ(run.pc.row_text(0), std::string(35, ' ') + title + std::string(36, ' '));
}

// The notice's last four bytes name the code page: blank for 437, so that a
// document of 437 is the image it always was.
TEST(DocumentImage, notice_names_the_code_page) {
    const std::vector<uint8_t> plain = make_image("x\r\n");
    // The notice runs from 009h to 05Ch, and its last four bytes start at 059h (009h + 80).
    EXPECT_EQ(field(plain, 0x009, 84),
              "This file is a selfdoc document: run it to read it. Its text follows the "
              "viewer.    ");
    EXPECT_EQ(image_code_page(plain.data()), 437);
    ImageOptions options;
    options.code_page = 866;
    std::vector<uint8_t> russian = make_image("x\r\n", options);
    EXPECT_EQ(field(russian, 0x059, 4), " 866");
    EXPECT_EQ(image_code_page(russian.data()), 866);
    // 059h holds the blank of " 866", so this overwrites the 8 and leaves no number to read.
    russian[0x05A] = 'x';  // anything else names 437
    EXPECT_EQ(image_code_page(russian.data()), 437);
    // Setting 437 puts the blanks back over the damaged digits. Comparing whole images shows that
    // the code page changes no other byte.
    set_image_code_page(russian.data(), 437);
    EXPECT_EQ(russian, plain);
}

TEST(DocumentImage, refuses_a_document_larger_than_the_segment_holds) {
    // The buffer has 16 bytes to spare, so the refusal below comes from the document's length and
    // not from a lack of room.
    std::vector<uint8_t> out(MAX_IMAGE_SIZE + 16);
    std::vector<uint8_t> document(MAX_DOCUMENT_LENGTH + 1, 'x');
    const ImageOptions options;
    // build_image returns the size of the image, or 0 when it refuses. The longest document fills
    // the image to its last byte, and one byte more is refused.
    EXPECT_EQ(build_image(document.data(), MAX_DOCUMENT_LENGTH, options, out.data(),
                          static_cast<uint32_t>(out.size())),
              MAX_IMAGE_SIZE);
    EXPECT_EQ(build_image(document.data(), MAX_DOCUMENT_LENGTH + 1, options, out.data(),
                          static_cast<uint32_t>(out.size())),
              0u);
}

TEST(DocumentImage, load_checks_size_texts_and_document_start) {
    Segment segment;
    Position end = 0;
    std::vector<uint8_t> good = make_image("a\r\n");

    // Only the size passed is short, the bytes themselves are good. 1DCh bytes end before the
    // start-up code at 1DDh.
    EXPECT_EQ(load_image(good.data(), 0x1DC, segment, end), ImageError::too_small);

    std::vector<uint8_t> huge(MAX_IMAGE_SIZE + 1, 0);
    // The viewer's own bytes are copied in, so that the size is the only thing wrong with this
    // image.
    std::copy(good.begin(), good.begin() + 0x7AF, huge.begin());
    EXPECT_EQ(load_image(huge.data(), static_cast<uint32_t>(huge.size()), segment, end),
              ImageError::too_large);

    std::vector<uint8_t> damaged = good;
    damaged[0x0A1 + 80] = ' ';  // status_line loses its CR
    EXPECT_EQ(load_image(damaged.data(), static_cast<uint32_t>(damaged.size()), segment, end),
              ImageError::text_unterminated);

    std::vector<uint8_t> pointing_out = good;
    pointing_out[0x1C4] = 0x00;  // doc_start far past the image
    pointing_out[0x1C5] = 0x00;
    EXPECT_EQ(load_image(pointing_out.data(), static_cast<uint32_t>(pointing_out.size()),
                         segment, end),
              ImageError::bad_document_start);

    // The good image is loaded last, into the segment the refused ones were offered to. The checks
    // below read what it left, so they need this load to succeed.
    ASSERT_EQ(load_image(good.data(), static_cast<uint32_t>(good.size()), segment, end),
              ImageError::none);
    // end is the address just past the image's last byte, the 1Ah.
    EXPECT_EQ(end, 0x100 + good.size());
    EXPECT_EQ(*memory_at(segment, 0x100 + 0x7AF), 'a');
}

struct IndexCase {
    const char* name;
    std::string document;
    uint16_t doc_length;
    uint16_t line_count;
    bool scrollable;
    // Compared only when scrollable is true; the other cases give 0.
    uint16_t last_page_line;
    int last_page_offset;  // of last_page_pos from doc_start, -1 when not scrollable
};

class LineIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LineIndexTest, scan_finds_the_lines_and_the_last_page) {
    const IndexCase& c = GetParam();
    ViewerRun run(c.document);
    // Scans the segment directly, without starting the viewer, so the index is the work of this
    // one call.
    const LineIndex index = scan_document(*run.segment, doc_start(*run.segment), run.viewer->image_end);
    EXPECT_EQ(index.doc_start, 0x08AF);
    EXPECT_EQ(index.doc_length, c.doc_length);
    EXPECT_EQ(index.doc_end, 0x08AF + c.doc_length);
    EXPECT_EQ(index.line_count, c.line_count);
    EXPECT_EQ(index.scrollable, c.scrollable);
    if (c.scrollable) {
        EXPECT_EQ(index.last_page_line, c.last_page_line);
        EXPECT_EQ(index.last_page_pos - index.doc_start, c.last_page_offset);
    }
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Offset of the start of line n in numbered_lines.
int line_offset(int n) { return static_cast<int>(numbered_lines(n - 1).size()); }

INSTANTIATE_TEST_SUITE_P(
    Documents, LineIndexTest,
    ::testing::Values(
        IndexCase{"empty", "", 0, 0, false, 0, -1},
        IndexCase{"five", numbered_lines(5), static_cast<uint16_t>(numbered_lines(5).size()), 5,
                  false, 0, -1},
        IndexCase{"twenty_three", numbered_lines(23),
                  static_cast<uint16_t>(numbered_lines(23).size()), 23, false, 0, -1},
        IndexCase{"twenty_four", numbered_lines(24),
                  static_cast<uint16_t>(numbered_lines(24).size()), 24, true, 2, line_offset(2)},
        IndexCase{"hundred", numbered_lines(100),
                  static_cast<uint16_t>(numbered_lines(100).size()), 100, true, 78,
                  line_offset(78)},
        IndexCase{"empty_lines", repeated("\r\n", 30),
                  60, 30, true, 8, 14}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selfdoc
