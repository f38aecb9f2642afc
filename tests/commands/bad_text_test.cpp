// Documents outside the format: every key must still end, stay inside the
// text and never read outside the image.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/key_table.h"
#include "support/viewer_fixture.h"

namespace selfdoc {
namespace {

using namespace selfdoc::testing;

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::vector<uint8_t> without_end_mark(const std::string& document) {
    std::vector<uint8_t> image = make_image(document);
    image.pop_back();
    return image;
}

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(random() % 256);
    return bytes;
}

// The largest of one segment: the keys print and write it many times.
std::string largest_document() {
    std::string document;
    for (int n = 1; document.size() + 80 < SEGMENT_DOCUMENT_LENGTH; ++n)
        document += "Line " + std::to_string(n) + "\r\n";
    document.resize(SEGMENT_DOCUMENT_LENGTH, 'x');
    return document;
}

// Every key of the table and some that are not, in a fixed random order,
// with line entries where G, W and find ask for them.
void script_every_key(MemoryPc& pc, unsigned seed, int count) {
    // The key table without Esc and q, which end the run, with the answers to the
    // print prompt after P, and a key the table does not know.
    std::vector<uint8_t> keys;
    for (const KeyCommand& command : KEY_TABLE) {
        if (command.scan_code == scan::ESC || command.scan_code == scan::Q) continue;
        keys.push_back(command.scan_code);
        if (command.scan_code == scan::P) keys.insert(keys.end(), {scan::Y, 0x31});
    }
    keys.push_back(0x1E);
    const char* lines[] = {"", "1", "0", "65535", "9999", "12", "a1", "out.txt"};
    std::mt19937 random(seed);
    pc.set_lenient(true);
    for (int i = 0; i < count; ++i) {
        const uint8_t key = keys[random() % std::size(keys)];
        pc.key(key);
        if (key == scan::G || key == scan::W || key == scan::SLASH || key == scan::F)
            pc.line(lines[random() % std::size(lines)]);
        if (key == scan::C && random() % 2) pc.key(scan::ESC);
    }
    pc.key(scan::ESC);  // leaves colour mode if in it
    pc.key(scan::ESC);
}

struct BadText {
    const char* name;
    std::vector<uint8_t> image;
};

class BadTexts : public ::testing::TestWithParam<BadText> {};

TEST_P(BadTexts, every_key_ends_inside_the_text) {
    ViewerRun run(GetParam().image);
    run.mark_past_image();
    script_every_key(run.pc, 7, 3000);
    run.start();
    EXPECT_EQ(run.pc.return_code(), 0);
    const Viewer& viewer = *run.viewer;
    EXPECT_LE(viewer.index.doc_end, viewer.image_end);
    EXPECT_GE(viewer.view.top_pos, viewer.index.doc_start);
    EXPECT_LE(viewer.view.top_pos, viewer.index.doc_end);
    EXPECT_GE(viewer.view.after_page_pos, viewer.index.doc_start);
    EXPECT_LE(viewer.view.after_page_pos, viewer.index.doc_end);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BadTexts,
    ::testing::Values(
        BadText{"no_end_mark", without_end_mark(numbered_lines(40))},
        BadText{"no_end_mark_short", without_end_mark("one\r\ntwo")},
        BadText{"bare_cr", make_image(repeated("line\r", 60))},
        BadText{"bare_lf", make_image(repeated("line\n", 60))},
        BadText{"lf_before_cr", make_image(repeated("line\n\r", 60))},
        BadText{"long_lines", make_image(repeated(std::string(200, 'L') + "\r\n", 40))},
        BadText{"all_cr", make_image(std::string(5000, '\r'))},
        BadText{"all_lf", make_image(std::string(5000, '\n'))},
        BadText{"last_line_without_end", make_image(numbered_lines(30) + "tail")},
        BadText{"ends_in_cr", make_image(numbered_lines(30) + "\r")},
        BadText{"one_cr", make_image("\r")},
        BadText{"one_lf", make_image("\n")},
        BadText{"random_bytes", make_image(random_bytes(20000, 1))},
        BadText{"largest", make_image(largest_document())},
        BadText{"largest_without_end_mark", without_end_mark(largest_document())}),
    [](const ::testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

TEST(BadTexts, a_document_without_end_mark_ends_at_the_image_end) {
    ViewerRun run(without_end_mark(numbered_lines(5)));
    run.mark_past_image();
    run.start();
    EXPECT_EQ(run.viewer->index.line_count, 5);
    EXPECT_EQ(run.viewer->index.doc_end, run.viewer->image_end);
    EXPECT_EQ(run.pc.row_text(5), padded("Line 5"));
    EXPECT_EQ(run.pc.row_text(6), std::string(80, ' '));
}

TEST(BadTexts, a_long_line_shows_its_first_80_characters_and_the_next_line_follows) {
    const std::string long_line = std::string(80, 'a') + std::string(120, 'b');
    ViewerRun run(long_line + "\r\nnext\r\n");
    run.start();
    EXPECT_EQ(run.pc.row_text(1), std::string(80, 'a'));
    EXPECT_EQ(run.pc.row_text(2), padded("next"));
}

TEST(BadTexts, a_last_line_without_cr_is_not_counted) {
    ViewerRun run(std::string("first\r\nlast"));
    run.start();
    // Only CR-ended lines count, so the unended last line is not a row.
    EXPECT_EQ(run.viewer->index.line_count, 1);
    EXPECT_EQ(run.pc.row_text(1), padded("first"));
}

}  // namespace
}  // namespace selfdoc
