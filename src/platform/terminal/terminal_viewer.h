// The viewer in a real terminal: the screen and keyboard of PcServices on
// the terminal of standard input and output, files and printers handed on.
#pragma once

#include <cstdint>

#include "image/document_image.h"
#include "pc/pc_services.h"

namespace selfdoc {

// Runs the viewer on the image loaded in `segment` (ending at `image_end`)
// and returns the program's exit code:
// - On a terminal: the document full-screen until Esc, then the terminal as
//   it was and 0. A signal whose default action ends the program ends the
//   session the same way, and then the program by that signal; a hang-up of
//   the terminal gives 128 plus SIGHUP. A terminal type terminfo does not
//   know is shown with the built-in description and named on standard
//   error at the end.
// - Standard output not a terminal: the document's text as W writes it
//   (UTF-8 with LF line ends in a UTF-8 locale, else the document's bytes)
//   goes to standard output, and 0.
// - Standard input not a terminal, or a terminal that cannot be used: a
//   message on standard error, and 1.
int run_terminal_viewer(Segment& segment, Position image_end, FileServices& files,
                        PrinterServices& printers);

}  // namespace selfdoc
