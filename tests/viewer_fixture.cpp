/*
 * Turns document text into an image, loads that image into a segment and builds a viewer over it,
 * which start() then runs.
 */
#include "viewer_fixture.h"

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
    std::vector<uint8_t> image(MAX_IMAGE_SIZE);
    const uint32_t size =
        build_image(reinterpret_cast<const uint8_t*>(document.data()),
                    static_cast<uint32_t>(document.size()), options, image.data(),
                    static_cast<uint32_t>(image.size()));
    // A size of 0 fails the test but doesn't stop it, so an empty image is returned.
    EXPECT_NE(size, 0u) << "document too large";
    image.resize(size);
    return image;
}

Run::Run(std::vector<uint8_t> image) : pc(image), segment(std::make_unique<Segment>()) {
    uint16_t end = 0;
    const ImageError error =
        load_image(image.data(), static_cast<uint32_t>(image.size()), *segment, end);
    EXPECT_EQ(error, ImageError::none) << image_error_text(error);
    viewer = std::make_unique<Viewer>(pc, *segment, end);
}

Run& Run::start() {
    start_up(*viewer);
    return *this;
}

std::string padded(const std::string& text) {
    std::string row = text.substr(0, 80);
    row.resize(80, ' ');
    return row;
}

}  // namespace selfdoc::testing
