// Joining the viewer executable and a document image into one program file,
// and finding the document again in a program file or a bare image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/document_image.h"

namespace selfdoc {

struct CodePage;

// Writes `page` into the glyph table of the viewer executable that takes
// the first `viewer_size` bytes of `viewer`; false when it has none.
bool set_viewer_code_page(std::vector<uint8_t>& viewer, size_t viewer_size, const CodePage& page);

// The viewer's bytes, with the glyph table of the image's code page, then
// the image, then the trailer that points to it.
std::vector<uint8_t> make_program_file(const uint8_t* viewer, size_t viewer_size,
                                       const std::vector<uint8_t>& image);

// The document bytes of a loaded image (from doc_start up to the 1Ah or the
// image's end), as the viewer's W command writes them.
std::vector<uint8_t> document_of(const Segment& segment, Position image_end);

// Whether `bytes` begin like an executable (ELF or Windows): a program file without its
// trailer has lost the end of its image.
bool looks_like_executable(const std::vector<uint8_t>& bytes);

}  // namespace selfdoc
