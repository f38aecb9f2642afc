// At a PC's width every figure holds to the bit: G takes four digits in any
// document, and no image outgrows the segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

static_assert(sizeof(Position) == 2 && sizeof(LineNumber) == 2);

TEST(SegmentDocuments, go_to_takes_four_digits_past_9999_lines) {
    const std::vector<std::string> lines(12000, "");
    ViewerRun run(join_lines(lines));
    run.pc.key(scan::G).line("01234");
    run.start();
    EXPECT_EQ(run.viewer->view.top_line, 123);
    EXPECT_EQ(run.pc.bells(), 1);
    EXPECT_EQ(run.pc.row_text(24).substr(75), "  123");
}

TEST(SegmentDocuments, an_image_is_at_most_the_segment_less_its_stack) {
    EXPECT_EQ(MAX_IMAGE_SIZE, SEGMENT_IMAGE_SIZE);
    EXPECT_EQ(MAX_IMAGE_SIZE, 0x10000u - 0x100 - 0x400);
}

}  // namespace
}  // namespace selfdoc
