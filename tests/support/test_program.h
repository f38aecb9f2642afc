// Program files for the tests in a real terminal: the selfdoc-viewer
// executable, then the image of a document, then the trailer, as the maker
// lays them out.
#pragma once

#include <string>

#include "image/document_image.h"

namespace selfdoc::testing {

// Writes the program file `output` (executable) for `document` (lines in
// CR LF). On failure returns false with the reason in `error`.
bool make_program_file(const std::string& viewer_path, const std::string& document,
                       const std::string& output, std::string& error,
                       const ImageOptions& options = {});

}  // namespace selfdoc::testing
