// Documents, images and a viewer run on the in-memory platform.
#pragma once

#include <memory>
#include <ostream>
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
struct ViewerRun {
    explicit ViewerRun(std::vector<uint8_t> image);
    explicit ViewerRun(const std::string& document) : ViewerRun(make_image(document)) {}

    // Runs start-up and the key loop until the script ends or Esc.
    ViewerRun& start();
    // Runs the key loop again over what the test has put on the script since.
    ViewerRun& resume();
    // Fills the memory past the image with CR and LF by turns, line ends
    // that a stray walk would count: to the segment's end, or the room kept
    // behind a wide memory's image.
    void mark_past_image();

    MemoryPc pc;
    std::vector<uint8_t> memory;  // the image the viewer works on
    std::unique_ptr<Segment> segment;
    std::unique_ptr<Viewer> viewer;
};

// Row text padded to 80 columns.
std::string padded(const std::string& text);

}  // namespace selfdoc::testing

namespace selfdoc::testing {

// A screen as 25 rows of text and attributes, for readable comparisons.
struct ScreenRows {
    std::vector<std::string> text;
    std::vector<std::string> attributes;  // two hex digits a cell
    bool operator==(const ScreenRows&) const = default;
};

ScreenRows screen_of(const MemoryPc& pc);

// What the viewer shows for `lines` with line `top` (1-based) on row 1,
// `line_number` in the Ln field, in the delivered colours and with the
// given document colour; a short document leaves the rows below it blank.
ScreenRows expected_screen(const std::vector<std::string>& lines, int top, int line_number,
                           uint8_t doc_color = 0x30);

// The lines of a document in CR LF, and the document of those lines.
std::string join_lines(const std::vector<std::string>& lines);

// The credit row as the delivered image draws it.
std::string credit_row();
std::string status_row(int line_number);

void PrintTo(const ScreenRows& screen, std::ostream* out);

}  // namespace selfdoc::testing
