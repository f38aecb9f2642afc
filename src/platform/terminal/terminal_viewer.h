// The viewer in a real terminal: the screen and keyboard of PcServices on
// the terminal of standard input and output, files and printers handed on.
#pragma once

#include <cstdint>

#include "image/document_image.h"
#include "platform/host_services.h"

namespace selfdoc {

// Runs the viewer on the image loaded in `segment` (ending at `image_end`)
// and returns the program's exit code.
int run_terminal_viewer(Segment& segment, uint16_t image_end, FileServices& files,
                        PrinterServices& printers);

}  // namespace selfdoc
