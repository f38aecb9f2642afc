// Documents, images and a viewer run on the in-memory platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/memory/memory_pc.h"
#include "viewer.h"

namespace selfdoc::testing {

// A document of `lines` lines "Line 1" ... in CR LF.
std::string numbered_lines(int lines);
// The text of line n of numbered_lines.
std::string numbered_line(int n);

std::vector<uint8_t> make_image(const std::string& document, ImageOptions options = {});

// One run of the viewer: load the image, run start-up over the script that
// the test put on `pc`, and keep the state for inspection.
struct Run {
    explicit Run(std::vector<uint8_t> image);
    explicit Run(const std::string& document) : Run(make_image(document)) {}

    // Runs start-up and the key loop until the script ends or Esc.
    Run& start();

    MemoryPc pc;
    std::unique_ptr<Segment> segment;
    std::unique_ptr<Viewer> viewer;
};

// Row text padded to 80 columns.
std::string padded(const std::string& text);

}  // namespace selfdoc::testing
