// Reading a web page that selfdoc made (see html_page.h) as a document file.
#pragma once

#include <cstdio>
#include <string>

#include "platform/linux/program_loader.h"

namespace selfdoc {

// The image of the web page open as `in`, made from the parts its closing
// comment points to. False when `in` has no such comment; `damaged` when it
// has one but its parts do not make an image (`error` says why).
bool read_web_page(std::FILE* in, DocumentFile& file, bool& damaged, std::string& error);

}  // namespace selfdoc
