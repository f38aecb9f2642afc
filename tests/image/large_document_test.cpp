// Documents past one segment, at the wide width: the boundaries of 16 bits in
// bytes and in lines, and the largest document of 99,999 lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

static_assert(sizeof(Position) == 4 && sizeof(LineNumber) == 4);

// `count` numbered lines; with `bytes`, the last line filled with x or a
// line added so that the document is exactly `bytes` long.
std::vector<std::string> document_lines(int count, size_t bytes) {
    std::vector<std::string> lines;
    size_t size = 0;
    for (int n = 1; n <= count; ++n) {
        lines.push_back(numbered_line(n));
        size += lines.back().size() + 2;
    }
    if (bytes != 0) {
        const size_t short_by = bytes - size;
        EXPECT_GE(short_by, 2u);
        EXPECT_LE(short_by, 82u);
        lines.push_back(std::string(short_by - 2, 'x'));
    }
    return lines;
}

struct LargeCase {
    const char* name;
    int lines;     // numbered lines
    size_t bytes;  // the whole document's, 0 for the numbered lines alone
};

class LargeDocuments : public ::testing::TestWithParam<LargeCase> {};

// End, PgUp from the end and G to the last page's top line show the pages of
// lines past 16 bits of bytes or lines; W writes it whole and P prints it.
TEST_P(LargeDocuments, move_write_and_print_over_the_whole_text) {
    const LargeCase& c = GetParam();
    const std::vector<std::string> lines = document_lines(c.lines, c.bytes);
    const std::string document = join_lines(lines);
    if (c.bytes != 0) {
        ASSERT_EQ(document.size(), c.bytes);
    }
    const int count = static_cast<int>(lines.size());
    const int last_top = count - 22;

    ViewerRun run(document);
    run.start();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, 1, 1));
    // Start-up walked the first page's lines alone.
    EXPECT_EQ(run.viewer->index.line_count, 24u);
    EXPECT_EQ(run.viewer->index.last_page_pos, 0u);

    run.pc.key(scan::END);
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, last_top, last_top));
    EXPECT_EQ(run.viewer->index.doc_length, document.size());
    EXPECT_EQ(run.viewer->index.line_count, static_cast<LineNumber>(count));

    run.pc.key(scan::PAGE_UP);
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, last_top - 23, last_top - 23));

    run.pc.key(scan::HOME).key(scan::G).line(std::to_string(last_top));
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, last_top, last_top));
    EXPECT_EQ(run.pc.bells(), 0);

    // One past the last page's top is refused.
    run.pc.key(scan::HOME).key(scan::G).line(std::to_string(last_top + 1));
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, 1, 1));

    run.pc.key(scan::W).line("OUT.TXT").key(scan::P).key(scan::Y);
    run.resume();
    EXPECT_EQ(std::string(run.pc.files["OUT.TXT"].begin(), run.pc.files["OUT.TXT"].end()),
              document);
    EXPECT_EQ(run.pc.printed(0).size(), document.size());
    EXPECT_TRUE(std::equal(document.begin(), document.end(), run.pc.printed(0).begin()));
    EXPECT_EQ(run.pc.print_jobs(0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, LargeDocuments,
    ::testing::Values(LargeCase{"bytes_65535", 6058, 65535}, LargeCase{"bytes_65536", 6058, 65536},
                      LargeCase{"lines_9999", 9999, 0}, LargeCase{"lines_10000", 10000, 0},
                      LargeCase{"lines_65535", 65535, 0}, LargeCase{"lines_65536", 65536, 0},
                      LargeCase{"lines_99999", 99999, 0}),
    [](const ::testing::TestParamInfo<LargeCase>& info) { return std::string(info.param.name); });

// The rest of the index is found before the first command, which so sees
// the whole document: an end mark past the first page ends it there.
TEST(LargeDocuments, the_first_command_finds_the_whole_index) {
    const std::vector<std::string> lines = document_lines(100, 0);
    const std::string document = join_lines(lines) + "\x1A" + numbered_lines(50);
    ViewerRun run(document);
    run.pc.key(0x1E);  // no command: the index stays pending
    run.start();
    EXPECT_EQ(run.viewer->index.last_page_pos, 0u);
    run.pc.key(scan::DOWN);
    run.resume();
    EXPECT_EQ(run.viewer->index.line_count, 100u);
    EXPECT_EQ(run.viewer->index.last_page_line, 78u);
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, 2, 2));
    run.pc.key(scan::END);
    run.resume();
    EXPECT_EQ(screen_of(run.pc), expected_screen(lines, 78, 78));
}

// G takes four digits up to 9,999 lines and five beyond.
TEST(LargeDocuments, go_to_takes_five_digits_past_9999_lines) {
    struct {
        int lines;
        const char* typed;
        int top;
        int bells;
    } cases[] = {{9999, "01234", 123, 1}, {10000, "01234", 1234, 0},
                 {10000, "123456", 1, 1}, {99999, "99977", 99977, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, " + c.typed);
        const std::vector<std::string> lines = document_lines(c.lines, 0);
        ViewerRun run(join_lines(lines));
        run.pc.key(scan::G).line(c.typed);
        run.start();
        EXPECT_EQ(screen_of(run.pc), expected_screen(lines, c.top, c.top));
        EXPECT_EQ(run.pc.bells(), c.bells);
    }
}

}  // namespace
}  // namespace selfdoc
