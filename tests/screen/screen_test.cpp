/*
 * Starts the viewer on small documents and compares what it has drawn on the PC of the run with
 * the expected rows, colours and video state. A test passes plain text to ViewerRun, or an image
 * from make_image when an option or a byte of the image matters, and calls start() before it reads
 * the screen. What the viewer must find at start-up, such as the equipment word, is set before
 * that call.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/commands.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

TEST(TextScreen, rows_fill_exactly_80_cells_whatever_the_line) {
    // The lines cover a row filled to its last column, a row without text, and two lengths
    // between.
    const std::string full(80, 'F');
    const std::vector<std::string> lines = {full, "", "short", "x"};
    ViewerRun run(join_lines(lines));
    run.start();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, 1, 1));
}

TEST(TextScreen, the_byte_after_a_cr_is_passed_over_even_when_not_lf) {
    // The X stands where an LF would be and shows in neither row: the line ends at the CR, one
    // byte is skipped, and the next line begins at "d".
    ViewerRun run(std::string("abc\rXdef\r\n"));
    run.start();
    EXPECT_EQ(run.pc.row_text(1), padded("abc"));
    EXPECT_EQ(run.pc.row_text(2), padded("def"));
}

TEST(TextScreen, a_short_document_leaves_the_rows_below_blank_in_doc_color) {
    ImageOptions options;
    options.doc_color = 0x4E;
    ViewerRun run(make_image(numbered_lines(5), options));
    run.start();
    EXPECT_EQ(screen_of(run.pc), expected_screen({"Line 1", "Line 2", "Line 3", "Line 4", "Line 5"},
                                                 1, 1, 0x4E));
}

TEST(TextScreen, an_empty_document_draws_no_document_row) {
    ViewerRun run(std::string(""));
    run.start();
    EXPECT_EQ(screen_of(run.pc), expected_screen({}, 1, 1));
    // With no line drawn, the position after the page is still the start of the document.
    EXPECT_EQ(run.viewer->view.after_page_pos, run.viewer->index.doc_start);
}

TEST(TextScreen, line_number_is_right_aligned_in_five_places) {
    ViewerRun run(numbered_lines(3));
    run.start();
    const struct {
        uint16_t value;
        const char* shown;
    } cases[] = {{1, "    1"}, {0, "    0"}, {100, "  100"}, {65535, "65535"}, {12345, "12345"}};
    for (const auto& c : cases) {
        // Setting the view directly gives line numbers far beyond the three lines of the document.
        // 65535, the largest uint16_t, fills columns 75 to 79 exactly.
        run.viewer->view.top_line = c.value;
        draw_line_number(*run.viewer);
        EXPECT_EQ(run.pc.row_text(24).substr(75), c.shown) << c.value;
        EXPECT_EQ(run.pc.attribute(24, 75), 0x1F);
        // The number is drawn in 0x1F, yet the current colour must read 0x30 afterwards.
        EXPECT_EQ(run.viewer->settings.current_color(), 0x30);
    }
}

TEST(TextScreen, no_credit_flag_1_alone_blanks_the_credit_row) {
    for (const uint8_t flag : {0, 1, 2}) {
        std::vector<uint8_t> image = make_image(numbered_lines(3));
        // The flag goes into the finished image before ViewerRun gets it. 0 and 2 both keep the
        // credit row, so the viewer must compare with 1 and not merely with zero.
        image[0x1CC] = flag;
        ViewerRun run(image);
        run.start();
        EXPECT_EQ(run.pc.row_text(0), flag == 1 ? std::string(80, ' ') : credit_row()) << int(flag);
        EXPECT_EQ(run.pc.attribute(0, 0), 0x1F);
        EXPECT_EQ(run.pc.attribute(0, 79), 0x1F);
    }
}

TEST(TextScreen, the_video_buffer_follows_the_equipment_word) {
    // Bits 4 and 5 decide: both set means monochrome at 0xB000. 0x4431 & 0x30 is 0x30, so its
    // other bits must not matter.
    const struct {
        uint16_t equipment;
        uint16_t segment;
    } cases[] = {{0x0030, 0xB000}, {0x0020, 0xB800}, {0x0010, 0xB800}, {0x4431, 0xB000}};
    for (const auto& c : cases) {
        ViewerRun run(numbered_lines(3));
        run.pc.set_equipment(c.equipment);
        run.start();
        EXPECT_EQ(run.pc.video_segment_used(), c.segment) << std::hex << c.equipment;
    }
}

TEST(TextScreen, start_up_hides_the_cursor) {
    ViewerRun run(numbered_lines(3));
    run.start();
    EXPECT_EQ(run.pc.cursor_start(), 0x20);
}

}  // namespace
}  // namespace selfdoc
