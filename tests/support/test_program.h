// Program files for the tests in a real terminal: a viewer executable of
// this build joined with the image of a document by the maker's own code.
#pragma once

#include <string>

#include "image/document_image.h"

namespace selfdoc::testing {

// Writes the program file `output` (executable) for `document` (lines in
// CR LF) behind the viewer executable at `viewer_path`. On failure returns
// false with the reason in `error`.
bool make_program_file(const std::string& viewer_path, const std::string& document,
                       const std::string& output, std::string& error,
                       const ImageOptions& options = {});

}  // namespace selfdoc::testing
