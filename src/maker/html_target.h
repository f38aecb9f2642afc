// Making a web page of a document: one HTML file that shows it in any
// browser, with nothing fetched from anywhere.
//
// The file is the page (the viewer as a WebAssembly module, the glyph atlas,
// the script that draws and reads keys, the image as base64 for the script),
// then the document image byte for byte and the program file trailer that
// points to it, so that `selfdoc view` and `selfdoc text` find the image as in
// any program file. The image stands inside a hidden plaintext element, which
// the browser reads to the end of the file without taking any of it as markup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc {

// The page for `image`, titled `name` (code page 437 bytes).
std::vector<uint8_t> make_html_page(const std::vector<uint8_t>& image, const std::string& name);

}  // namespace selfdoc
