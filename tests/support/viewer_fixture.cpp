/*
 * Builds document images, runs the viewer over them in memory and works out the screen it should
 * show. A document goes through make_image into ViewerRun, which loads it; the test then queues
 * input on pc, calls start, and calls resume after queueing more. screen_of turns the result into
 * rows that compare directly with those of expected_screen.
 */
#include "support/viewer_fixture.h"

#include <gtest/gtest.h>

#include "commands/commands.h"

namespace selfdoc::testing {

std::string numbered_line(int n) { return "Line " + std::to_string(n); }

std::string numbered_lines(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) text += numbered_line(n) + "\r\n";
    return text;
}

std::vector<uint8_t> make_image(const std::string& document, ImageOptions options) {
    // Allocated large enough first, then cut to the length build_image reports. A length of 0
    // fails the expectation, but the test goes on with an empty image.
    std::vector<uint8_t> image(image_offset::DOCUMENT + document.size() + 1);
    const uint32_t size =
        build_image(reinterpret_cast<const uint8_t*>(document.data()),
                    static_cast<uint32_t>(document.size()), options, image.data(),
                    static_cast<uint32_t>(image.size()));
    EXPECT_NE(size, 0u) << "document too large";
    image.resize(size);
    return image;
}

namespace {
constexpr uint32_t PAST_IMAGE = 4096;
}  // namespace

// Members initialise in declaration order, so pc gets the image before memory moves it away.
// Swapping the two declarations would hand pc a vector already emptied.
ViewerRun::ViewerRun(std::vector<uint8_t> image)
    : pc(image), memory(std::move(image)), segment(std::make_unique<Segment>()) {
    const uint32_t length = static_cast<uint32_t>(memory.size());
    // Grown before load_image gets the pointer, since resizing may move the bytes; `length` still
    // tells where the image proper ends.
    memory.resize(length + PAST_IMAGE);
    Position end = 0;
    const ImageError error = load_image(memory.data(), length, *segment, end);
    EXPECT_EQ(error, ImageError::none) << image_error_text(error);
    viewer = std::make_unique<Viewer>(pc, *segment, end);
}

ViewerRun& ViewerRun::start() {
    start_up(*viewer);
    return *this;
}

void ViewerRun::mark_past_image() {
    // Counted in 32 bits, so the end may lie one past what a two-byte Position holds. Even
    // positions get CR and odd ones LF.
    const uint32_t end =
        sizeof(Position) == 2 ? SEGMENT_SIZE : viewer->image_end + PAST_IMAGE;
    for (uint32_t pos = viewer->image_end; pos < end; ++pos)
        *memory_at(*segment, static_cast<Position>(pos)) = pos % 2 ? LF : CR;
}

ViewerRun& ViewerRun::resume() {
    viewer->stopped = false;
    run_key_loop(*viewer);
    return *this;
}

std::string padded(const std::string& text) {
    // Longer text is cut to 80 columns, shorter text filled with blanks.
    std::string row = text.substr(0, 80);
    row.resize(80, ' ');
    return row;
}

}  // namespace selfdoc::testing

namespace selfdoc::testing {

namespace {

std::string hex(uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 15]};
}

std::string attribute_row(uint8_t attribute) {
    std::string row;
    for (int column = 0; column < 80; ++column) row += hex(attribute);
    return row;
}

}  // namespace

ScreenRows screen_of(const MemoryPc& pc) {
    ScreenRows screen;
    for (int row = 0; row < 25; ++row) {
        screen.text.push_back(pc.row_text(row));
        std::string attributes;
        for (int column = 0; column < 80; ++column) attributes += hex(pc.attribute(row, column));
        screen.attributes.push_back(attributes);
    }
    return screen;
}

std::string credit_row() {
    // Read out of an image built from an empty document: 67 bytes from offset 0x5D, then blanks up
    // to 80.
    const std::vector<uint8_t> image = make_image("");
    return padded(std::string(image.begin() + 0x5D, image.begin() + 0x5D + 67));
}

std::string status_row(int line_number) {
    std::string number = std::to_string(line_number);
    // Right-aligned in five columns, so 42 gets three blanks before it. With the 75 characters of
    // fixed text this fills the row; the number must not exceed five digits.
    number.insert(0, 5 - number.size(), ' ');
    return "<Esc> (W)rite (G)o (C)olor/(S) (P)rint, Home-End-ArUp-ArDn-PgUp-PgDn,  Ln =" +
           number;
}

ScreenRows expected_screen(const std::vector<std::string>& lines, int top, int line_number,
                           uint8_t doc_color) {
    ScreenRows screen;
    screen.text.push_back(credit_row());
    screen.attributes.push_back(attribute_row(0x1F));
    for (int row = 1; row <= 23; ++row) {
        // Both top and row count from 1 here, the vector from 0: with top 78, row 1 shows
        // lines[77] and row 23 shows lines[99].
        const int index = top - 1 + row - 1;
        screen.text.push_back(
            padded(index < static_cast<int>(lines.size()) ? lines[index] : std::string()));
        screen.attributes.push_back(attribute_row(doc_color));
    }
    screen.text.push_back(status_row(line_number));
    screen.attributes.push_back(attribute_row(0x1F));
    return screen;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string document;
    for (const std::string& line : lines) document += line + "\r\n";
    return document;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It prints the
// attributes of the first four cells of a row, so a colour difference further right does not show
// in the message.
void PrintTo(const ScreenRows& screen, std::ostream* out) {
    for (size_t row = 0; row < screen.text.size(); ++row)
        *out << "\n" << (row < 10 ? " " : "") << row << " |" << screen.text[row] << "| "
             << screen.attributes[row].substr(0, 8) << "...";
}

}  // namespace selfdoc::testing
